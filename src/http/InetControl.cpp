#include "InetControl.h"

#include "HttpReplyParser.h"
#include "ProxyLogin.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"
#include "shell/Internet.h"

#include <QAbstractEventDispatcher>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QLocale>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslError>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>
#include <QUrl>

#include <array>
#include <cstring>

namespace {

// Enough for a page that moved once or twice; a loop ends as a failure.
constexpr int kMaxRedirects = 5;

// How far Qt's stack reads ahead of us: it stops reading the connection
// there until the body taken so far has been counted against the bound.
constexpr qint64 kQtReadAheadBytes = 64 * 1024;

bool IsHexDigit(char c)
{
    return HexDigitValue(c) >= 0;
}

// Bytes that cannot stand in a request line as they are.
constexpr std::array<bool, 256> kMustEscape = [] {
    std::array<bool, 256> table{};
    for (int c = 0; c < 256; ++c)
        table[c] = c <= 0x20 || c >= 0x7F;
    for (const char *p = "\"<>\\^`{|}[]"; *p; ++p)
        table[static_cast<unsigned char>(*p)] = true;
    return table;
}();

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A short technical reason, never the address (errorString() quotes it).
template <typename Enum>
QString ErrorName(Enum error)
{
    const char *key = QMetaEnum::fromType<Enum>().valueToKey(int(error));
    return key ? QString::fromLatin1(key) : QStringLiteral("error %1").arg(int(error));
}

bool IsRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

bool SameOrigin(const QUrl &a, const QUrl &b)
{
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && a.port(80) == b.port(80);
}

// Whether a request to url goes straight to its host, as Qt's own stack
// would decide it.
bool ReachedWithoutProxy(const QUrl &url)
{
    return IsLoopbackHost(url.host()) || ProxyFor(url).type() == QNetworkProxy::NoProxy;
}

FailureCause SocketCause(QAbstractSocket::SocketError error)
{
    switch (error) {
    case QAbstractSocket::HostNotFoundError: return FailureCause::HostNotFound;
    case QAbstractSocket::ConnectionRefusedError: return FailureCause::ConnectionRefused;
    case QAbstractSocket::SocketTimeoutError: return FailureCause::TimedOut;
    default: return FailureCause::Other;
    }
}

// The request target of a parsed address: path (at least "/") and query.
QByteArray TargetOf(const QUrl &url)
{
    QByteArray target = url.path(QUrl::FullyEncoded).toLatin1();
    if (target.isEmpty())
        target = "/";
    if (url.hasQuery())
        target += '?' + url.query(QUrl::FullyEncoded).toLatin1();
    return target;
}

bool IsUnreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
        || c == '_' || c == '~';
}

// An escaped query as QUrl gives it back (FullyEncoded): escapes of letters,
// digits and "-._~" decoded, the others in capitals. Done here so that a
// request need not parse its whole address.
QByteArray NormalisedQuery(const char *d, qsizetype n)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out(n, Qt::Uninitialized);
    char *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (d[i] == '%' && i + 2 < n && IsHexDigit(d[i + 1]) && IsHexDigit(d[i + 2])) {
            const auto v = static_cast<unsigned char>(HexDigitValue(d[i + 1]) * 16 + HexDigitValue(d[i + 2]));
            if (IsUnreserved(v)) {
                *o++ = char(v);
            } else {
                *o++ = '%';
                *o++ = hex[v >> 4];
                *o++ = hex[v & 0x0F];
            }
            i += 2;
        } else {
            *o++ = d[i];
        }
    }
    out.truncate(o - out.constData());
    return out;
}

FetchFailure QtFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError: return FetchFailure::Unreachable;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError: return FetchFailure::TimedOut;
    case QNetworkReply::OperationCanceledError: return FetchFailure::Local;
    case QNetworkReply::ProxyAuthenticationRequiredError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolInvalidOperationError: return FetchFailure::Refused;
    default: return FetchFailure::Cut; // cut short, or broken on the way
    }
}

