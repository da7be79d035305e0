#pragma once
// Real servers of a company network, on loopback, for the tests of proxies,
// certificates and names that cannot be resolved: a squid proxy (with or
// without a Basic login) whose hosts file alone gives the service a name, an
// nginx terminating TLS with a certificate authority made by the test, and a
// way to run a program whose resolver points at 127.0.0.1, where nothing
// answers. Each server runs in the foreground with its own configuration in
// a temporary folder and its own port, and is killed when the object goes.
// Nothing is sent off the machine and no name goes to the machine's resolver.
//
//     SquidProxy proxy;
//     if (!proxy.available()) QSKIP(qPrintable(proxy.missing()));
//     QVERIFY2(proxy.start({{"olmero.test", "127.0.0.1"}}, "agent", "secret"), qPrintable(proxy.errorString()));
//     env.insert("http_proxy", proxy.address("agent", "secret"));
#include <QByteArray>
#include <QHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// A free loopback TCP port now (another program may take it before use).
quint16 FreeLoopbackPort();

class SquidProxy {
public:
    SquidProxy();
    ~SquidProxy();
    SquidProxy(const SquidProxy &) = delete;
    SquidProxy &operator=(const SquidProxy &) = delete;

    bool available() const; // squid and its Basic helper are installed
    QString missing() const;

    // names: host name -> address, known to the proxy alone. With a user,
    // every request must carry that login.
    bool start(const QHash<QString, QString> &names, const QString &user = QString(),
               const QString &password = QString());
    void stop();
    QString errorString() const { return m_error; }
    quint16 port() const { return m_port; }
    // "http://[user:password@]127.0.0.1:port"
    QString address(const QString &user = QString(), const QString &password = QString()) const;

    // The proxy's access log so far (squid's native format: one request a line).
    QString accessLog() const;
    // How many requests of the log the proxy answered with status.
    int countStatus(int status) const;
    // The same, counted by address (the query left out).
    QHash<QString, int> countStatusByAddress(int status) const;
    // Waits until the log holds needle; false after timeoutMs.
    bool waitForLog(const QString &needle, int timeoutMs);

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

// A certificate authority and a server certificate it signed, made with openssl.
class TestAuthority {
public:
    TestAuthority();
    bool available() const;
    QString missing() const;
    // A CA named caName and a certificate for 127.0.0.1 (and serverName) signed by it.
    bool make(const QString &caName, const QString &serverName);
    QString errorString() const { return m_error; }
    QString caFile() const { return m_dir.filePath(QStringLiteral("ca.pem")); }
    QString certFile() const { return m_dir.filePath(QStringLiteral("server.pem")); }
    QString keyFile() const { return m_dir.filePath(QStringLiteral("server.key")); }
    QList<QSslCertificate> ca() const;

private:
    bool run(const QStringList &args);
    QTemporaryDir m_dir;
    QString m_error;
};

// nginx in front of a plain http service, terminating TLS on 127.0.0.1.
class TlsFrontend {
public:
    TlsFrontend();
    ~TlsFrontend();
    TlsFrontend(const TlsFrontend &) = delete;
    TlsFrontend &operator=(const TlsFrontend &) = delete;

    bool available() const;
    QString missing() const;
    // upstream: "http://127.0.0.1:PORT"
    bool start(const TestAuthority &authority, const QString &upstream);
    void stop();
    QString errorString() const { return m_error; }
    // "https://127.0.0.1:PORT/"
    QString baseUrl() const;

private:
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    quint16 m_port = 0;
    QString m_error;
};

// Runs a program in a mount namespace of its own whose /etc/resolv.conf
// points at 127.0.0.1 (nothing listens there): every name lookup fails at
// once, and none reaches the machine's resolver. It can also put a company's
// authority in the system's certificate store (/etc/ssl/certs) of that
// namespace alone: the machine's own files are untouched.
class PrivateMounts {
public:
    PrivateMounts();
    bool available() const; // unshare works here (root, or the right to make namespaces)
    QString missing() const { return m_missing; }
    // The system store of the namespace holds the authority of caFile.
    bool trustInSystemStore(const QString &caFile);
    // program and arguments for QProcess::start.
    QString program() const;
    QStringList arguments(const QString &program, const QStringList &args) const;

private:
    QTemporaryDir m_dir;
    QString m_missing;
    bool m_store = false;
};
