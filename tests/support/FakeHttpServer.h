#pragma once
// A scripted HTTP/1.1 server on 127.0.0.1 for tests. It lives on the test's
// own thread and answers from the event loop, so it keeps answering while the
// code under test waits in a nested loop. Every request is recorded.
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <functional>

class QTcpServer;
class QTcpSocket;

using FakeHeaders = QList<QPair<QByteArray, QByteArray>>;

struct FakeResponse {
    enum class Fault {
        None,
        CloseWithoutAnswer, // the connection is closed, nothing written
        CloseMidBody,       // headers announce more bytes than are sent, then close
        Garbage,            // bytes that are not HTTP, then close
        NeverAnswer,        // the connection stays open and silent
        Raw,                // body written as it stands (head included), then close
        RawKeepOpen,        // body written as it stands, the connection carries on
    };

    int status = 200;
    QByteArray body;
    FakeHeaders headers; // extra headers (Content-Length and Connection are the server's)
    int delayMs = 0;     // wait before answering (a timer, the loop keeps running)
    Fault fault = Fault::None;

    static FakeResponse text(const QByteArray &body, int status = 200);
    static FakeResponse withStatus(int status, const QByteArray &body = QByteArray());
    static FakeResponse delayed(const QByteArray &body, int delayMs);
    static FakeResponse failing(Fault fault);
    static FakeResponse redirect(const QByteArray &location, int status = 302);
    static FakeResponse raw(const QByteArray &bytes, bool keepOpen = false);
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;    // the request target exactly as received
    QString path;         // percent-decoded path, without the query
    QByteArray rawQuery;  // the query exactly as received, without "?"
    QList<QPair<QByteArray, QByteArray>> queryItems; // decoded ("+" as space, %XX as bytes)
    FakeHeaders headers;  // as received
    int connectionId = 0; // which accepted connection carried it

    bool hasQueryItem(const QByteArray &name) const;
    QByteArray queryBytes(const QByteArray &name) const; // first value, decoded bytes
    QString queryCp1252(const QByteArray &name) const;   // decoded, read as Windows-1252
    QString queryUtf8(const QByteArray &name) const;     // decoded, read as UTF-8
    QList<QByteArray> queryNames() const;                // names in order
    QByteArray header(const QByteArray &name) const;     // case-insensitive, "" when absent
    bool hasHeader(const QByteArray &name) const;
};

class FakeHttpServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<FakeResponse(const RecordedRequest &)>;

    explicit FakeHttpServer(QObject *parent = nullptr);
    ~FakeHttpServer() override;

    // Listens on 127.0.0.1, port 0 picks a free port. False when it cannot.
    bool listen(quint16 port = 0);
    void close(); // stops listening and drops every connection
    // Closes the connections that wait for a request, as a server does when
    // its keep-alive time runs out.
    void closeIdleConnections();
    quint16 port() const;
    QString baseUrl() const; // "http://127.0.0.1:PORT/"

    // Scripts, by decoded path with or without its leading "/".
    void setResponse(const QString &path, const FakeResponse &response);
    void setHandler(const QString &path, Handler handler);
    // For paths without a script (default: 404 with an empty body).
    void setFallback(Handler handler);
    void clearScripts();

    QList<RecordedRequest> requests() const { return m_requests; }
    int requestCount() const { return int(m_requests.size()); }
    RecordedRequest lastRequest() const; // empty when none
    void clearRequests() { m_requests.clear(); }
    int connectionCount() const { return m_connectionCount; } // accepted since listen()
    int openConnections() const { return int(m_connections.size()); }

signals:
    void requestReceived(const RecordedRequest &request);

private:
    struct Connection;
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    void processNext(Connection *c);
    void answer(Connection *c, const RecordedRequest &request, const FakeResponse &response, bool keepAlive);
    FakeResponse responseFor(const RecordedRequest &request);
    static QString normalisePath(const QString &path);

    QTcpServer *m_server;
    QHash<QTcpSocket *, Connection *> m_connections;
    QHash<QString, Handler> m_handlers;
    Handler m_fallback;
    QList<RecordedRequest> m_requests;
    int m_connectionCount = 0;
};

// Decodes %XX escapes (and "+" as a space when plusAsSpace) into bytes.
QByteArray FakeHttpDecode(const QByteArray &encoded, bool plusAsSpace);