QByteArray RequestFor(const QUrl &url, const QByteArray &target)
{
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']';
    if (url.port() != -1 && url.port() != 80)
        host += ':' + QByteArray::number(url.port());

    // Uncompressed replies, for the reason given in fetchQt.
    static const QByteArray kTail = "User-Agent: Mozilla/5.0\r\n"
                                    "Accept-Encoding: identity\r\n"
                                    "Connection: keep-alive\r\n"
                                    "\r\n";
    QByteArray request;
    request.reserve(target.size() + host.size() + kTail.size() + 32);
    request.append("GET ").append(target).append(" HTTP/1.1\r\nHost: ").append(host).append("\r\n").append(kTail);
    return request;
}

} // namespace

bool FetchMayPassLater(const FetchResult &result)
{
    switch (result.failure) {
    case FetchFailure::Unreachable:
    case FetchFailure::Cut:
    case FetchFailure::TimedOut: return true;
    case FetchFailure::HttpStatus:
        switch (result.httpStatus) {
        case 408:
        case 429:
        case 500:
        case 502:
        case 503:
        case 504: return true;
        default: return false;
        }
    case FetchFailure::None:
    case FetchFailure::Refused:
    case FetchFailure::Local: return false;
    }
    return false;
}

qint64 RetryAfterMs(const QByteArray &value, const QDateTime &now)
{
    const QByteArray v = value.trimmed();
    if (v.isEmpty())
        return -1;
    bool allDigits = true;
    for (char c : v)
        allDigits = allDigits && c >= '0' && c <= '9';
    if (allDigits) {
        // A huge count of seconds is still "a long time": saturate.
        if (v.size() > 9)
            return qint64(999999999) * 1000;
        return v.toLongLong() * 1000;
    }
    // IMF-fixdate, the form servers send: "Sun, 06 Nov 1994 08:49:37 GMT".
    QDateTime when = QLocale::c().toDateTime(QString::fromLatin1(v), QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    if (!when.isValid())
        return -1;
    when.setTimeZone(QTimeZone::utc());
    return qMax<qint64>(0, now.msecsTo(when));
}

QUrl AddressToUrl(const QString &address)
{
    return QUrl::fromEncoded(EscapeAddress(address), QUrl::StrictMode);
}

QByteArray EscapeAddress(const QString &address)
{
    // The programs build addresses by hand: the grouped number keeps its
    // spaces, values already went through EncodeURL (%XX of Windows-1252
    // bytes, which must reach the server as they are). Only what cannot stand
    // in a request line is escaped here; QUrl's tolerant parser is not used
    // because a single stray "%" makes it re-encode every escape.
    const QByteArray utf8 = address.toUtf8();
    qsizetype authorityBegin = -1, authorityEnd = -1;
    const qsizetype schemeEnd = utf8.indexOf("://");
    if (schemeEnd > 0) {
        authorityBegin = schemeEnd + 3;
        authorityEnd = utf8.size();
        for (qsizetype i = authorityBegin; i < utf8.size(); ++i) {
            const char c = utf8.at(i);
            if (c == '/' || c == '?' || c == '#') {
                authorityEnd = i;
                break;
            }
        }
    }

    // Written through a pointer into room for the worst case (every byte
    // escaped): every request of a batch goes through here.
    QByteArray out(utf8.size() * 3, Qt::Uninitialized);
    char *o = out.data();
    static const char hex[] = "0123456789ABCDEF";
    const auto escape = [&o](unsigned char c) {
        *o++ = '%';
        *o++ = hex[c >> 4];
        *o++ = hex[c & 0x0F];
    };
    const char *const d = utf8.constData();
    const qsizetype n = utf8.size();
    bool inFragment = false;
    for (qsizetype i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(d[i]);
        if (i >= authorityBegin && i < authorityEnd && c > 0x20 && c != 0x7F) {
            *o++ = char(c); // host, port, IPv6 brackets, IDN: left to QUrl
            continue;
        }
        if (c == '%') {
            if (i + 2 < n && IsHexDigit(d[i + 1]) && IsHexDigit(d[i + 2])) {
                *o++ = '%';
                *o++ = d[i + 1];
                *o++ = d[i + 2];
                i += 2;
            } else {
                escape(c);
            }
            continue;
        }
        if (c == '#') {
            if (inFragment)
                escape(c);
            else
                *o++ = '#';
            inFragment = true;
            continue;
        }
        if (kMustEscape[c]) {
            escape(c);
            continue;
        }
        *o++ = char(c);
    }
    out.truncate(o - out.constData());
    return out;
}

InetControl::InetControl(QObject *parent)
    : QObject(parent), m_timeoutMs(Config().httpTimeoutMs), m_maxBodyBytes(HttpReplyParser::kMaxBodyBytes)
{
}

InetControl::~InetControl()
{
    // Destroyed while Fetch waits (the window closing): the waiting call sees
    // a cancelled request and touches nothing of this object any more.
    if (m_loop) {
        m_cancelled = true;
        m_loop->quit();
    }
    if (m_reply)
        m_reply->abort();
    if (m_wait)
        wakeWait(); // destroyed from a posted event (deleteLater)
    m_wait = nullptr;
    dropSocket();
}

void InetControl::setTimeoutMs(int ms)
{
    m_timeoutMs = ms > 0 ? ms : Config().httpTimeoutMs;
}

int InetControl::timeoutMs() const
{
    return m_timeoutMs;
}

void InetControl::setMaxBodyBytes(qint64 bytes)
{
    m_maxBodyBytes = bytes > 0 ? bytes : HttpReplyParser::kMaxBodyBytes;
}

bool InetControl::StillExecuting() const
{
    return m_busy;
}

void InetControl::Cancel()
{
    if (!m_busy)
        return;
    m_cancelled = true;
    if (m_reply)
        m_reply->abort();
    if (m_loop)
        m_loop->quit();
    if (m_wait)
        wakeWait(); // Cancel() may come from a posted event
}

void InetControl::Shutdown()
{
    m_shutdown = true;
    Cancel();
}

void InetControl::dropSocket()
{
    if (!m_socket)
        return;
    m_socket->disconnect();
    m_socket->abort();
    delete m_socket;
    m_socket = nullptr;
}

FetchResult InetControl::Fetch(const QString &address)
{
    FetchResult result;
    result.why.cause = FailureCause::Other; // until a request leaves
    if (m_shutdown) {
        result.error = QStringLiteral("cancelled");
        result.failure = FetchFailure::Local;
        return result;
    }
    if (m_busy) {
        result.error = QStringLiteral("busy");
        result.failure = FetchFailure::Local;
        return result;
    }
    // Only the part before the query is parsed, and only when it differs
    // from the last one: a batch sends thousands of requests to one page.
    // What follows is escaped already, valid as it stands.
    const QByteArray escaped = EscapeAddress(address);
    qsizetype baseEnd = 0;
    while (baseEnd < escaped.size() && escaped.at(baseEnd) != '?' && escaped.at(baseEnd) != '#')
        ++baseEnd;
    if (m_baseEscaped.isNull() || baseEnd != m_baseEscaped.size()
        || std::memcmp(escaped.constData(), m_baseEscaped.constData(), size_t(baseEnd)) != 0) {
        m_baseEscaped = escaped.left(baseEnd);
        m_baseUrl = QUrl::fromEncoded(m_baseEscaped, QUrl::StrictMode);
    }
    const QUrl &base = m_baseUrl;
    const QString scheme = base.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!base.isValid() || base.host().isEmpty() || !web) {
        result.error = QStringLiteral("invalid address");
        result.failure = FetchFailure::Local;
        return result;
    }

    QPointer<InetControl> self(this);
    // Kept apart from the members: the client may be destroyed while it waits.
    const QString host = base.host();
    const int timeoutMs = m_timeoutMs;
    result.why.cause = FailureCause::None;
    m_busy = true;
    m_cancelled = false;
    // The whole request, redirects included, is bounded: a server that
    // trickles bytes cannot hold the caller longer than the time-out.
    const QDeadlineTimer deadline(m_timeoutMs);
    // The host of the live connection was found direct already.
    const bool direct = m_directHttp && scheme == QLatin1String("http")
        && ((m_socket && base.host() == m_socketHost) || ReachedWithoutProxy(base));
    if (direct) {
        QByteArray target = TargetOf(base); // the base holds no query
        if (baseEnd < escaped.size() && escaped.at(baseEnd) == '?') {
            qsizetype queryEnd = escaped.indexOf('#', baseEnd);
            if (queryEnd < 0)
                queryEnd = escaped.size();
            target.append('?').append(NormalisedQuery(escaped.constData() + baseEnd + 1, queryEnd - baseEnd - 1));
        }
        result = fetchDirect(base, target, deadline);
    } else {
        result = fetchQt(QUrl::fromEncoded(escaped, QUrl::StrictMode), deadline);
    }
    if (self) {
        m_busy = false;
        m_cancelled = false;
    }
    if (!result.ok) {
        if (result.why.cause == FailureCause::None)
            result.why.cause = FailureCause::Other;
        if (result.why.host.isEmpty())
            result.why.host = host;
        if (result.why.cause == FailureCause::TimedOut && result.why.detail.isEmpty())
            result.why.detail = QString::number((timeoutMs + 999) / 1000);
    }
    return result;
}

