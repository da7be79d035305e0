// trivane-cli on a company network, against real servers on loopback: a
// squid proxy with and without a Basic login, nginx terminating TLS with an
// authority made here, and a resolver that finds nothing. The lookups go
// through the proxy as they go direct, and every failure says what happened,
// at once where the cause is known at once.
#include "account/Options.h"
#include "support/OfficeNetwork.h"
#include "support/ServiceProcess.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// The name the proxy alone knows for the service, and one nobody knows.
const QString kServiceName = QStringLiteral("olmero.test");
const QString kAgent = QStringLiteral("agent");
const QString kSecret = QStringLiteral("s3cret:pass");

struct CliRun {
    bool finished = false;
    int code = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;
};

} // namespace

class TestOfficeNetwork : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void commandsThroughProxy_data();
    void commandsThroughProxy();
    void companyAuthorityIsTrusted();
    void messagePerFailure_data();
    void messagePerFailure();
    void unresolvableNameFailsAtOnce();

private:
    // A run of trivane-cli with env added to a clean environment (no proxy
    // variable but those given); in the private mounts when given.
    CliRun cli(const QStringList &args, const QHash<QString, QString> &env, const PrivateMounts *mounts = nullptr);
    void identify();

    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settings;
};

void TestOfficeNetwork::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = m_dir->filePath(QStringLiteral("Trivane.ini"));
    m_service = std::make_unique<ServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    identify();
}

void TestOfficeNetwork::cleanup()
{
    m_service.reset();
    m_dir.reset();
}

// The demo account, stored as the options panel stores it.
void TestOfficeNetwork::identify()
{
    QCOMPARE(ValidateAndWriteOptions(m_settings, false, QStringLiteral("DEMO"), QStringLiteral("demo")),
             OptionsError::None);
}

CliRun TestOfficeNetwork::cli(const QStringList &args, const QHash<QString, QString> &env, const PrivateMounts *mounts)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY",
                             "all_proxy", "ALL_PROXY", "TRIVANE_HTTP_TIMEOUT_MS", "SSL_CERT_FILE", "SSL_CERT_DIR"})
        environment.remove(QLatin1String(name));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());

    const QStringList all = QStringList{QStringLiteral("--settings"), m_settings} + args;
    QProcess process;
    process.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    if (mounts)
        process.start(mounts->program(), mounts->arguments(TrivaneBinary(QStringLiteral("trivane-cli")), all));
    else
        process.start(TrivaneBinary(QStringLiteral("trivane-cli")), all);
    CliRun run;
    if (!process.waitForStarted(10000))
        return run;
    process.closeWriteChannel();
    // The event loop turns meanwhile: the service's log pipe is read.
    QEventLoop loop;
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    if (process.state() != QProcess::NotRunning)
        loop.exec();
    run.elapsedMs = clock.elapsed();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.code = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

void TestOfficeNetwork::commandsThroughProxy_data()
{
    QTest::addColumn<bool>("withLogin");
    QTest::newRow("open proxy") << false;
    QTest::newRow("proxy with a Basic login in http_proxy") << true;
}

void TestOfficeNetwork::commandsThroughProxy()
{
    QFETCH(bool, withLogin);
    SquidProxy proxy;
    if (!proxy.available())
        QSKIP(qPrintable(proxy.missing()));
    const QUrl direct(m_service->baseUrl());
    QVERIFY2(proxy.start({{kServiceName, QStringLiteral("127.0.0.1")}}, withLogin ? kAgent : QString(),
                         withLogin ? kSecret : QString()),
             qPrintable(proxy.errorString()));
    const QString viaProxy = QStringLiteral("http://%1:%2/").arg(kServiceName).arg(direct.port());
    const QHash<QString, QString> env{
        {QStringLiteral("http_proxy"), withLogin ? proxy.address(kAgent, kSecret) : proxy.address()}};

    for (const QStringList &command :
         {QStringList{QStringLiteral("lookup"), QStringLiteral("0123456789"), QStringLiteral("--json")},
          QStringList{QStringLiteral("lookup"), QStringLiteral("0123456789"), QStringLiteral("--details"),
                      QStringLiteral("1")},
          QStringList{QStringLiteral("status"), QStringLiteral("--json")}}) {
        const CliRun reference = cli(QStringList{QStringLiteral("--service-url"), direct.toString()} + command, {});
        QVERIFY2(reference.finished && reference.code == 0, qPrintable(reference.err));
        const CliRun proxied = cli(QStringList{QStringLiteral("--service-url"), viaProxy} + command, env);
        QVERIFY2(proxied.finished, qPrintable(command.join(QLatin1Char(' '))));
        QCOMPARE(proxied.code, 0);
        if (command.first() == QLatin1String("status")) {
            // The units went down by the lookups between the two runs: the
            // account line and the kinds are what must match.
            QVERIFY2(proxied.out.contains(QStringLiteral("\"login\": \"DEMO\"")), qPrintable(proxied.out));
        } else {
            QCOMPARE(proxied.out, reference.out);
        }
    }
    // It really went through the proxy, by the name only the proxy knows.
    QVERIFY2(
        proxy.waitForLog(QStringLiteral("http://%1:%2/ResultatBox.asp").arg(kServiceName).arg(direct.port()), 5000),
        qPrintable(proxy.accessLog()));
    QVERIFY2(proxy.waitForLog(QStringLiteral("/verifuser.asp"), 5000), qPrintable(proxy.accessLog()));
    // The login was never refused; each run meets the proxy's question once,
    // on its first request, and sends the login from then on.
    QVERIFY2(!proxy.accessLog().contains(QStringLiteral("TCP_DENIED/407")) || withLogin, qPrintable(proxy.accessLog()));
    QVERIFY2(proxy.countStatus(407) <= 3, qPrintable(proxy.accessLog()));
    QVERIFY2(!proxy.accessLog().contains(QStringLiteral(" ") + kAgent + QStringLiteral(" HIER_NONE")),
             qPrintable(proxy.accessLog()));
}

