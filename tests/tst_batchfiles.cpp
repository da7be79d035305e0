// The files of a batch run as each system names and holds them: folders and
// names with accents and spaces, paths past 260 characters, a source with a
// byte-order mark, devices offered as a source, and a progress file that
// another program holds open.
#include "account/Cryptage.h"
#include "batch/BatchEngine.h"
#include "batch/BatchFormat.h"
#include "batch/BatchProgress.h"
#include "platform/Files.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"
#include "support/FakeHttpServer.h"
#include "support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QLockFile>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

class Host : public BatchHost {
public:
    struct Msg {
        QString title, body;
    };
    QList<Msg> messages;
    bool busyFlag = false;
    QStringList etatCompte() override { return {QStringLiteral("COMMANDE;100")}; }
    void creditRestant() override {}
    void message(const QString &title, const QString &body) override { messages.append({title, body}); }
    void panelChanged(const BatchPanelState &) override {}
    bool busy() const override { return busyFlag; }
    void setBusy(bool busy) override { busyFlag = busy; }
};

const QString kCrLf = QStringLiteral("\r\n");

QString Num(int i)
{
    return QStringLiteral("01 23 45 67 %1").arg(i, 2, 10, QLatin1Char('0'));
}

QByteArray Scrambled(const QString &text)
{
    return CrypteXorBytes(ToCp1252(text), 42);
}

QByteArray Lines(const QStringList &lines)
{
    QByteArray out;
    for (const QString &l : lines)
        out += ToCp1252(l + kCrLf);
    return out;
}

// The result file of a source holding Num(1) (found) and Num(2) (nobody).
QByteArray ExpectedResult()
{
    return Lines({BatchHeader(), QStringLiteral("ABONNE 1;1 rue X;75001 PARIS;") + Num(1) + QStringLiteral(";;Plombier"),
                  QStringLiteral(";;;") + Num(2)});
}

#ifdef Q_OS_WIN
// Holds a file open as a spreadsheet does: others may read it, not write,
// rename or remove it.
class HeldOpen {
public:
    explicit HeldOpen(const QString &path)
        : m_h(CreateFileW(reinterpret_cast<const wchar_t *>(QDir::toNativeSeparators(path).utf16()),
                          GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                          FILE_ATTRIBUTE_NORMAL, nullptr))
    {
    }
    ~HeldOpen() { release(); }
    bool held() const { return m_h != INVALID_HANDLE_VALUE; }
    void release()
    {
        if (held())
            CloseHandle(m_h);
        m_h = INVALID_HANDLE_VALUE;
    }

private:
    HANDLE m_h;
};
#endif

} // namespace

class TestBatchFiles : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void sourcesOfEveryForm_data();
    void sourcesOfEveryForm();
    void deviceNames_data();
    void deviceNames();
    void sourceRefused_data();
    void sourceRefused();
    void heldFile_data();
    void heldFile();

private:
    QString write(const QString &relative, const QByteArray &bytes);
    BatchRunResult run(Host &host, const QString &source, BatchStart start = BatchStart::Fresh);

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<FakeHttpServer> m_server;
    bool m_secondFails = false;
    ScopedConfig m_config;
};

void TestBatchFiles::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->listen());
    m_secondFails = false;
    m_server->setHandler(QStringLiteral("ResultatBox.asp"), [this](const RecordedRequest &r) {
        const QString num = r.queryCp1252("num");
        if (num == Num(1))
            return FakeResponse::text(Scrambled(QStringLiteral("TROUVE;ABONNE 1;1 rue X;75001;PARIS;") + Num(1)
                                                + QStringLiteral(";;Plombier;1;0;1;0;1;0;1;0;1;3;0") + kCrLf));
        if (num == Num(2) && m_secondFails)
            return FakeResponse::withStatus(500);
        return FakeResponse::text(Scrambled(QStringLiteral("NONE")));
    });
    Config().serviceUrl = m_server->baseUrl();
    Config().settingsFile = m_dir->filePath(QStringLiteral("Trivane.ini"));
    Config().httpTimeoutMs = 5000;
}

void TestBatchFiles::cleanup()
{
    m_server.reset();
    m_dir.reset();
}

QString TestBatchFiles::write(const QString &relative, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(relative);
    if (!QDir().mkpath(QFileInfo(path).path()) || !WriteAll(path, bytes))
        return QString();
    return path;
}