struct InetControl::Exchange {
    int status = 0;
    QByteArray body;
    QByteArray location;
    QByteArray retryAfter;
    QString error; // empty when a whole reply came back
    FetchFailure failure = FetchFailure::None;
    FailureCause cause = FailureCause::None;
};

FetchResult InetControl::fetchDirect(const QUrl &start, const QByteArray &startTarget, const QDeadlineTimer &deadline)
{
    FetchResult result;
    QUrl url = start;
    QByteArray target = startTarget;
    for (int redirects = 0;; ++redirects) {
        Exchange reply;
        if (!exchange(url, RequestFor(url, target), deadline, &reply)) {
            result.error = QStringLiteral("cancelled"); // destroyed while waiting
            result.failure = FetchFailure::Local;
            return result;
        }
        result.httpStatus = reply.status;
        if (!reply.error.isEmpty()) {
            result.error = reply.error;
            result.failure = reply.failure;
            result.why.cause = reply.cause;
            result.why.host = url.host();
            return result;
        }
        // Redirects are followed only within the same scheme, host and port;
        // a redirect elsewhere fails the request.
        const bool redirect = reply.status >= 300 && reply.status < 400;
        if (redirect && IsRedirect(reply.status) && !reply.location.isEmpty()) {
            const QUrl next = url.resolved(QUrl(QString::fromLatin1(reply.location)));
            if (!next.isValid() || !SameOrigin(url, next)) {
                result.error = QStringLiteral("InsecureRedirectError");
                result.failure = FetchFailure::Refused;
                return result;
            }
            if (redirects == kMaxRedirects) {
                result.error = QStringLiteral("TooManyRedirectsError");
                result.failure = FetchFailure::Refused;
                return result;
            }
            url = next;
            target = TargetOf(next);
            continue;
        }
        // Any other 3xx (none of the statuses above, no Location, 304) says
        // the answer is somewhere else: its body is not the answer.
        if (redirect) {
            result.error = QStringLiteral("unfollowed redirect");
            result.failure = FetchFailure::Refused;
            return result;
        }
        if (reply.status >= 400) {
            result.error = QStringLiteral("HTTP %1").arg(reply.status);
            result.failure = FetchFailure::HttpStatus;
            result.retryAfterMs = RetryAfterMs(reply.retryAfter, QDateTime::currentDateTimeUtc());
            return result;
        }
        result.ok = true;
        result.body = reply.body;
        return result;
    }
}

