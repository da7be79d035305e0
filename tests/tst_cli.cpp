// trivane-cli against olmero-service on a free loopback port: end to end
// through its program, and its usage and parsing tables in this process
// through RunCli.
#include "account/Cryptage.h"
#include "cli/Cli.h"
#include "settings/Config.h"
#include "settings/FichiersINI.h"
#include "shell/Cp1252.h"
#include "support/FakeHttpServer.h"
#include "support/Files.h"
#include "support/ProcessControl.h"
#include "support/ServiceProcess.h"
#include "support/TestPaths.h"

#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

namespace {

// The defaults describe a run that gave no result: code -1 and finished false are what cli()
// returns when the program did not start or was killed at the time limit.
struct CliRun {
    int code = -1;
    // True for a program that ended by itself, whatever its code. The tests that have the program
    // kill itself expect false here.
    bool finished = false;
    QString out;
    QString err;
};

// Text that is not valid JSON gives an empty object. The values read from it are then empty or
// zero, so a broken output shows up as a failed comparison in the caller.
QJsonObject Json(const QString &text)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    return error.error == QJsonParseError::NoError ? doc.object() : QJsonObject();
}

// Value at the end of a report line ("- Numéros traités : 12" gives 12).
qint64 ReportValue(const QString &report, const QString &prefix)
{
    for (const QString &line : report.split(QLatin1Char('\n'))) {
        QString l = line;
        // The report file ends its lines with CR LF while the printed one uses LF alone. Dropping
        // the CR lets one function read both.
        if (l.endsWith(QLatin1Char('\r')))
            l.chop(1);
        if (l.startsWith(prefix))
            return l.mid(prefix.size()).toLongLong();
    }
    // Told apart from a count of zero, which a line present in the report may well hold.
    return -1;
}

// Each of these is matched from the start of the line, so the two leading spaces of the detail
// lines belong to the text. Numbers answered and unanswered add up to those processed; numbers in
// error are counted apart and stay among the remaining ones.
const QString kValid = QStringLiteral("- Numéros valides à traiter : ");
const QString kInvalid = QStringLiteral("- Numéros invalides (non traités) : ");
const QString kProcessed = QStringLiteral("- Numéros traités : ");
const QString kAnswered = QStringLiteral("  - Requêtes abouties : ");
const QString kFound = QStringLiteral("  - Abonnés identifiés : ");
const QString kUnanswered = QStringLiteral("  - Requêtes non abouties : ");
const QString kRemaining = QStringLiteral("- Numéros restants à traiter : ");

} // namespace

class TestCli : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void usage_data();
    void usage();
    void helpOfEveryCommand_data();
    void helpOfEveryCommand();
    void throughTheProgram_data();
    void throughTheProgram();
    void runsLeaveTheProcessAsFound();
    void encodeDecode_data();
    void encodeDecode();
    void loginAndStatus();
    void loginRefused_data();
    void loginRefused();
    void statusWithoutService();
    void ipMode();
    void lookupFound();
    void lookupNotListed_data();
    void lookupNotListed();
    void lookupNear();
    void lookupDetails();
    void lookupThreeRecords();
    void lookupLinkForms_data();
    void lookupLinkForms();
    void lookupAccountErrors_data();
    void lookupAccountErrors();
    void batch_data();
    void batch();
    void batchJobsMatchSequential();
    void batchRefused_data();
    void batchRefused();
    void batchCtrlC();
    void batchServiceStopsMidRun();
    void batchNumbersInError();
    void batchRetriedNumberPasses();
    void batchFiveErrorsInRow();
    void batchKilledAndResumed();
    void batchKilledAtTheEnd_data();
    void batchKilledAtTheEnd();
    void batchTwoRunsAtOnce_data();
    void batchTwoRunsAtOnce();
    void batchEditedAfterTheStop_data();
    void batchEditedAfterTheStop();
    void batchWriteFailureNamesItsCause();
    void batchResumeRefused();
    void batchResumeWithNothingLeft_data();
    void batchResumeWithNothingLeft();

private:
    // An empty serviceUrl means the demo service of this test. Tests that stop the service take
    // its address beforehand and pass it here.
    CliRun cli(const QStringList &args, const QByteArray &input = QByteArray(), const QString &serviceUrl = QString(),
               int timeoutMs = 120000);
    // The same run in this process: RunCli with its output caught.
    CliRun inProcess(const QStringList &args, const QByteArray &input = QByteArray(),
                     const QString &serviceUrl = QString());
    // True only when the program ended by itself with code 0. Tests about refused accounts call
    // cli() instead, because a refused login can still leave its identification in the settings.
    bool login(const QString &user, const QString &password);
    // The first account line's units, as `status --json` gives them.
    qint64 units();
    // A source of `count` generated numbers after the named demo lines.
    QString writeBatchSource(const QString &name, int count, int *valid, int *invalid);
    // interruptible: Interrupt() may be sent to it.
    QProcess *startCli(const QStringList &args, bool interruptible = false);
    // Variables added to the environment of the programs started next.
    QHash<QString, QString> m_env;
    // Lookups the demo service logged so far.
    QStringList lookedUp();

    // A scripted service on loopback, for what the demo service never
    // does (errors): the account status, and a lookup answer per number.
    std::unique_ptr<FakeHttpServer> fakeService(const std::function<FakeResponse(const QString &num)> &answer);
    QString writeNumbers(const QString &name, int count);

    // Started by init() for each test and each row, so the request log begins empty and what one
    // test did is not in the next one's log.
    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_settings;

    // Replaces m_service by another process, so it has to come before anything that uses the
    // service's address. A failed check inside it returns from this helper alone, which is why its
    // callers look at currentTestFailed().
    void useSlowService();
};

void TestCli::init()
{
    // A test that fails between setting a variable and clearing it leaves the variable behind.
    // Without this, an order to kill itself would reach the programs of the following tests.
    m_env.clear();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    // Only the path is chosen here. The file appears when a login, ip-mode or fakeService writes
    // to it, so a test that does none of these runs without a stored identification.
    m_settings = m_dir->filePath(QStringLiteral("Trivane.ini"));
    m_service = std::make_unique<ServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
}

// A run that lasts long enough to be interrupted mid-way: on loopback
// 4,000 lookups end in under a second, before the first progress line.
void TestCli::useSlowService()
{
    m_service = std::make_unique<ServiceProcess>(QStringList{QStringLiteral("--latency-ms"), QStringLiteral("5")});
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
}

void TestCli::cleanup()
{
    // The service is stopped before the folder is deleted.
    m_service.reset();
    m_dir.reset();
}

QProcess *TestCli::startCli(const QStringList &args, bool interruptible)
{
    // Owned by the test object, so a test that returns early on a failed check does not leak the
    // process object.
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A variable set on the developer's machine would otherwise be inherited by the program and
    // could send its requests to another service.
    env.remove(QStringLiteral("TRIVANE_SERVICE_URL"));
    env.insert(QStringLiteral("TRIVANE_SETTINGS"), m_settings);
    // The output is decoded as UTF-8 in cli(), and the expected texts carry accents and French
    // quotes, so the program has to run in a UTF-8 locale.
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    // Added last, so that a variable set by a test wins over the ones put in above.
    for (auto it = m_env.cbegin(); it != m_env.cend(); ++it)
        env.insert(it.key(), it.value());
    process->setProcessEnvironment(env);
    // Lets a test name its source relative to the folder, as batch() does, and keeps files written
    // beside it inside the temporary folder.
    process->setWorkingDirectory(m_dir->path());
    if (interruptible)
        MakeInterruptible(*process);
    process->start(TrivaneBinary(QStringLiteral("trivane-cli")), args);
    return process;
}

QStringList TestCli::lookedUp()
{
    QStringList nums;
    for (const QString &line : m_service->requestLog().split(QLatin1Char('\n'))) {
        // Cuts the number out of a logged request: the text searched for is 25 characters long,
        // and the number runs from there to the next "&". "GET /ResultatBox.asp?num=01 23 45 67
        // 89&indicatif=..." gives "01 23 45 67 89". Requests for details and for near numbers
        // begin the same way and are counted too.
        const qsizetype at = line.indexOf(QLatin1String("GET /ResultatBox.asp?num="));
        if (at >= 0)
            nums << line.mid(at + 25).section(QLatin1Char('&'), 0, 0);
    }
    return nums;
}

