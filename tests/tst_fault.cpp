// A service that fails, seen from every place that talks to it: the lookup
// (RequeteNumero and its outcome, trivane-cli lookup), the account status
// refresh and the batch run. Each fails with a clear message, loses nothing
// already written and never waits past the HTTP time-out.
#include "account/EtatCompte.h"
#include "account/Options.h"
#include "batch/BatchEngine.h"
#include "http/InetControl.h"
#include "lookup/Outcome.h"
#include "lookup/RequeteNumero.h"
#include "results/Records.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"
#include "support/FakeHttpServer.h"
#include "support/Files.h"
#include "support/ServiceProcess.h"
#include "support/TestPaths.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

// Small, so that the rows that wait for it stay quick; large enough for a
// loaded machine to answer a healthy request well within it.
constexpr int kTimeoutMs = 1500;
// What "nothing hangs" allows beyond the time-out: process start-up, a
// loaded machine. A hang would be the full default time-out (30 s) or more.
constexpr int kSlackMs = 8000;

enum class Fault {
    ServiceKilled, // olmero-service ended by SIGKILL: nothing listens any more
    Refused,       // a port nobody listens on
    Http500,
    Garbage,       // bytes that are not HTTP
    CloseMidReply, // headers announce more than is sent
    CloseNoAnswer, // the connection closed without a byte
    CloseMidGzip,  // a compressed reply cut short
    CloseMidBrotli,
    LateAnswer, // a good reply, after the time-out
};

const QString kCrLf = QStringLiteral("\r\n");

// The message of a failed lookup or status request: nothing listening and a
// time-out are named; the other faults are the connection's in general.
QString ExpectedTitle(Fault fault)
{
    switch (fault) {
    case Fault::ServiceKilled:
    case Fault::Refused: return QStringLiteral("Connexion refusée");
    case Fault::LateAnswer: return QStringLiteral("Le service ne répond pas");
    default: return QStringLiteral("Perte de connexion");
    }
}

const QString kNum = QStringLiteral("01 23 45 67 89");

// n different grouped numbers: the demo's listed ones (a record row each)
// among numbers the service does not list (a "NONE" row each). Every row
// carries its number in the TEL column, so rows can be matched to numbers.
QStringList DistinctNumbers(int n)
{
    static const QStringList listed = {QStringLiteral("01 23 45 67 89"), QStringLiteral("04 91 23 45 67"),
                                       QStringLiteral("05 56 12 34 56"), QStringLiteral("01 40 00 00 03"),
                                       QStringLiteral("03 20 12 34 56"), QStringLiteral("06 98 76 54 32")};
    QStringList out;
    for (int i = 0; i < n; ++i) {
        if (i % 2 == 0 && i / 2 < listed.size())
            out << listed.at(i / 2);
        else
            out << QStringLiteral("06 12 %1 %2 00")
                       .arg(i / 100, 2, 10, QLatin1Char('0'))
                       .arg(i % 100, 2, 10, QLatin1Char('0'));
    }
    return out;
}

// The TEL column of each row of a result file, header left out; "<broken>"
// for a line that is not a whole row.
QStringList RowNumbers(const QByteArray &result)
{
    QStringList lines = FromCp1252(result).split(kCrLf);
    if (lines.isEmpty() || lines.last() != QString())
        return {QStringLiteral("<no final CR LF>")};
    lines.removeLast();
    if (lines.isEmpty() || lines.first() != QStringLiteral("NOM;ADRESSE;CODE POSTAL VILLE;TEL;FAX;ACTIVITE"))
        return {QStringLiteral("<no header>")};
    QStringList numbers;
    for (int i = 1; i < lines.size(); ++i) {
        const QStringList columns = lines.at(i).split(QLatin1Char(';'));
        const bool whole = (columns.size() == 6 || columns.size() == 4) && !lines.at(i).contains(QLatin1Char('\r'))
            && !lines.at(i).contains(QLatin1Char('\n'));
        numbers << (whole ? columns.at(3) : QStringLiteral("<broken>"));
    }
    return numbers;
}