// The exchange in progress on the kept-alive socket. The socket's signals
// are connected once, when it is opened, and reach it through m_wait: no
// object or connection is made per request.
struct InetControl::Wait {
    QByteArray request;
    HttpReplyParser parser;
    QString socketError;
    QAbstractSocket::SocketError socketErrorCode = QAbstractSocket::UnknownSocketError;
    bool connected = false; // the connection of this exchange was made
    bool finished = false;
    bool timedOut = false;
};

void InetControl::openSocket(const QString &host, int port)
{
    dropSocket();
    m_socket = new QTcpSocket(this);
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socketHost = host;
    m_socketPort = port;
    connect(m_socket, &QTcpSocket::connected, this, [this] {
        // One write per request: without this the second segment of a reply
        // waits for a delayed acknowledgement.
        m_socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        if (m_wait)
            m_wait->connected = true;
        sendRequest();
    });
    connect(m_socket, &QTcpSocket::readyRead, this, &InetControl::readReply);
    connect(m_socket, &QTcpSocket::disconnected, this, &InetControl::socketClosed);
    connect(m_socket, &QTcpSocket::errorOccurred, this,
            [this](QAbstractSocket::SocketError error) { socketFailed(int(error)); });
}

void InetControl::sendRequest()
{
    if (!m_wait)
        return;
    m_socket->write(m_wait->request); // unbuffered: sent now, not on the next turn of the loop
}

