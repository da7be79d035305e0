#pragma once
// The programs' one HTTP client: a GET that is synchronous for its caller
// while the event loop keeps running (timers tick, windows paint), bounded by
// a time-out. Addresses are never logged: some carry a password.
#include <QByteArray>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QUrl>

class QEventLoop;
class QNetworkAccessManager;
class QNetworkReply;
class QTcpSocket;
class QTimer;

// Why a fetch failed, as far as a caller deciding to try again cares.
enum class FetchFailure {
    None,
    Unreachable, // no connection could be made
    Cut,         // the connection broke before the whole reply came
    TimedOut,
    HttpStatus, // the server answered with an error status (httpStatus)
    Refused,    // a reply not taken (a redirect not followed, a body over the bound, ...)
    Local,      // cancelled, busy, invalid address: nothing left the program
};

// What happened, as the user is told it: each cause has its own message
// (MessageEchec), so that none reads as a mere "check your connection".
enum class FailureCause {
    None,
    HostNotFound,      // the service's name could not be resolved
    ConnectionRefused, // nothing answers at the service's address
    ProxyUnreachable,  // the proxy could not be reached or resolved
    ProxyLoginNeeded,  // the proxy asks for a login and none was given
    ProxyLoginRefused, // the proxy refused the login given
    Certificate,       // the service's certificate is not recognised
    TimedOut,
    Other, // cut short, error status, refused reply, cancelled...
};

struct FailureInfo {
    FailureCause cause = FailureCause::None;
    QString host;   // the host concerned: the service's, or the proxy's for a proxy cause
    QString detail; // certificate: the reason; time-out: the bound in seconds
};

struct FetchResult {
    QByteArray body; // the body received; empty on failure
    bool ok = false; // false: no reply, time-out, cancel, or HTTP status >= 400
    int httpStatus = 0;
    QString error; // short reason when !ok (no address in it)
    FetchFailure failure = FetchFailure::None;
    FailureInfo why;
    // The server's Retry-After on an error reply, in milliseconds; -1: none.
    qint64 retryAfterMs = -1;
};

// A failure that may pass on a second try: no connection, a cut or timed-out
// transfer, or an error status that says "later" (408, 429, 500, 502-504).
bool FetchMayPassLater(const FetchResult &result);
// A Retry-After value (delta-seconds or HTTP date) in milliseconds from now;
// -1 when it reads as neither.
qint64 RetryAfterMs(const QByteArray &value, const QDateTime &now);

class InetControl : public QObject {
    Q_OBJECT
public:
    explicit InetControl(QObject *parent = nullptr);
    ~InetControl() override;

    // address may hold raw spaces (sent as %20) and already-encoded %XX values.
    // One request at a time: a call made while another waits (from a timer,
    // say) fails at once with "busy" and leaves the waiting one alone.
    FetchResult Fetch(const QString &address);
    // Body as Windows-1252 text, "" on failure.
    QString OpenURL(const QString &address);

    bool StillExecuting() const;
    void Cancel();
    // The program is ending: the request in flight is cancelled and every
    // later one fails at once, so that nothing keeps the program waiting.
    void Shutdown();
    bool IsShutDown() const { return m_shutdown; }

    void setTimeoutMs(int ms); // defaults to Config().httpTimeoutMs
    int timeoutMs() const;

    // A reply whose body is, or is announced, larger fails ("body too
    // large") instead of filling memory. Defaults to
    // HttpReplyParser::kMaxBodyBytes (0 or less brings that back); tests
    // lower it.
    void setMaxBodyBytes(qint64 bytes);
    qint64 maxBodyBytes() const { return m_maxBodyBytes; }

    // Plain http without a proxy goes over a kept-alive socket of our own,
    // read on this thread: Qt's HTTP stack costs several times what the local
    // service takes to answer. https and proxied requests always take Qt's
    // stack; false sends everything there (tests run both ways).
    void setDirectHttp(bool enabled) { m_directHttp = enabled; }
    bool directHttp() const { return m_directHttp; }

private:
    struct Exchange;
    struct Wait;
    FetchResult fetchDirect(const QUrl &url, const QByteArray &target, const QDeadlineTimer &deadline);
    bool exchange(const QUrl &url, const QByteArray &request, const QDeadlineTimer &deadline, Exchange *result);
    FetchResult fetchQt(const QUrl &url, const QDeadlineTimer &deadline);
    void openSocket(const QString &host, int port);
    void dropSocket();
    void sendRequest();
    bool drainSocket();
    void readReply();
    void socketClosed();
    void socketFailed(int error);
    void wakeWait();

    QNetworkAccessManager *m_manager = nullptr; // made on first use
    QTcpSocket *m_socket = nullptr;             // the kept-alive connection, if any
    QString m_socketHost;
    int m_socketPort = 0;
    Wait *m_wait = nullptr; // the exchange on m_socket, if any
    QTimer *m_deadline = nullptr;
    QByteArray m_baseEscaped;         // the last address's part before its query...
    QUrl m_baseUrl;                   // ...and that part parsed
    QNetworkReply *m_reply = nullptr; // Qt's request in flight, if any
    QEventLoop *m_loop = nullptr;     // the wait in progress, if any
    bool m_busy = false;
    bool m_cancelled = false;
    bool m_shutdown = false;
    bool m_directHttp = true;
    bool m_proxyLoginGiven = false; // the login the user typed went to the proxy in this request
    int m_timeoutMs;
    qint64 m_maxBodyBytes;
};

// Turns an address as the programs build it into a QUrl without re-encoding
// existing %XX escapes.
QUrl AddressToUrl(const QString &address);
// The same address escaped, before parsing.
QByteArray EscapeAddress(const QString &address);
