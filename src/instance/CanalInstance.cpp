#include "CanalInstance.h"

#include "lookup/NumeroTransmis.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QTimer>

#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#elif defined(Q_OS_WIN)
#include <windows.h>
#include <sddl.h>
#endif

namespace {

const QByteArray kPrefixe = QByteArrayLiteral("NUMERO ");
const QByteArray kAccuse = QByteArrayLiteral("OK\n");
// sun_path holds 108 bytes on Linux, 104 on the BSDs, the final zero included.
constexpr qsizetype kLongueurSocketMax = 100;

// Printable ASCII only: a grouped number needs nothing else.
bool Imprimable(const QByteArray &bytes)
{
    for (char c : bytes)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

#if defined(Q_OS_WIN)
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
#endif

} // namespace

QString NomCanalInstance(const QString &lockPath)
{
#if defined(Q_OS_WIN)
    // Pipe names share one space for the whole machine: the user's SID makes
    // the name this user's own, and a hash of the lock's path (which a pipe
    // name cannot hold with its backslashes) this lock's.
    const QString sid = UtilisateurProcessus(0);
    if (lockPath.isEmpty() || sid.isEmpty())
        return {};
    const QByteArray path = QDir::cleanPath(QFileInfo(lockPath).absoluteFilePath()).toLower().toUtf8();
    return QStringLiteral("Trivane-") + sid + QLatin1Char('-')
        + QString::fromLatin1(QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
#else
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
#endif
}

bool DossierPrive(const QString &path)
{
#if defined(Q_OS_UNIX)
    struct stat st = {};
    // lstat: a link could lead to a folder someone else can change.
    if (path.isEmpty() || ::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & (S_IRWXG | S_IRWXO)) == 0;
#else
    return QFileInfo(path).isDir();
#endif
}

QString DossierInstance()
{
#if defined(Q_OS_UNIX)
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
#else
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    QDir().mkpath(folder);
    return folder;
#endif
}

bool PairMemeUtilisateur(qintptr descriptor)
{
#if defined(Q_OS_LINUX)
    if (descriptor < 0)
        return false;
    struct ucred cred = {};
    socklen_t len = sizeof cred;
    if (getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred)
        return false;
    return cred.uid == geteuid();
#elif defined(Q_OS_UNIX)
    if (descriptor < 0)
        return false;
    uid_t uid = 0;
    gid_t gid = 0;
    if (getpeereid(int(descriptor), &uid, &gid) != 0)
        return false;
    return uid == geteuid();
#elif defined(Q_OS_WIN)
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
#else
    Q_UNUSED(descriptor);
    return false;
#endif
}

CanalInstance::CanalInstance(QObject *parent) : QObject(parent)
{
}

CanalInstance::~CanalInstance()
{
    Fermer();
}

bool CanalInstance::Ouvrir(const QString &name)
{
    Fermer();
    if (name.isEmpty())
        return false;
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    m_server->setMaxPendingConnections(kCanalConnexionsMax);
    connect(m_server, &QLocalServer::newConnection, this, &CanalInstance::Accepter);
    if (m_server->listen(name))
        return true;
    delete m_server;
    m_server = nullptr;
    return false;
}

void CanalInstance::Fermer()
{
    if (!m_server)
        return;
    // The connections being read are the server's children: they go with it.
    m_server->close();
    delete m_server;
    m_server = nullptr;
    m_lectures.clear();
}

bool CanalInstance::Ouvert() const
{
    return m_server && m_server->isListening();
}

void CanalInstance::Accepter()
{
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (!PairMemeUtilisateur(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (m_lectures.size() >= kCanalConnexionsMax) {
            // None of them has sent its line yet: the one that has waited
            // longest is the least likely to be a second start.
            QLocalSocket *oldest = m_lectures.takeFirst();
            oldest->setProperty("trivaneLu", true);
            oldest->abort();
            oldest->deleteLater();
        }
        m_lectures.append(socket);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_lectures.removeOne(socket); });
        // The socket never holds more than one line and one byte.
        socket->setReadBufferSize(kCanalLigneMax + 1);
        auto *delai = new QTimer(socket);
        delai->setSingleShot(true);
        connect(delai, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        delai->start(kCanalDelaiMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Lire(socket); });
        if (socket->bytesAvailable() > 0)
            Lire(socket);
    }
}

void CanalInstance::Lire(QLocalSocket *socket)
{
    if (socket->property("trivaneLu").toBool())
        return; // one line per connection; what follows it is not read
    QByteArray line = socket->property("trivaneLigne").toByteArray();
    line += socket->read(kCanalLigneMax + 1 - line.size());
    const qsizetype end = line.indexOf('\n');
    const auto drop = [this, socket] {
        m_lectures.removeOne(socket);
        socket->setProperty("trivaneLu", true);
        socket->abort();
        socket->deleteLater();
    };
    if (end < 0) {
        if (line.size() >= kCanalLigneMax)
            drop();
        else
            socket->setProperty("trivaneLigne", line);
        return;
    }
    if (end >= kCanalLigneMax) {
        drop();
        return;
    }
    line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    if (!line.startsWith(kPrefixe)) {
        drop();
        return;
    }
    const QByteArray payload = line.mid(kPrefixe.size());
    if (!Imprimable(payload)) {
        drop();
        return;
    }
    const NumeroTransmis n = LireNumeroTransmis(QString::fromLatin1(payload));
    if (!n.valide()) {
        drop();
        return;
    }
    // Answered, the connection no longer holds a place.
    m_lectures.removeOne(socket);
    socket->setProperty("trivaneLu", true);
    socket->write(kAccuse);
    socket->flush();
    socket->disconnectFromServer();
    emit numeroRecu(n.numero);
}

bool EnvoyerNumero(const QString &name, const QString &numero, int timeoutMs)
{
    const NumeroTransmis n = LireNumeroTransmis(numero);
    if (!n.valide() || name.isEmpty())
        return false;
    const QByteArray message = kPrefixe + n.numero.toLatin1() + '\n';

    QLocalSocket socket;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    QByteArray answer;
    bool over = false;
    const auto finish = [&] {
        over = true;
        loop.quit();
    };
    const auto readAnswer = [&] {
        if (socket.bytesAvailable() > 0)
            answer += socket.read(kAccuse.size() + 1 - answer.size());
        if (answer.contains('\n') || answer.size() > kAccuse.size())
            finish();
    };
    QObject::connect(&socket, &QLocalSocket::connected, &loop, [&] {
        // A socket at that place made by someone else gets nothing.
        if (!PairMemeUtilisateur(socket.socketDescriptor())) {
            socket.abort();
            finish();
            return;
        }
        socket.write(message);
        socket.flush();
    });
    QObject::connect(&socket, &QLocalSocket::readyRead, &loop, readAnswer);
    QObject::connect(&socket, &QLocalSocket::disconnected, &loop, [&] {
        readAnswer();
        finish();
    });
    QObject::connect(&socket, &QLocalSocket::errorOccurred, &loop, [&](QLocalSocket::LocalSocketError error) {
        // The window's "OK" may arrive with its closing of the connection.
        if (error != QLocalSocket::PeerClosedError)
            finish();
    });
    QObject::connect(&timer, &QTimer::timeout, &loop, finish);
    timer.start(timeoutMs);
    socket.connectToServer(name);
    if (!over)
        loop.exec();
    timer.stop();
    if (socket.bytesAvailable() > 0 && answer.size() < kAccuse.size())
        answer += socket.read(kAccuse.size() - answer.size());
    socket.abort();
    return answer == kAccuse;
}
