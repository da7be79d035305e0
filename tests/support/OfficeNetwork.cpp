/*
 * Runs real squid, nginx and openssl programs for tests and puts each one's files in a temporary
 * folder. Both servers start the same way: stop the previous run, take a free port, write a
 * configuration, launch the process in the foreground and poll the port until it accepts; on
 * failure the process is ended and its output goes into m_error. TestAuthority::make has to
 * succeed before TlsFrontend::start, since nginx loads the certificate and key while starting.
 * PrivateMounts launches nothing for the caller beyond its own probe: it returns a program and
 * arguments, and trustInSystemStore must come before arguments() for the store to be included. The
 * waits block the calling thread, so no event loop is needed.
 */
#include "support/OfficeNetwork.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QUrl>

namespace {

// The servers are looked up at fixed paths, while openssl and unshare are searched in PATH through
// Tool, which returns an empty string when there is none.
const QString kSquid = QStringLiteral("/usr/sbin/squid");
const QString kBasicHelper = QStringLiteral("/usr/lib/squid/basic_ncsa_auth");
const QString kNginx = QStringLiteral("/usr/sbin/nginx");

QString Tool(const QString &name)
{
    return QStandardPaths::findExecutable(name);
}

// A short write counts as failure, as does a file that cannot be opened. Existing content is
// truncated first.
bool WriteFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(data) == data.size();
}

// An unreadable file gives empty bytes, so a log that does not exist yet reads as one without
// lines.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// True once something accepts connections on the port, or false when the
// process ended or the bound passed first.
bool WaitListening(QProcess &process, quint16 port, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        // A server that rejects its configuration exits early; checking here reports that at once
        // instead of using up the whole timeout.
        if (process.state() == QProcess::NotRunning)
            return false;
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), port);
        if (socket.waitForConnected(200))
            return true;
        // This is the pause between attempts. Waiting on the process rather than sleeping ends the
        // pause as soon as it exits, and lets QProcess update state() although no event loop runs.
        process.waitForFinished(100);
    }
    return false;
}

// Accepts a null pointer, so stop() may be called before start() or twice. The process first gets
// a polite request and five seconds, then a forced kill with five more, so the call can block for
// about ten seconds. The pointer is null afterwards.
void Kill(std::unique_ptr<QProcess> &process)
{
    if (!process)
        return;
    if (process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(5000)) {
            process->kill();
            process->waitForFinished(5000);
        }
    }
    process.reset();
}

// Makes the folder and what it holds reachable by the unprivileged user a
// server switches to when started as root.
void OpenToAll(const QString &dir)
{
    // QTemporaryDir creates its folder for the owner alone. A server that gives up root needs the
    // execute bits to reach files inside and the write bits to create its own there.
    QFile::setPermissions(dir,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                              | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                              | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther);
}

} // namespace

// Binding port 0 makes the system choose. The listener closes when it goes out of scope, which
// frees the number for the server about to start. Returns 0 when listening fails.
quint16 FreeLoopbackPort()
{
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 0;
    return server.serverPort();
}

// ----- squid -----

SquidProxy::SquidProxy() = default;

SquidProxy::~SquidProxy()
{
    // The destructor body runs before the members are destroyed, so squid has ended before its
    // temporary folder is removed.
    stop();
}

bool SquidProxy::available() const
{
    return QFileInfo(kSquid).isExecutable() && QFileInfo(kBasicHelper).isExecutable()
        && !Tool(QStringLiteral("openssl")).isEmpty();
}

QString SquidProxy::missing() const
{
    return QStringLiteral("squid (with %1) and openssl are needed; scripts/install-deps installs them")
        .arg(kBasicHelper);
}

