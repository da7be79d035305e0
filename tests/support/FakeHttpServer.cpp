/*
 * Plays an HTTP server on the loopback address, with answers scripted by path and faults on
 * demand. Bytes from a socket gather in its Connection until processNext can cut a whole request
 * off; the request is recorded, signalled, matched to a handler and passed to answer, which writes
 * the reply or plays the fault. After a reply that keeps the connection open, answer calls
 * processNext again for what is already buffered. The busy and closing flags keep a connection to
 * one request at a time. Everything runs from socket and timer signals, so the owner's thread
 * needs a running event loop.
 */
#include "FakeHttpServer.h"

#include "shell/Cp1252.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

// ---------------------------------------------------------------- responses

FakeResponse FakeResponse::text(const QByteArray &body, int status)
{
    FakeResponse r;
    r.status = status;
    r.body = body;
    return r;
}

FakeResponse FakeResponse::withStatus(int status, const QByteArray &body)
{
    return text(body, status);
}

FakeResponse FakeResponse::delayed(const QByteArray &body, int delayMs)
{
    FakeResponse r = text(body);
    r.delayMs = delayMs;
    return r;
}

FakeResponse FakeResponse::failing(Fault fault)
{
    FakeResponse r;
    r.fault = fault;
    return r;
}

// The bytes go out exactly as given, with no status line or headers added; keepOpen decides
// whether the connection survives them.
FakeResponse FakeResponse::raw(const QByteArray &bytes, bool keepOpen)
{
    FakeResponse r;
    r.body = bytes;
    r.fault = keepOpen ? Fault::RawKeepOpen : Fault::Raw;
    return r;
}

FakeResponse FakeResponse::redirect(const QByteArray &location, int status)
{
    FakeResponse r = text(QByteArray(), status);
    // The location is sent as given, neither encoded nor made absolute.
    r.headers.append({QByteArrayLiteral("Location"), location});
    return r;
}

// ---------------------------------------------------------------- requests

QByteArray FakeHttpDecode(const QByteArray &encoded, bool plusAsSpace)
{
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    };
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        // Both digits must be there and be hexadecimal, else the '%' is kept as an ordinary
        // character: "%41" gives "A" (4 * 16 + 1 = 65), while "%4" and "%zz" come out unchanged.
        if (c == '%' && i + 2 < encoded.size() && hex(encoded.at(i + 1)) >= 0 && hex(encoded.at(i + 2)) >= 0) {
            out.append(char(hex(encoded.at(i + 1)) * 16 + hex(encoded.at(i + 2))));
            i += 2;
        } else if (c == '+' && plusAsSpace) {
            out.append(' ');
        } else {
            out.append(c);
        }
    }
    return out;
}

bool RecordedRequest::hasQueryItem(const QByteArray &name) const
{
    for (const auto &item : queryItems)
        if (item.first == name)
            return true;
    return false;
}

// The first item of that name wins, and case counts. A missing item and an empty one both give
// empty bytes; hasQueryItem tells them apart.
QByteArray RecordedRequest::queryBytes(const QByteArray &name) const
{
    for (const auto &item : queryItems)
        if (item.first == name)
            return item.second;
    return QByteArray();
}

QString RecordedRequest::queryCp1252(const QByteArray &name) const
{
    return FromCp1252(queryBytes(name));
}

// Items are kept as bytes, so the caller picks the encoding: %C3%A9 reads as "é" here.
QString RecordedRequest::queryUtf8(const QByteArray &name) const
{
    return QString::fromUtf8(queryBytes(name));
}

// In the order sent, repeated names included.
QList<QByteArray> RecordedRequest::queryNames() const
{
    QList<QByteArray> names;
    for (const auto &item : queryItems)
        names.append(item.first);
    return names;
}

