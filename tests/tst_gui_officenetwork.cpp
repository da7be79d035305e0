// The window on a company network, against real servers on loopback: its
// web views behind a squid proxy that wants a Basic login, its pages behind
// TLS signed by a company authority, and the message of every kind of
// failure. A window that needs the proxy in its environment from the start,
// or a resolver that finds nothing, runs in a process of its own (this same
// suite, asked for one scenario) and reports what it saw in a file.
#include "chrome/FrmMsgBox.h"
#include "chrome/FrmProxyLogin.h"
#include "http/ProxyLogin.h"
#include "results/gui/EmbeddedBrowser.h"
#include "support/OfficeNetwork.h"
#include "support/PageScript.h"
#include "support/SearchWindow.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QSslConfiguration>
#include <QTcpServer>
#include <QtTest>

using namespace searchwindow;

namespace {

const QString kServiceName = QStringLiteral("olmero.test");
const QString kAgent = QStringLiteral("agent");
const QString kSecret = QStringLiteral("s3cret");
const QString kNumber = QStringLiteral("0123456789");

// What a scenario run in its own process saw.
struct Seen {
    bool ran = false;
    QString log; // its output, for a failure's message
    QJsonObject report;
    QStringList titles() const
    {
        QStringList t;
        for (const QJsonValue &m : report.value(QStringLiteral("messages")).toArray())
            t << m.toArray().at(0).toString();
        return t;
    }
    QString bodies() const
    {
        QString b;
        for (const QJsonValue &m : report.value(QStringLiteral("messages")).toArray())
            b += m.toArray().at(1).toString() + QLatin1Char('\n');
        return b;
    }
};

bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return false;
        QTest::qWait(50);
    }
    return true;
}

QString Title(EmbeddedBrowser *view)
{
    return RunJs(view, QStringLiteral("document.title"), kPolledJsWait);
}

} // namespace

class TestGuiOfficeNetwork : public QObject {
    Q_OBJECT

private slots:
    void scenario(); // only in a process started by the tests below

    void loginBoxAnswer_data();
    void loginBoxAnswer();

    void webViewsBehindProxy_data();
    void webViewsBehindProxy();
    void companyAuthority_data();
    void companyAuthority();
    void messagePerFailure_data();
    void messagePerFailure();

private:
    Seen runScenario(const QString &name, const QHash<QString, QString> &env, bool isolated = false);
};

// ----- the scenario, in its own process -----

