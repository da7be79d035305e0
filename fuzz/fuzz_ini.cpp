// The settings file on any content: reading never fails, and a value written
// reads back while the other keys keep theirs.
#include "FuzzCheck.h"

#include "settings/FichiersINI.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    static const QString path = dir.filePath(QStringLiteral("Trivane.ini"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(FuzzBytes(data, size));
    }
    const QString mode = LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), path);
    const QString login = LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), path);
    const QString mdp = LireINI(QStringLiteral("options"), QStringLiteral("MDP"), path);
    (void)LireINI(QStringLiteral("AUTRE"), QStringLiteral("Cle"), path);
    FUZZ_CHECK(!mode.contains(QLatin1Char('\n')) && !login.contains(QLatin1Char('\n')));

    // As the options panel writes: the login changes, nothing else does.
    if (EcrireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), QStringLiteral("NOUVEAU"), path)
        == QLatin1String("1")) {
        FUZZ_CHECK(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), path) == QLatin1String("NOUVEAU"));
        FUZZ_CHECK(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), path) == mode);
        FUZZ_CHECK(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mdp"), path) == mdp);
    }
    return 0;
}