// Reads straight from the unbuffered socket into a fixed buffer until it is
// drained: no size query before every read. True when the peer has closed.
bool InetControl::drainSocket()
{
    char buffer[16384];
    for (;;) {
        const qint64 n = m_socket->read(buffer, sizeof buffer);
        if (n > 0)
            m_wait->parser.feed(buffer, n);
        if (n < 0)
            return true; // end of stream or connection lost
        if (n < qint64(sizeof buffer))
            return false;
    }
}

void InetControl::readReply()
{
    if (!m_wait) {
        // Between requests: the server closed the connection, or sent bytes
        // nobody asked for. Either way it cannot carry the next request.
        m_socket->abort();
        return;
    }
    if (drainSocket())
        m_wait->parser.closed();
    if (m_wait->parser.isDone() || m_wait->parser.hasFailed())
        m_wait->finished = true;
}

void InetControl::socketClosed()
{
    if (!m_wait)
        return; // an idle connection the server closed: the next request opens another
    drainSocket();
    m_wait->parser.closed();
    m_wait->finished = true;
}

void InetControl::socketFailed(int error)
{
    if (!m_wait)
        return;
    if (error != QAbstractSocket::RemoteHostClosedError) {
        m_wait->socketErrorCode = QAbstractSocket::SocketError(error);
        m_wait->socketError = ErrorName(m_wait->socketErrorCode);
    }
    socketClosed();
    // A failed host lookup (and, on some systems, a refused connection) is
    // reported from a posted event, after which Qt's own dispatcher goes back
    // to sleep until the next timer: without a wake the wait would last until
    // its deadline.
    wakeWait();
}

void InetControl::wakeWait()
{
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread()))
        dispatcher->wakeUp();
}