CliRun TestCli::cli(const QStringList &args, const QByteArray &input, const QString &serviceUrl, int timeoutMs)
{
    const QString url = serviceUrl.isEmpty() ? m_service->baseUrl() : serviceUrl;
    QProcess *process = startCli(QStringList{QStringLiteral("--service-url"), url} + args);
    CliRun run;
    // A program that cannot be started gives the default run, code -1 and not finished, which none
    // of the callers takes for a success.
    if (!process->waitForStarted(10000))
        return run;
    process->write(input);
    // Ends the program's standard input. Without it, a login given no password would wait for a
    // line until the time limit.
    process->closeWriteChannel();
    // Wait in the event loop, so that the service's own log pipe keeps being read.
    QEventLoop loop;
    // The loop as context object: if the run ends first and the loop is destroyed, the timer's
    // call is dropped with it.
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    connect(process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The program may already have ended while its start was awaited. Its finished signal would
    // then have come before the connection above, and the loop would run on to the time limit for
    // nothing.
    if (process->state() != QProcess::NotRunning)
        loop.exec();
    // Still running means that the time limit ended the loop. The program is killed and run keeps
    // finished false and code -1, but the output read below is still handed back to help explain
    // the failure.
    if (process->state() != QProcess::NotRunning) {
        process->kill();
        process->waitForFinished(5000);
    } else {
        run.finished = process->exitStatus() == QProcess::NormalExit;
        run.code = process->exitCode();
    }
    run.out = QString::fromUtf8(process->readAllStandardOutput());
    run.err = QString::fromUtf8(process->readAllStandardError());
    process->deleteLater();
    return run;
}

CliRun TestCli::inProcess(const QStringList &args, const QByteArray &input, const QString &serviceUrl)
{
    const QString url = serviceUrl.isEmpty() ? m_service->baseUrl() : serviceUrl;
    // The three buffers stand in for the program's streams. They are opened here in the direction
    // RunCli uses them, and read back through data() once it has returned.
    QBuffer out;
    QBuffer err;
    QBuffer in;
    in.setData(input);
    out.open(QIODevice::WriteOnly);
    err.open(QIODevice::WriteOnly);
    in.open(QIODevice::ReadOnly);
    CliRun run;
    // The settings file as an option: the environment is this process's.
    run.code = RunCli(QStringList{QStringLiteral("trivane-cli"), QStringLiteral("--service-url"), url,
                                  QStringLiteral("--settings"), m_settings}
                          + args,
                      out, err, in);
    // RunCli returned, so the run ended by itself. A crash would take the test process down with
    // it, which is why the tests that kill the program go through cli().
    run.finished = true;
    run.out = QString::fromUtf8(out.data());
    run.err = QString::fromUtf8(err.data());
    return run;
}

bool TestCli::login(const QString &user, const QString &password)
{
    // The password travels on standard input and ends with a newline, as if typed; it does not
    // appear among the arguments.
    const CliRun r = cli({QStringLiteral("login"), user}, password.toUtf8() + '\n');
    return r.finished && r.code == 0;
}

QString TestCli::writeBatchSource(const QString &name, int count, int *valid, int *invalid)
{
    QStringList lines = {
        QStringLiteral("Numéros des clients"), QStringLiteral("01 23 45 67 89"), QStringLiteral("0123456780"),
        QStringLiteral("01.40.00.00.03"),      QStringLiteral("12345"),          QString()};
    *valid = 3;
    *invalid = 1;
    // A fixed seed gives the same numbers on each call. Tests that compare two runs, or check
    // exact counts, do not change from one execution to the next.
    QRandomGenerator random(4242);
    for (int i = 0; i < count; ++i) {
        // Ten digits grouped by two, the first group from 01 to 05 and the others padded to two
        // digits, such as "03 07 42 00 95".
        lines << QStringLiteral("0%1 %2 %3 %4 %5")
                     .arg(1 + random.bounded(5))
                     .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
                     .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
                     .arg(random.bounded(100), 2, 10, QLatin1Char('0'))
                     .arg(random.bounded(100), 2, 10, QLatin1Char('0'));
        ++*valid;
        // One invalid line after the first generated number and then after each fiftieth. With 300
        // numbers that makes 3 + 300 = 303 valid and 1 + 6 = 7 invalid lines.
        if (i % 50 == 0) {
            lines << QStringLiteral("tél. 123");
            ++*invalid;
        }
    }
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    // Written in Windows-1252 with CR LF line ends, the form in which the batch tests also read
    // the result and the report back.
    f.write(ToCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")));
    return path;
}

// ---------------------------------------------------------------------------

void TestCli::usage_data()
{
    // err is a piece of the message and not the whole of it, so the rows do not depend on the text
    // around it.
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");

    QTest::newRow("no command") << QStringList{} << 2 << "Commande manquante.";
    QTest::newRow("unknown command") << QStringList{"cherche"} << 2 << "Commande inconnue : « cherche »";
    QTest::newRow("missing number") << QStringList{"lookup"} << 2 << "Argument manquant.";
    QTest::newRow("unknown option") << QStringList{"lookup", "0123456789", "--bogus"} << 2
                                    << "Option inconnue : « bogus »";
    QTest::newRow("invalid number") << QStringList{"lookup", "12345"} << 2 << "Le numéro saisi n'est pas correct !";
    // Positions in a list of results count from 1, so 0 can never name an entry and is refused
    // before anything is asked of the service.
    QTest::newRow("details position 0") << QStringList{"lookup", "0123456789", "--details", "0"} << 2 << "--details";
    // The key is a single byte: 255 is the last one accepted, as encodeDecode_data() uses it, and
    // 256 the first one refused.
    QTest::newRow("key out of range") << QStringList{"encode", "abc", "--key", "256"} << 2 << "0 à 255";
    QTest::newRow("jobs 0") << QStringList{"batch", "liste.txt", "--jobs", "0"} << 2 << "--jobs";
    QTest::newRow("retries negative") << QStringList{"batch", "liste.txt", "--retries", "-1"} << 2 << "--retries";
    QTest::newRow("retries not a number")
        << QStringList{"batch", "liste.txt", "--retries", "trois"} << 2 << "--retries";
    QTest::newRow("retries too many") << QStringList{"batch", "liste.txt", "--retries", "21"} << 2 << "--retries";
    QTest::newRow("not a scrambled text") << QStringList{"decode", "bonjour"} << 2 << "trois chiffres";
    QTest::newRow("too many arguments") << QStringList{"status", "en", "trop"} << 2 << "Trop d'arguments.";
}

void TestCli::usage()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, err);
    // In this process, because the table is about parsing and needs no program start per row;
    // throughTheProgram() repeats a few of these cases from outside.
    const CliRun r = inProcess(args);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // Standard output stays for results: a script reads nothing from a misuse.
    QVERIFY2(r.out.isEmpty(), qPrintable(r.out));
}

void TestCli::helpOfEveryCommand_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("mentions");
    QTest::newRow("general") << QStringList{"--help"} << "Commandes :";
    QTest::newRow("lookup") << QStringList{"lookup", "--help"} << "--details <position>";
    QTest::newRow("status") << QStringList{"status", "--help"} << "--json";
    QTest::newRow("login") << QStringList{"login", "--help"} << "sans écho";
    QTest::newRow("ip-mode") << QStringList{"ip-mode", "--help"} << "adresse IP";
    QTest::newRow("batch") << QStringList{"batch", "--help"} << "--jobs <N>";
    QTest::newRow("batch retries") << QStringList{"batch", "--help"} << "--retries <N>";
    QTest::newRow("batch resume") << QStringList{"batch", "--help"} << "--resume";
    QTest::newRow("batch exit 7") << QStringList{"batch", "--help"} << "7 terminé avec des numéros en erreur";
    // The line break is part of the expected text: it is where the help wraps this sentence. A
    // change to the help's width or wording moves it and has to be followed here.
    QTest::newRow("batch exit 6") << QStringList{"batch", "--help"}
                                  << "traitement déjà en cours, reprise impossible ou\nrien à reprendre";
    QTest::newRow("general exit 7") << QStringList{"--help"} << "7 traitement terminé avec des numéros en erreur";
    // The one row that uses the short form of the option.
    QTest::newRow("encode") << QStringList{"encode", "-h"} << "--key <K>";
    QTest::newRow("decode") << QStringList{"decode", "--help"} << "trois chiffres";
}

void TestCli::helpOfEveryCommand()
{
    QFETCH(QStringList, args);
    QFETCH(QString, mentions);
    const CliRun r = inProcess(args);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(mentions), qPrintable(r.out));
    // The program of the run on the usage line, not the process's own.
    QVERIFY2(r.out.startsWith(QStringLiteral("Utilisation : trivane-cli ")), qPrintable(r.out));
    QVERIFY(r.out.contains(QStringLiteral("--service-url <url>")));
}

// The program itself: its exit status, and each text on its own stream, as
// a script sees them.
void TestCli::throughTheProgram_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    // Names the stream that must hold the text. throughTheProgram() requires the other one to be
    // empty, so a message sent to both would fail.
    QTest::addColumn<bool>("onOutput"); // else on standard error
    QTest::addColumn<QString>("text");

    QTest::newRow("no command") << QStringList{} << 2 << false << "Commande manquante.";
    QTest::newRow("unknown option") << QStringList{"lookup", "0123456789", "--bogus"} << 2 << false
                                    << "Option inconnue : « bogus ».\n";
    QTest::newRow("not a scrambled text") << QStringList{"decode", "bonjour"} << 2 << false << "trois chiffres";
    QTest::newRow("help") << QStringList{"--help"} << 0 << true << "Commandes :";
    // Built from CliVersion(), so a new version number needs no change here.
    QTest::newRow("version") << QStringList{"--version"} << 0 << true << "trivane-cli " + CliVersion() + "\n";
    QTest::newRow("encode") << QStringList{"encode", "ab", "--key", "13"} << 0 << true << "013041111108041\n";
}

void TestCli::throughTheProgram()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(bool, onOutput);
    QFETCH(QString, text);
    // The real program this time, so the exit status and the two separate streams are those a
    // shell would see.
    const CliRun r = cli(args);
    QVERIFY(r.finished);
    QCOMPARE(r.code, code);
    QVERIFY2((onOutput ? r.out : r.err).contains(text), qPrintable(r.out + r.err));
    QVERIFY2((onOutput ? r.err : r.out).isEmpty(), qPrintable(r.out + r.err));
}

void TestCli::encodeDecode_data()
{
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::newRow("fixed key") << "ab" << "13";
    // An empty key means that the option is left out and the program picks a key itself. The row
    // can then check the length and the way back, but not the exact text.
    QTest::newRow("random key") << "Pâtisserie Lefèvre" << "";
    QTest::newRow("dollars") << "$prix$ 12 $" << "0";
    QTest::newRow("separators") << "a;b&c=d" << "255";
    // Even an empty text gives an output: 3 * (0 + 3) = 9 digits.
    QTest::newRow("empty") << "" << "77";
    // clang-format on
}

void TestCli::encodeDecode()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QStringList args = {QStringLiteral("encode"), text};
    if (!key.isEmpty())
        args << QStringLiteral("--key") << key;
    const CliRun encoded = inProcess(args);
    QCOMPARE(encoded.code, 0);
    // Removes the newline that ends the printed line, which would otherwise count in the length
    // below.
    const QString scrambled = encoded.out.trimmed();
    // Three digits for each character of the text and for three more, the first of these being the
    // key. "ab" gives 3 * (2 + 3) = 15 digits; "Pâtisserie Lefèvre", with 18 characters, gives 63.
    QCOMPARE(scrambled.size(), 3 * (text.size() + 3));
    // The key comes first, padded to three digits: 13 is written "013" and 0 is written "000".
    if (!key.isEmpty())
        QCOMPARE(scrambled.left(3), QStringLiteral("%1").arg(key.toInt(), 3, 10, QLatin1Char('0')));
    if (key == QLatin1String("13"))
        QCOMPARE(scrambled, QStringLiteral("013041111108041"));
    // Decoding takes no key, since the text carries its own. The library function is checked first
    // and the decode command after it, so a failure tells which of the two is at fault.
    QCOMPARE(DecrypteXor(scrambled), text);
    const CliRun decoded = inProcess({QStringLiteral("decode"), scrambled});
    QCOMPARE(decoded.code, 0);
    QCOMPARE(decoded.out, text + QLatin1Char('\n'));
}

