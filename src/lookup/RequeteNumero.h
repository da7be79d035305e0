#pragma once
// The one lookup request of the programs ("ResultatBox.asp").
#include "http/InetControl.h"

#include <QString>

// Address of a lookup, identification read from the settings file.
QString RequeteNumeroAddress(const QString &serviceBase, const QString &num, bool proche, int plus,
                             const QString &settingsFile);

struct LookupReply {
    QString text;            // decoded reply ("" on failure)
    bool transferOk = false; // false: no reply, time-out or HTTP error status
    QString error;
    FetchFailure failure = FetchFailure::None;
    FailureInfo why; // what happened, for the user's message
    int httpStatus = 0;
    bool mayPassLater = false; // the failure may pass on a second try
    qint64 retryAfterMs = -1;  // the server's Retry-After, -1: none
};

// Builds the address from Config(), fetches it, unscrambles the body.
LookupReply RequeteNumero(InetControl &http, const QString &num, bool proche, int plus);