void TestGuiOfficeNetwork::scenario()
{
    const QString name = qEnvironmentVariable("TRIVANE_TEST_SCENARIO");
    if (name.isEmpty())
        QSKIP("run by the other tests of this suite, in a process of its own");

    WindowTestScope scope;
    Config().serviceUrl = qEnvironmentVariable("TRIVANE_TEST_SERVICE");
    Config().siteUrl = Config().serviceUrl + QStringLiteral("site/");
    Config().httpTimeoutMs = qEnvironmentVariableIntValue("TRIVANE_TEST_TIMEOUT_MS");
    if (Config().httpTimeoutMs <= 0)
        Config().httpTimeoutMs = 10000;
    QVERIFY(scope.Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));

    // The login box: filled with the login given, or declined.
    int boxes = 0;
    const QString answer = qEnvironmentVariable("TRIVANE_TEST_DIALOG");
    const ProxyLoginHook previous = SetProxyLoginHook([&boxes, answer](FrmProxyLogin *box) {
        ++boxes;
        QTimer::singleShot(0, box, [box, answer] {
            if (answer.isEmpty()) {
                box->btAnnuler()->click();
                return;
            }
            box->txtLogin()->setText(answer.section(QLatin1Char('\n'), 0, 0));
            box->txtMdp()->setText(answer.section(QLatin1Char('\n'), 1));
            box->btValider()->click();
        });
    });
    const auto restore = qScopeGuard([previous] { SetProxyLoginHook(previous); });

    QJsonObject report;
    auto w = scope.Load();
    QVERIFY(w);
    if (name == QLatin1String("pages")) {
        WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp"));
        WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp"));
        SearchWindow::Type(w.get(), kNumber);
        Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
        // The map and street view of the result, unless the lookup failed.
        WaitFor(
            [&] {
                return !RecentMessages().isEmpty()
                    || (Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))
                            ->LocationURL()
                            .contains(QLatin1String("gm.asp?"))
                        && Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))
                               ->LocationURL()
                               .contains(QLatin1String("sv.asp?")));
            },
            kWait);
        if (RecentMessages().isEmpty()) {
            WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?"));
            WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("sv.asp?"));
            // The pages drawn, not an error page of the proxy.
            WaitFor(
                [&] {
                    return Title(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))) == QLatin1String("Plan")
                        && Title(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))) == QLatin1String("Vue 3D");
                },
                kPageWait);
        }
        report.insert(QStringLiteral("planTitle"), Title(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))));
        report.insert(QStringLiteral("svTitle"), Title(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))));
        report.insert(QStringLiteral("planAvis"), Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->Avis());
        report.insert(QStringLiteral("svAvis"), Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->Avis());
        const QString shot = qEnvironmentVariable("TRIVANE_TEST_SCREENSHOT");
        if (!shot.isEmpty())
            w->grab().save(shot);
    } else {
        // A lookup whose message says what happened.
        ClearRecentMessages();
        SearchWindow::Type(w.get(), kNumber);
        QElapsedTimer clock;
        clock.start();
        Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
        WaitFor([] { return !RecentMessages().isEmpty(); }, 120000);
        report.insert(QStringLiteral("elapsedMs"), clock.elapsed());
    }
    QJsonArray messages;
    for (const auto &m : RecentMessages())
        messages.append(QJsonArray{m.first, m.second});
    report.insert(QStringLiteral("messages"), messages);
    report.insert(QStringLiteral("boxes"), boxes);
    QFile out(qEnvironmentVariable("TRIVANE_TEST_REPORT"));
    QVERIFY(out.open(QIODevice::WriteOnly));
    out.write(QJsonDocument(report).toJson());
}

Seen TestGuiOfficeNetwork::runScenario(const QString &name, const QHash<QString, QString> &env, bool isolated)
{
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char *variable :
         {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "no_proxy", "NO_PROXY", "all_proxy", "ALL_PROXY"})
        environment.remove(QLatin1String(variable));
    environment.insert(QStringLiteral("TRIVANE_TEST_SCENARIO"), name);
    environment.insert(QStringLiteral("TRIVANE_TEST_REPORT"), dir.filePath(QStringLiteral("report.json")));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    for (auto it = env.cbegin(); it != env.cend(); ++it)
        environment.insert(it.key(), it.value());

    const QString self = QCoreApplication::applicationFilePath();
    const QStringList args{QStringLiteral("scenario")};
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::MergedChannels);
    PrivateMounts mounts;
    if (isolated)
        process.start(mounts.program(), mounts.arguments(self, args));
    else
        process.start(self, args);
    Seen seen;
    if (!process.waitForStarted(10000))
        return seen;
    QEventLoop loop;
    QTimer::singleShot(300000, &loop, &QEventLoop::quit);
    connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    loop.exec();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
    }
    seen.log = QString::fromLocal8Bit(process.readAll());
    QFile report(dir.filePath(QStringLiteral("report.json")));
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 && report.open(QIODevice::ReadOnly)) {
        seen.report = QJsonDocument::fromJson(report.readAll()).object();
        seen.ran = true;
    }
    return seen;
}

// ----- the tests -----

