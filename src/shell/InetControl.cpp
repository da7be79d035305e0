#include "InetControl.h"

#include "Config.h"
#include "Cp1252.h"

#include <QEventLoop>
#include <QHostAddress>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUrl>

#include <cstring>

namespace {

// Enough for a page that moved once or twice; a loop ends as a failure.
constexpr int kMaxRedirects = 5;

bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

void AppendEscaped(QByteArray &out, unsigned char c)
{
    static const char hex[] = "0123456789ABCDEF";
    out.append('%');
    out.append(hex[c >> 4]);
    out.append(hex[c & 0x0F]);
}

bool IsLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

// A short technical reason, never the address (errorString() quotes it).
QString ReplyErrorName(QNetworkReply::NetworkError error)
{
    const char *key = QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(error);
    return key ? QString::fromLatin1(key) : QStringLiteral("NetworkError %1").arg(int(error));
}

} // namespace

QUrl AddressToUrl(const QString &address)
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

    QByteArray out;
    out.reserve(utf8.size() + 16);
    bool inFragment = false;
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8.at(i));
        if (i >= authorityBegin && i < authorityEnd && c > 0x20 && c != 0x7F) {
            out.append(char(c)); // host, port, IPv6 brackets, IDN: left to QUrl
            continue;
        }
        if (c == '%') {
            if (i + 2 < utf8.size() && IsHexDigit(utf8.at(i + 1)) && IsHexDigit(utf8.at(i + 2))) {
                out.append(utf8.mid(i, 3));
                i += 2;
            } else {
                out.append("%25");
            }
            continue;
        }
        if (c == '#') {
            if (inFragment)
                AppendEscaped(out, c);
            else
                out.append('#');
            inFragment = true;
            continue;
        }
        if (c <= 0x20 || c >= 0x7F || std::strchr("\"<>\\^`{|}[]", c) != nullptr) {
            AppendEscaped(out, c);
            continue;
        }
        out.append(char(c));
    }
    return QUrl::fromEncoded(out, QUrl::StrictMode);
}

InetControl::InetControl(QObject *parent)
    : QObject(parent), m_manager(new QNetworkAccessManager(this)), m_timeoutMs(Config().httpTimeoutMs)
{
}

InetControl::~InetControl()
{
    // Destroyed while Fetch waits (the window closing): the waiting call sees
    // a cancelled request and touches nothing of this object any more.
    if (m_reply) {
        m_cancelled = true;
        m_reply->abort();
    }
}

void InetControl::setTimeoutMs(int ms)
{
    m_timeoutMs = ms > 0 ? ms : Config().httpTimeoutMs;
}

int InetControl::timeoutMs() const
{
    return m_timeoutMs;
}

bool InetControl::StillExecuting() const
{
    return m_reply != nullptr;
}

void InetControl::Cancel()
{
    if (m_reply) {
        m_cancelled = true;
        m_reply->abort();
    }
}

FetchResult InetControl::Fetch(const QString &address)
{
    FetchResult result;
    if (m_reply) {
        result.error = QStringLiteral("busy");
        return result;
    }
    const QUrl url = AddressToUrl(address);
    const QString scheme = url.scheme().toLower();
    const bool web = scheme == QLatin1String("http") || scheme == QLatin1String("https");
    if (!url.isValid() || url.host().isEmpty() || !web) {
        result.error = QStringLiteral("invalid address");
        return result;
    }

    // Loopback never goes through a proxy, so tests and a local service do not
    // depend on the environment. Changing the proxy drops pooled connections:
    // only change it when it differs.
    const QNetworkProxy::ProxyType proxyType =
        IsLoopbackHost(url.host()) ? QNetworkProxy::NoProxy : QNetworkProxy::DefaultProxy;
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

    m_cancelled = false;
    bool timedOut = false;
    QPointer<InetControl> self(this);
    QNetworkReply *reply = m_manager->get(request);
    m_reply = reply;

    // The whole request, not only a silence, is bounded: a server that trickles
    // bytes cannot hold the caller longer than the time-out.
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    connect(&deadline, &QTimer::timeout, reply, [reply, &timedOut] {
        if (reply->isFinished())
            return; // answered just in time, the loop is on its way out
        timedOut = true;
        reply->abort();
    });
    deadline.start(m_timeoutMs);
    if (!reply->isFinished())
        loop.exec();
    deadline.stop();

    if (!self) { // destroyed while waiting; the reply went with it
        result.error = QStringLiteral("cancelled");
        return result;
    }
    m_reply = nullptr;

    result.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (m_cancelled) {
        result.error = QStringLiteral("cancelled");
    } else if (timedOut) {
        result.error = QStringLiteral("time-out");
    } else if (result.httpStatus >= 400) {
        result.error = QStringLiteral("HTTP %1").arg(result.httpStatus);
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = ReplyErrorName(reply->error());
    } else {
        result.ok = true;
        result.body = reply->readAll();
    }
    m_cancelled = false;
    // Not deleteLater: a batch makes thousands of fetches without going back
    // to the main loop, and the reply's signals are all delivered by now.
    delete reply;
    return result;
}

QString InetControl::OpenURL(const QString &address)
{
    const FetchResult r = Fetch(address);
    return r.ok ? FromCp1252(r.body) : QString();
}