class Host : public BatchHost {
public:
    QStringList etat{QStringLiteral("COMMANDE;1000")};
    QList<QPair<QString, QString>> messages;
    BatchPanelState last;
    bool busyFlag = false;
    std::function<void(const BatchPanelState &)> onPanel;

    QStringList etatCompte() override { return etat; }
    void creditRestant() override {}
    void message(const QString &title, const QString &body) override { messages.append({title, body}); }
    void panelChanged(const BatchPanelState &state) override
    {
        last = state;
        if (onPanel)
            onPanel(state);
    }
    bool busy() const override { return busyFlag; }
    void setBusy(bool busy) override { busyFlag = busy; }
};

} // namespace

Q_DECLARE_METATYPE(Fault)

class TestFault : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookupFails_data();
    void lookupFails();
    void cliLookupFails_data();
    void cliLookupFails();
    void statusRefreshFails_data();
    void statusRefreshFails();
    void batchFailsFromTheStart_data();
    void batchFailsFromTheStart();
    void batchServiceKilledMidRun_data();
    void batchServiceKilledMidRun();
    void cliKilledMidBatch_data();
    void cliKilledMidBatch();

private:
    void addFaultRows();
    // Base address of a service that fails as asked.
    QString faultyService(Fault fault);
    // Starts olmero-service and kills it (SIGKILL); its address, now dead;
    // "" (and a warning) when it does not start.
    QString killedService();
    // killAt: the stage of a run's end where it kills itself ("": none).
    QProcess *startCli(const QStringList &args, const QString &serviceUrl, const QString &killAt = QString());
    // Waits in the event loop (the scripted server keeps answering).
    bool waitFinished(QProcess *process, int timeoutMs);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeHttpServer> m_server;
    QString m_settings;
};

void TestFault::initTestCase()
{
    qRegisterMetaType<Fault>();
}

void TestFault::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_settings = m_dir->filePath(QStringLiteral("Trivane.ini"));
    QCOMPARE(ValidateAndWriteOptions(m_settings, false, QStringLiteral("DEMO"), QStringLiteral("demo")),
             OptionsError::None);
    Config().settingsFile = m_settings;
    Config().httpTimeoutMs = kTimeoutMs;
    m_server = std::make_unique<FakeHttpServer>();
}

void TestFault::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

void TestFault::addFaultRows()
{
    QTest::addColumn<Fault>("fault");
    QTest::newRow("service killed") << Fault::ServiceKilled;
    QTest::newRow("connection refused") << Fault::Refused;
    QTest::newRow("HTTP 500") << Fault::Http500;
    QTest::newRow("garbage bytes") << Fault::Garbage;
    QTest::newRow("closed mid-reply") << Fault::CloseMidReply;
    QTest::newRow("closed without answer") << Fault::CloseNoAnswer;
    QTest::newRow("closed mid-reply, gzip") << Fault::CloseMidGzip;
    QTest::newRow("closed mid-reply, brotli") << Fault::CloseMidBrotli;
    QTest::newRow("answer after the time-out") << Fault::LateAnswer;
}

QString TestFault::killedService()
{
    ServiceProcess service({QStringLiteral("--db"), QStringLiteral(":memory:"), QStringLiteral("--subscribers"),
                            QStringLiteral("10")});
    if (!service.start()) {
        qWarning("%s", qPrintable(service.errorString()));
        return QString();
    }
    const QString url = service.baseUrl();
    // It did answer while it ran.
    const ServiceReply alive = ServiceProcess::Fetch(QUrl(url + QStringLiteral("verifuser.asp?Login=DEMO")));
    if (alive.status != 200)
        return QString();
    service.kill();
    return url;
}

