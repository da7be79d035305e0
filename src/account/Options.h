#pragma once
// Account identification stored in the settings file, section OPTIONS.
#include <QString>

struct Identification {
    QString mode;     // "1" IP, "2" login, "" never set
    QString login;    // as stored (capitals)
    QString password; // in clear (unscrambled from Mdp)
};
Identification ReadIdentification(const QString &settingsFile);

enum class OptionsError { None, LoginEmpty, PasswordEmpty };
QString OptionsErrorTitle(OptionsError e); // "Login non renseigné", ...

// Checks and writes, in the order Mode, Login, Mdp. Returns the error and
// writes nothing on error; on success the login is stored in capitals and the
// password scrambled.
OptionsError ValidateAndWriteOptions(const QString &settingsFile, bool ipMode, const QString &login,
                                     const QString &password);
