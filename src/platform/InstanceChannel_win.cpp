#include "InstanceChannel.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <windows.h>
#include <sddl.h>

namespace {

// The user a process runs as, as text ("S-1-5-21-..."); empty when it
// cannot be told. 0 for this process.
QString UtilisateurProcessus(DWORD pid)
{
    HANDLE process = pid ? OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid) : GetCurrentProcess();
    if (!process)
        return {};
    QString sid;
    HANDLE token = nullptr;
    if (OpenProcessToken(process, TOKEN_QUERY, &token)) {
        DWORD size = 0;
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        QByteArray buffer(int(size), Qt::Uninitialized);
        LPWSTR text = nullptr;
        if (size > 0 && GetTokenInformation(token, TokenUser, buffer.data(), size, &size)
            && ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER *>(buffer.data())->User.Sid, &text)) {
            sid = QString::fromWCharArray(text);
            LocalFree(text);
        }
        CloseHandle(token);
    }
    if (pid)
        CloseHandle(process);
    return sid;
}

} // namespace

QString NomCanalInstance(const QString &lockPath)
{
    // Pipe names share one space for the whole machine: the user's SID makes
    // the name this user's own, and a hash of the lock's path (which a pipe
    // name cannot hold with its backslashes) this lock's.
    const QString sid = UtilisateurProcessus(0);
    if (lockPath.isEmpty() || sid.isEmpty())
        return {};
    const QByteArray path = QDir::cleanPath(QFileInfo(lockPath).absoluteFilePath()).toLower().toUtf8();
    return QStringLiteral("Trivane-") + sid + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
}

bool DossierPrive(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString DossierInstance()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QDir().mkpath(folder);
    return folder;
}

bool PairMemeUtilisateur(qintptr descriptor)
{
    // The pipe's access list admits this user only (UserAccessOption); this
    // checks the process at the other end as well, so that a client never
    // hands a number to a pipe another user made first under this name.
    const HANDLE pipe = reinterpret_cast<HANDLE>(descriptor);
    DWORD flags = 0;
    if (descriptor == -1 || !pipe || !GetNamedPipeInfo(pipe, &flags, nullptr, nullptr, nullptr))
        return false;
    ULONG pid = 0;
    const BOOL known = (flags & PIPE_SERVER_END) ? GetNamedPipeClientProcessId(pipe, &pid)
                                                 : GetNamedPipeServerProcessId(pipe, &pid);
    if (!known || pid == 0)
        return false;
    const QString mine = UtilisateurProcessus(0);
    return !mine.isEmpty() && UtilisateurProcessus(pid) == mine;
}