QString TestFault::faultyService(Fault fault)
{
    FakeResponse response;
    switch (fault) {
    case Fault::ServiceKilled: return killedService();
    case Fault::Refused: {
        FakeHttpServer gone;
        if (!gone.listen())
            return QString();
        const QString url = gone.baseUrl();
        gone.close();
        return url;
    }
    case Fault::Http500:
        response = FakeResponse::withStatus(500, "<html><body>Erreur interne du serveur</body></html>");
        break;
    case Fault::Garbage: response = FakeResponse::failing(FakeResponse::Fault::Garbage); break;
    case Fault::CloseMidReply: response = FakeResponse::failing(FakeResponse::Fault::CloseMidBody); break;
    case Fault::CloseNoAnswer: response = FakeResponse::failing(FakeResponse::Fault::CloseWithoutAnswer); break;
    case Fault::CloseMidGzip:
        // The ten bytes of a gzip header, then the connection closes.
        response = FakeResponse::failing(FakeResponse::Fault::CloseMidBody);
        response.headers = {{"Content-Encoding", "gzip"}};
        response.body = QByteArray("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10);
        break;
    case Fault::CloseMidBrotli:
        response = FakeResponse::failing(FakeResponse::Fault::CloseMidBody);
        response.headers = {{"Content-Encoding", "br"}};
        response.body = QByteArray("\x0b", 1);
        break;
    case Fault::LateAnswer:
        // A healthy answer in every other respect, so only the delay fails it.
        response = FakeResponse::delayed("COMMANDE;100\r\n", kTimeoutMs + 1500);
        break;
    }
    m_server->setFallback([response](const RecordedRequest &) { return response; });
    if (!m_server->listen())
        return QString();
    return m_server->baseUrl();
}

QProcess *TestFault::startCli(const QStringList &args, const QString &serviceUrl, const QString &killAt)
{
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TRIVANE_SERVICE_URL"));
    env.insert(QStringLiteral("TRIVANE_SETTINGS"), m_settings);
    env.insert(QStringLiteral("TRIVANE_HTTP_TIMEOUT_MS"), QString::number(kTimeoutMs));
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    env.remove(QStringLiteral("TRIVANE_TEST_KILL_AT"));
    if (!killAt.isEmpty())
        env.insert(QStringLiteral("TRIVANE_TEST_KILL_AT"), killAt);
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_dir->path());
    process->start(TrivaneBinary(QStringLiteral("trivane-cli")),
                   QStringList{QStringLiteral("--service-url"), serviceUrl} + args);
    return process;
}

bool TestFault::waitFinished(QProcess *process, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (process->state() != QProcess::NotRunning && clock.elapsed() < timeoutMs)
        QTest::qWait(20);
    if (process->state() == QProcess::NotRunning)
        return true;
    process->kill();
    process->waitForFinished(5000);
    return false;
}

// ---------------------------------------------------------------------------

void TestFault::lookupFails_data()
{
    addFaultRows();
}