// An empty user means an open proxy and password is then ignored. A second call stops the running
// squid, takes a new port and empties the logs, so counts start again from zero and an address()
// fetched earlier is out of date.
bool SquidProxy::start(const QHash<QString, QString> &names, const QString &user, const QString &password)
{
    stop();
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    const QString dir = m_dir.path();
    OpenToAll(dir);
    QByteArray hosts;
    for (auto it = names.cbegin(); it != names.cend(); ++it)
        hosts += it.value().toLatin1() + ' ' + it.key().toLatin1() + '\n';
    WriteFile(dir + QStringLiteral("/hosts"), hosts);

    QByteArray auth;
    if (!user.isEmpty()) {
        QProcess openssl;
        // The Basic helper reads a file of user:hash lines, so the password is hashed in the apr1
        // format it understands. The output ends with a newline, which is trimmed before the line
        // is put together.
        openssl.start(Tool(QStringLiteral("openssl")), {QStringLiteral("passwd"), QStringLiteral("-apr1"), password});
        if (!openssl.waitForFinished(20000) || openssl.exitCode() != 0) {
            m_error = QStringLiteral("openssl passwd failed");
            return false;
        }
        WriteFile(dir + QStringLiteral("/passwd"),
                  user.toUtf8() + ':' + openssl.readAllStandardOutput().trimmed() + '\n');
        // Order matters to squid: the auth_param lines must come before the proxy_auth acl that
        // relies on them. REQUIRED accepts any login the helper confirms.
        auth = "auth_param basic program " + kBasicHelper.toLatin1() + ' ' + dir.toLatin1()
            + "/passwd\n"
              "auth_param basic children 2\n"
              "auth_param basic realm Trivane test proxy\n"
              "acl agents proxy_auth REQUIRED\n"
              "http_access allow agents\n";
    } else {
        auth = "http_access allow all\n";
    }

    m_port = FreeLoopbackPort();
    const QByteArray d = dir.toLatin1();
    // Caching is off so that repeated requests are passed on rather than answered from memory.
    // shutdown_lifetime 0 lets squid leave promptly when Kill asks it to. http_access rules are
    // tried from the top and the first match decides, so the allow line in auth must stay ahead of
    // the closing "deny all".
    const QByteArray conf = "http_port 127.0.0.1:" + QByteArray::number(m_port)
        + "\n"
          "pid_filename none\n"
          "cache deny all\n"
          "cache_mem 4 MB\n"
          "access_log stdio:"
        + d
        + "/access.log squid\n"
          "cache_log "
        + d
        + "/cache.log\n"
          "cache_store_log none\n"
          "coredump_dir "
        + d
        + "\n"
          "hosts_file "
        + d
        + "/hosts\n"
          // Names outside the hosts file go to loopback, where nothing answers.
          "dns_nameservers 127.0.0.1\n"
          "dns_timeout 2 seconds\n"
          "negative_dns_ttl 1 seconds\n"
          "visible_hostname trivane-test-proxy\n"
          "shutdown_lifetime 0 seconds\n"
          "forwarded_for delete\n"
        + auth + "http_access deny all\n";
    WriteFile(dir + QStringLiteral("/squid.conf"), conf);
    // The logs are created empty and writable by everyone beforehand, so that squid can append to
    // them after switching user, and lines of an earlier run are gone.
    for (const char *name : {"access.log", "cache.log"}) {
        WriteFile(dir + QLatin1Char('/') + QLatin1String(name), QByteArray());
        QFile::setPermissions(dir + QLatin1Char('/') + QLatin1String(name),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther
                                  | QFileDevice::WriteOther | QFileDevice::ReadGroup | QFileDevice::WriteGroup);
    }

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -N keeps squid from moving to the background. The process held here is then the server
    // itself, and ending it ends the proxy.
    m_process->start(kSquid, {QStringLiteral("-N"), QStringLiteral("-f"), dir + QStringLiteral("/squid.conf")});
    if (!m_process->waitForStarted(10000) || !WaitListening(*m_process, m_port, 30000)) {
        // Squid reports many startup problems only in cache.log, so the last 2000 bytes of it join
        // the console output.
        m_error = QStringLiteral("squid did not start: ") + QString::fromLocal8Bit(m_process->readAll())
            + QString::fromLocal8Bit(ReadFile(dir + QStringLiteral("/cache.log")).right(2000));
        Kill(m_process);
        return false;
    }
    return true;
}

