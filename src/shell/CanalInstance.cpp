/*
 * Carries one number between two processes over a local socket. EnvoyerNumero() connects, sends
 * "NUMERO ", the number and a line feed, then waits for "OK"; on the listening side Accepter()
 * admits the connection, and Lire() gathers its single line, checks it, answers and emits
 * numeroRecu. Both sides pass the number through LireNumeroTransmis(). m_connexions counts the
 * admitted sockets until they are destroyed, and Ouvrir() must have succeeded before anything can
 * be received.
 */
#include "CanalInstance.h"

#include "lookup/NumeroTransmis.h"

#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>

#include <memory>

#if defined(Q_OS_UNIX)
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

const QByteArray kPrefixe = QByteArrayLiteral("NUMERO ");
const QByteArray kAccuse = QByteArrayLiteral("OK\n");

// Printable ASCII only: a grouped number needs nothing else.
bool Imprimable(const QByteArray &bytes)
{
    for (char c : bytes)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

QString NomHache(const QString &lockPath)
{
    return QStringLiteral("Trivane-")
        + QString::fromLatin1(QCryptographicHash::hash(lockPath.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

} // namespace

QString NomCanalInstance(const QString &lockPath)
{
#if defined(Q_OS_WIN)
    // A pipe name cannot hold the path's backslashes.
    return NomHache(lockPath);
#else
    QString path = lockPath;
    if (path.endsWith(QLatin1String(".lock")))
        path.chop(5);
    path += QStringLiteral(".sock");
    // A socket address holds about a hundred bytes: a deeper lock gets a
    // short name, which Qt places in the temporary folder.
    if (QFile::encodeName(path).size() >= 100)
        return NomHache(lockPath);
    return path;
#endif
}

// On Unix, compares the effective user id of the peer, as the system reports it, with this
// process's own; a bad descriptor or a failed call counts as another user. Elsewhere nothing is
// compared.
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
#else
    Q_UNUSED(descriptor);
    return true;
#endif
}

CanalInstance::CanalInstance(QObject *parent) : QObject(parent) {}

CanalInstance::~CanalInstance()
{
    Fermer();
}

bool CanalInstance::Ouvrir(const QString &name)
{
    Fermer();
    // A socket file left by a run that ended abruptly would make listen() fail on Unix. The
    // removal also cuts off a live server of that name, so no other instance may be listening on
    // it at this point.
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
    m_connexions = 0;
}

bool CanalInstance::Ouvert() const
{
    return m_server && m_server->isListening();
}

void CanalInstance::Accepter()
{
    // m_server is tested again on each turn: Lire() emits numeroRecu, and a slot that calls
    // Fermer() leaves it null.
    while (m_server && m_server->hasPendingConnections()) {
        QLocalSocket *socket = m_server->nextPendingConnection();
        if (!socket)
            break;
        if (m_connexions >= kCanalConnexionsMax || !PairMemeUtilisateur(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        ++m_connexions;
        QPointer<CanalInstance> self(this);
        connect(socket, &QObject::destroyed, this, [self] {
            if (self && self->m_connexions > 0)
                --self->m_connexions;
        });
        // The socket never holds more than one line and one byte.
        socket->setReadBufferSize(kCanalLigneMax + 1);
        // One shot for the whole exchange, not restarted by incoming bytes, so a slow peer cannot
        // keep its place in the count. As a child of the socket, the timer goes away with it.
        auto *delai = new QTimer(socket);
        delai->setSingleShot(true);
        connect(delai, &QTimer::timeout, socket, [socket] {
            socket->abort();
            socket->deleteLater();
        });
        delai->start(kCanalDelaiMs);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { Lire(socket); });
        // Bytes that came before readyRead was connected may raise no further signal.
        if (socket->bytesAvailable() > 0)
            Lire(socket);
    }
}

void CanalInstance::Lire(QLocalSocket *socket)
{
    if (socket->property("trivaneLu").toBool())
        return; // one line per connection; what follows it is not read
    QByteArray line = socket->property("trivaneLigne").toByteArray();
    // What is kept from earlier calls is shorter than kCanalLigneMax, so the size asked here is at
    // least 2.
    line += socket->read(kCanalLigneMax + 1 - line.size());
    const qsizetype end = line.indexOf('\n');
    // A refusal sends no answer: the sender sees the connection close without "OK". The mark is
    // set first so that a late call returns at once while the deletion is pending.
    const auto drop = [socket] {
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
    socket->setProperty("trivaneLu", true);
    // The answer goes out before the signal, so it means "received and well formed", not
    // "handled", and the sender does not wait for the slots.
    socket->write(kAccuse);
    socket->flush();
    socket->disconnectFromServer();
    // Comes last, because a slot that calls Fermer() deletes the socket with the server.
    emit numeroRecu(n.numero);
}

// Holds the caller for about timeoutMs at most, connection included, in a local event loop that
// goes on handling the thread's other events. Returns true only for the exact answer.
bool EnvoyerNumero(const QString &name, const QString &numero, int timeoutMs)
{
    const NumeroTransmis n = LireNumeroTransmis(numero);
    if (!n.valide())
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
        // Up to 4 bytes are taken for the 3 of the expected answer: a fourth one makes the final
        // comparison fail.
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
    // connectToServer() may fail before it returns; quit() on a loop not yet running does nothing,
    // so exec() would then last until the time-out.
    if (!over)
        loop.exec();
    timer.stop();
    if (socket.bytesAvailable() > 0 && answer.size() < kAccuse.size())
        answer += socket.read(kAccuse.size() - answer.size());
    socket.abort();
    return answer == kAccuse;
}