void TestFault::lookupFails()
{
    QFETCH(Fault, fault);
    const QString url = faultyService(fault);
    QVERIFY(!url.isEmpty());
    Config().serviceUrl = url;

    InetControl http;
    QElapsedTimer clock;
    clock.start();
    const LookupReply reply = RequeteNumero(http, kNum, false, -1);
    QVERIFY2(clock.elapsed() < kTimeoutMs + kSlackMs, qPrintable(QString::number(clock.elapsed())));

    QVERIFY(!reply.transferOk);
    QVERIFY(reply.text.isEmpty());
    QVERIFY(!reply.error.isEmpty());
    // The reason never quotes the address: it carries the password.
    QVERIFY2(!reply.error.contains(QLatin1String("mdp")) && !reply.error.contains(QLatin1String("127.0.0.1")),
             qPrintable(reply.error));
    QVERIFY(!http.StillExecuting());
    // The failure reads as an empty reply: no status page, an empty list.
    const LookupOutcome outcome = ClassifyLookupReply(reply.text, kNum, false, -1, QStringLiteral("DEMO"),
                                                      QStringLiteral("demo"));
    QVERIFY(!outcome.isStatus);
    QVERIFY(outcome.page.isEmpty());
    QCOMPARE(RecordCount(BuildResultList(reply.text)), 0);
    // A detail lookup that fails leaves the entry as it was.
    const QString entry = QStringLiteral("TROUVE;Lefèvre;rue X;75011;PARIS;") + kNum
        + QStringLiteral(";;Pâtissier;1;0;1;0;1;0;1;0;1;3;0");
    QCOMPARE(MergeDetail(entry, reply.text), entry);

    // The same client serves the next request once the service is back.
    if (fault != Fault::ServiceKilled && fault != Fault::Refused) {
        m_server->setFallback([](const RecordedRequest &) { return FakeResponse::text("NONE"); });
        const LookupReply again = RequeteNumero(http, kNum, false, -1);
        QVERIFY2(again.transferOk, qPrintable(again.error));
        QCOMPARE(again.text, QStringLiteral("NONE"));
    }
}

void TestFault::cliLookupFails_data()
{
    addFaultRows();
}

void TestFault::cliLookupFails()
{
    QFETCH(Fault, fault);
    const QString url = faultyService(fault);
    QVERIFY(!url.isEmpty());

    for (const bool json : {false, true}) {
        QStringList args{QStringLiteral("lookup"), QStringLiteral("0123456789")};
        if (json)
            args << QStringLiteral("--json");
        QProcess *process = startCli(args, url);
        QVERIFY(waitFinished(process, kTimeoutMs + kSlackMs));
        const QString out = QString::fromUtf8(process->readAllStandardOutput());
        const QString err = QString::fromUtf8(process->readAllStandardError());
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 5);
        process->deleteLater();
        if (json) {
            QVERIFY2(out.contains(QStringLiteral("\"ERREUR_TRANSFERT\"")), qPrintable(out));
            QVERIFY2(out.contains(ExpectedTitle(fault)), qPrintable(out));
        } else {
            QVERIFY2(err.startsWith(ExpectedTitle(fault) + QLatin1Char('\n')), qPrintable(err));
            if (ExpectedTitle(fault) == QLatin1String("Perte de connexion"))
                QVERIFY2(err.contains(QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro "
                                                     "01 23 45 67 89")),
                         qPrintable(err));
            QVERIFY(out.isEmpty());
        }
        QVERIFY(!(out + err).contains(QLatin1String("mdp=")));
        QVERIFY(!(out + err).contains(QLatin1String("demo")));
    }
}

void TestFault::statusRefreshFails_data()
{
    addFaultRows();
}