void TestGuiOfficeNetwork::loginBoxAnswer_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("action");
    QTest::addColumn<bool>("closes");   // the action closes the box
    QTest::addColumn<bool>("answered"); // with a login

    // clang-format off
    QTest::newRow("Valider") << "agent" << "s3cret" << "valider" << true << true;
    QTest::newRow("Enter in the password") << "agent" << "s3cret" << "enter" << true << true;
    QTest::newRow("empty password") << "agent" << "" << "valider" << true << true;
    QTest::newRow("Valider without a login") << "" << "s3cret" << "valider" << false << false;
    QTest::newRow("Annuler") << "agent" << "s3cret" << "annuler" << true << false;
    QTest::newRow("Escape") << "agent" << "s3cret" << "escape" << true << false;
    // clang-format on
}

// The window's login box for a proxy: a login typed and validated is the
// answer; declined, or without a login, there is none.
void TestGuiOfficeNetwork::loginBoxAnswer()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, action);
    QFETCH(bool, closes);
    QFETCH(bool, answered);

    bool closedByAction = false;
    QString shownText;
    const ProxyLoginHook previous = SetProxyLoginHook([&](FrmProxyLogin *box) {
        shownText = box->lblTexte()->text();
        QVERIFY(box->txtMdp()->echoMode() == QLineEdit::Password);
        QTest::keyClicks(box->txtLogin(), login);
        QTest::keyClicks(box->txtMdp(), password);
        if (action == QLatin1String("valider"))
            box->btValider()->click();
        else if (action == QLatin1String("annuler"))
            box->btAnnuler()->click();
        else if (action == QLatin1String("enter"))
            QTest::keyClick(box->txtMdp(), Qt::Key_Return);
        else
            QTest::keyClick(box, Qt::Key_Escape);
        closedByAction = box->isHidden();
        if (!closedByAction)
            box->close();
    });
    const auto restore = qScopeGuard([previous] { SetProxyLoginHook(previous); });

    const std::optional<ProxyLoginAnswer> answer = DemandeLoginProxy(QStringLiteral("proxy.exemple:3128"));
    QCOMPARE(closedByAction, closes);
    QVERIFY2(shownText.contains(QStringLiteral("proxy.exemple:3128")), qPrintable(shownText));
    QCOMPARE(answer.has_value(), answered);
    if (answered) {
        QCOMPARE(answer->user, login);
        QCOMPARE(answer->password, password);
    }
}

void TestGuiOfficeNetwork::webViewsBehindProxy_data()
{
    QTest::addColumn<QString>("proxyLogin");  // the login in http_proxy ("user\npassword"), if any
    QTest::addColumn<QString>("dialogLogin"); // what the user types in the window's box ("" declines)
    QTest::addColumn<int>("boxes");           // how many times the window asks
    QTest::addColumn<bool>("shown");          // the map and street view show

    const QString good = kAgent + QLatin1Char('\n') + kSecret;
    const QString bad = kAgent + QStringLiteral("\nwrong");
    // clang-format off
    QTest::newRow("login in http_proxy") << good << QString() << 0 << true;
    QTest::newRow("no login: asked once in the window") << QString() << good << 1 << true;
    QTest::newRow("login refused: asked once, then the right one") << bad << good << 1 << true;
    QTest::newRow("login refused, and the one typed too") << bad << bad << 1 << false;
    QTest::newRow("no login, the box declined") << QString() << QString() << 1 << false;
    // clang-format on
}