void TestCli::loginAndStatus()
{
    // The login is given in small letters on purpose: the checks below expect "DEMO" both in the
    // settings and in what the service receives.
    const CliRun r = cli({QStringLiteral("login"), QStringLiteral("demo")}, "demo\n");
    QCOMPARE(r.code, 0);
    QVERIFY2(r.out.contains(QStringLiteral("Compte : DEMO")), qPrintable(r.out + r.err));
    QVERIFY(r.out.contains(QStringLiteral("Unités Compte : ")));
    // Written as the options panel writes it: login in capitals, password scrambled.
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), m_settings), QStringLiteral("2"));
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), m_settings), QStringLiteral("DEMO"));
    // Checked in two steps: the stored text is not the password itself, yet unscrambling it gives
    // the password back. The first step alone would accept a damaged value.
    const QString mdp = LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mdp"), m_settings);
    QVERIFY(mdp != QLatin1String("demo"));
    QCOMPARE(Decrypte(mdp, ScrambleKey()), QStringLiteral("demo"));

    // A second program, given no login: it can only know the account from the settings file the
    // first one wrote.
    const CliRun status = cli({QStringLiteral("status"), QStringLiteral("--json")});
    QCOMPARE(status.code, 0);
    const QJsonObject doc = Json(status.out);
    QCOMPARE(doc.value(QStringLiteral("etat")).toString(), QStringLiteral("UNITES"));
    QCOMPARE(doc.value(QStringLiteral("login")).toString(), QStringLiteral("DEMO"));
    const QJsonArray units = doc.value(QStringLiteral("unites")).toArray();
    QVERIFY(!units.isEmpty());
    // Looks for the COMMANDE line wherever it stands in the list, and requires it to have units
    // left. It stays false when no such line exists.
    bool order = false;
    for (const QJsonValue &u : units)
        if (u.toObject().value(QStringLiteral("type")).toString() == QLatin1String("COMMANDE"))
            order = u.toObject().value(QStringLiteral("unites")).toInteger() > 0;
    QVERIFY(order);
    QVERIFY(m_service->waitForLog(QStringLiteral("verifuser.asp?Login=DEMO")));
}

void TestCli::loginRefused_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");
    // The rows split in two. What the service refuses, with code 3, has already been stored; what
    // is refused for an empty field, with code 2, must leave the settings untouched.
    QTest::addColumn<bool>("written");

    QTest::newRow("unknown account") << "inconnu" << QByteArray("secret\n") << 3 << "Compte inexistant !" << true;
    QTest::newRow("awaiting confirmation")
        << "ATTENTE" << QByteArray("attente\n") << 3 << "confirmation.asp?login=ATTENTE" << true;
    QTest::newRow("empty password") << "DEMO" << QByteArray("\n") << 2 << "Mot de passe non renseigné" << false;
    QTest::newRow("password of spaces") << "DEMO" << QByteArray("   \n") << 2 << "Mot de passe non renseigné" << false;
    // Standard input is closed without a single byte. The program must treat this as an empty
    // password rather than wait for one.
    QTest::newRow("no input at all") << "DEMO" << QByteArray() << 2 << "Mot de passe non renseigné" << false;
    QTest::newRow("blank login") << " " << QByteArray("demo\n") << 2 << "Login non renseigné" << false;
}

void TestCli::loginRefused()
{
    QFETCH(QString, user);
    QFETCH(QByteArray, password);
    QFETCH(int, code);
    QFETCH(QString, err);
    QFETCH(bool, written);
    const CliRun r = cli({QStringLiteral("login"), user}, password);
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // An unknown account keeps what was written, as the options panel does.
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), m_settings),
             written ? user.toUpper() : QString());
}

void TestCli::statusWithoutService()
{
    CliRun r = cli({QStringLiteral("status")});
    QCOMPARE(r.code, 3); // nothing stored: not identified, no request
    QVERIFY(r.err.contains(QStringLiteral("Compte non identifié")));

    // From here on an identification is stored, so status does send a request, and the failure to
    // reach the service can be told from the missing account above.
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    // Taken while the service runs and passed on explicitly, so the next run calls the very
    // address that has just stopped answering.
    const QString url = m_service->baseUrl();
    m_service->stop();
    r = cli({QStringLiteral("status")}, QByteArray(), url);
    QCOMPARE(r.code, 5);
    QVERIFY2(r.err.startsWith(QStringLiteral("Connexion refusée\n")), qPrintable(r.err));
    // The comparison minds capitals: the stored login "DEMO" would not match, the password would.
    // It makes sure that the error text does not quote the request with its password.
    QVERIFY(!r.err.contains(QStringLiteral("demo")));
}

void TestCli::ipMode()
{
    // Gives ip-mode something to erase. On empty settings the checks of the blank login and
    // password would pass without proving anything.
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    const CliRun r = cli({QStringLiteral("ip-mode")});
    QVERIFY(r.finished);
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), m_settings), QStringLiteral("1"));
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), m_settings), QString());
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mdp"), m_settings), QString());
    // The status is asked for without a login: the service knows the site by its address.
    QVERIFY(m_service->waitForLog(QStringLiteral("GET /verifuser.asp ")));
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.contains(QStringLiteral("identification par adresse IP")));
}