void TestFault::statusRefreshFails()
{
    QFETCH(Fault, fault);
    const QString url = faultyService(fault);
    QVERIFY(!url.isEmpty());

    // The refresh as the window makes it: the status page read as text, "" on failure.
    InetControl http;
    QElapsedTimer clock;
    clock.start();
    const QString reply = http.OpenURL(VerifUserAddress(url, QStringLiteral("2"), QStringLiteral("DEMO")));
    QVERIFY2(clock.elapsed() < kTimeoutMs + kSlackMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(reply.isEmpty());
    const QStringList etat = EtatCompteFromReply(reply);
    QCOMPARE(etat, QStringList{QStringLiteral(";")});
    // No units, but no missing account either: a batch is not told "Compte inexistant !".
    bool missing = true;
    QCOMPARE(BatchUnits(etat, &missing), 0);
    QVERIFY(!missing);
    int index = 0;
    const CreditLabels labels = AfficheCredit(etat, index);
    QVERIFY(labels.credit.isEmpty());
    QVERIFY(labels.units.isEmpty());
    QVERIFY(!labels.finAboVisible);

    // trivane-cli status says the service did not answer.
    QProcess *process = startCli({QStringLiteral("status")}, url);
    QVERIFY(waitFinished(process, kTimeoutMs + kSlackMs));
    const QString err = QString::fromUtf8(process->readAllStandardError());
    QCOMPARE(process->exitCode(), 5);
    QVERIFY2(err.startsWith(ExpectedTitle(fault) + QLatin1Char('\n')), qPrintable(err));
    if (ExpectedTitle(fault) == QLatin1String("Perte de connexion"))
        QVERIFY(err.contains(QStringLiteral("Le service Olmero n'a pas répondu à la demande d'état du compte")));
    process->deleteLater();
}

void TestFault::batchFailsFromTheStart_data()
{
    QTest::addColumn<Fault>("fault");
    QTest::addColumn<int>("jobs");
    QTest::newRow("service killed") << Fault::ServiceKilled << 1;
    QTest::newRow("connection refused") << Fault::Refused << 1;
    QTest::newRow("HTTP 500") << Fault::Http500 << 1;
    QTest::newRow("garbage bytes") << Fault::Garbage << 1;
    QTest::newRow("closed mid-reply") << Fault::CloseMidReply << 1;
    // Cut short, a compressed reply once read as an empty answer: the number
    // was counted as processed and its row lost.
    QTest::newRow("closed mid-reply, brotli") << Fault::CloseMidBrotli << 1;
    QTest::newRow("closed mid-reply, gzip, 4 jobs") << Fault::CloseMidGzip << 4;
    QTest::newRow("answer after the time-out") << Fault::LateAnswer << 1;
    QTest::newRow("connection refused, 4 jobs") << Fault::Refused << 4;
    QTest::newRow("answer after the time-out, 4 jobs") << Fault::LateAnswer << 4;
}

void TestFault::batchFailsFromTheStart()
{
    QFETCH(Fault, fault);
    QFETCH(int, jobs);
    const QString url = faultyService(fault);
    QVERIFY(!url.isEmpty());
    Config().serviceUrl = url;

    const QString source = m_dir->filePath(QStringLiteral("liste.txt"));
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 20; ++i)
            f.write(QStringLiteral("01 23 45 67 %1\r\n").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
    }
    Host host;
    BatchEngine engine(host);
    engine.setJobs(jobs);
    // One retry, soon: the run must still end within a bound.
    engine.setRetries(1);
    engine.setRetryDelayMs(100);
    QElapsedTimer clock;
    clock.start();
    const BatchRunResult r = engine.TraitementFichier(source, true);
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs + kSlackMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(!r.error.contains(QLatin1String("mdp")));
    QCOMPARE(host.messages.size(), 1);
    if (fault == Fault::Http500) {
        // The service answers, with errors: after five numbers in a row the
        // run stops, each of them kept to be sent again.
        QCOMPARE(r.end, BatchEnd::ErrorsInRow);
        QCOMPARE(r.failedNumber, QStringLiteral("01 23 45 67 04"));
        QCOMPARE(r.errorNumbers.size(), 5);
        QCOMPARE(host.messages.first().first, QStringLiteral("Erreurs du service durant le traitement"));
        QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Service en erreur)"));
        QVERIFY(host.last.closeVisible);
        QVERIFY(!host.busyFlag);
        return;
    }
    QCOMPARE(r.end, BatchEnd::TransferFailed);
    QCOMPARE(r.failedNumber, QStringLiteral("01 23 45 67 00"));
    // A clear message, in the user's words.
    QCOMPARE(host.messages.first().first, QStringLiteral("Perte de connexion durant le traitement"));
    QVERIFY(host.messages.first().second.startsWith(
        QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro 01 23 45 67 00.")));
    // The result file holds its header and nothing half-done; the report says
    // nothing was processed and all 20 numbers remain.
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))),
             QByteArray("NOM;ADRESSE;CODE POSTAL VILLE;TEL;FAX;ACTIVITE\r\n"));
    QVERIFY(r.reportWritten);
    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QVERIFY2(report.contains(QStringLiteral("- Numéros traités : 0\r\n")), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("- Numéros restants à traiter : 20\r\n")));
    // Closed: Close and "Accéder au résultat" shown, Stop hidden, not busy.
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Connexion interrompue)"));
    QVERIFY(host.last.closeVisible);
    QVERIFY(host.last.accederVisible);
    QVERIFY(!host.last.stopVisible);
    QVERIFY(!host.busyFlag);
    QVERIFY(!engine.running());
}

