#pragma once
// The one lookup request of the programs ("ResultatBox.asp").
#include <QString>

class InetControl;

// Address of a lookup, identification read from the settings file.
QString RequeteNumeroAddress(const QString &serviceBase, const QString &num, bool proche, int plus,
                             const QString &settingsFile);

struct LookupReply {
    QString text;            // decoded reply ("" on failure)
    bool transferOk = false; // false: no reply, time-out or HTTP error status
    QString error;
};

// Builds the address from Config(), fetches it, unscrambles the body.
LookupReply RequeteNumero(InetControl &http, const QString &num, bool proche, int plus);