// A company's own authority, installed in the system's certificate store
// (of a mount namespace of the command's own, not the machine's).
void TestOfficeNetwork::companyAuthorityIsTrusted()
{
    TestAuthority authority;
    TlsFrontend tls;
    PrivateMounts mounts;
    if (!authority.available())
        QSKIP(qPrintable(authority.missing()));
    if (!tls.available())
        QSKIP(qPrintable(tls.missing()));
    if (!mounts.available())
        QSKIP(qPrintable(mounts.missing()));
    QVERIFY2(authority.make(QStringLiteral("Autorite Entreprise"), QString()), qPrintable(authority.errorString()));
    const QUrl direct(m_service->baseUrl());
    QVERIFY2(tls.start(authority, QStringLiteral("http://127.0.0.1:%1").arg(direct.port())),
             qPrintable(tls.errorString()));

    const QStringList lookup{QStringLiteral("lookup"), QStringLiteral("0123456789"), QStringLiteral("--json")};
    const CliRun reference = cli(QStringList{QStringLiteral("--service-url"), direct.toString()} + lookup, {});
    QCOMPARE(reference.code, 0);
    QVERIFY(mounts.trustInSystemStore(authority.caFile()));
    const CliRun trusted = cli(QStringList{QStringLiteral("--service-url"), tls.baseUrl()} + lookup, {}, &mounts);
    QVERIFY2(trusted.code == 0, qPrintable(trusted.err));
    QCOMPARE(trusted.out, reference.out);
    // Outside that store the same authority is unknown.
    const CliRun unknown = cli(QStringList{QStringLiteral("--service-url"), tls.baseUrl()} + lookup, {});
    QCOMPARE(unknown.code, 5);
}

void TestOfficeNetwork::messagePerFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("names"); // what the body must name ("PORT" and "PROXY" are filled in)

    // clang-format off
    QTest::newRow("connection refused") << "refused" << "Connexion refusée" << "127.0.0.1";
    QTest::newRow("proxy unreachable") << "proxy-down" << "Proxy injoignable" << "127.0.0.1:PROXY";
    QTest::newRow("proxy login needed") << "login-needed" << "Identification au proxy requise" << "127.0.0.1:PROXY";
    QTest::newRow("proxy login refused") << "login-refused" << "Identification au proxy refusée" << "127.0.0.1:PROXY";
    QTest::newRow("certificate not recognised") << "certificate" << "Certificat du service non reconnu" << "127.0.0.1 n'est pas reconnu : ";
    QTest::newRow("time-out") << "time-out" << "Le service ne répond pas" << "délai de 2 s";
    // clang-format on
}