void TestFault::batchServiceKilledMidRun_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("1 job") << 1;
    QTest::newRow("4 jobs") << 4;
}

void TestFault::batchServiceKilledMidRun()
{
    QFETCH(int, jobs);
    // The real service, a little slow, so that lookups are in flight when it dies.
    ServiceProcess service(
        {QStringLiteral("--db"), QStringLiteral(":memory:"), QStringLiteral("--latency-ms"), QStringLiteral("20")});
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    Config().serviceUrl = service.baseUrl();
    {
        // An account's first request pays the service's slow password hash,
        // which a loaded machine or a sanitizer build can stretch past this
        // suite's short time-out: paid here, before the run.
        InetControl http;
        http.setTimeoutMs(60000);
        QVERIFY(RequeteNumero(http, kNum, false, -1).transferOk);
    }

    const QStringList sent = DistinctNumbers(200);
    const QString source = m_dir->filePath(QStringLiteral("liste.txt"));
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(ToCp1252(sent.join(kCrLf) + kCrLf));
    }
    Host host;
    bool killed = false;
    host.onPanel = [&service, &killed](const BatchPanelState &state) {
        if (state.traite.toInt() >= 5 && !killed) {
            service.kill();
            killed = true;
        }
    };
    BatchEngine engine(host);
    engine.setJobs(jobs);
    engine.setRetries(1);
    engine.setRetryDelayMs(100);
    QElapsedTimer clock;
    clock.start();
    const BatchRunResult r = engine.TraitementFichier(source, true);
    QVERIFY2(clock.elapsed() < 2 * kTimeoutMs + kSlackMs, qPrintable(QString::number(clock.elapsed())));
    QVERIFY2(killed && !service.isRunning(),
             qPrintable(QStringLiteral("the run ended (%1, %2 processed, %3) before the service was killed")
                            .arg(int(r.end))
                            .arg(r.counts.processed)
                            .arg(host.messages.isEmpty() ? QString() : host.messages.first().second)));

    QCOMPARE(r.end, BatchEnd::TransferFailed);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().first, QStringLiteral("Perte de connexion durant le traitement"));
    const qint64 processed = r.counts.processed;
    QVERIFY2(processed >= 5 && processed < 200, qPrintable(QString::number(processed)));
    const int failed = int(sent.indexOf(r.failedNumber));
    QVERIFY(failed >= 5);

    // Every number answered before the failure has its whole row, in the
    // source's order, and nothing after it: with several jobs, numbers after
    // the failed one that were already answered are kept for the resume.
    const QStringList rows = RowNumbers(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))));
    QCOMPARE(rows.size(), processed);
    QCOMPARE(rows, sent.mid(0, failed));
    QCOMPARE(failed, processed);
    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QVERIFY2(report.contains(QStringLiteral("- Numéros traités : %1\r\n").arg(processed)), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("- Numéros restants à traiter : %1\r\n").arg(200 - processed)));
    QVERIFY(host.last.closeVisible);
    QVERIFY(!host.busyFlag);
}

void TestFault::cliKilledMidBatch_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QString>("stage"); // "": killed by the test mid-run; else the run kills itself there
    QTest::newRow("1 job") << 1 << QString();
    QTest::newRow("4 jobs") << 4 << QString();
    QTest::newRow("1 job, after the last number") << 1 << QStringLiteral("last-number");
    QTest::newRow("4 jobs, while asking for the units") << 4 << QStringLiteral("units");
    QTest::newRow("4 jobs, while writing the report") << 4 << QStringLiteral("report");
}