void SquidProxy::stop()
{
    Kill(m_process);
}

QString SquidProxy::address(const QString &user, const QString &password) const
{
    QString login;
    if (!user.isEmpty())
        login = QString::fromLatin1(QUrl::toPercentEncoding(user)) + QLatin1Char(':')
            + QString::fromLatin1(QUrl::toPercentEncoding(password)) + QLatin1Char('@');
    return QStringLiteral("http://") + login + QStringLiteral("127.0.0.1:") + QString::number(m_port);
}

QString SquidProxy::accessLog() const
{
    return QString::fromUtf8(ReadFile(m_dir.filePath(QStringLiteral("access.log"))));
}

// The pattern wants the whole code/status field between blanks. For 407 it matches "
// TCP_DENIED/407 " but not a 407 in the byte count or inside a URL path such as "/a/407".
int SquidProxy::countStatus(int status) const
{
    // "time elapsed client code/status bytes method URL ..."
    const QRegularExpression field(QStringLiteral("\\s[A-Z_]+/%1\\s").arg(status));
    int n = 0;
    for (const QString &line : accessLog().split(QLatin1Char('\n')))
        n += field.match(line).hasMatch() ? 1 : 0;
    return n;
}

QHash<QString, int> SquidProxy::countStatusByAddress(int status) const
{
    const QRegularExpression field(QStringLiteral("\\s[A-Z_]+/%1\\s").arg(status));
    QHash<QString, int> counts;
    for (const QString &line : accessLog().split(QLatin1Char('\n'))) {
        if (!field.match(line).hasMatch())
            continue;
        // "time elapsed client code/status bytes method URL user ..."
        const QStringList fields = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        ++counts[fields.value(6).section(QLatin1Char('?'), 0, 0)];
    }
    return counts;
}

// Squid may write a request's line after the client has its answer, so a test should wait here
// before counting. The log is read again every 50 ms, and at least once even with a timeout of 0.
// The sleep does not run the event loop: a server living on this thread answers nothing meanwhile.
bool SquidProxy::waitForLog(const QString &needle, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!accessLog().contains(needle)) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    return true;
}

// ----- certificates -----

TestAuthority::TestAuthority() = default;

bool TestAuthority::available() const
{
    return !Tool(QStringLiteral("openssl")).isEmpty();
}

QString TestAuthority::missing() const
{
    return QStringLiteral("openssl is needed; scripts/install-deps installs it");
}

// Runs in the temporary folder, which is why make() can use bare file names. Failure to start, a
// timeout of 60 seconds, a crash and a nonzero exit code all give false, with the command and its
// output in m_error.
bool TestAuthority::run(const QStringList &args)
{
    QProcess openssl;
    openssl.setWorkingDirectory(m_dir.path());
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(Tool(QStringLiteral("openssl")), args);
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0) {
        m_error = QStringLiteral("openssl ") + args.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(openssl.readAll());
        return false;
    }
    return true;
}

bool TestAuthority::make(const QString &caName, const QString &serverName)
{
    if (!m_dir.isValid())
        return false;
    QByteArray san = "subjectAltName=IP:127.0.0.1";
    if (!serverName.isEmpty())
        san += ",DNS:" + serverName.toLatin1();
    // The extensions go into a file for the signing step, because openssl x509 -req does not by
    // default take them over from the request.
    WriteFile(m_dir.filePath(QStringLiteral("server.ext")),
              san
                  + "\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\n"
                    "extendedKeyUsage=serverAuth\n");
    // Three steps that each need the files of the one before: a self-signed CA, a server key with
    // its signing request, and the certificate signed by the CA. The && chain stops at the first
    // failure, so m_error describes that step. -nodes leaves the keys without a passphrase, which
    // nginx could not ask for here. Both certificates last two days.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), QStringLiteral("ca.key"), QStringLiteral("-out"),
                QStringLiteral("ca.pem"), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                QStringLiteral("/O=Trivane tests/CN=") + caName, QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")})
        && run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"), QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), QStringLiteral("server.key"), QStringLiteral("-out"),
                QStringLiteral("server.csr"), QStringLiteral("-subj"),
                QStringLiteral("/O=Trivane tests/CN=")
                    + (serverName.isEmpty() ? QStringLiteral("127.0.0.1") : serverName)})
        && run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), QStringLiteral("server.csr"),
                QStringLiteral("-CA"), QStringLiteral("ca.pem"), QStringLiteral("-CAkey"), QStringLiteral("ca.key"),
                QStringLiteral("-CAcreateserial"), QStringLiteral("-out"), QStringLiteral("server.pem"),
                QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-extfile"),
                QStringLiteral("server.ext")});
}

