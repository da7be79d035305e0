#include "Internet.h"

#include "Cp1252.h"
#include "settings/Config.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkInformation>
#include <QUrl>

#include <utility>

namespace {

std::optional<bool> g_connexionOverride;

inline bool IsAsciiAlnum(unsigned char b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9');
}

const char kHex[] = "0123456789ABCDEF";

} // namespace

QString EncodeURL(const QString &text)
{
    // One conversion to the code page: a character it lacks is already "?",
    // which the loop below turns into %3F like any other punctuation.
    const QByteArray bytes = ToCp1252(text);
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (IsAsciiAlnum(b)) {
            out.append(QLatin1Char(c));
        } else if (b == ' ') {
            out.append(QLatin1Char('+'));
        } else {
            out.append(QLatin1Char('%'));
            out.append(QLatin1Char(kHex[b >> 4]));
            out.append(QLatin1Char(kHex[b & 0x0F]));
        }
    }
    return out;
}

QByteArray EncodeUTF8(const QString &text)
{
    // Standard UTF-8: characters of the basic plane as one to three bytes, a
    // character beyond it (a surrogate pair) as four; a lone surrogate cannot
    // be encoded and comes out as "?".
    return text.toUtf8();
}

QString EncodeQueryUtf8(const QString &text)
{
    // Everything but the unreserved ASCII set is escaped, so "&", "#", "+",
    // "%" and spaces cannot cut or change the query the value is put into.
    return QString::fromLatin1(EncodeUTF8(text).toPercentEncoding());
}

bool IsLoopbackAddress(const QString &address)
{
    const QString host = QUrl(address).host();
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress ip(host);
    return !ip.isNull() && ip.isLoopback();
}

bool ConnexionActive()
{
    if (g_connexionOverride)
        return *g_connexionOverride;
    if (!QCoreApplication::instance())
        return true;
    // A service on this very machine answers whatever the outside network
    // does; the system's off-line flag says nothing about it.
    if (IsLoopbackAddress(Config().serviceUrl))
        return true;
    static bool tried = false;
    if (!tried) {
        tried = true;
        QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    }
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability))
        return true;
    // Only an explicit "off line" counts: an unknown state or a local-only
    // network still lets the program try the service.
    return info->reachability() != QNetworkInformation::Reachability::Disconnected;
}

std::optional<bool> SetConnexionOverride(std::optional<bool> online)
{
    return std::exchange(g_connexionOverride, online);
}