void TestFault::cliKilledMidBatch()
{
    QFETCH(int, jobs);
    QFETCH(QString, stage);
    ServiceProcess service({QStringLiteral("--latency-ms"), QStringLiteral("30")});
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    {
        // An account's first lookup pays the service's slow password hash,
        // which a sanitizer build stretches past this suite's short time-out:
        // the run would send its first number twice. Paid here, not counted.
        Config().serviceUrl = service.baseUrl();
        InetControl http;
        http.setTimeoutMs(60000);
        QVERIFY(RequeteNumero(http, kNum, false, -1).transferOk);
    }
    const int paidBefore = int(service.requestLog().count(QStringLiteral("GET /ResultatBox.asp")));

    const QStringList sent = DistinctNumbers(300);
    const QString source = m_dir->filePath(QStringLiteral("liste.txt"));
    {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < sent.size(); ++i) {
            // Numbers in both written forms, and lines that are not numbers.
            f.write(ToCp1252((i % 2 ? sent.at(i) : QString(sent.at(i)).remove(QLatin1Char(' '))) + kCrLf));
            if (i % 10 == 0)
                f.write("Numéros du service commercial\r\n12345\r\n");
        }
    }
    QProcess *process = startCli({QStringLiteral("batch"), source, QStringLiteral("--jobs"), QString::number(jobs)},
                                 service.baseUrl(), stage);
    QVERIFY(process->waitForStarted(10000));
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    if (stage.isEmpty()) {
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(dest).count("\r\n") >= 7, 30000); // the header and 6 rows
        process->kill();
    }
    QVERIFY(waitFinished(process, 60000));
    QCOMPARE(process->exitStatus(), QProcess::CrashExit);
    process->deleteLater();

    if (!stage.isEmpty()) {
        // Killed between its last number and its report: every row is
        // there, and taking up only writes the report, buying nothing.
        QCOMPARE(RowNumbers(ReadAll(dest)), sent);
        const QString log = service.requestLog();
        QCOMPARE(int(log.count(QStringLiteral("GET /ResultatBox.asp"))) - paidBefore, sent.size());
        QProcess *resumed = startCli({QStringLiteral("batch"), source, QStringLiteral("--resume")}, service.baseUrl());
        QVERIFY(resumed->waitForStarted(10000));
        QVERIFY(waitFinished(resumed, 60000));
        QCOMPARE(resumed->exitStatus(), QProcess::NormalExit);
        QCOMPARE(resumed->exitCode(), 0);
        resumed->deleteLater();
        QCOMPARE(int(service.requestLog().count(QStringLiteral("GET /ResultatBox.asp"))) - paidBefore, sent.size());
        QCOMPARE(RowNumbers(ReadAll(dest)), sent);
        const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
        QVERIFY2(report.contains(QStringLiteral("- Numéros traités : %1\r\n").arg(sent.size())), qPrintable(report));
        QVERIFY(report.endsWith(QStringLiteral("- Numéros restants à traiter : 0\r\n")));
        QVERIFY(!QFileInfo::exists(dest + QStringLiteral(".reprise")));
        return;
    }

    // Killed without a chance to tidy up: every line on disk is whole, and
    // the rows are those of the first numbers of the source, in its order.
    const QStringList rows = RowNumbers(ReadAll(dest));
    QVERIFY2(rows.size() >= 6 && rows.size() < sent.size(), qPrintable(rows.join(QLatin1Char('|'))));
    QCOMPARE(rows, sent.mid(0, rows.size()));
    // No report: the run never reached its end.
    QVERIFY(!QFile::exists(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
}

QTEST_GUILESS_MAIN(TestFault)
#include "tst_fault.moc"