void TestCli::lookupFound()
{
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    CliRun r = cli({QStringLiteral("lookup"), QStringLiteral("01 23 45 67 89")});
    QCOMPARE(r.code, 0);
    // Each expected piece ends with its newline where the value ends the line, so a value followed
    // by something unexpected would not match. The failure message shows the missing piece and
    // then the whole output.
    for (const QString &expected :
         {QStringLiteral("Nom : Pâtisserie Lefèvre\n"),
          QStringLiteral("Adresse : 12 rue de la Roquette\n          75011 Paris\n"),
          QStringLiteral("Téléphone : 01 23 45 67 89\n"), QStringLiteral("Fax : 01 23 45 67 88\n"),
          QStringLiteral("Activité : "), QStringLiteral("Anciens propriét."), QStringLiteral("Infos + : 3 unités")})
        QVERIFY2(r.out.contains(expected), qPrintable(expected + QStringLiteral("\n---\n") + r.out));

    r = cli({QStringLiteral("lookup"), QStringLiteral("0123456789"), QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    const QJsonObject doc = Json(r.out);
    QCOMPARE(doc.value(QStringLiteral("numero")).toString(), QStringLiteral("01 23 45 67 89"));
    QCOMPARE(doc.value(QStringLiteral("statut")).toString(), QStringLiteral("TROUVE"));
    const QJsonArray results = doc.value(QStringLiteral("resultats")).toArray();
    QCOMPARE(results.size(), 1);
    const QJsonObject rec = results.first().toObject();
    QCOMPARE(rec.value(QStringLiteral("nom")).toString(), QStringLiteral("Pâtisserie Lefèvre"));
    QCOMPARE(rec.value(QStringLiteral("codePostal")).toString(), QStringLiteral("75011"));
    QCOMPARE(rec.value(QStringLiteral("fax")).toString(), QStringLiteral("01 23 45 67 88"));
    // A plain lookup returns the record without its paid part: complet is false, coutDetails gives
    // the price of the rest and disponibles tells what it would contain. lookupDetails() buys it.
    QCOMPARE(rec.value(QStringLiteral("complet")).toBool(), false);
    QCOMPARE(rec.value(QStringLiteral("coutDetails")).toInt(), 3);
    QCOMPARE(rec.value(QStringLiteral("disponibles")).toObject().value(QStringLiteral("anciensProprietaires")).toBool(),
             true);
    // The request as the search button sends it.
    QVERIFY(
        m_service->waitForLog(QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&indicatif=0123&login=DEMO&mdp=")));
}

void TestCli::lookupNotListed_data()
{
    // clang-format off
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("title");
    // Both titles are compared letter for letter with what the service sends, including the
    // different accents of "repertorié" here and "répertorié" two rows below.
    QTest::newRow("mobile") << "06 12 34 56 78" << "Numéro non repertorié";
    QTest::newRow("08 range") << "0899000000" << "Numéro non repertorié";
    QTest::newRow("fixed, nearest numbers offered") << "0123456780" << "Numéro non répertorié - Abonné localisable !";
    // clang-format on
}

void TestCli::lookupNotListed()
{
    QFETCH(QString, number);
    QFETCH(QString, title);
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    CliRun r = cli({QStringLiteral("lookup"), number});
    // A number that is not listed is an answer and not a failure. It has its own code, 1, and its
    // text goes to standard output, in the plain form as in JSON.
    QCOMPARE(r.code, 1);
    QVERIFY2(r.out.startsWith(title + QLatin1Char('\n')), qPrintable(r.out));
    r = cli({QStringLiteral("lookup"), number, QStringLiteral("--json")});
    QCOMPARE(r.code, 1);
    QCOMPARE(Json(r.out).value(QStringLiteral("statut")).toString(), QStringLiteral("NONE"));
    QCOMPARE(Json(r.out).value(QStringLiteral("titre")).toString(), title);
}

void TestCli::lookupNear()
{
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    const CliRun r = cli(
        {QStringLiteral("lookup"), QStringLiteral("0123456780"), QStringLiteral("--near"), QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    const QJsonObject doc = Json(r.out);
    QCOMPARE(doc.value(QStringLiteral("statut")).toString(), QStringLiteral("PROCHE"));
    QStringList phones;
    for (const QJsonValue &v : doc.value(QStringLiteral("resultats")).toArray()) {
        QCOMPARE(v.toObject().value(QStringLiteral("type")).toString(), QStringLiteral("PROCHE"));
        phones << v.toObject().value(QStringLiteral("telephone")).toString();
    }
    // The order counts as well as the content. Seen from 80 the last pairs are 2, 3, 4, 6 and 9
    // away: nearest first, on either side. lookupDetails() relies on this order when it asks for
    // position 2.
    QCOMPARE(phones,
             (QStringList{"01 23 45 67 78", "01 23 45 67 83", "01 23 45 67 76", "01 23 45 67 86", "01 23 45 67 89"}));
    QVERIFY(m_service->waitForLog(QStringLiteral("num=01 23 45 67 80&indicatif=0123&proche=1&login=DEMO")));

    const CliRun text = cli({QStringLiteral("lookup"), QStringLiteral("0123456780"), QStringLiteral("--near")});
    QCOMPARE(text.code, 0);
    QVERIFY(text.out.startsWith(QStringLiteral("Numéros les plus proches de 01 23 45 67 80 :")));
    QVERIFY(text.out.contains(QStringLiteral("[5/5]")));
}

qint64 TestCli::units()
{
    // Runs a whole status command for each call. If that fails, the chain of empty values ends in
    // 0, which the comparison in lookupDetails() would not take for an account with units.
    return Json(cli({QStringLiteral("status"), QStringLiteral("--json")}).out)
        .value(QStringLiteral("unites"))
        .toArray()
        .first()
        .toObject()
        .value(QStringLiteral("unites"))
        .toInteger();
}

void TestCli::lookupDetails()
{
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    // Read around the first purchase only. The value after it must be taken before the further
    // lookups below, which use units of their own.
    const qint64 before = units();
    CliRun r = cli({QStringLiteral("lookup"), QStringLiteral("0123456789"), QStringLiteral("--details"),
                    QStringLiteral("1"), QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    const QJsonObject rec = Json(r.out).value(QStringLiteral("resultats")).toArray().first().toObject();
    QCOMPARE(rec.value(QStringLiteral("complet")).toBool(), true);
    QCOMPARE(rec.value(QStringLiteral("type")).toString(), QStringLiteral("TROUVE"));
    QVERIFY(!rec.value(QStringLiteral("email")).toString().isEmpty());
    QVERIFY(!rec.value(QStringLiteral("siret")).toString().isEmpty());
    const QJsonArray holders = rec.value(QStringLiteral("anciensProprietaires")).toArray();
    QCOMPARE(holders.size(), 2);
    QVERIFY(!holders.first().toObject().value(QStringLiteral("nom")).toString().isEmpty());
    QVERIFY(!holders.first().toObject().value(QStringLiteral("adresse")).toArray().isEmpty());
    // First the plain lookup, then the detail lookup of entry 1.
    QVERIFY(m_service->waitForLog(QStringLiteral("num=01 23 45 67 89&indicatif=0123&plus=1&login=DEMO")));
    const qint64 after = units();
    // At least 3, the price lookupFound() reads in coutDetails. It is a lower bound, because the
    // plain lookup that precedes the details may take units too.
    QVERIFY2(before - after >= 3, qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));

    r = cli({QStringLiteral("lookup"), QStringLiteral("0123456789"), QStringLiteral("--details"), QStringLiteral("1")});
    QCOMPARE(r.code, 0);
    QVERIFY(r.out.startsWith(QStringLiteral("Informations détaillées du résultat 1 :\n")));
    QVERIFY(r.out.contains(QStringLiteral("Anciens propriétaires :\n  - ")));
    QVERIFY(r.out.contains(QStringLiteral("Siret : ")));

    // The list has a single entry, so position 2 is well formed but outside it. That can be known
    // only after the lookup, yet it ends with code 2, like a wrong argument.
    r = cli({QStringLiteral("lookup"), QStringLiteral("0123456789"), QStringLiteral("--details"), QStringLiteral("2")});
    QCOMPARE(r.code, 2);
    QVERIFY(r.err.contains(QStringLiteral("Position hors de la liste")));

    // A nearest number bought in detail keeps its kind.
    r = cli({QStringLiteral("lookup"), QStringLiteral("0123456780"), QStringLiteral("--near"),
             QStringLiteral("--details"), QStringLiteral("2"), QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    // Position 2 of the near list is 01 23 45 67 83, the second number in lookupNear(). The record
    // must describe that number and not 01 23 45 67 80, the one typed.
    const QJsonObject near = Json(r.out).value(QStringLiteral("resultats")).toArray().first().toObject();
    QCOMPARE(near.value(QStringLiteral("type")).toString(), QStringLiteral("PROCHE"));
    QCOMPARE(near.value(QStringLiteral("telephone")).toString(), QStringLiteral("01 23 45 67 83"));
    QCOMPARE(near.value(QStringLiteral("complet")).toBool(), true);
    QVERIFY(m_service->waitForLog(QStringLiteral("num=01 23 45 67 83&indicatif=0123&plus=1&login=DEMO")));
}

void TestCli::lookupThreeRecords()
{
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    // The five words are one number: an unquoted number with spaces reaches the program as
    // separate arguments, which lookup joins again.
    const CliRun r = cli({QStringLiteral("lookup"), QStringLiteral("01"), QStringLiteral("40"), QStringLiteral("00"),
                          QStringLiteral("00"), QStringLiteral("03"), QStringLiteral("--json")});
    QCOMPARE(r.code, 0);
    const QJsonArray results = Json(r.out).value(QStringLiteral("resultats")).toArray();
    QCOMPARE(results.size(), 3);
    // Positions start at 1 while the array starts at 0, so the third record bears 3. It is this
    // position that --details expects.
    QCOMPARE(results.at(2).toObject().value(QStringLiteral("position")).toInt(), 3);
}

void TestCli::lookupLinkForms_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("expected"); // the number looked up, or a piece of the refusal

    // The blanks of a link arrive as %20 and have to be decoded first: the text becomes "+33 1 23
    // 45 67 89", and then the national number.
    QTest::newRow("tel: link") << QStringList{"tel:+33%201%2023%2045%2067%2089"} << 0 << "01 23 45 67 89";
    QTest::newRow("+33 in words") << QStringList{"+33", "1", "23", "45", "67", "89"} << 0 << "01 23 45 67 89";
    // The "(0)" is the national zero written beside the international prefix. Only one of the two
    // may count: keeping both would give eleven digits.
    QTest::newRow("+33 (0) in words") << QStringList{"+33", "(0)1", "23", "45", "67", "89"} << 0 << "01 23 45 67 89";
    QTest::newRow("0033 with dots") << QStringList{"0033.1.23.45.67.89"} << 0 << "01 23 45 67 89";
    QTest::newRow("foreign") << QStringList{"tel:+442079460958"} << 2 << "n'est pas un numéro français";
    // A valid number follows, but a word that is not part of a number makes the whole text
    // refused; the number is not picked out of it.
    QTest::newRow("letters") << QStringList{"tél.", "0123456789"} << 2 << "n'est pas un numéro de téléphone reconnu";
    QTest::newRow("eleven digits") << QStringList{"01234567890"} << 2 << "n'est pas un numéro de téléphone reconnu";
}

void TestCli::lookupLinkForms()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QString, expected);
    // Stored first, so that the accepted rows can reach the service and the refused ones cannot be
    // refused for lack of an account.
    QCOMPARE(inProcess({QStringLiteral("login"), QStringLiteral("DEMO")}, "demo\n").code, 0);
    const CliRun r = inProcess(QStringList{QStringLiteral("lookup")} + args + QStringList{QStringLiteral("--json")});
    QCOMPARE(r.code, code);
    const QJsonObject doc = Json(r.out);
    if (code == 0) {
        QCOMPARE(doc.value(QStringLiteral("numero")).toString(), expected);
        QVERIFY(
            m_service->waitForLog(QStringLiteral("/ResultatBox.asp?num=") + expected + QStringLiteral("&indicatif=")));
        return;
    }
    // With --json a refused number still gives a document on standard output, unlike the misuses
    // in usage(), which leave it empty. The explanation goes to standard error as well.
    QCOMPARE(doc.value(QStringLiteral("statut")).toString(), QStringLiteral("NUMERO_INVALIDE"));
    QVERIFY2(r.err.contains(QStringLiteral("Le numéro saisi n'est pas correct !")), qPrintable(r.err));
    QVERIFY2(r.err.contains(expected), qPrintable(r.err));
    // The refusal is decided before any request, so it costs no unit.
    QVERIFY(!m_service->requestLog().contains(QStringLiteral("/ResultatBox.asp")));
}

void TestCli::lookupAccountErrors_data()
{
    // clang-format off
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("title");
    QTest::newRow("units exhausted") << "VIDE" << "vide" << 4 << "Compte épuisé - Abonné identifié !";
    // The password is wrong, but the login is stored all the same, which is what lets the lookup
    // itself meet the refusal.
    QTest::newRow("wrong password") << "DEMO" << "faux" << 3 << "Compte inexistant";
    QTest::newRow("awaiting confirmation") << "ATTENTE" << "attente" << 3 << "Compte inexistant";
    QTest::newRow("service stopped") << "DEMO" << "demo" << 5 << "Connexion refusée";
    // clang-format on
}

void TestCli::lookupAccountErrors()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, code);
    QFETCH(QString, title);
    // The result is left aside on purpose: for the refused accounts this login fails, yet writes
    // the identification. The next line checks that it is there.
    cli({QStringLiteral("login"), user}, password.toUtf8() + '\n');
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), m_settings), user);
    const QString url = m_service->baseUrl();
    // The expected code doubles as the switch: 5 is the row about a service that no longer
    // answers, and the login above still needed it running.
    if (code == 5)
        m_service->stop();
    const CliRun r = cli({QStringLiteral("lookup"), QStringLiteral("0123456789")}, QByteArray(), url);
    QCOMPARE(r.code, code);
    // Both streams are searched together, since the title of an answer and that of a failure do
    // not come out on the same one.
    QVERIFY2((r.out + r.err).contains(title), qPrintable(r.out + r.err));
    // Never the password on screen (the service pages that carry it are not printed).
    QVERIFY(!(r.out + r.err).contains(QStringLiteral("mdp=")));
}

void TestCli::batch_data()
{
    QTest::addColumn<bool>("all");
    QTest::newRow("first record of each number") << false;
    QTest::newRow("--all") << true;
}

void TestCli::batch()
{
    QFETCH(bool, all);
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    int valid = 0, invalid = 0;
    // The extra dot in the name is deliberate: "_dest" and "_rapport" must go before the last
    // ending only, giving "liste.clients_dest.txt" and not "liste_dest.txt".
    const QString source = writeBatchSource(QStringLiteral("liste.clients.txt"), 300, &valid, &invalid);
    QStringList args = {QStringLiteral("batch"), QStringLiteral("liste.clients.txt")}; // relative to the working folder
    if (all)
        args << QStringLiteral("--all");
    const CliRun r = cli(args);
    QVERIFY(r.finished);
    QCOMPARE(r.code, 0);
    QVERIFY2(r.err.contains(QStringLiteral("(Traitement terminé)")), qPrintable(r.err));

    const QString dest = m_dir->filePath(QStringLiteral("liste.clients_dest.txt"));
    const QString rapport = m_dir->filePath(QStringLiteral("liste.clients_rapport.txt"));
    const QByteArray report = ReadAll(rapport);
    const QString reportText = FromCp1252(report);
    QVERIFY(report.endsWith("\r\n"));
    // The report has a fixed number of lines, so a line lost, doubled or split by a stray line end
    // changes this count.
    QCOMPARE(report.count("\r\n"), 9);
    // The source was given as a relative name, but the report names both files by their full path,
    // with the separators of the system.
    QVERIFY(report.startsWith(ToCp1252(QStringLiteral("Fichier source : ") + QDir::toNativeSeparators(source)
                                       + QStringLiteral("\r\nFichier résultat : ") + QDir::toNativeSeparators(dest)
                                       + QStringLiteral("\r\n"))));
    // The report printed at the end is the report file.
    QCOMPARE(r.out, QString(reportText).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    QCOMPARE(ReportValue(reportText, kValid), valid);
    QCOMPARE(ReportValue(reportText, kInvalid), invalid);
    QCOMPARE(ReportValue(reportText, kProcessed), valid);
    QCOMPARE(ReportValue(reportText, kRemaining), 0);
    const qint64 answered = ReportValue(reportText, kAnswered);
    const qint64 found = ReportValue(reportText, kFound);
    const qint64 unanswered = ReportValue(reportText, kUnanswered);
    // Every valid number ends up either answered or unanswered. With 300 generated numbers the two
    // must add up to 303.
    QCOMPARE(answered + unanswered, valid);

    const QByteArray result = ReadAll(dest);
    QVERIFY(result.endsWith("\r\n"));
    QList<QByteArray> lines = result.split('\n');
    lines.removeLast(); // after the last CR LF
    // The heading, one row for each subscriber found and one for each unanswered number. With
    // --all the count of subscribers can exceed that of numbers answered, since one number may
    // give several rows.
    QCOMPARE(lines.size(), 1 + found + unanswered);
    for (const QByteArray &line : lines) {
        QVERIFY(line.endsWith('\r'));
        // Two shapes of row: six columns, hence five separators, for a subscriber, and ";;;"
        // followed by the number alone for a number without one. The number stands in the fourth
        // column in both.
        QVERIFY(line.count(';') == 5 || (line.startsWith(";;;") && line.count(';') == 3));
    }
    // Windows-1252 rows of the named demo numbers, in source order.
    QStringList first = {
        QStringLiteral("NOM;ADRESSE;CODE POSTAL VILLE;TEL;FAX;ACTIVITE"),
        QStringLiteral("Pâtisserie Lefèvre;12 rue de la Roquette;75011 Paris;01 23 45 67 89;01 23 45 67 88;"
                       "Boulangerie, pâtisserie"),
        QStringLiteral(";;;01 23 45 67 80")};
    for (int i = 0; i < first.size(); ++i)
        QCOMPARE(FromCp1252(lines.at(i)), first.at(i) + QLatin1Char('\r'));
    // Compared as raw bytes: e2 and e8 are "â" and "è" in Windows-1252. In UTF-8 each would take
    // two bytes, so this fails if the file is written in the wrong encoding.
    QVERIFY(result.contains("P\xe2tisserie Lef\xe8vre;"));
    const int clinicRows = int(result.count("Clinique Saint-\xc9loi"));
    // The number 01 40 00 00 03 has three records. It is the one named number that shows the
    // difference between the first record and --all.
    QCOMPARE(clinicRows, all ? 3 : 1);
    QVERIFY(
        FromCp1252(lines.at(3)).endsWith(QStringLiteral(";01 40 00 00 03;01 40 00 00 04;Clinique, hôpital privé\r")));
}

void TestCli::batchJobsMatchSequential()
{
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    int valid = 0, invalid = 0;
    const QString source = writeBatchSource(QStringLiteral("liste.txt"), 200, &valid, &invalid);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QString rapport = m_dir->filePath(QStringLiteral("liste_rapport.txt"));

    // One job at a time gives the reference. --all makes the comparison stricter, as a number may
    // then give several rows that have to stay together.
    const CliRun one = cli(
        {QStringLiteral("batch"), source, QStringLiteral("--all"), QStringLiteral("--jobs"), QStringLiteral("1")});
    QCOMPARE(one.code, 0);
    const QByteArray result = ReadAll(dest);
    const QByteArray report = ReadAll(rapport);
    // Both files are removed so that what is compared afterwards was written by the second run,
    // and not left over from the first.
    QVERIFY(QFile::remove(dest));
    QVERIFY(QFile::remove(rapport));

    const CliRun four = cli(
        {QStringLiteral("batch"), source, QStringLiteral("--all"), QStringLiteral("--jobs"), QStringLiteral("4")});
    QCOMPARE(four.code, 0);
    // With four requests under way the answers may come back in another order, yet the rows must
    // follow the source. Equal bytes prove both the order and the content.
    QCOMPARE(ReadAll(dest), result);
    QCOMPARE(ReadAll(rapport), report);
    QCOMPARE(four.out, one.out);
}

void TestCli::batchRefused_data()
{
    // clang-format off
    QTest::addColumn<QString>("user");   // "" : no identification stored
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("lines");      // numbers in the source; -1: no source file
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("err");

    QTest::newRow("not identified") << "" << "" << 3 << 3 << "Compte inexistant !";
    QTest::newRow("unknown account") << "INCONNU" << "x" << 3 << 3 << "Compte inexistant !";
    QTest::newRow("awaiting confirmation") << "ATTENTE" << "attente" << 3 << 3 << "Validation de compte";
    QTest::newRow("no units") << "VIDE" << "vide" << 3 << 4 << "d'au moins 3 unités supplémentaires.";
    // Six numbers and one unit short: a run asks for one unit per number before it starts, so this
    // account holds five. The row above lacks all three of its units.
    QTest::newRow("one unit short") << "PETIT" << "petit" << 6 << 4 << "d'au moins 1 unités supplémentaires.";
    QTest::newRow("missing source") << "DEMO" << "demo" << -1 << 6 << "Fichier source illisible";
    // clang-format on
}

void TestCli::batchRefused()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, lines);
    QFETCH(int, code);
    QFETCH(QString, err);
    // For the refused accounts this login fails but still writes the identification, which the
    // batch then uses. An empty user skips it and leaves nothing stored.
    if (!user.isEmpty())
        cli({QStringLiteral("login"), user}, password.toUtf8() + '\n');
    const QString source = m_dir->filePath(QStringLiteral("liste.txt"));
    if (lines >= 0) {
        QFile f(source);
        QVERIFY(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < lines; ++i)
            f.write(QStringLiteral("01 23 45 67 %1\r\n").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
    }
    const CliRun r = cli({QStringLiteral("batch"), source});
    QCOMPARE(r.code, code);
    QVERIFY2(r.err.contains(err), qPrintable(r.err));
    // A refusal comes before any output file is created, so an earlier result under the same name
    // would not be lost to a run that cannot start.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_dest.txt"))));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
}

void TestCli::batchCtrlC()
{
    useSlowService();
    // A failed check inside useSlowService() returns from that helper only. Without this test the
    // function would go on with a service that did not start.
    if (QTest::currentTestFailed())
        return;
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    int valid = 0, invalid = 0;
    const QString source = writeBatchSource(QStringLiteral("liste.txt"), 4000, &valid, &invalid);
    // Started directly and not through cli(), which waits for the end: the test has to act while
    // the program runs. The last argument prepares the process to receive the interrupt.
    QProcess *process = startCli(
        {QStringLiteral("--service-url"), m_service->baseUrl(), QStringLiteral("batch"), source}, true);
    QVERIFY(process->waitForStarted(10000));
    QString err;
    // Each read empties the pipe, so the pieces are added up until the progress line shows. Its
    // presence proves that numbers have been handled and that the interrupt falls in the middle of
    // the run.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromUtf8(process->readAllStandardError())).contains(QStringLiteral("Traitement : ")), 30000);
    QVERIFY(Interrupt(*process));
    QTRY_COMPARE_WITH_TIMEOUT(process->state(), QProcess::NotRunning, 30000);
    err += QString::fromUtf8(process->readAllStandardError());
    QCOMPARE(process->exitStatus(), QProcess::NormalExit);
    // A stop asked for by the user is an ordinary end: code 0, with the same closing text as a
    // complete run. The report is what tells how far it went.
    QCOMPARE(process->exitCode(), 0);
    QVERIFY(err.contains(QStringLiteral("Arrêt demandé")));
    QVERIFY(err.contains(QStringLiteral("(Traitement terminé)")));

    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    const qint64 processed = ReportValue(report, kProcessed);
    // Both ends matter: zero would mean that the interrupt came too early, and the full count that
    // the run was over before it.
    QVERIFY2(processed > 0 && processed < valid, qPrintable(report));
    QCOMPARE(ReportValue(report, kRemaining), valid - processed);
    // Every number processed is in the result file, whole.
    const QByteArray result = ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt")));
    QVERIFY(result.endsWith("\r\n"));
    QCOMPARE(result.count("\r\n"), 1 + ReportValue(report, kFound) + ReportValue(report, kUnanswered));
    QCOMPARE(ReportValue(report, kAnswered) + ReportValue(report, kUnanswered), processed);
}

void TestCli::batchServiceStopsMidRun()
{
    useSlowService();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    int valid = 0, invalid = 0;
    const QString source = writeBatchSource(QStringLiteral("liste.txt"), 4000, &valid, &invalid);
    QProcess *process = startCli(
        {QStringLiteral("--service-url"), m_service->baseUrl(), QStringLiteral("batch"), source});
    QVERIFY(process->waitForStarted(10000));
    QString err;
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromUtf8(process->readAllStandardError())).contains(QStringLiteral("Traitement : ")), 30000);
    // Stopped in the middle of the run, so requests in flight are cut and later ones find nobody
    // at that address.
    m_service->stop();
    QTRY_COMPARE_WITH_TIMEOUT(process->state(), QProcess::NotRunning, 60000);
    err += QString::fromUtf8(process->readAllStandardError());
    QCOMPARE(process->exitCode(), 5);
    QVERIFY2(err.contains(QStringLiteral("Perte de connexion durant le traitement")), qPrintable(err));
    QVERIFY(err.contains(QStringLiteral("(Erreur : Connexion interrompue)")));

    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    const qint64 processed = ReportValue(report, kProcessed);
    QVERIFY2(processed > 0 && processed < valid, qPrintable(report));
    // The numbers lost with the connection are not counted as processed, so the totals still agree
    // with the rows in the result file and the run can be taken up at the right place.
    QCOMPARE(ReportValue(report, kAnswered) + ReportValue(report, kUnanswered), processed);
    const QByteArray result = ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt")));
    QCOMPARE(result.count("\r\n"), 1 + ReportValue(report, kFound) + ReportValue(report, kUnanswered));
    QVERIFY(result.endsWith("\r\n"));

    // The service back (on another port): the run taken up goes to the end,
    // each number answered once in all.
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    // cli() asks m_service for its address at each call, so this run goes to the new port. The
    // point to take up from lies in files beside the source and does not depend on the address.
    const CliRun again = cli({QStringLiteral("batch"), source, QStringLiteral("--resume")});
    QCOMPARE(again.code, 0);
    const QString last = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QCOMPARE(ReportValue(last, kProcessed), valid);
    QCOMPARE(ReportValue(last, kRemaining), 0);
    const QByteArray whole = ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt")));
    // Taking a run up adds to the result file: what was there before the loss must still be its
    // beginning, byte for byte.
    QVERIFY(whole.startsWith(result));
    QCOMPARE(whole.count("\r\n"), 1 + ReportValue(last, kFound) + ReportValue(last, kUnanswered));
}

