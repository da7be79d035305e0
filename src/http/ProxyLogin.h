#pragma once
// The proxy the programs' requests go through, and the logins the user gave
// for a proxy in the window: kept in memory only, until the program ends, so
// that the lookups and the web views answer the proxy with the same login.
#include <QNetworkProxy>
#include <QString>
#include <QUrl>

#include <optional>

// The proxy a request to url goes through, as Qt's stack chooses it (the
// application proxy, or http_proxy, https_proxy and no_proxy); a proxy of
// type NoProxy when it goes straight to its host.
QNetworkProxy ProxyFor(const QUrl &url);

struct ProxyLoginEntry {
    QString user;
    QString password;
};

// "host:port" of a proxy, the key of the logins below and the way the
// messages name it.
QString ProxyName(const QString &host, int port);

void SetProxyLogin(const QString &host, int port, const QString &user, const QString &password);
std::optional<ProxyLoginEntry> StoredProxyLogin(const QString &host, int port);
void ForgetProxyLogin(const QString &host, int port);
void ForgetProxyLogins();