// The list is empty when make() has not produced the file.
QList<QSslCertificate> TestAuthority::ca() const
{
    return QSslCertificate::fromPath(caFile(), QSsl::Pem);
}

// ----- nginx -----

TlsFrontend::TlsFrontend() = default;

TlsFrontend::~TlsFrontend()
{
    stop();
}

bool TlsFrontend::available() const
{
    return QFileInfo(kNginx).isExecutable();
}

QString TlsFrontend::missing() const
{
    return QStringLiteral("nginx is needed; scripts/install-deps installs it");
}

// The upstream should carry no path: nginx then passes on the request URI as the client sent it,
// whereas a path in proxy_pass would replace the matched "/".
bool TlsFrontend::start(const TestAuthority &authority, const QString &upstream)
{
    stop();
    const QByteArray d = m_dir.path().toLatin1();
    m_port = FreeLoopbackPort();
    // With daemon and master_process off there is a single foreground process for QProcess to hold
    // and end. The temp paths are set because the built-in defaults usually lie in system folders
    // an ordinary user cannot write. Passing $http_host on lets the service see the host and port
    // the client asked for instead of the upstream's address.
    const QByteArray conf = "daemon off;\n"
                            "master_process off;\n"
                            "pid "
        + d
        + "/nginx.pid;\n"
          "error_log "
        + d
        + "/error.log;\n"
          "events { worker_connections 128; }\n"
          "http {\n"
          "  access_log "
        + d
        + "/access.log;\n"
          "  client_body_temp_path "
        + d
        + "/body;\n"
          "  proxy_temp_path "
        + d
        + "/proxy;\n"
          "  fastcgi_temp_path "
        + d
        + "/fastcgi;\n"
          "  uwsgi_temp_path "
        + d
        + "/uwsgi;\n"
          "  scgi_temp_path "
        + d
        + "/scgi;\n"
          "  server {\n"
          "    listen 127.0.0.1:"
        + QByteArray::number(m_port)
        + " ssl;\n"
          "    ssl_certificate "
        + authority.certFile().toLatin1()
        + ";\n"
          "    ssl_certificate_key "
        + authority.keyFile().toLatin1()
        + ";\n"
          "    location / {\n"
          "      proxy_pass "
        + upstream.toLatin1()
        + ";\n"
          "      proxy_set_header Host $http_host;\n"
          "      proxy_http_version 1.1;\n"
          "    }\n"
          "  }\n"
          "}\n";
    WriteFile(m_dir.filePath(QStringLiteral("nginx.conf")), conf);
    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    // -e names the error log for the time before the configuration has been read, so early
    // failures also land in the file quoted below.
    m_process->start(kNginx,
                     {QStringLiteral("-p"), m_dir.path(), QStringLiteral("-c"),
                      m_dir.filePath(QStringLiteral("nginx.conf")), QStringLiteral("-e"),
                      m_dir.filePath(QStringLiteral("error.log"))});
    if (!m_process->waitForStarted(10000) || !WaitListening(*m_process, m_port, 30000)) {
        m_error = QStringLiteral("nginx did not start: ") + QString::fromLocal8Bit(m_process->readAll())
            + QString::fromLocal8Bit(ReadFile(m_dir.filePath(QStringLiteral("error.log"))).right(2000));
        Kill(m_process);
        return false;
    }
    return true;
}

