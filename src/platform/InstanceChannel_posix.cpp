#include "InstanceChannel.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {
// sun_path holds 108 bytes on Linux, 104 on the BSDs, the final zero included.
constexpr qsizetype kLongueurSocketMax = 100;
} // namespace

QString NomCanalInstance(const QString &lockPath)
{
    if (lockPath.isEmpty())
        return {};
    // A name without a folder would be placed by Qt in the temporary folder.
    QString path = QFileInfo(lockPath).absoluteFilePath();
    if (path.endsWith(QLatin1String(".lock")))
        path.chop(5);
    path += QStringLiteral(".sock");
    // A socket address holds about a hundred bytes. A shorter name would be
    // placed by Qt in the shared temporary folder, which another user can
    // take first: a lock that deep gets no socket.
    if (QFile::encodeName(path).size() >= kLongueurSocketMax)
        return {};
    return path;
}

bool DossierPrive(const QString &path)
{
    struct stat st = {};
    // lstat: a link could lead to a folder someone else can change.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
}

QString DossierInstance()
{
    const auto convient = [](const QString &folder) {
        return DossierPrive(folder)
            && !NomCanalInstance(QDir(folder).filePath(QStringLiteral("Trivane.lock"))).isEmpty();
    };
    // The session's own folder is made by the system: it is taken as it is
    // or not at all.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (QDir::isAbsolutePath(runtime) && convient(runtime))
        return QDir::cleanPath(runtime);
    QString state = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(state))
        state = QDir::home().filePath(QStringLiteral(".local/state"));
    for (const QString &base : {QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation), state}) {
        if (!QDir::isAbsolutePath(base))
            continue;
        const QString folder = QDir(base).filePath(QStringLiteral("Trivane"));
        QDir().mkpath(base);
        // Made closed from the start; one that exists is checked, never
        // opened up or taken over.
        ::mkdir(QFile::encodeName(folder).constData(), 0700);
        if (convient(folder))
            return QDir::cleanPath(folder);
    }
    return {};
}

bool PairMemeUtilisateur(qintptr descriptor)
{
    if (descriptor < 0)
        return false;
#if defined(SO_PEERCRED)
    struct ucred cred = {};
    socklen_t len = sizeof cred;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == geteuid();
#else
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(descriptor), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#endif
}