BatchRunResult TestBatchFiles::run(Host &host, const QString &source, BatchStart start)
{
    BatchEngine engine(host);
    engine.setRetries(0);
    engine.setRetryDelayMs(1);
    return engine.TraitementFichier(source, false, start);
}

// Each source runs twice: its second number fails first, which leaves the
// progress file for a resume, then the resume ends the run. Every file of
// the run (source, result, report, lock, progress) lives at that path.
void TestBatchFiles::sourcesOfEveryForm_data()
{
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QByteArray>("content");

    const QByteArray two = Lines({Num(1), QStringLiteral("0123456702")});
    QTest::newRow("accents and spaces") << QStringLiteral("Dossier été/Liste clients n°1 éà.txt") << two;
    QTest::newRow("dots in folder and name") << QStringLiteral("j.dupont/liste.clients.txt") << two;
    // Past MAX_PATH (260) for every file of the run, the source itself too.
    QString deep;
    for (int i = 0; i < 6; ++i)
        deep += QStringLiteral("dossier de clients numéro %1 ").arg(i) + QString(12, QLatin1Char('x')) + u'/';
    QTest::newRow("longer than 260 characters") << deep + QStringLiteral("liste.txt") << two;
    QTest::newRow("UTF-8 byte-order mark") << QStringLiteral("bom.txt") << QByteArray("\xEF\xBB\xBF") + two;
}

void TestBatchFiles::sourcesOfEveryForm()
{
    QFETCH(QString, relative);
    QFETCH(QByteArray, content);
    const QString source = write(relative, content);
    QVERIFY(!source.isEmpty());
    if (relative.startsWith(QLatin1String("dossier")))
        QVERIFY(source.size() > 270);

    m_secondFails = true;
    Host host;
    BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    QCOMPARE(r.counts.valid, qint64(2));
    QCOMPARE(r.errorNumbers, QStringList{Num(2)});
    const QString progress = BatchProgressName(source);
    QVERIFY(QFileInfo(progress).isFile());
    QCOMPARE(ReadBatchProgress(progress, BatchResultName(source), false).verdict, BatchResumePlan::Verdict::Resume);

    m_secondFails = false;
    Host again;
    r = run(again, source, BatchStart::Resume);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.resumed);
    QVERIFY(r.errorNumbers.isEmpty());
    QCOMPARE(r.resultPath, BatchResultName(source));
    QCOMPARE(ReadAll(r.resultPath), ExpectedResult());
    const QByteArray report = ReadAll(BatchReportName(source));
    // The paths as the user's system spells them: backslashes on Windows.
    QVERIFY(report.startsWith(ToCp1252(QStringLiteral("Fichier source : ") + QDir::toNativeSeparators(source) + kCrLf
                                       + QStringLiteral("Fichier résultat : ")
                                       + QDir::toNativeSeparators(BatchResultName(source)) + kCrLf)));
    QVERIFY(!QFileInfo::exists(progress));
    // The lock went with the run and can be taken again.
    QLockFile lock(BatchLockName(source));
    QVERIFY(lock.tryLock(0));
}

// Names the system takes for a device rather than a file.
void TestBatchFiles::deviceNames_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("deviceOnWindows");

    QTest::newRow("CON") << "CON" << true;
    QTest::newRow("nul.txt in a folder") << "C:/Listes/nul.txt" << true;
    QTest::newRow("com1.txt") << "com1.txt" << true;
    QTest::newRow("lpt9 with a space before the dot") << "D:\\lpt9 .csv" << true;
    QTest::newRow("Aux, two dots") << "Aux.liste.txt" << true;
    QTest::newRow("conin$") << "conin$" << true;
    QTest::newRow("device namespace") << "\\\\.\\COM3" << true;
    QTest::newRow("com10 is a file") << "com10.txt" << false;
    QTest::newRow("console is a file") << "console.txt" << false;
    QTest::newRow("nul inside a name") << "annul.txt" << false;
    QTest::newRow("plain list") << "C:/Listes/liste.txt" << false;
    QTest::newRow("long path form") << "\\\\?\\C:\\Listes\\liste.txt" << false;
}