void TlsFrontend::stop()
{
    Kill(m_process);
}

QString TlsFrontend::baseUrl() const
{
    // Uses the address rather than a name, which fits the IP entry TestAuthority puts in every
    // certificate.
    return QStringLiteral("https://127.0.0.1:") + QString::number(m_port) + QLatin1Char('/');
}

// ----- private mounts -----

PrivateMounts::PrivateMounts()
{
    if (Tool(QStringLiteral("unshare")).isEmpty()) {
        m_missing = QStringLiteral("unshare (util-linux) is needed");
        return;
    }
    // One attempt of one second bounds a lookup even if the refusal does not come back at once.
    WriteFile(m_dir.filePath(QStringLiteral("resolv.conf")), "nameserver 127.0.0.1\noptions timeout:1 attempts:1\n");
    // One try: can this process make a mount namespace and bind the file?
    QProcess probe;
    // m_store is still false here, so the probe binds resolv.conf alone. Reading the file back
    // through cat proves that the bind took effect, not merely that unshare ran.
    probe.start(program(), arguments(QStringLiteral("/bin/cat"), {QStringLiteral("/etc/resolv.conf")}));
    if (!probe.waitForFinished(20000) || probe.exitCode() != 0
        || !probe.readAllStandardOutput().startsWith("nameserver 127.0.0.1"))
        m_missing = QStringLiteral("cannot make a mount namespace here (unshare -m needs root or CAP_SYS_ADMIN): ")
            + QString::fromLocal8Bit(probe.readAllStandardError());
}

bool PrivateMounts::available() const
{
    return m_missing.isEmpty();
}

// Prepares the folder on disk; the mount itself happens when a command from arguments() runs. That
// bind covers the whole of /etc/ssl/certs, so the program sees this authority there and none of
// the machine's.
bool PrivateMounts::trustInSystemStore(const QString &caFile)
{
    // The layout TLS libraries read: the bundle, and the certificate under
    // its subject hash.
    const QString certs = m_dir.filePath(QStringLiteral("certs"));
    QDir().mkpath(certs);
    QProcess hash;
    hash.start(
        Tool(QStringLiteral("openssl")),
        {QStringLiteral("x509"), QStringLiteral("-hash"), QStringLiteral("-noout"), QStringLiteral("-in"), caFile});
    if (!hash.waitForFinished(20000) || hash.exitCode() != 0)
        return false;
    const QByteArray pem = ReadFile(caFile);
    // OpenSSL finds an authority in a folder by a file named after its subject hash, with ".0" for
    // the first certificate having that hash.
    const QString name = QString::fromLatin1(hash.readAllStandardOutput().trimmed()) + QStringLiteral(".0");
    // The link target is relative so that it still resolves once the folder appears under
    // /etc/ssl/certs. m_store becomes true only when both copies and the link were made, so
    // arguments() does not mount a half-filled store.
    m_store = WriteFile(certs + QStringLiteral("/ca-certificates.crt"), pem)
        && WriteFile(certs + QStringLiteral("/company-ca.pem"), pem)
        && QFile::link(QStringLiteral("company-ca.pem"), certs + QLatin1Char('/') + name);
    return m_store;
}

QString PrivateMounts::program() const
{
    return Tool(QStringLiteral("unshare"));
}

QStringList PrivateMounts::arguments(const QString &program, const QStringList &args) const
{
    // The binds happen inside the new namespace only.
    QString script = QStringLiteral("mount --bind \"$0/resolv.conf\" /etc/resolv.conf");
    if (m_store)
        script += QStringLiteral(" && mount --bind \"$0/certs\" /etc/ssl/certs");
    // The && chain keeps the program from running with the machine's own files if a mount fails.
    // exec replaces the shell, so the exit code and signals QProcess sees are the program's own.
    script += QStringLiteral(" && exec \"$@\"");
    return QStringList{
               QStringLiteral("-m"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), script, m_dir.path(), program}
    + args;
}