// The web views send what the lookups send through the proxy: the login of
// the proxy address, else one asked for once in the window; a login the
// proxy still refuses is said plainly, and nothing goes on asking.
void TestGuiOfficeNetwork::webViewsBehindProxy()
{
    QFETCH(QString, proxyLogin);
    QFETCH(QString, dialogLogin);
    QFETCH(int, boxes);
    QFETCH(bool, shown);

    SquidProxy proxy;
    if (!proxy.available())
        QSKIP(qPrintable(proxy.missing()));
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    QVERIFY2(proxy.start({{kServiceName, QStringLiteral("127.0.0.1")}}, kAgent, kSecret),
             qPrintable(proxy.errorString()));
    const QString url = QStringLiteral("http://%1:%2/").arg(kServiceName).arg(QUrl(service.baseUrl()).port());
    const QString user = proxyLogin.section(QLatin1Char('\n'), 0, 0);
    const QString password = proxyLogin.section(QLatin1Char('\n'), 1);
    QTemporaryDir shots;
    const QString shot = qEnvironmentVariableIsSet("TRIVANE_TEST_SHOTS")
        ? qEnvironmentVariable("TRIVANE_TEST_SHOTS") + QLatin1Char('/')
            + QString::fromLatin1(QTest::currentDataTag())
                  .replace(QLatin1Char(' '), QLatin1Char('_'))
                  .replace(QLatin1Char(':'), QLatin1Char('_'))
            + QStringLiteral(".png")
        : shots.filePath(QStringLiteral("window.png"));

    const Seen seen = runScenario(QStringLiteral("pages"),
                                  {{QStringLiteral("http_proxy"), proxy.address(user, password)},
                                   {QStringLiteral("TRIVANE_TEST_SERVICE"), url},
                                   {QStringLiteral("TRIVANE_TEST_DIALOG"), dialogLogin},
                                   {QStringLiteral("TRIVANE_TEST_SCREENSHOT"), shot}});
    QVERIFY2(seen.ran, qPrintable(seen.log.right(4000)));
    const QJsonObject &r = seen.report;
    QCOMPARE(r.value(QStringLiteral("boxes")).toInt(), boxes);
    if (shown) {
        QCOMPARE(r.value(QStringLiteral("planTitle")).toString(), QStringLiteral("Plan"));
        QCOMPARE(r.value(QStringLiteral("svTitle")).toString(), QStringLiteral("Vue 3D"));
        QVERIFY2(seen.titles().isEmpty(), qPrintable(seen.titles().join(QLatin1Char('|'))));
        QVERIFY(QImage(shot).width() > 0);
        QVERIFY2(proxy.waitForLog(QStringLiteral("/gm.asp?"), 5000), qPrintable(proxy.accessLog()));
    } else {
        // The window says it, in the panes and in a message, and the pages did not show.
        QVERIFY(r.value(QStringLiteral("planTitle")).toString() != QLatin1String("Plan"));
        const QString expected = dialogLogin.isEmpty() ? QStringLiteral("Identification au proxy requise")
                                                       : QStringLiteral("Identification au proxy refusée");
        QVERIFY2(r.value(QStringLiteral("planAvis")).toString().startsWith(expected)
                     || r.value(QStringLiteral("svAvis")).toString().startsWith(expected),
                 qPrintable(QJsonDocument(r).toJson()));
        if (!dialogLogin.isEmpty())
            QVERIFY2(seen.titles().contains(expected), qPrintable(seen.titles().join(QLatin1Char('|'))));
    }
    // No run of refusals: each address meets the proxy's question, then at
    // most one refusal per login tried (the one of http_proxy, the one typed)
    // and the odd request already on its way when the load was stopped.
    const QHash<QString, int> refusals = proxy.countStatusByAddress(407);
    for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
        QVERIFY2(it.value() <= 5, qPrintable(it.key() + QLatin1Char(' ') + QString::number(it.value())));
    // The right login of http_proxy is never refused: only the question, once per address at most.
    if (password == kSecret) {
        QVERIFY2(!proxy.accessLog().contains(QStringLiteral(" agent HIER_NONE")), qPrintable(proxy.accessLog()));
        for (auto it = refusals.cbegin(); it != refusals.cend(); ++it)
            QVERIFY2(it.value() <= 1, qPrintable(it.key() + QLatin1Char(' ') + QString::number(it.value())));
    }
}

void TestGuiOfficeNetwork::companyAuthority_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("company authority in the system store") << true;
    QTest::newRow("unknown authority") << false;
}