std::unique_ptr<FakeHttpServer> TestCli::fakeService(const std::function<FakeResponse(const QString &num)> &answer)
{
    auto server = std::make_unique<FakeHttpServer>();
    if (!server->listen())
        return nullptr;
    // More units than the longest of the scripted sources has numbers, so the check made before a
    // batch run lets each of them start.
    server->setResponse(QStringLiteral("verifuser.asp"), FakeResponse::text("COMMANDE;1000\r\n"));
    // The handler keeps its own copy of answer, but what a test's lambda captured by reference
    // stays in that test. Such variables are declared before the server, so that they outlive it.
    server->setHandler(QStringLiteral("ResultatBox.asp"),
                       [answer](const RecordedRequest &r) { return answer(r.queryCp1252("num")); });
    // Identified by the site's address: nothing to log in with.
    EcrireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), QStringLiteral("1"), m_settings);
    return server;
}

QString TestCli::writeNumbers(const QString &name, int count)
{
    QByteArray bytes;
    for (int i = 1; i <= count; ++i)
        bytes += QStringLiteral("01 23 45 %1 %2\r\n")
                     .arg(i / 100, 2, 10, QLatin1Char('0'))
                     .arg(i % 100, 2, 10, QLatin1Char('0'))
                     .toLatin1();
    const QString path = m_dir->filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return QString();
    return path;
}