bool InetControl::exchange(const QUrl &url, const QByteArray &request, const QDeadlineTimer &deadline, Exchange *result)
{
    const QString host = url.host();
    const int port = url.port(80);

    if (!m_deadline) {
        m_deadline = new QTimer(this);
        m_deadline->setSingleShot(true);
        connect(m_deadline, &QTimer::timeout, this, [this] {
            if (m_wait) {
                m_wait->timedOut = true;
                m_wait->finished = true;
            }
        });
    }

    for (int attempt = 0;; ++attempt) {
        const bool reused = m_socket && m_socket->state() == QAbstractSocket::ConnectedState && m_socketHost == host
            && m_socketPort == port && m_socket->bytesAvailable() == 0;
        if (!reused)
            openSocket(host, port);

        Wait wait;
        wait.request = request;
        wait.parser.setMaxBodyBytes(m_maxBodyBytes);
        wait.connected = reused;
        m_wait = &wait;
        QPointer<InetControl> self(this);
        m_deadline->start(int(qMax<qint64>(0, deadline.remainingTime())));
        if (reused)
            sendRequest();
        else
            m_socket->connectToHost(host, quint16(port), QIODevice::ReadWrite | QIODevice::Unbuffered);
        // The wait turns the event loop by hand rather than through a
        // QEventLoop, whose quit() wakes the dispatcher through a pipe: a
        // cost on every request of a batch. Every way out (reply, close,
        // error, time-out, Cancel(), this object destroyed) is an event whose
        // handler returns here.
        while (!wait.finished && self && !m_cancelled)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (!self)
            return false;
        m_wait = nullptr;
        m_deadline->stop();

        if (m_cancelled) {
            dropSocket();
            result->error = QStringLiteral("cancelled");
            result->failure = FetchFailure::Local;
            return true;
        }
        const HttpReplyParser &parser = wait.parser;
        if (parser.isDone()) {
            result->status = parser.status();
            result->body = parser.body();
            result->location = parser.header("Location");
            if (result->status >= 400)
                result->retryAfter = parser.header("Retry-After");
            if (!parser.keepAlive())
                dropSocket();
            return true;
        }
        dropSocket();
        if (parser.bodyTooLarge()) {
            // Refused as soon as it is known, not read to its end.
            result->error = QStringLiteral("body too large");
            result->failure = FetchFailure::Refused;
            return true;
        }
        if (wait.timedOut) {
            result->error = QStringLiteral("time-out");
            result->failure = FetchFailure::TimedOut;
            result->cause = FailureCause::TimedOut;
            return true;
        }
        // A kept-alive connection the server had already closed when the
        // request went out: nothing came back, so the request is sent once
        // more on a new connection. A new connection is never retried.
        if (reused && !parser.sawAnyByte() && attempt == 0 && !deadline.hasExpired())
            continue;
        result->cause = FailureCause::Other;
        if (!wait.socketError.isEmpty()) {
            result->error = wait.socketError;
            result->cause = SocketCause(wait.socketErrorCode);
        } else if (parser.sawAnyByte()) {
            result->error = QStringLiteral("ProtocolFailure"); // not HTTP, or cut short
        } else {
            result->error = QStringLiteral("RemoteHostClosedError");
        }
        result->failure = wait.connected ? FetchFailure::Cut : FetchFailure::Unreachable;
        return true;
    }
}