// The web engine keeps a store of its own: a company authority trusted by
// the lookups must be trusted by the pages too, and an unknown one leaves a
// clear message in the pane instead of a blank page.
void TestGuiOfficeNetwork::companyAuthority()
{
    QFETCH(bool, trusted);
    TestAuthority authority;
    TlsFrontend tls;
    if (!authority.available())
        QSKIP(qPrintable(authority.missing()));
    if (!tls.available())
        QSKIP(qPrintable(tls.missing()));
    QVERIFY2(authority.make(QStringLiteral("Autorite Entreprise"), QString()), qPrintable(authority.errorString()));
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    QVERIFY2(tls.start(authority, QStringLiteral("http://127.0.0.1:%1").arg(QUrl(f.service().baseUrl()).port())),
             qPrintable(tls.errorString()));
    Config().serviceUrl = tls.baseUrl();
    Config().siteUrl = tls.baseUrl() + QStringLiteral("site/");

    // The system's store as the lookups read it, with the company's authority
    // added (in place of installing it on the machine).
    const QSslConfiguration saved = QSslConfiguration::defaultConfiguration();
    const auto restore = qScopeGuard([saved] { QSslConfiguration::setDefaultConfiguration(saved); });
    if (trusted) {
        QSslConfiguration withCompany = saved;
        withCompany.addCaCertificates(authority.ca());
        QSslConfiguration::setDefaultConfiguration(withCompany);
    }

    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY(w);
    if (trusted) {
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
        SearchWindow::Type(w.get(), kNumber);
        Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?")));
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("sv.asp?")));
        QVERIFY(
            WaitFor([&] { return Title(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))) == QLatin1String("Plan"); },
                    kPageWait));
        QVERIFY(
            WaitFor([&] { return Title(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))) == QLatin1String("Vue 3D"); },
                    kPageWait));
        QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->Avis(), QString());
        QVERIFY2(f.seam().Titles().isEmpty(), qPrintable(f.seam().Titles().join(QLatin1Char('|'))));
    } else {
        // The pane says why; the lookup, checked by the same store, says so too.
        QVERIFY(WaitFor(
            [&] {
                return Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))
                    ->Avis()
                    .startsWith(QLatin1String("Certificat du service non reconnu"));
            },
            kPageWait));
        QVERIFY2(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))
                     ->Avis()
                     .contains(QStringLiteral("127.0.0.1 n'est pas reconnu : ")),
                 qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->Avis()));
        f.scope().FreshSeam();
        SearchWindow::Type(w.get(), kNumber);
        Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
        QVERIFY(WaitFor([&] { return !f.seam().Titles().isEmpty(); }, kWait));
        QCOMPARE(f.seam().Titles().first(), QStringLiteral("Certificat du service non reconnu"));
    }
}

void TestGuiOfficeNetwork::messagePerFailure_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("names");

    // clang-format off
    QTest::newRow("service name not found") << "dns" << "Service introuvable" << "« olmero.invalid »";
    QTest::newRow("connection refused") << "refused" << "Connexion refusée" << "127.0.0.1";
    QTest::newRow("proxy login needed") << "login-needed" << "Identification au proxy requise" << "127.0.0.1:PROXY";
    QTest::newRow("proxy login refused") << "login-refused" << "Identification au proxy refusée" << "127.0.0.1:PROXY";
    QTest::newRow("certificate not recognised") << "certificate" << "Certificat du service non reconnu" << "127.0.0.1 n'est pas reconnu : ";
    QTest::newRow("time-out") << "time-out" << "Le service ne répond pas" << "délai de 2 s";
    // clang-format on
}