// Counts lookups only; the requests for the account status go to another page and are left out.
// Repeated attempts for one number count each time.
static int Lookups(const FakeHttpServer &server)
{
    int count = 0;
    for (const RecordedRequest &r : server.requests())
        count += r.path.endsWith(QLatin1String("ResultatBox.asp"));
    return count;
}

// One complete record whose name and telephone repeat the number asked for, so a row in the result
// file can be traced back to its line in the source.
static FakeResponse Found(const QString &num)
{
    return FakeResponse::text(ToCp1252(QStringLiteral("TROUVE;ABONNE ") + num + QStringLiteral(";1 rue X;75001;PARIS;")
                                       + num + QStringLiteral(";;Plombier;1;0;1;0;1;0;1;0;1;3;0\r\n")));
}

// Every other number answered by an error: the run goes to its end, the
// numbers in error are listed (the first twenty, then a count) and the
// exit status says so.
void TestCli::batchNumbersInError()
{
    // Odd numbers fail and even ones succeed: 25 of each out of 50. An error is followed by an
    // answer in the source, so the run is not stopped the way batchFiveErrorsInRow() stops it.
    const auto server = fakeService(
        [](const QString &num) { return num.right(2).toInt() % 2 ? FakeResponse::withStatus(500) : Found(num); });
    QVERIFY(server);
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 50);
    const CliRun r = cli({QStringLiteral("batch"), source, QStringLiteral("--retries"), QStringLiteral("0")},
                         QByteArray(), server->baseUrl());
    QVERIFY(r.finished);
    QCOMPARE(r.code, 7);
    QStringList first;
    // From 1 to 39 by steps of two makes the twenty numbers that are listed in full; the 25 errors
    // less these 20 give the "5 autres" of the message.
    for (int i = 1; i <= 39; i += 2)
        first << QStringLiteral("01 23 45 00 %1").arg(i, 2, 10, QLatin1Char('0'));
    QVERIFY2(r.err.contains(QStringLiteral("Numéros en erreur (25) : ") + first.join(QStringLiteral(", "))
                            + QStringLiteral(" et 5 autres\n")),
             qPrintable(r.err));
    // 41 is the twenty-first number in error, the first that has to be left out of the list.
    QVERIFY(!r.err.contains(QStringLiteral("01 23 45 00 41")));
    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QVERIFY2(report.contains(QStringLiteral("  - Requêtes non abouties : 0\r\n  - Requêtes en erreur : 25\r\n"
                                            "- Numéros restants à traiter : 25\r\n")),
             qPrintable(report));
    // A number in error is not processed: it stays among the remaining ones, which is why the
    // report shows 25 in error and 25 remaining at the same time.
    QCOMPARE(ReportValue(report, kProcessed), 25);
    // Sent once each: no retries asked.
    QCOMPARE(Lookups(*server), 50);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))).count("\r\n"), 1 + 25);
}

void TestCli::batchRetriedNumberPasses()
{
    // Declared before the server, whose handler uses it by reference. Only the third number is
    // ever counted: the test on the digits comes first and stops the evaluation for the others.
    QHash<QString, int> tries;
    const auto server = fakeService([&tries](const QString &num) {
        // The third number fails once, as a busy server would.
        if (num.endsWith(QLatin1String("03")) && tries[num]++ == 0)
            return FakeResponse::withStatus(503);
        return Found(num);
    });
    QVERIFY(server);
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 5);
    const CliRun r = cli({QStringLiteral("batch"), source}, QByteArray(), server->baseUrl());
    QVERIFY(r.finished);
    QCOMPARE(r.code, 0);
    // No --retries was given, so the "/3" also fixes the default number of new attempts.
    QVERIFY2(r.err.contains(QStringLiteral("(Nouvel essai 1/3 : 01 23 45 00 03)")), qPrintable(r.err));
    // One failure and one success. A third request would mean that an answer already received had
    // been asked for again.
    QCOMPARE(tries.value(QStringLiteral("01 23 45 00 03")), 2);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))).count("\r\n"), 1 + 5);
    // The progress file exists to take up an unfinished run. After a complete one it must be gone,
    // or a later --resume would find something to continue.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_dest.txt.reprise"))));
}

void TestCli::batchFiveErrorsInRow()
{
    const auto server = fakeService([](const QString &num) {
        const int n = num.right(2).toInt();
        return n >= 3 && n <= 7 ? FakeResponse::withStatus(502) : Found(num);
    });
    QVERIFY(server);
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 10);
    // One at a time: five answers in a row are five numbers in a row.
    const CliRun r = cli({QStringLiteral("batch"), source, QStringLiteral("--retries"), QStringLiteral("0"),
                          QStringLiteral("--jobs"), QStringLiteral("1")},
                         QByteArray(), server->baseUrl());
    QVERIFY(r.finished);
    QCOMPARE(r.code, 5);
    QVERIFY2(r.err.contains(QStringLiteral("Erreurs du service durant le traitement")), qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("(Erreur : Service en erreur)")));
    // Two good answers and five errors. Numbers 8 to 10 would have been answered, but the run has
    // stopped and must not ask for them.
    QCOMPARE(Lookups(*server), 7);
    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QVERIFY2(report.contains(QStringLiteral("  - Requêtes en erreur : 5\r\n")), qPrintable(report));
}

// Killed at several moments, taken up each time: the result is the very
// file of a run that was never interrupted, and what was answered before a
// kill is not bought again (but for the number whose rows were being
// written at the very moment of a kill).
void TestCli::batchKilledAndResumed()
{
    useSlowService();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    int valid = 0, invalid = 0;
    const QString source = writeBatchSource(QStringLiteral("liste.txt"), 600, &valid, &invalid);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));

    // The reference: the same source, another folder, never interrupted.
    QVERIFY(QDir(m_dir->path()).mkdir(QStringLiteral("reference")));
    const QString refSource = m_dir->filePath(QStringLiteral("reference/liste.txt"));
    // The copy has the same lines, so its result can be compared byte for byte. Its own folder
    // keeps its result, report and progress files apart from those of the runs that get killed.
    QVERIFY(QFile::copy(source, refSource));
    QCOMPARE(cli({QStringLiteral("batch"), refSource}).code, 0);
    const QByteArray reference = ReadAll(m_dir->filePath(QStringLiteral("reference/liste_dest.txt")));
    QCOMPARE(reference.count("\r\n"), 1 + valid); // one row per number: first records only
    // Taken after the reference run, whose lookups are in the same log. It is subtracted at the
    // end to leave the lookups of the interrupted runs alone.
    const int before = int(m_service->requestLog().count(QStringLiteral("GET /ResultatBox.asp")));

    // Killed once the result file holds more and more rows, the second time
    // with several lookups in flight.
    const QList<int> killAt = {5, 150, 330};
    for (int k = 0; k < killAt.size(); ++k) {
        QStringList args = {QStringLiteral("--service-url"), m_service->baseUrl(), QStringLiteral("batch"), source};
        // The first run starts from nothing; the later ones must find the progress file that a
        // killed run left behind.
        if (k > 0)
            args << QStringLiteral("--resume");
        args << QStringLiteral("--jobs") << (k == 1 ? QStringLiteral("4") : QStringLiteral("1"));
        QProcess *process = startCli(args);
        QVERIFY(process->waitForStarted(10000));
        // Also leaves the wait when the program ends by itself; the next check then reports that
        // case clearly, where the kill would find nothing to stop.
        QTRY_VERIFY_WITH_TIMEOUT(ReadAll(dest).count("\r\n") > killAt.at(k) || process->state() == QProcess::NotRunning,
                                 60000);
        QVERIFY2(process->state() != QProcess::NotRunning, "the run ended before it could be killed");
        // Unlike Interrupt(), this gives the program no chance to finish its work: what the next
        // run finds is what had been written up to that moment.
        process->kill();
        QTRY_COMPARE_WITH_TIMEOUT(process->state(), QProcess::NotRunning, 10000);
        QCOMPARE(process->exitStatus(), QProcess::CrashExit);
        QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_dest.txt.reprise"))));
    }
    // Taken up to the end, and killed once more while writing the report:
    // the last run only writes it.
    m_env.insert(QStringLiteral("TRIVANE_TEST_KILL_AT"), QStringLiteral("report"));
    const CliRun atTheEnd = cli({QStringLiteral("batch"), source, QStringLiteral("--resume")});
    m_env.clear();
    QVERIFY(!atTheEnd.finished);
    // The last row was written before the report was begun, so the result file is already complete
    // although the run did not end.
    QCOMPARE(ReadAll(dest), reference);
    QVERIFY(QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_dest.txt.reprise"))));
    const qsizetype lookupsAtTheEnd = lookedUp().size();
    const CliRun last = cli({QStringLiteral("batch"), source, QStringLiteral("--resume")});
    QCOMPARE(last.code, 0);
    // With no number left, the last run must send no lookup at all: each one would use units for
    // an answer already in the file.
    QCOMPARE(lookedUp().size(), lookupsAtTheEnd);
    QCOMPARE(ReadAll(dest), reference);
    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QCOMPARE(ReportValue(report, kValid), valid);
    QCOMPARE(ReportValue(report, kProcessed), valid);
    QCOMPARE(ReportValue(report, kRemaining), 0);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_dest.txt.reprise"))));
    // At most the number in flight at each kill (four of them with four
    // jobs) went out twice.
    const int sent = int(m_service->requestLog().count(QStringLiteral("GET /ResultatBox.asp"))) - before;
    // At least one request per number, and at most 1 + 4 + 1 more for the three kills, which came
    // with one, four and one jobs. For 603 numbers, the count lies between 603 and 609.
    QVERIFY2(sent >= valid && sent <= valid + 1 + 4 + 1, qPrintable(QString::number(sent)));
}