QByteArray RecordedRequest::header(const QByteArray &name) const
{
    // Header names ignore case, unlike query names, and the first match wins.
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

bool RecordedRequest::hasHeader(const QByteArray &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// ---------------------------------------------------------------- server

struct FakeHttpServer::Connection {
    // Turns null by itself once the socket is destroyed.
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet taken: part of a request, or several in a row.
    QByteArray buffer;
    // Copied into each request, so a test can see which ones shared a connection.
    int id = 0;
    bool busy = false;   // a request is being answered (or never will be)
    // Set before the socket is told to disconnect, because that can delete this object at once
    // through the disconnected signal.
    bool closing = false;
};

namespace {

QByteArray ReasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

} // namespace

FakeHttpServer::FakeHttpServer(QObject *parent)
    : QObject(parent), m_server(new QTcpServer(this))
{
    connect(m_server, &QTcpServer::newConnection, this, &FakeHttpServer::onNewConnection);
}

FakeHttpServer::~FakeHttpServer()
{
    close();
}

bool FakeHttpServer::listen(quint16 port)
{
    // Connection ids start again at 1; the recorded requests are kept.
    m_connectionCount = 0;
    return m_server->listen(QHostAddress::LocalHost, port);
}

void FakeHttpServer::close()
{
    m_server->close();
    // Works on a copy with the member already emptied, so nothing can find a connection that is
    // being deleted.
    const auto connections = m_connections;
    m_connections.clear();
    for (auto it = connections.begin(); it != connections.end(); ++it) {
        if (it.key()) {
            // Without this, abort() would emit disconnected and its handler would run in the
            // middle of this clean-up.
            it.key()->disconnect(this);
            it.key()->abort();
            it.key()->deleteLater();
        }
        delete it.value();
    }
}

void FakeHttpServer::closeIdleConnections()
{
    for (Connection *c : std::as_const(m_connections)) {
        if (c->socket && !c->busy && !c->closing) {
            c->closing = true;
            c->socket->disconnectFromHost();
        }
    }
}

quint16 FakeHttpServer::port() const
{
    // Tells the real port when listen was given 0 and the system chose one.
    return m_server->serverPort();
}

QString FakeHttpServer::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(port());
}

QString FakeHttpServer::normalisePath(const QString &path)
{
    QString p = path;
    // "/a", "//a" and "a" become the same key, for scripts and requests alike. Slashes at the end
    // still count.
    while (p.startsWith(QLatin1Char('/')))
        p.remove(0, 1);
    return p;
}

void FakeHttpServer::setResponse(const QString &path, const FakeResponse &response)
{
    // The response is captured by value and served again for each request to this path. A later
    // script for the same path replaces this one.
    m_handlers.insert(normalisePath(path), [response](const RecordedRequest &) { return response; });
}

void FakeHttpServer::setHandler(const QString &path, Handler handler)
{
    m_handlers.insert(normalisePath(path), std::move(handler));
}

void FakeHttpServer::setFallback(Handler handler)
{
    m_fallback = std::move(handler);
}

void FakeHttpServer::clearScripts()
{
    // Recorded requests and open connections are left as they are.
    m_handlers.clear();
    m_fallback = nullptr;
}

RecordedRequest FakeHttpServer::lastRequest() const
{
    return m_requests.isEmpty() ? RecordedRequest() : m_requests.constLast();
}

void FakeHttpServer::onNewConnection()
{
    // One signal may stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *socket = m_server->nextPendingConnection()) {
        auto *c = new Connection;
        c->socket = socket;
        c->id = ++m_connectionCount;
        m_connections.insert(socket, c);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            delete m_connections.take(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected would raise no signal of their own, so
        // they are read now.
        if (socket->bytesAvailable() > 0)
            onReadyRead(socket);
    }
}

void FakeHttpServer::onReadyRead(QTcpSocket *socket)
{
    Connection *c = m_connections.value(socket);
    // The socket may no longer be in the table, after close() for instance.
    if (!c)
        return;
    c->buffer.append(socket->readAll());
    processNext(c);
}

FakeResponse FakeHttpServer::responseFor(const RecordedRequest &request)
{
    // An exact path comes first, then the fallback, then a plain 404.
    const auto it = m_handlers.constFind(normalisePath(request.path));
    if (it != m_handlers.constEnd())
        return it.value()(request);
    if (m_fallback)
        return m_fallback(request);
    return FakeResponse::withStatus(404);
}

// Takes the next whole request off the connection's buffer, if any, and
// answers it. One request at a time per connection: a pipelined request waits
// until the one before it has been answered.
void FakeHttpServer::processNext(Connection *c)
{
    if (c->busy || c->closing)
        return;
    // An unfinished head stays in the buffer, and the next readyRead tries again.
    const qsizetype headEnd = c->buffer.indexOf("\r\n\r\n");
    if (headEnd < 0)
        return;
    const QByteArray head = c->buffer.left(headEnd);
    const QList<QByteArray> lines = head.split('\n');

    RecordedRequest request;
    request.connectionId = c->id;
    // value() gives an empty item when a part is missing, so a malformed request line leaves empty
    // fields instead of going out of range.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    const QByteArray version = requestLine.value(2);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines.at(i).trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        const QByteArray name = line.left(colon).trimmed();
        const QByteArray value = line.mid(colon + 1).trimmed();
        request.headers.append({name, value});
        if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = value.toLongLong();
    }
    // The 4 is the blank line's "\r\n\r\n": a head of 40 bytes with Content-Length 5 takes 49
    // bytes.
    const qsizetype total = headEnd + 4 + contentLength;
    if (c->buffer.size() < total)
        return; // the body of the request is still coming
    // The body leaves with the head and is not recorded; what remains belongs to the next request.
    c->buffer.remove(0, total);

    const qsizetype question = request.target.indexOf('?');
    // Cut before decoding, so an encoded "%3F" stays in the path. A '+' there is kept too, as it
    // means a space only in the query.
    const QByteArray rawPath = question < 0 ? request.target : request.target.left(question);
    request.rawQuery = question < 0 ? QByteArray() : request.target.mid(question + 1);
    request.path = QString::fromUtf8(FakeHttpDecode(rawPath, false));
    if (!request.rawQuery.isEmpty()) {
        // Split first and decoded after, so encoded separators stay inside values: "q=a%26b&x"
        // gives q = "a&b" and x = "".
        for (const QByteArray &pair : request.rawQuery.split('&')) {
            const qsizetype eq = pair.indexOf('=');
            const QByteArray name = eq < 0 ? pair : pair.left(eq);
            const QByteArray value = eq < 0 ? QByteArray() : pair.mid(eq + 1);
            request.queryItems.append({FakeHttpDecode(name, true), FakeHttpDecode(value, true)});
        }
    }

    const QByteArray connectionHeader = request.header("Connection").toLower();
    // HTTP/1.0 closes unless keep-alive is asked for; other versions stay open unless close is
    // asked for.
    const bool keepAlive = version == "HTTP/1.0" ? connectionHeader.contains("keep-alive")
                                                 : !connectionHeader.contains("close");

    // Recorded before an answer is chosen, so requests that are never answered show up as well.
    m_requests.append(request);
    emit requestReceived(request);

    // The connection may have gone while the test looked at the request.
    if (!m_connections.values().contains(c))
        return;
    // Set before the handler runs and kept through a delay, so later requests on this connection
    // wait in the buffer.
    c->busy = true;
    const FakeResponse response = responseFor(request);
    if (response.delayMs > 0) {
        QPointer<QTcpSocket> socket = c->socket;
        // With the socket as context, the timer is dropped if the socket is destroyed first. The
        // connection is looked up again when it fires, since c may have been deleted by then.
        QTimer::singleShot(response.delayMs, socket.data(), [this, socket, request, response, keepAlive] {
            if (!socket)
                return;
            if (Connection *conn = m_connections.value(socket.data()))
                answer(conn, request, response, keepAlive);
        });
    } else {
        answer(c, request, response, keepAlive);
    }
}