void TestBatchFiles::deviceNames()
{
    QFETCH(QString, path);
    QFETCH(bool, deviceOnWindows);
#ifdef Q_OS_WIN
    QCOMPARE(Files::IsDeviceName(path), deviceOnWindows);
#else
    Q_UNUSED(deviceOnWindows);
    QVERIFY(!Files::IsDeviceName(path)); // a name like any other
#endif
}

// A source that is no readable file ends the run at once with the same
// message, whatever it is: nothing is looked up or written.
void TestBatchFiles::sourceRefused_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("folder");
    QTest::newRow("folder") << "dossier.txt" << true;
    QTest::newRow("missing") << "absent.txt" << false;
#ifdef Q_OS_WIN
    QTest::newRow("CON") << "CON" << false;
    QTest::newRow("NUL.txt") << "NUL.txt" << false;
    QTest::newRow("com1.txt") << "com1.txt" << false;
#endif
}

void TestBatchFiles::sourceRefused()
{
    QFETCH(QString, name);
    QFETCH(bool, folder);
    const QString source = m_dir->filePath(name);
    if (folder)
        QVERIFY(QDir().mkpath(source));
    Host host;
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::SourceUnreadable);
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Fichier source illisible"));
    QVERIFY2(host.messages.first().body.startsWith(QStringLiteral("Le fichier ") + name
                                                   + QStringLiteral(" n'a pas pu être lu.\r\n\r\n")),
             qPrintable(host.messages.first().body));
    QVERIFY(!QFileInfo::exists(BatchResultName(source)));
    QVERIFY(!host.busyFlag);
}

// A progress or result file that another program holds open (a spreadsheet)
// cannot be replaced (a fresh run) nor reopened (a resume) on Windows: the
// run stops at once and says so, naming the file, with the earlier run's
// files as they were, so that it can still be taken up; once the file is let
// go, the resume goes on.
void TestBatchFiles::heldFile_data()
{
    QTest::addColumn<bool>("progressHeld");
    QTest::addColumn<QString>("message");
    QTest::newRow("progress file") << true
                                   << QStringLiteral("Le fichier de reprise liste été_dest.txt.reprise "
                                                     "n'a pas pu être remplacé dans le dossier ");
    QTest::newRow("result file") << false << QStringLiteral("liste été_dest.txt");
}

void TestBatchFiles::heldFile()
{
#ifndef Q_OS_WIN
    QSKIP("only Windows keeps a file another program holds open from being replaced");
#else
    QFETCH(bool, progressHeld);
    QFETCH(QString, message);
    const QString source = write(QStringLiteral("Mes listes/liste été.txt"), Lines({Num(1), Num(2)}));
    QVERIFY(!source.isEmpty());
    m_secondFails = true;
    {
        Host host;
        QCOMPARE(run(host, source).end, BatchEnd::Finished);
    }
    const QString progress = BatchProgressName(source);
    const QByteArray progressBefore = ReadAll(progress);
    const QByteArray resultBefore = ReadAll(BatchResultName(source));
    QVERIFY(QFileInfo(progress).isFile());
    m_secondFails = false;
    const int requestsBefore = m_server->requestCount();

    HeldOpen held(progressHeld ? progress : BatchResultName(source));
    QVERIFY(held.held());
    for (BatchStart start : {BatchStart::Fresh, BatchStart::Resume}) {
        Host host;
        const BatchRunResult r = run(host, source, start);
        QCOMPARE(r.end, BatchEnd::ResultUnwritable);
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages.first().title, QStringLiteral("Écriture impossible"));
        if (progressHeld) {
            QVERIFY2(host.messages.first().body.startsWith(message), qPrintable(host.messages.first().body));
            QVERIFY(host.messages.first().body.contains(QStringLiteral("Rien n'a été modifié")));
        } else {
            QVERIFY2(host.messages.first().body.contains(message), qPrintable(host.messages.first().body));
        }
        QCOMPARE(m_server->requestCount(), requestsBefore);
        QCOMPARE(ReadAll(progress), progressBefore);
    }
    held.release();
    QCOMPARE(ReadAll(BatchResultName(source)), resultBefore);
    Host host;
    const BatchRunResult r = run(host, source, BatchStart::Resume);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.resumed);
    QCOMPARE(ReadAll(r.resultPath), ExpectedResult());
#endif
}

QTEST_GUILESS_MAIN(TestBatchFiles)
#include "tst_batchfiles.moc"