void TestCli::batchKilledAtTheEnd_data()
{
    QTest::addColumn<QString>("stage"); // where the run kills itself
    QTest::addColumn<int>("jobs");
    // True only for the stage at which the report file has been opened and part of it written; at
    // the two earlier stages it must not exist yet.
    QTest::addColumn<bool>("partialReport"); // the report file is left half-written
    for (int jobs : {1, 4}) {
        QTest::addRow("after the last number, %d job(s)", jobs) << "last-number" << jobs << false;
        QTest::addRow("while asking for the units, %d job(s)", jobs) << "units" << jobs << false;
        QTest::addRow("while writing the report, %d job(s)", jobs) << "report" << jobs << true;
    }
}

// Killed between its last number and its report: taken up, the run writes
// the report of a clean run and asks for the units, looking up no number.
void TestCli::batchKilledAtTheEnd()
{
    QFETCH(QString, stage);
    QFETCH(int, jobs);
    QFETCH(bool, partialReport);
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    int valid = 0, invalid = 0;
    const QString source = writeBatchSource(QStringLiteral("liste.txt"), 40, &valid, &invalid);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QString rapport = m_dir->filePath(QStringLiteral("liste_rapport.txt"));
    const QString progress = dest + QStringLiteral(".reprise");
    const QString lock = dest + QStringLiteral(".lock");
    const QStringList jobsArgs = {QStringLiteral("--jobs"), QString::number(jobs)};

    // The clean run, for reference.
    const CliRun clean = cli(QStringList{QStringLiteral("batch"), source} + jobsArgs);
    QCOMPARE(clean.code, 0);
    const QByteArray result = ReadAll(dest);
    const QByteArray report = ReadAll(rapport);
    QVERIFY(QFile::remove(dest));
    QVERIFY(QFile::remove(rapport));
    // A run that ends normally leaves neither a progress file nor a lock. The checks at the end of
    // the test expect the same after the run is taken up.
    QVERIFY(!QFileInfo::exists(progress));
    QVERIFY(!QFileInfo::exists(lock));

    m_env.insert(QStringLiteral("TRIVANE_TEST_KILL_AT"), stage);
    const CliRun killed = cli(QStringList{QStringLiteral("batch"), source} + jobsArgs);
    m_env.clear();
    QVERIFY(!killed.finished); // killed, not ended
    // At each of the three stages the last number has been written, so the result file already
    // equals that of the clean run.
    QCOMPARE(ReadAll(dest), result);
    QCOMPARE(QFileInfo::exists(rapport), partialReport);
    // Shorter than the whole report: the run taken up has to write it again from its beginning and
    // not add to what is there.
    if (partialReport)
        QVERIFY(ReadAll(rapport).size() < report.size());
    QVERIFY(QFileInfo::exists(progress));
    QVERIFY(QFileInfo::exists(lock)); // its owner is dead: the next run takes it over

    // Counted after the kill, so that what comes next can be put down to the run taken up and to
    // nothing else.
    const int lookups = int(lookedUp().size());
    const int statusBefore = int(m_service->requestLog().count(QStringLiteral("GET /verifuser.asp")));
    const CliRun resumed = cli({QStringLiteral("batch"), source, QStringLiteral("--resume")});
    QCOMPARE(resumed.code, 0);
    // No number was asked for again, even for the runs that were killed with four jobs.
    QCOMPARE(int(lookedUp().size()), lookups);
    QCOMPARE(ReadAll(dest), result);
    QCOMPARE(ReadAll(rapport), report);
    QCOMPARE(resumed.out, clean.out);
    // The status before the run, and the units at its end.
    QCOMPARE(int(m_service->requestLog().count(QStringLiteral("GET /verifuser.asp"))) - statusBefore, 2);
    QVERIFY(!QFileInfo::exists(progress));
    QVERIFY(!QFileInfo::exists(lock));
}

void TestCli::batchTwoRunsAtOnce_data()
{
    QTest::addColumn<QStringList>("second");
    QTest::newRow("a second run") << QStringList{QStringLiteral("batch"), QStringLiteral("liste.txt")};
    // Taking up must be refused as well: the progress file it would find belongs to a run that is
    // still writing to it.
    QTest::newRow("a second run taking up")
        << QStringList{QStringLiteral("batch"), QStringLiteral("liste.txt"), QStringLiteral("--resume")};
    QTest::newRow("a second run, 4 jobs") << QStringList{QStringLiteral("batch"), QStringLiteral("liste.txt"),
                                                         QStringLiteral("--jobs"), QStringLiteral("4")};
}

// A run under way holds its result file: a second one over the same file is
// refused at once, touches nothing, and no number is bought twice.
void TestCli::batchTwoRunsAtOnce()
{
    QFETCH(QStringList, second);
    useSlowService();
    if (QTest::currentTestFailed())
        return;
    QVERIFY(login(QStringLiteral("DEMO"), QStringLiteral("demo")));
    int valid = 0, invalid = 0;
    const QString source = writeBatchSource(QStringLiteral("liste.txt"), 4000, &valid, &invalid);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // Given the full path of the source, while the second run uses the bare name in the working
    // folder. The two must be recognised as the same file.
    QProcess *first = startCli(
        {QStringLiteral("--service-url"), m_service->baseUrl(), QStringLiteral("batch"), source}, true);
    QVERIFY(first->waitForStarted(10000));
    QString err;
    // Waits for the first progress line, by which time the first run has its files and the second
    // one is sure to meet it at work.
    QTRY_VERIFY_WITH_TIMEOUT(
        (err += QString::fromUtf8(first->readAllStandardError())).contains(QStringLiteral("Traitement : ")), 30000);

    const QByteArray progressBefore = ReadAll(dest + QStringLiteral(".reprise"));
    const CliRun refused = cli(second);
    QVERIFY(refused.finished);
    QCOMPARE(refused.code, 6);
    QVERIFY2(refused.err.contains(QStringLiteral("Traitement déjà en cours")), qPrintable(refused.err));
    QVERIFY2(refused.err.contains(QStringLiteral("Le fichier liste.txt est déjà en cours de traitement")),
             qPrintable(refused.err));
    // The notice that an earlier run is replaced must not appear: it would mean that the second
    // run had gone past the lock and begun to touch the files.
    QVERIFY2(!refused.err.contains(QStringLiteral("remplacé")), qPrintable(refused.err));
    QVERIFY(refused.out.isEmpty());
    QVERIFY(first->state() != QProcess::NotRunning); // the refusal came before the first run ended
    // The first run did have a progress file when the second one started, so the refusal came with
    // a run on disk that could have been replaced or taken up.
    QVERIFY(!progressBefore.isEmpty());

    // Ends the first run in the orderly way, so that its report is written and its lock removed.
    // Both are needed by the checks below.
    QVERIFY(Interrupt(*first));
    QTRY_COMPARE_WITH_TIMEOUT(first->state(), QProcess::NotRunning, 30000);
    QCOMPARE(first->exitCode(), 0);
    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    const qint64 processed = ReportValue(report, kProcessed);
    QVERIFY2(processed > 0 && processed < valid, qPrintable(report));
    // Only the first run looked numbers up: one lookup per number it
    // processed, and no more.
    QCOMPARE(lookedUp().size(), processed);
    QCOMPARE(ReadAll(dest).count("\r\n"), 1 + ReportValue(report, kFound) + ReportValue(report, kUnanswered));
    QVERIFY(!QFileInfo::exists(dest + QStringLiteral(".lock")));
}

void TestCli::batchEditedAfterTheStop_data()
{
    QTest::addColumn<QString>("edit");     // on the 12-line source stopped at line 7
    QTest::addColumn<QStringList>("sent"); // looked up when taken up (any order)
    // Lines 8 to 10 were answered while line 7 found no units: their replies
    // are kept.
    QTest::newRow("nothing edited") << "none" << QStringList{"01 23 45 00 07", "01 23 45 00 11", "01 23 45 00 12"};
    QTest::newRow("a line after the stop deleted")
        << "delete 8"
        << QStringList{"01 23 45 00 07", "01 23 45 00 09", "01 23 45 00 10", "01 23 45 00 11", "01 23 45 00 12"};
    QTest::newRow("a line after the stop replaced")
        << "replace 9" << QStringList{"01 23 45 00 07", "01 23 45 99 09", "01 23 45 00 11", "01 23 45 00 12"};
    // The new line pushes the others down by one, so none of the three replies kept fits its line
    // any more, and 08, 09 and 10 are sent again.
    QTest::newRow("a line inserted after the stop")
        << "insert 8" << QStringList{"01 23 45 00 07", "01 23 45 99 08", "01 23 45 00 08", "01 23 45 00 09",
                                     "01 23 45 00 10", "01 23 45 00 11", "01 23 45 00 12"};
}

// Replies kept for the numbers after the one that stopped the run are
// written only where the line still holds that number: whatever the edit
// after the stop, every line of the source has its own row and no other.
void TestCli::batchEditedAfterTheStop()
{
    QFETCH(QString, edit);
    QFETCH(QStringList, sent);
    // Read by the handler at each request, so changing it later changes the answers without a new
    // server. It is declared first because the handler refers to it.
    bool healthy = false;
    const auto server = fakeService([&healthy](const QString &num) {
        // The units run out at line 7, and are bought again before the resume.
        if (!healthy && num.endsWith(QLatin1String("07")))
            return FakeResponse::text("CREDIT");
        return Found(num);
    });
    QVERIFY(server);
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 12);
    // Four jobs are what makes replies come in for lines after the one that stops the run: 7, 8, 9
    // and 10 are under way together.
    const QStringList jobs = {QStringLiteral("--jobs"), QStringLiteral("4")};
    CliRun r = cli(QStringList{QStringLiteral("batch"), source} + jobs, QByteArray(), server->baseUrl());
    QCOMPARE(r.code, 4);
    QCOMPARE(Lookups(*server), 10); // lines 8 to 10 were in flight with line 7

    QStringList lines = FromCp1252(ReadAll(source)).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    const QString what = edit.section(QLatin1Char(' '), 0, 0);
    // Line numbers in the rows count from 1, hence the "at - 1" below. The edit "none" has no
    // second word and gives 0, but it matches none of the branches that use it.
    const int at = edit.section(QLatin1Char(' '), 1, 1).toInt();
    const QString other = QStringLiteral("01 23 45 99 %1").arg(at, 2, 10, QLatin1Char('0'));
    if (what == QLatin1String("delete"))
        lines.removeAt(at - 1);
    else if (what == QLatin1String("replace"))
        lines[at - 1] = other;
    else if (what == QLatin1String("insert"))
        lines.insert(at - 1, other);
    QVERIFY(WriteAll(source, ToCp1252(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"))));

    healthy = true;
    // From here on the server's list holds the requests of the resumed run alone.
    server->clearRequests();
    r = cli(QStringList{QStringLiteral("batch"), source, QStringLiteral("--resume")} + jobs, QByteArray(),
            server->baseUrl());
    QCOMPARE(r.code, 0);
    QStringList asked;
    for (const RecordedRequest &req : server->requests())
        if (req.path.endsWith(QLatin1String("ResultatBox.asp")))
            asked << req.queryCp1252("num");
    // With four jobs the order of arrival is not fixed, so both lists are sorted. Duplicates stay
    // in, so a number asked for twice would still be seen.
    asked.sort();
    sent.sort();
    QCOMPARE(asked, sent);
    // Each row names its number in the TEL column: the rows, in order, are
    // the source's lines.
    QStringList rowNumbers;
    const QStringList rows = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))))
                                 .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Starts after the heading row. The comparison with lines that follows is not sorted: it
    // checks the order of the rows as well as their numbers.
    for (int i = 1; i < rows.size(); ++i)
        rowNumbers << rows.at(i).section(QLatin1Char(';'), 3, 3);
    QCOMPARE(rowNumbers, lines);
    const QString report = FromCp1252(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    // Counts against the edited source: 12 lines when nothing is added or removed, 11 after the
    // deletion and 13 after the insertion.
    QCOMPARE(ReportValue(report, kProcessed), lines.size());
    QCOMPARE(ReportValue(report, kFound), lines.size());
}