void FakeHttpServer::answer(Connection *c, const RecordedRequest &request, const FakeResponse &response,
                            bool keepAlive)
{
    Q_UNUSED(request);
    QTcpSocket *socket = c->socket;
    if (!socket)
        return;
    using Fault = FakeResponse::Fault;

    switch (response.fault) {
    case Fault::NeverAnswer:
        return; // stays busy: nothing more is read from this connection
    case Fault::CloseWithoutAnswer:
        c->closing = true;
        socket->disconnectFromHost();
        return;
    case Fault::Garbage: {
        c->closing = true;
        QByteArray garbage = response.body;
        if (garbage.isEmpty()) {
            // The length is given because the first byte is zero and would otherwise end the
            // string.
            garbage = QByteArray("\x00\x01\xfe\xff", 4);
            garbage += "BONJOUR, CECI N'EST PAS DU HTTP\r\n\r\n\x7f\x80";
        }
        socket->write(garbage);
        socket->disconnectFromHost();
        return;
    }
    case Fault::Raw:
        c->closing = true;
        socket->write(response.body);
        // Bytes already written are still sent before the socket closes.
        socket->disconnectFromHost();
        return;
    case Fault::RawKeepOpen:
        socket->write(response.body);
        // Counts as answered, so the connection goes on to its next request.
        c->busy = false;
        processNext(c);
        return;
    case Fault::CloseMidBody: {
        c->closing = true;
        const QByteArray sent = response.body.isEmpty() ? QByteArray("partial body") : response.body;
        QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status)
            + "\r\nContent-Length: " + QByteArray::number(sent.size() + 1000) + "\r\n";
        for (const auto &h : response.headers)
            head += h.first + ": " + h.second + "\r\n";
        head += "\r\n";
        socket->write(head + sent);
        socket->disconnectFromHost();
        return;
    }
    case Fault::None:
        break;
    }

    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + ReasonPhrase(response.status) + "\r\n";
    out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    // Scripted headers come after the computed ones and do not replace them.
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    out += "\r\n";
    out += response.body;
    socket->write(out);

    if (!keepAlive) {
        c->closing = true;
        socket->disconnectFromHost();
        return;
    }
    c->busy = false;
    // A pipelined request already in the buffer raises no new readyRead, so it is taken up here,
    // in order.
    processNext(c);
}