FetchResult InetControl::fetchQt(const QUrl &url, const QDeadlineTimer &deadline)
{
    FetchResult result;
    if (!m_manager) {
        m_manager = new QNetworkAccessManager(this);
        // The login of the proxy address goes first (Qt's stack sends it);
        // a login the user gave in the window is tried once after it. No
        // answer ends the request at once as refused by the proxy.
        connect(m_manager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
                [this](const QNetworkProxy &proxy, QAuthenticator *authenticator) {
                    if (m_proxyLoginGiven)
                        return;
                    const auto stored = StoredProxyLogin(proxy.hostName(), proxy.port());
                    if (!stored || (stored->user == proxy.user() && stored->password == proxy.password()))
                        return;
                    m_proxyLoginGiven = true;
                    authenticator->setUser(stored->user);
                    authenticator->setPassword(stored->password);
                });
    }
    m_proxyLoginGiven = false;
    // Loopback never goes through a proxy, so tests and a local service do not
    // depend on the environment. Changing the proxy drops pooled connections:
    // only change it when it differs.
    const QNetworkProxy::ProxyType proxyType = IsLoopbackHost(url.host()) ? QNetworkProxy::NoProxy
                                                                          : QNetworkProxy::DefaultProxy;
    if (m_manager->proxy().type() != proxyType)
        m_manager->setProxy(QNetworkProxy(proxyType));

    QNetworkRequest request(url);
    // Redirects are followed only within the same scheme, host and port; a
    // redirect elsewhere fails the request.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
    request.setMaximumRedirectsAllowed(kMaxRedirects);
    // No cookie of our own: none kept from replies, none sent.
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    // Replies uncompressed: a compressed reply that the server cuts short
    // (it stops, the line drops) comes back from the HTTP stack as a success
    // with an empty or partial body, which a batch would count as answered
    // and lose. An uncompressed one is checked against its Content-Length.
    request.setRawHeader("Accept-Encoding", "identity");

    bool timedOut = false;
    bool tooLarge = false;
    QByteArray body;
    QPointer<InetControl> self(this);
    QNetworkReply *reply = m_manager->get(request);
    m_reply = reply;

    // The body is taken as it arrives and counted, and the stack reads only a
    // little ahead: a body over the bound ends the transfer there, whatever
    // its framing, instead of being held whole first.
    reply->setReadBufferSize(kQtReadAheadBytes);
    QStringList certificateErrors;
    connect(reply, &QNetworkReply::sslErrors, reply, [&certificateErrors](const QList<QSslError> &errors) {
        for (const QSslError &error : errors)
            certificateErrors.append(error.errorString());
    });
    const qint64 maxBody = m_maxBodyBytes;
    const auto refuse = [reply, &tooLarge] {
        if (reply->isFinished())
            return;
        tooLarge = true;
        reply->abort();
    };
    connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBody, refuse] {
        // A length announced over the bound is refused before any of the body.
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > maxBody)
            refuse();
    });
    connect(reply, &QNetworkReply::readyRead, reply, [reply, maxBody, refuse, &body] {
        body += reply->readAll();
        if (body.size() > maxBody)
            refuse();
    });

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&timer, &QTimer::timeout, reply, [reply, &timedOut] {
        if (reply->isFinished())
            return; // answered just in time, the loop is on its way out
        timedOut = true;
        reply->abort();
    });
    timer.start(int(qMax<qint64>(0, deadline.remainingTime())));
    m_loop = &loop;
    if (!reply->isFinished())
        loop.exec();
    if (!self) { // destroyed while waiting; the reply went with it
        result.error = QStringLiteral("cancelled");
        result.failure = FetchFailure::Local;
        return result;
    }
    m_loop = nullptr;
    m_reply = nullptr;
    timer.stop();

    if (!tooLarge && !m_cancelled && !timedOut) {
        body += reply->readAll();
        tooLarge = body.size() > maxBody;
    }
    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // The stack reads any coding list that names chunked as chunked; only
    // chunked, once, is a reply this client can take. A framing that another
    // reader could delimit differently (the coding named twice, a length
    // beside it) must not leave its connection in the pool.
    const bool coded = reply->hasRawHeader("Transfer-Encoding");
    const int codings = coded ? ChunkedCodings(reply->rawHeader("Transfer-Encoding")) : 0;
    const bool dropConnections = coded && (codings != 1 || reply->hasRawHeader("Content-Length"));
    // The stack now and then hands back a body that the server cut short as
    // a whole reply (seen with lengths of a megabyte and more). After a
    // redirect it may keep the first reply's headers beside the last one's
    // ("Content-Length: 0, 5"): no length to check against then.
    const bool redirected = reply->url() != url;
    const QVariant announced = coded || redirected ? QVariant() : reply->header(QNetworkRequest::ContentLengthHeader);
    const bool cutShort = announced.isValid() && result.httpStatus != 204 && announced.toLongLong() != body.size();
    const QNetworkProxy proxy = m_manager->proxy().type() == QNetworkProxy::NoProxy ? m_manager->proxy()
                                                                                    : ProxyFor(url);
    const bool proxyLogin = reply->error() == QNetworkReply::ProxyAuthenticationRequiredError
        || result.httpStatus == 407;
    if (m_cancelled) {
        result.error = QStringLiteral("cancelled");
        result.failure = FetchFailure::Local;
    } else if (timedOut) {
        result.error = QStringLiteral("time-out");
        result.failure = FetchFailure::TimedOut;
        result.why.cause = FailureCause::TimedOut;
    } else if (tooLarge) {
        result.error = QStringLiteral("body too large");
        result.failure = FetchFailure::Refused;
    } else if (proxyLogin) {
        result.error = QStringLiteral("ProxyAuthenticationRequiredError");
        result.failure = FetchFailure::Refused;
        // Refused when a login went out (the proxy address's, or the one the
        // user gave); needed when the proxy asked and none was there.
        const bool loginSent = !proxy.user().isEmpty() || m_proxyLoginGiven;
        result.why.cause = loginSent ? FailureCause::ProxyLoginRefused : FailureCause::ProxyLoginNeeded;
        result.why.host = ProxyName(proxy.hostName(), proxy.port());
    } else if (result.httpStatus >= 400) {
        result.error = QStringLiteral("HTTP %1").arg(result.httpStatus);
        result.failure = FetchFailure::HttpStatus;
        result.retryAfterMs = RetryAfterMs(reply->rawHeader("Retry-After"), QDateTime::currentDateTimeUtc());
        // A proxy that could not resolve the service's name says so in a
        // header of its error page (squid); the page itself is no answer.
        if (proxy.type() != QNetworkProxy::NoProxy && reply->rawHeader("X-Squid-Error").startsWith("ERR_DNS_FAIL"))
            result.why.cause = FailureCause::HostNotFound;
    } else if (result.httpStatus >= 300 && result.httpStatus < 400
               && reply->error() != QNetworkReply::InsecureRedirectError
               && reply->error() != QNetworkReply::TooManyRedirectsError) {
        // A redirect the stack did not follow (no Location, 304, ...): its
        // body is not the answer.
        result.error = QStringLiteral("unfollowed redirect");
        result.failure = FetchFailure::Refused;
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = ErrorName(reply->error());
        result.failure = QtFailure(reply->error());
        // Through an HTTP proxy the only connection made is to the proxy:
        // the service's own failures come back as the proxy's replies.
        const bool viaProxy = proxy.type() != QNetworkProxy::NoProxy;
        switch (reply->error()) {
        case QNetworkReply::HostNotFoundError:
        case QNetworkReply::ConnectionRefusedError:
            if (viaProxy) {
                result.why.cause = FailureCause::ProxyUnreachable;
                result.why.host = ProxyName(proxy.hostName(), proxy.port());
            } else {
                result.why.cause = reply->error() == QNetworkReply::HostNotFoundError ? FailureCause::HostNotFound
                                                                                      : FailureCause::ConnectionRefused;
            }
            break;
        case QNetworkReply::ProxyConnectionRefusedError:
        case QNetworkReply::ProxyNotFoundError:
        case QNetworkReply::ProxyConnectionClosedError:
            result.why.cause = FailureCause::ProxyUnreachable;
            result.why.host = ProxyName(proxy.hostName(), proxy.port());
            break;
        case QNetworkReply::SslHandshakeFailedError:
            result.why.cause = FailureCause::Certificate;
            certificateErrors.removeDuplicates();
            result.why.detail = certificateErrors.isEmpty() ? reply->errorString()
                                                            : certificateErrors.join(QStringLiteral("; "));
            break;
        case QNetworkReply::TimeoutError:
        case QNetworkReply::ProxyTimeoutError: result.why.cause = FailureCause::TimedOut; break;
        default: result.why.cause = FailureCause::Other; break;
        }
    } else if ((coded && codings < 1) || cutShort) {
        // Either the body is still in a coding the stack did not undo, or it
        // is shorter than announced.
        result.error = QStringLiteral("ProtocolFailure");
        result.failure = FetchFailure::Cut;
    } else {
        result.ok = true;
        result.body = body;
    }
    // Not deleteLater: a batch makes thousands of fetches without going back
    // to the main loop, and the reply's signals are all delivered by now.
    delete reply;
    if (dropConnections)
        m_manager->clearConnectionCache();
    return result;
}

QString InetControl::OpenURL(const QString &address)
{
    const FetchResult r = Fetch(address);
    return r.ok ? FromCp1252(r.body) : QString();
}