// The window's message box for every kind of failure of a lookup: its own
// title and body, never "not listed" nor only "check your connection".
void TestGuiOfficeNetwork::messagePerFailure()
{
    QFETCH(QString, kind);
    QFETCH(QString, title);
    QFETCH(QString, names);

    SquidProxy proxy;
    TestAuthority authority;
    TlsFrontend tls;
    QTcpServer silent;
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const int port = QUrl(service.baseUrl()).port();
    QHash<QString, QString> env{{QStringLiteral("TRIVANE_TEST_TIMEOUT_MS"), QStringLiteral("30000")}};
    bool isolated = false;
    if (kind.startsWith(QLatin1String("login"))) {
        if (!proxy.available())
            QSKIP(qPrintable(proxy.missing()));
        QVERIFY2(proxy.start({{kServiceName, QStringLiteral("127.0.0.1")}}, kAgent, kSecret),
                 qPrintable(proxy.errorString()));
        names.replace(QLatin1String("PROXY"), QString::number(proxy.port()));
        env.insert(QStringLiteral("http_proxy"),
                   kind == QLatin1String("login-needed") ? proxy.address()
                                                         : proxy.address(kAgent, QStringLiteral("wrong")));
        env.insert(QStringLiteral("TRIVANE_TEST_SERVICE"), QStringLiteral("http://%1:%2/").arg(kServiceName).arg(port));
    } else if (kind == QLatin1String("dns")) {
        PrivateMounts mounts;
        if (!mounts.available())
            QSKIP(qPrintable(mounts.missing()));
        isolated = true;
        env.insert(QStringLiteral("TRIVANE_TEST_SERVICE"), QStringLiteral("http://olmero.invalid:%1/").arg(port));
    } else if (kind == QLatin1String("refused")) {
        env.insert(QStringLiteral("TRIVANE_TEST_SERVICE"),
                   QStringLiteral("http://127.0.0.1:%1/").arg(FreeLoopbackPort()));
    } else if (kind == QLatin1String("certificate")) {
        if (!authority.available())
            QSKIP(qPrintable(authority.missing()));
        if (!tls.available())
            QSKIP(qPrintable(tls.missing()));
        QVERIFY2(authority.make(QStringLiteral("Autorite Inconnue"), QString()), qPrintable(authority.errorString()));
        QVERIFY2(tls.start(authority, QStringLiteral("http://127.0.0.1:%1").arg(port)), qPrintable(tls.errorString()));
        env.insert(QStringLiteral("TRIVANE_TEST_SERVICE"), tls.baseUrl());
    } else if (kind == QLatin1String("time-out")) {
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        env.insert(QStringLiteral("TRIVANE_TEST_TIMEOUT_MS"), QStringLiteral("1500"));
        env.insert(QStringLiteral("TRIVANE_TEST_SERVICE"),
                   QStringLiteral("http://127.0.0.1:%1/").arg(silent.serverPort()));
    }
    // The web views' login box, if they ask, is declined: the lookup's message is what is looked at.
    env.insert(QStringLiteral("TRIVANE_TEST_DIALOG"), QString());

    const Seen seen = runScenario(QStringLiteral("lookup"), env, isolated);
    QVERIFY2(seen.ran, qPrintable(seen.log.right(4000)));
    QVERIFY2(seen.titles().contains(title),
             qPrintable(seen.titles().join(QLatin1Char('|')) + QLatin1Char('\n') + seen.bodies()));
    QVERIFY2(seen.bodies().contains(names), qPrintable(seen.bodies()));
    QVERIFY2(!seen.bodies().contains(QStringLiteral("répertorié")), qPrintable(seen.bodies()));
    QVERIFY2(!seen.bodies().contains(QStringLiteral("votre connexion au réseau Internet")), qPrintable(seen.bodies()));
    if (kind == QLatin1String("dns")) {
        // Without waiting for the 30-second time-out.
        const qint64 elapsed = seen.report.value(QStringLiteral("elapsedMs")).toInteger();
        QVERIFY2(elapsed < 15000, qPrintable(QString::number(elapsed)));
    }
}

WEBVIEW_TEST_MAIN(TestGuiOfficeNetwork)
#include "tst_gui_officenetwork.moc"
