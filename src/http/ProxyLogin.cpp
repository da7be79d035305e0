#include "ProxyLogin.h"

#include <QHash>
#include <QNetworkProxyFactory>

namespace {

QHash<QString, ProxyLoginEntry> &Logins()
{
    static QHash<QString, ProxyLoginEntry> logins;
    return logins;
}

} // namespace

QNetworkProxy ProxyFor(const QUrl &url)
{
    const QList<QNetworkProxy> proxies = QNetworkProxyFactory::proxyForQuery(QNetworkProxyQuery(url));
    for (const QNetworkProxy &proxy : proxies)
        if (proxy.type() != QNetworkProxy::NoProxy && proxy.type() != QNetworkProxy::DefaultProxy)
            return proxy;
    return QNetworkProxy(QNetworkProxy::NoProxy);
}

QString ProxyName(const QString &host, int port)
{
    return port > 0 ? host + QLatin1Char(':') + QString::number(port) : host;
}

void SetProxyLogin(const QString &host, int port, const QString &user, const QString &password)
{
    Logins().insert(ProxyName(host.toLower(), port), {user, password});
}

std::optional<ProxyLoginEntry> StoredProxyLogin(const QString &host, int port)
{
    const auto it = Logins().constFind(ProxyName(host.toLower(), port));
    if (it == Logins().constEnd())
        return std::nullopt;
    return *it;
}

void ForgetProxyLogin(const QString &host, int port)
{
    Logins().remove(ProxyName(host.toLower(), port));
}

void ForgetProxyLogins()
{
    Logins().clear();
}