// Every kind of failure, for a lookup and for the account status: its own
// title and body on standard error, exit status 5, and never "not listed".
void TestOfficeNetwork::messagePerFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, names);

    SquidProxy proxy;
    TestAuthority authority;
    TlsFrontend tls;
    QTcpServer silent; // takes connections, never answers
    QHash<QString, QString> env;
    QString url;
    const QUrl direct(m_service->baseUrl());
    const bool needsProxy = kind.startsWith(QLatin1String("login"));
    if (needsProxy) {
        if (!proxy.available())
            QSKIP(qPrintable(proxy.missing()));
        const bool login = kind.startsWith(QLatin1String("login"));
        QVERIFY2(proxy.start({{kServiceName, QStringLiteral("127.0.0.1")}}, login ? kAgent : QString(),
                             login ? kSecret : QString()),
                 qPrintable(proxy.errorString()));
        names.replace(QLatin1String("PROXY"), QString::number(proxy.port()));
    }
    if (kind == QLatin1String("refused")) {
        url = QStringLiteral("http://127.0.0.1:%1/").arg(FreeLoopbackPort());
    } else if (kind == QLatin1String("proxy-down")) {
        const quint16 closed = FreeLoopbackPort();
        names.replace(QLatin1String("PROXY"), QString::number(closed));
        env.insert(QStringLiteral("http_proxy"), QStringLiteral("http://127.0.0.1:%1").arg(closed));
        url = QStringLiteral("http://%1:%2/").arg(kServiceName).arg(direct.port());
    } else if (kind == QLatin1String("login-needed")) {
        env.insert(QStringLiteral("http_proxy"), proxy.address());
        url = QStringLiteral("http://%1:%2/").arg(kServiceName).arg(direct.port());
    } else if (kind == QLatin1String("login-refused")) {
        env.insert(QStringLiteral("http_proxy"), proxy.address(kAgent, QStringLiteral("wrong")));
        url = QStringLiteral("http://%1:%2/").arg(kServiceName).arg(direct.port());
    } else if (kind == QLatin1String("certificate")) {
        if (!authority.available())
            QSKIP(qPrintable(authority.missing()));
        if (!tls.available())
            QSKIP(qPrintable(tls.missing()));
        QVERIFY2(authority.make(QStringLiteral("Autorite Inconnue"), QString()), qPrintable(authority.errorString()));
        QVERIFY2(tls.start(authority, QStringLiteral("http://127.0.0.1:%1").arg(direct.port())),
                 qPrintable(tls.errorString()));
        url = tls.baseUrl();
    } else if (kind == QLatin1String("time-out")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        env.insert(QStringLiteral("TRIVANE_HTTP_TIMEOUT_MS"), QStringLiteral("1500"));
        url = QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort());
    }

    for (const QStringList &command :
         {QStringList{QStringLiteral("lookup"), QStringLiteral("0123456789")}, QStringList{QStringLiteral("status")}}) {
        const CliRun r = cli(QStringList{QStringLiteral("--service-url"), url} + command, env);
        QVERIFY2(r.finished, qPrintable(command.first()));
        QCOMPARE(r.code, 5);
        QVERIFY2(r.err.startsWith(title + QLatin1Char('\n')), qPrintable(r.err));
        QVERIFY2(r.err.contains(names), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("répertorié")), qPrintable(r.err));
        QVERIFY2(!r.err.contains(QStringLiteral("votre connexion au réseau Internet")), qPrintable(r.err));
        QVERIFY(r.out.isEmpty());
        // The password of the proxy address is never repeated.
        QVERIFY(!r.err.contains(kSecret));
    }
    if (kind == QLatin1String("certificate")) {
        // The reason is the check's own words, not an empty slot.
        const CliRun r = cli({QStringLiteral("--service-url"), url, QStringLiteral("status")}, env);
        const QString reason =
            r.err.section(QStringLiteral("n'est pas reconnu : "), 1).section(QLatin1Char('\n'), 0, 0);
        QVERIFY2(reason.size() > 10, qPrintable(r.err));
    }
    if (kind.startsWith(QLatin1String("login"))) {
        // Per command: the proxy's question, at most one login refused, and
        // no second try of it.
        QVERIFY(proxy.waitForLog(QStringLiteral("TCP_DENIED/407"), 5000));
        QVERIFY2(proxy.countStatus(407) <= 2 * 2, qPrintable(proxy.accessLog()));
    }
}

// The machine's resolver finds nothing (an office without its proxy set, a
// laptop off line): the command fails as soon as the lookup does, naming the
// service, whatever its time-out.
void TestOfficeNetwork::unresolvableNameFailsAtOnce()
{
    PrivateMounts mounts;
    if (!mounts.available())
        QSKIP(qPrintable(mounts.missing()));
    const QString url = QStringLiteral("http://olmero.invalid:8080/");
    const QHash<QString, QString> env{{QStringLiteral("TRIVANE_HTTP_TIMEOUT_MS"), QStringLiteral("30000")}};
    for (const QStringList &command :
         {QStringList{QStringLiteral("lookup"), QStringLiteral("0123456789")}, QStringList{QStringLiteral("status")}}) {
        const CliRun r = cli(QStringList{QStringLiteral("--service-url"), url} + command, env, &mounts);
        QVERIFY2(r.finished, "the command did not end");
        QCOMPARE(r.code, 5);
        QVERIFY2(r.err.startsWith(QStringLiteral("Service introuvable\n")), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("« olmero.invalid »")), qPrintable(r.err));
        // Far below the 30-second time-out even on a loaded machine: the wait
        // ended on the failed lookup, not on its deadline.
        QVERIFY2(r.elapsedMs < 15000, qPrintable(QString::number(r.elapsedMs)));
    }
}

QTEST_GUILESS_MAIN(TestOfficeNetwork)
#include "tst_officenetwork.moc"