// A write the system takes only in part (here the process's file size
// limit; a full disk does the same) stops the run with its cause named.
void TestCli::batchWriteFailureNamesItsCause()
{
    const auto server = fakeService([](const QString &num) { return Found(num); });
    QVERIFY(server);
    // A row made by Found() takes close to 70 bytes, so 200 of them would need well over the 8,000
    // allowed. The limit is reached part of the way through.
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 200);
    // Built here rather than by startCli(), which returns a process already started: the limit has
    // to be set on the process before its start. The environment is the same as there.
    auto *process = new QProcess(this);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("TRIVANE_SERVICE_URL"));
    env.insert(QStringLiteral("TRIVANE_SETTINGS"), m_settings);
    env.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
    process->setProcessEnvironment(env);
    process->setWorkingDirectory(m_dir->path());
    // The result file reaches the limit first (the progress file stays
    // near 1.5 kB).
    if (!LimitFileSize(*process, 8000))
        QSKIP("No per-process file size limit on this system, and no full disk a test can make");
    process->start(TrivaneBinary(QStringLiteral("trivane-cli")),
                   {QStringLiteral("--service-url"), server->baseUrl(), QStringLiteral("batch"), source});
    QVERIFY(process->waitForStarted(10000));
    QTRY_COMPARE_WITH_TIMEOUT(process->state(), QProcess::NotRunning, 60000);
    const QString err = QString::fromUtf8(process->readAllStandardError());
    QCOMPARE(process->exitCode(), 6);
    QVERIFY2(err.contains(QStringLiteral("n'a pas pu être complété dans le dossier ") + QDir::toNativeSeparators(m_dir->path())
                          + QStringLiteral(" (File too large).")),
             qPrintable(err));
    QVERIFY2(err.contains(QStringLiteral("Détail technique : File too large")), qPrintable(err));
    // The system's reason has to be kept from the moment the write fails. Asked for too late, it
    // would come out as an unknown error.
    QVERIFY(!err.contains(QStringLiteral("Unknown error")));
    // Whole rows only, the half-written one cut back.
    const QByteArray result = ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt")));
    // The file may reach the limit but must end on a whole row, so that a later run can add to it.
    QVERIFY(result.size() <= 8000);
    QVERIFY(result.endsWith("\r\n"));
    process->deleteLater();
}

void TestCli::batchResumeRefused()
{
    // The connection is closed without a reply, which counts as a lost connection and not as an
    // error of the service. With retries off, the first one ends the run.
    const auto server = fakeService([](const QString &num) {
        return num.endsWith(QLatin1String("07")) ? FakeResponse::failing(FakeResponse::Fault::CloseWithoutAnswer)
                                                 : Found(num);
    });
    QVERIFY(server);
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 10);
    // Stopped at the seventh number: no connection, retries off.
    CliRun r = cli({QStringLiteral("batch"), source, QStringLiteral("--retries"), QStringLiteral("0")}, QByteArray(),
                   server->baseUrl());
    QCOMPARE(r.code, 5);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QByteArray result = ReadAll(dest);
    // The heading and the six numbers before the one that failed.
    QCOMPARE(result.count("\r\n"), 1 + 6);

    // A line edited before the point reached.
    QFile f(source);
    QVERIFY(f.open(QIODevice::ReadWrite));
    // Changes one digit inside the first line, "01 23 45 00 01" becoming "01 93 45 00 01". The
    // file keeps its length, so the change has to be noticed from the content.
    QVERIFY(f.seek(3));
    QVERIFY(f.write("9") == 1);
    f.close();
    server->clearRequests();
    r = cli({QStringLiteral("batch"), source, QStringLiteral("--resume")}, QByteArray(), server->baseUrl());
    QCOMPARE(r.code, 6);
    QVERIFY2(r.err.contains(QStringLiteral("Reprise impossible")), qPrintable(r.err));
    QVERIFY2(r.err.contains(QStringLiteral("a été modifié avant l'endroit où le traitement s'était arrêté")),
             qPrintable(r.err));
    // The refusal must leave the earlier result as it was, since the rows in it have been paid
    // for.
    QCOMPARE(ReadAll(dest), result);
    QCOMPARE(Lookups(*server), 0);

    // Without --resume the run starts afresh, and says what it replaces.
    r = cli({QStringLiteral("batch"), source, QStringLiteral("--retries"), QStringLiteral("0")}, QByteArray(),
            server->baseUrl());
    // The seventh number still fails, so the new run stops at the same place. The code only shows
    // that it did run; the message is what this step is about.
    QCOMPARE(r.code, 5);
    QVERIFY2(r.err.contains(QStringLiteral("est remplacé par un nouveau traitement")), qPrintable(r.err));
}

void TestCli::batchResumeWithNothingLeft_data()
{
    QTest::addColumn<bool>("resultThere");
    QTest::newRow("no result file: from the start") << false;
    QTest::newRow("a result file: refused") << true;
}

// --resume with no run to take up: a file never run starts from its
// beginning; a result file there (the run went to its end) is left alone.
void TestCli::batchResumeWithNothingLeft()
{
    QFETCH(bool, resultThere);
    const auto server = fakeService([](const QString &num) { return Found(num); });
    QVERIFY(server);
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 4);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QString rapport = m_dir->filePath(QStringLiteral("liste_rapport.txt"));
    QByteArray result, report;
    if (resultThere) {
        // A complete run first, which leaves a result and a report but no progress file: there is
        // a result, and nothing to take up.
        QCOMPARE(cli({QStringLiteral("batch"), source}, QByteArray(), server->baseUrl()).code, 0);
        result = ReadAll(dest);
        report = ReadAll(rapport);
        server->clearRequests();
    }
    // Has a meaning only where a result file exists; the other row returns before it is used.
    const QDateTime written = QFileInfo(dest).lastModified();
    const CliRun r = cli({QStringLiteral("batch"), source, QStringLiteral("--resume")}, QByteArray(),
                         server->baseUrl());
    if (!resultThere) {
        QCOMPARE(r.code, 0);
        QVERIFY2(r.err.contains(QStringLiteral("Aucun traitement interrompu à reprendre pour ce fichier : il est "
                                               "traité depuis le début.")),
                 qPrintable(r.err));
        QCOMPARE(Lookups(*server), 4);
        QCOMPARE(ReadAll(dest).count("\r\n"), 1 + 4);
        return;
    }
    QCOMPARE(r.code, 6);
    QVERIFY2(r.err.contains(QStringLiteral("Le fichier résultat liste_dest.txt existe déjà et aucun traitement "
                                           "interrompu de liste.txt n'est à reprendre : rien n'a été modifié.")),
             qPrintable(r.err));
    QVERIFY(r.err.contains(QStringLiteral("sans « --resume »")));
    QCOMPARE(Lookups(*server), 0);
    QCOMPARE(ReadAll(dest), result);
    QCOMPARE(ReadAll(rapport), report);
    // Equal bytes could also come from a file written again with the same content. The time of the
    // last change shows that it was not touched.
    QCOMPARE(QFileInfo(dest).lastModified(), written);
    QVERIFY(!QFileInfo::exists(dest + QStringLiteral(".reprise")));
}

// A run in this process changes the settings, the parser's translator and
// the Ctrl+C handler for its own length only: the next run, and the rest of
// the process, start from what the first one found.
void TestCli::runsLeaveTheProcessAsFound()
{
    const auto server = fakeService([](const QString &num) { return Found(num); });
    QVERIFY(server);
    const QString source = writeNumbers(QStringLiteral("liste.txt"), 3);
    // A copy and not a reference, so that what the runs do to the settings in force cannot change
    // the values compared at the end.
    const AppConfig before = Config();
    const std::optional<quintptr> sigintBefore = CtrlCHandler();
    // Makes sure that the handler is really read on systems where it can be. Otherwise the
    // comparison at the end would set one empty value against another and prove nothing.
    QCOMPARE(sigintBefore.has_value(), kCtrlCHandlerReadable);

    const CliRun help = inProcess({QStringLiteral("--help")});
    QCOMPARE(help.code, 0);
    // Uses a service address, a site address and a settings file that all differ from those in
    // force, and runs a batch, so that each of them has to be put back afterwards.
    const CliRun batch = inProcess(
        {QStringLiteral("--site-url"), QStringLiteral("http://127.0.0.1:1/ailleurs/"), QStringLiteral("batch"), source},
        QByteArray(), server->baseUrl());
    QCOMPARE(batch.code, 0);
    QCOMPARE(Lookups(*server), 3);

    QCOMPARE(Config().serviceUrl, before.serviceUrl);
    QCOMPARE(Config().siteUrl, before.siteUrl);
    QCOMPARE(Config().settingsFile, before.settingsFile);
    QCOMPARE(Config().httpTimeoutMs, before.httpTimeoutMs);
    // Where the system lets it be read back (Windows keeps a console's
    // handlers to itself).
    if (kCtrlCHandlerReadable)
        QCOMPARE(CtrlCHandler(), sigintBefore);
    // The parser's own text comes back in English, which shows that the French translator used
    // during the runs is no longer installed.
    QCOMPARE(QCoreApplication::translate("QCommandLineParser", "Usage: %1"), QStringLiteral("Usage: %1"));
    // The second help must equal the first to the letter: a translator installed twice, or options
    // left from the batch run, would show here.
    QCOMPARE(inProcess({QStringLiteral("--help")}).out, help.out);
}

// Supplies the core application and event loop that the processes, timers and loopback server
// need, without a display.
QTEST_GUILESS_MAIN(TestCli)
#include "tst_cli.moc"
