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

// How many lookups a batch run keeps in flight at once, for the window and
// trivane-cli alike (whose --jobs overrides it): key RecherchesSimultanees.
constexpr int kMinLookupsInFlight = 1;
constexpr int kMaxLookupsInFlight = 64;
constexpr int kDefaultLookupsInFlight = 4;
// The stored count brought within bounds; the default when absent or not a number.
int ReadLookupsInFlight(const QString &settingsFile);
// Writes the count brought within bounds.
void WriteLookupsInFlight(const QString &settingsFile, int count);
