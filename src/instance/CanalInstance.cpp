/*
 * Carries one number from a second start of the program to the running window over a local socket,
 * one line per connection. On the window's side, Ouvrir listens, Accepter admits each peer under a
 * deadline, and Lire gathers the line across reads, checks it, answers and emits numeroRecu.
 * m_lectures lists the connections still being read, while properties on each socket hold its
 * partial line and whether it is finished. EnvoyerNumero is the client side, turning a local event
 * loop until the answer, a failure or the timeout.
 */
#include "CanalInstance.h"

#include "lookup/NumeroTransmis.h"

#include <QEventLoop>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

#include <memory>

namespace {

const QByteArray kPrefixe = QByteArrayLiteral("NUMERO ");
const QByteArray kAccuse = QByteArrayLiteral("OK\n");
// Printable ASCII only: a grouped number needs nothing else.
bool Imprimable(const QByteArray &bytes)
{
    // Where char is signed, bytes from 0x80 up are negative and fail the first test; where it is
    // unsigned, they fail the second.
    for (char c : bytes)
        if (c < 0x20 || c > 0x7e)
            return false;
    return true;
}

} // namespace

CanalInstance::CanalInstance(QObject *parent) : QObject(parent)
{
}

CanalInstance::~CanalInstance()
{
    // Done while m_lectures still exists: deleting the sockets emits destroyed, and its handler
    // edits that list.
    Fermer();
}

bool CanalInstance::Ouvrir(const QString &name)
{
    Fermer();
    if (name.isEmpty())
        return false;
    QLocalServer::removeServer(name);
    m_server = new QLocalServer(this);
    // Options count only if set before listen, which creates the socket with them.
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
    // m_server is tested again on each turn because Lire emits numeroRecu, and a slot may call
    // Fermer.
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
        // Whatever ends a connection, its pointer leaves the list before it can dangle; the
        // handler only compares the address.
        connect(socket, &QObject::destroyed, this, [this, socket] { m_lectures.removeOne(socket); });
        // The socket never holds more than one line and one byte.
        socket->setReadBufferSize(kCanalLigneMax + 1);
        // Runs from acceptance and is not restarted by incoming bytes, so a peer sending slowly
        // gains no time. As the socket's child, it goes with it.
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
    // A kept partial line is under 256 bytes, so the count asked for is at least 2 and the total
    // stays within 257.
    line += socket->read(kCanalLigneMax + 1 - line.size());
    const qsizetype end = line.indexOf('\n');
    const auto drop = [this, socket] {
        m_lectures.removeOne(socket);
        socket->setProperty("trivaneLu", true);
        socket->abort();
        socket->deleteLater();
    };
    // With 256 bytes and no newline yet, the line can no longer fit; a shorter piece is kept for
    // the next readyRead.
    if (end < 0) {
        if (line.size() >= kCanalLigneMax)
            drop();
        else
            socket->setProperty("trivaneLigne", line);
        return;
    }
    // end is the newline's index: 255 makes a line of exactly 256 bytes and passes, 256 is one too
    // long.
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
    // Unlike abort, this lets the pending answer go out before closing.
    socket->disconnectFromServer();
    // Comes last: a slot may call Fermer, which deletes the server and this socket with it.
    emit numeroRecu(n.numero);
}

bool EnvoyerNumero(const QString &name, const QString &numero, int timeoutMs)
{
    const NumeroTransmis n = LireNumeroTransmis(numero);
    if (!n.valide() || name.isEmpty())
        return false;
    const QByteArray message = kPrefixe + n.numero.toLatin1() + '\n';

    QLocalSocket socket;
    // Context of the handlers below. Declared after socket, it is destroyed first, so closing the
    // socket cannot call handlers whose captured locals are gone.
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
    // Started before connecting, so timeoutMs covers connection, sending and answer together.
    timer.start(timeoutMs);
    socket.connectToServer(name);
    // connectToServer can fail at once, before the loop runs; that quit would be lost and exec
    // would wait out the timer.
    if (!over)
        loop.exec();
    timer.stop();
    if (socket.bytesAvailable() > 0 && answer.size() < kAccuse.size())
        answer += socket.read(kAccuse.size() - answer.size());
    socket.abort();
    return answer == kAccuse;
}
