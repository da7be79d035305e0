#include "Options.h"

#include "account/Cryptage.h"
#include "settings/FichiersINI.h"

#include <QMutex>

namespace {
const QString kSection = QStringLiteral("OPTIONS");
const QString kMode = QStringLiteral("Mode");
const QString kLogin = QStringLiteral("Login");
const QString kMdp = QStringLiteral("Mdp");
} // namespace

Identification ReadIdentification(const QString &settingsFile)
{
    // One read for the three: the file cannot change between them.
    const QStringList values = LireINI(kSection, {kMode, kLogin, kMdp}, settingsFile);
    Identification id;
    id.mode = values.at(0);
    id.login = values.at(1);
    // The same stored value before every lookup of a batch: unscrambled once.
    // Shared under a lock, not thread_local: with MinGW a thread_local object
    // with a destructor corrupts the heap when its thread ends, and the
    // lookup threads of a batch end with every run.
    static QMutex cacheMutex;
    static QString lastStored, lastPassword;
    const QMutexLocker lock(&cacheMutex);
    if (values.at(2) != lastStored || lastStored.isNull()) {
        lastStored = values.at(2);
        lastPassword = Decrypte(lastStored, ScrambleKey());
    }
    id.password = lastPassword;
    return id;
}

QString OptionsErrorTitle(OptionsError e)
{
    switch (e) {
    case OptionsError::LoginEmpty:
        return QStringLiteral("Login non renseigné");
    case OptionsError::PasswordEmpty:
        return QStringLiteral("Mot de passe non renseigné");
    case OptionsError::None:
        break;
    }
    return QString();
}

OptionsError ValidateAndWriteOptions(const QString &settingsFile, bool ipMode, const QString &login,
                                     const QString &password)
{
    if (ipMode) {
        EcrireINI(kSection, kMode, QStringLiteral("1"), settingsFile);
        EcrireINI(kSection, kLogin, QString(), settingsFile);
        EcrireINI(kSection, kMdp, QString(), settingsFile);
        return OptionsError::None;
    }
    if (login.trimmed().isEmpty())
        return OptionsError::LoginEmpty;
    if (password.trimmed().isEmpty())
        return OptionsError::PasswordEmpty;
    // The login goes in capitals with its spaces; the password is kept exactly
    // as typed, surrounding spaces included.
    EcrireINI(kSection, kMode, QStringLiteral("2"), settingsFile);
    EcrireINI(kSection, kLogin, login.toUpper(), settingsFile);
    EcrireINI(kSection, kMdp, Crypte(password, ScrambleKey()), settingsFile);
    return OptionsError::None;
}

// Not an identification key: the lookups a batch run keeps in flight.
static const QString kSimultanees = QStringLiteral("RecherchesSimultanees");

int ReadLookupsInFlight(const QString &settingsFile)
{
    bool ok = false;
    const int count = LireINI(kSection, kSimultanees, settingsFile).trimmed().toInt(&ok);
    if (!ok)
        return kDefaultLookupsInFlight;
    return qBound(kMinLookupsInFlight, count, kMaxLookupsInFlight);
}

void WriteLookupsInFlight(const QString &settingsFile, int count)
{
    EcrireINI(kSection, kSimultanees, QString::number(qBound(kMinLookupsInFlight, count, kMaxLookupsInFlight)),
              settingsFile);
}
