// The batch run against a scripted HTTP fixture, through a host that records
// every panel state, message, view and busy-flag change.
#include "account/Cryptage.h"
#include "batch/BatchEngine.h"
#include "batch/LineReader.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"
#include "support/FakeHttpServer.h"
#include "support/Files.h"

#include <QAbstractEventDispatcher>
#include <QDir>
#include <QOperatingSystemVersion>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLockFile>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <limits>
#include <memory>

namespace {

// A result file on a disk that fills up: after `whole` writes (the header is
// the first), a write puts half its bytes on disk, then fails.
class DiskFullAfter : public QFile {
public:
    // The limit counts calls to writeData, not bytes, so a test picks which write fails by knowing
    // how many the run makes before it. Nothing is opened here: the caller still has to open the
    // file.
    DiskFullAfter(const QString &path, int whole) : QFile(path), m_whole(whole) {}

protected:
    // QIODevice::write hands each write to this virtual, so the engine needs no special code to
    // meet a full disk. The writes let through behave as on any QFile.
    qint64 writeData(const char *data, qint64 len) override
    {
        // The counter moves on before the comparison and is never reset: with `whole` at 3, calls
        // 1, 2 and 3 pass, and the fourth and all later ones fail.
        if (++m_calls <= m_whole)
            return QFile::writeData(data, len);
        // Integer division, so a row of 55 bytes leaves 27 on disk. What this inner write returns
        // is ignored, because the call is going to report a failure whatever it gives.
        QFile::writeData(data, len / 2);
        // Without the flush the half row could stay in QFile's buffer, and a test that looks for
        // it to be cut back would prove little.
        QFile::flush();
        // This text travels to the user: resultBreaksMidRun expects it between brackets in the
        // message body.
        setErrorString(QStringLiteral("No space left on device"));
        // A negative count is how a QIODevice reports a failed write. Returning the half length
        // would look like a short write instead.
        return -1;
    }

private:
    // Number of writeData calls that succeed, fixed at construction.
    int m_whole;
    // Calls seen so far, the failing ones included.
    int m_calls = 0;
};

// The engine reaches its user interface only through BatchHost, so this class can stand in for the
// whole window. It plays back a scripted account status, keeps what it is told, and lets a test
// act in the middle of a run from two callbacks. Clearing busyFlag inside a callback is how the
// tests press Stop.
class RecordingHost : public BatchHost {
public:
    // The panel is copied along with the text, so that a test can check what was on display when
    // the message came up, and not only how the panel ended.
    struct Msg {
        QString title;
        QString body;
        BatchPanelState panel;
    };

    // Account status lines given back as they are, such as "COMMANDE;10": a kind, then a number of
    // units. When left empty, the run is expected to call creditRestant() and then read the status
    // again.
    QStringList etat;
    // Runs inside creditRestant(), after the call is counted. It may fill etat, which is how a
    // refresh that brings the status back is played.
    std::function<void()> onCredit;
    // Runs inside panelChanged(), on the engine's own call stack: whatever it does to the files,
    // the answers or busyFlag is in place before the engine goes on.
    std::function<void(const BatchPanelState &)> onPanel;
    // Turned off for the source of 40001 lines, where a copy of the panel for each change would
    // only cost memory. `last` is kept up to date either way.
    bool keepStates = true;

    // Refreshes of the units asked by the engine. Most runs that reach their normal end expect 1,
    // and those halted by the account or the units expect 0.
    int creditCalls = 0;
    QList<Msg> messages;
    QList<BatchPanelState> states;
    // Runs parallel to states: entry n is the busy flag at the moment state n arrived.
    QList<bool> busyAtState;
    QStringList views; // the host's view calls, in order
    // Holds the engine's own changes only. A test that writes busyFlag directly leaves no trace
    // here, so a plain run reads as true, then false.
    QList<bool> busyChanges;
    // Latest panel, updated even when the history is not kept. message() copies it as well.
    BatchPanelState last;
    // Shared between both sides: the engine sets it through setBusy() and reads it through busy(),
    // while tests clear it to ask for a stop.
    bool busyFlag = false;

    QStringList etatCompte() override { return etat; }
    void creditRestant() override
    {
        ++creditCalls;
        if (onCredit)
            onCredit();
    }
    // Stores the panel as it stands now, so the order in which the engine updates the panel and
    // then speaks shows up in the recording.
    void message(const QString &title, const QString &body) override { messages.append({title, body, last}); }
    // The order matters: `last` first, so the callback sees the new panel through the host too;
    // then the history with the busy flag; the callback at the end. A callback that clears the
    // flag therefore does not alter what was recorded for the state that triggered it.
    void panelChanged(const BatchPanelState &state) override
    {
        last = state;
        if (keepStates) {
            states.append(state);
            busyAtState.append(busyFlag);
        }
        if (onPanel)
            onPanel(state);
    }
    void clearRightPane() override { views.append(QStringLiteral("right pane cleared")); }
    void showBatchPanel() override { views.append(QStringLiteral("batch panel shown")); }
    bool busy() const override { return busyFlag; }
    // Both the current value and the history are updated, so that fullRun can check that the flag
    // went up once and down once.
    void setBusy(bool busy) override
    {
        busyFlag = busy;
        busyChanges.append(busy);
    }

    // Only neighbours with the same text are merged: states reading A, A, B, A give A, B, A.
    // Changes that touch only the counts disappear, while a text that comes back later is listed
    // again.
    QStringList etats() const
    {
        QStringList out;
        for (const auto &s : states)
            if (out.isEmpty() || out.last() != s.etat)
                out.append(s.etat);
        return out;
    }
};

const QString kCrLf = QStringLiteral("\r\n");

// A restricted subscriber record, 19 fields.
QString Rec(const QString &name, const QString &street, const QString &num,
            const QString &kind = QStringLiteral("TROUVE"))
{
    // Of the 19 fields, the result row keeps the name, the street, the postcode and town joined as
    // "75001 PARIS", the number, the empty field and the trade. The kind in front and the eleven
    // figures at the end do not reach the file.
    return kind + QLatin1Char(';') + name + QLatin1Char(';') + street + QStringLiteral(";75001;PARIS;") + num
        + QStringLiteral(";;Plombier;1;0;1;0;1;0;1;0;1;3;0");
}

QByteArray Scrambled(const QString &text)
{
    // The conversion to Windows-1252 comes first because the scrambling works on bytes. A reply
    // served without this step would not be read as the text the test meant.
    return CrypteXorBytes(ToCp1252(text), 42);
}

QString Num(int i)
{
    // Padded to two digits, so Num(7) ends in 07 and Num(40) in 40. Several handlers read the
    // index back with right(2), which holds only up to 99: Num(100) would end in three digits and
    // read back as 0.
    return QStringLiteral("01 23 45 67 %1").arg(i, 2, 10, QLatin1Char('0'));
}

// The reply for number i of a source of numbers: one subscriber, ABONNE i.
FakeResponse Found(int i)
{
    // The index goes into the name, the street and the number, so a row written under the wrong
    // number or in the wrong place shows at once in a comparison with TenRows().
    return FakeResponse::text(
        Scrambled(Rec(QStringLiteral("ABONNE %1").arg(i), QStringLiteral("%1 rue X").arg(i), Num(i)) + kCrLf));
}

QByteArray Lines(const QStringList &lines)
{
    // Each line gets its line break, the last one included. The same helper builds source files
    // and the expected content of result and report files, so ten lines mean ten breaks in both.
    QByteArray out;
    for (const QString &l : lines)
        out += ToCp1252(l + kCrLf);
    return out;
}

// Seals again the `size` bytes at `offset` of a progress file, as the
// program would have written them.
void Reseal(QByteArray &bytes, qsizetype offset, qsizetype size)
{
    // The seal is the FNV sum of the range, stored low byte first in the eight bytes right after
    // it. For offset 512 and size 160 it lands on bytes 672 to 679, which must already exist.
    // Resealing lets a test get past the checksum and reach the checks behind it.
    Fnv64 seal;
    seal.add(bytes.mid(offset, size));
    const quint64 v = seal.value();
    for (int i = 0; i < 8; ++i)
        bytes[offset + size + i] = char(v >> (8 * i));
}

qint64 Field(const QByteArray &bytes, qsizetype at)
{
    // Numbers are stored low byte first, so the loop starts at the highest byte and shifts its way
    // down. The cast to quint8 keeps a byte of 0x80 or more from being sign-extended over the ones
    // already read.
    qint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(bytes[at + i]);
    return v;
}

void SetField(QByteArray &bytes, qsizetype at, qint64 v)
{
    // The inverse of Field(), in the same byte order. The seal of the record is out of date
    // afterwards, so a caller has to run Reseal() before writing the file back.
    for (int i = 0; i < 8; ++i)
        bytes[at + i] = char(quint64(v) >> (8 * i));
}

// Where the counts lie in a progress file: the hot record's two states and
// the checkpoint's one; in a state, answered, unanswered, found, processed.
constexpr qsizetype kStates[] = {512 + 16, 512 + 16 + 72, 1024 + 16};
// Byte offsets within one 72-byte state of eight-byte numbers: 32, 48 and 56. In the first state,
// which begins at 528, the processed count is therefore at byte 584.
constexpr int kAnswered = 4 * 8, kFound = 6 * 8, kProcessed = 7 * 8;

// Every row's TEL column, the header left out.
QStringList RowNumbers(const QByteArray &result)
{
    QStringList out;
    // The result ends with a line break, which would leave an empty last piece; skipping empty
    // parts removes it, so rows.size() is the header plus the real rows.
    const QStringList rows = FromCp1252(result).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    // Starting at 1 passes over the header. Section 3 is the fourth column, since sections count
    // from zero; a row such as ";;;01 02 03 04 06" still gives its number.
    for (int i = 1; i < rows.size(); ++i)
        out << rows.at(i).section(QLatin1Char(';'), 3, 3);
    return out;
}

// Nine lines, with what remains worked out as valid minus processed: 10 and 3 give 7. The line for
// numbers in error appears only when there are some, so it is not part of this list; tests insert
// it at index 8, between the unanswered requests and what remains.
QStringList ReportLines(const QString &source, const QString &result, qint64 valid, qint64 invalid, qint64 processed,
                        qint64 answered, qint64 found, qint64 unanswered)
{
    // The paths as the system spells them: backslashes on Windows.
    return {
        QStringLiteral("Fichier source : ") + QDir::toNativeSeparators(source),
        QStringLiteral("Fichier résultat : ") + QDir::toNativeSeparators(result),
        QStringLiteral("- Numéros valides à traiter : %1").arg(valid),
        QStringLiteral("- Numéros invalides (non traités) : %1").arg(invalid),
        QStringLiteral("- Numéros traités : %1").arg(processed),
        QStringLiteral("  - Requêtes abouties : %1").arg(answered),
        QStringLiteral("  - Abonnés identifiés : %1").arg(found),
        QStringLiteral("  - Requêtes non abouties : %1").arg(unanswered),
        QStringLiteral("- Numéros restants à traiter : %1").arg(valid - processed),
    };
}

} // namespace

// Data columns hold their values in a QVariant, which needs FakeResponse to be a known metatype.
// The macro has to sit at global scope, hence its place after the anonymous namespace closes.
Q_DECLARE_METATYPE(FakeResponse)

class TestBatchEngine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before everything else, while init() and cleanup() surround each
    // test, and each data row of it.
    void initTestCase();
    void init();
    void cleanup();

    // A slot ending in _data is not a test: Qt Test runs it first to fill the table, then calls
    // the slot of the same name once per row.
    void fullRun_data();
    void fullRun();
    void secondRunOverwrites();
    void lineEnds_data();
    void lineEnds();
    void zeroValidLines();
    void unitsCheck_data();
    void unitsCheck();
    void accountMissingBefore_data();
    void accountMissingBefore();
    void emptyStatusIsAskedFirst();
    void stopAfterThird_data();
    void stopAfterThird();
    void stopDuringAnalysis();
    void percentage();
    void creditMidRun_data();
    void creditMidRun();
    void accountRefusedMidRun_data();
    void accountRefusedMidRun();
    void transferFailure_data();
    void transferFailure();
    void retriedThenAnswered_data();
    void retriedThenAnswered();
    void retriesOff();
    void retryWaits_data();
    void retryWaits();
    void numberInError_data();
    void numberInError();
    void errorsInRow_data();
    void errorsInRow();
    void stopDuringRetryWait_data();
    void stopDuringRetryWait();
    void serviceRestarted_data();
    void serviceRestarted();
    void killedWhileWriting_data();
    void killedWhileWriting();
    void machineSwitchedOff();
    void damagedProgress_data();
    void damagedProgress();
    void logCutShortAtItsEnd();
    void keptRepliesAndAnEditedSource_data();
    void keptRepliesAndAnEditedSource();
    void nothingToTakeUp_data();
    void nothingToTakeUp();
    void lockedResultFile();
    void percentNeverOverflows_data();
    void percentNeverOverflows();
    void sourceChanged_data();
    void sourceChanged();
    void unreadableSource_data();
    void unreadableSource();
    void sourceVanishesBeforeProcessing();
    void unwritableResult();
    void resultBreaksMidRun_data();
    void resultBreaksMidRun();
    void resultMovedMidRunKeepsEveryRow();
    void unwritableReport();
    void sourceWithoutDot();
    void countsBeyond16Bits();
    void jobsMatchSequential();
    void lostServiceNamesItsCause();
    void loadedServiceGetsFewerAtOnce();
    void retryAfterHoldsNewLookups();
    void emptyPathDoesNothing();

private:
    // Gives back the full path, or an empty string when the file could not be opened. Writing
    // again under the same name replaces the content, which the tests on an edited source rely on.
    QString writeSource(const QString &relative, const QByteArray &bytes);
    QString tenNumbers(); // liste.txt holding Num(1)..Num(10), all found
    // An empty openResult leaves the engine with its usual way of opening the result file. The
    // start mode is Fresh unless told otherwise, and a fresh run writes over what an earlier one
    // left.
    BatchRunResult run(RecordingHost &host, const QString &source, bool premierSeul = false, int jobs = 1,
                       BatchEngine::FileOpener openResult = {}, BatchStart start = BatchStart::Fresh);
    // Goes through run(), so it uses a brand new engine: all that a resumed run knows comes from
    // the files on disk.
    BatchRunResult resume(RecordingHost &host, const QString &source, int jobs = 1)
    {
        return run(host, source, false, jobs, {}, BatchStart::Resume);
    }
    // In order of arrival at the server and with repeats, so a number tried three times is listed
    // three times.
    QStringList sentNumbers() const;
    // The result file of tenNumbers() looked up from start to end.
    static QByteArray TenRows(const QList<int> &numbers = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10});
    // The progress file is named after the result file, not the source, with ".reprise" added.
    // This holds for liste.txt only, the source used by every test that looks at progress.
    QString progressPath() const { return m_dir->filePath(QStringLiteral("liste_dest.txt.reprise")); }
    // tenNumbers() looked up, stopped after `count` numbers processed; the
    // number `inError` (0: none) answered by an error.
    QString stoppedAfter(int count, int inError = 0);

    // A new folder for each data row, so no result, report, progress or lock file of one case is
    // met by the next.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Also new for each row, which restarts its request and connection counts at zero.
    std::unique_ptr<FakeHttpServer> m_server;
    QHash<QString, FakeResponse> m_answers; // by grouped number; unknown numbers: "NONE"
    // Answers given in turn before m_answers takes over, by grouped number.
    QHash<QString, QList<FakeResponse>> m_firstAnswers;
    QStringList m_paidFor; // numbers answered with a whole 200 reply
    // Tries after the first one, so 2 means a number may be sent three times. Set back by init(),
    // as some tests change it.
    int m_retries = 2;
    // A few milliseconds keep the retry tests quick. stopDuringRetryWait raises it on purpose to
    // make the wait long.
    int m_retryDelayMs = 5;
    // The configured time-out as it was before any test changed it.
    int m_defaultTimeout = 0;
};

void TestBatchEngine::initTestCase()
{
    // Read once, before init() puts its own value in the shared configuration. cleanup() could not
    // give it back otherwise.
    m_defaultTimeout = Config().httpTimeoutMs;
}

void TestBatchEngine::init()
{
    // A failed QVERIFY in init() makes Qt Test skip the test itself, so no test runs without a
    // folder or a server.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_server = std::make_unique<FakeHttpServer>();
    QVERIFY(m_server->listen());
    m_answers.clear();
    m_firstAnswers.clear();
    m_paidFor.clear();
    m_retries = 2;
    m_retryDelayMs = 5;
    // The default service. It looks first at the answers to give in turn, then at the lasting
    // answer of the number, and replies NONE to a number it does not know. Tests that need timing
    // or a dying service replace it with a handler of their own, and m_paidFor is then filled only
    // if that handler does so.
    m_server->setHandler(QStringLiteral("ResultatBox.asp"), [this](const RecordedRequest &r) {
        const QString num = r.queryCp1252("num");
        // operator[] adds an empty list for a number not yet there, which is harmless. The
        // reference is needed because takeFirst() must shorten the stored list: with a copy, the
        // first answer would be given again for ever.
        QList<FakeResponse> &first = m_firstAnswers[num];
        const FakeResponse answer = first.isEmpty()
            ? m_answers.value(num, FakeResponse::text(Scrambled(QStringLiteral("NONE"))))
            : first.takeFirst();
        // Any complete 200 reply counts, whatever its text, NONE included. Error statuses and
        // broken transfers do not, which lets a test prove that a retry paid once.
        if (answer.status == 200 && answer.fault == FakeResponse::Fault::None)
            m_paidFor << num;
        return answer;
    });
    Config().serviceUrl = m_server->baseUrl();
    // Settings go to the temporary folder, so a run cannot read or change the settings of the
    // person running the tests.
    Config().settingsFile = m_dir->filePath(QStringLiteral("Trivane.ini"));
    // Long enough for a local server under load. Tests that wait for a time-out on purpose lower
    // it to 300 or 500 ms.
    Config().httpTimeoutMs = 1500;
}

void TestBatchEngine::cleanup()
{
    // The configuration outlives each test, so the value saved by initTestCase() has to be put
    // back here.
    Config().httpTimeoutMs = m_defaultTimeout;
    m_server.reset();
    m_dir.reset();
}

QString TestBatchEngine::writeSource(const QString &relative, const QByteArray &bytes)
{
    const QString path = m_dir->filePath(relative);
    // Creates folders named in the relative path, such as "j.dupont", and does nothing when they
    // already exist.
    QDir().mkpath(QFileInfo(path).path());
    // A local object on purpose: its destructor flushes and closes the file when the function
    // returns, so the run that follows reads the whole content.
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return QString();
    f.write(bytes);
    return path;
}

// Writes the file and registers an answer for each number as well. A test that wants another
// answer for one of them must insert it after this call, since the call would replace an answer
// put in before.
QString TestBatchEngine::tenNumbers()
{
    QStringList lines;
    for (int i = 1; i <= 10; ++i) {
        lines << Num(i);
        m_answers.insert(Num(i), Found(i));
    }
    return writeSource(QStringLiteral("liste.txt"), Lines(lines));
}

// The engine lives for this one call, so two runs share nothing in memory. Every setting is
// applied before TraitementFichier, which does the whole run and returns only when it is over.
BatchRunResult TestBatchEngine::run(RecordingHost &host, const QString &source, bool premierSeul, int jobs,
                                    BatchEngine::FileOpener openResult, BatchStart start)
{
    BatchEngine engine(host);
    engine.setJobs(jobs);
    engine.setRetries(m_retries);
    engine.setRetryDelayMs(m_retryDelayMs);
    // Handed over by move because the opener is not used here again. An empty one is passed on
    // just the same.
    engine.setResultFileOpener(std::move(openResult));
    return engine.TraitementFichier(source, premierSeul, start);
}

// Leaves on disk what a real stop leaves: a result file, a report and a progress file. It works
// one number at a time so that the stop falls exactly on `count`; with several lookups in flight
// the ones already sent would be counted too.
QString TestBatchEngine::stoppedAfter(int count, int inError)
{
    const QString source = tenNumbers();
    // A 404 is not tried again, so the number is in error after one request. Numbers in error are
    // not counted as processed: stoppedAfter(3, 2) settles 1, 3 and 4, with 2 set aside.
    if (inError > 0)
        m_answers.insert(Num(inError), FakeResponse::withStatus(404));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    // The panel shows its counts as text, so the target is compared as text.
    host.onPanel = [&](const BatchPanelState &s) {
        if (s.traite == QString::number(count))
            host.busyFlag = false;
    };
    const BatchRunResult r = run(host, source);
    // An empty path means that the starting point was not reached. Callers check for it, because
    // what they test next would have no meaning.
    if (!r.stopped || r.counts.processed != count)
        return QString();
    // Requests of this first run are forgotten, so what a test counts later belongs to the resumed
    // run alone.
    m_server->clearRequests();
    m_paidFor.clear();
    return source;
}

QByteArray TestBatchEngine::TenRows(const QList<int> &numbers)
{
    // Rows follow the order of the list, not that of the numbers. {1, 2, 3, 5, 4} is the expected
    // file when 4 was in error and came later, and an empty list gives the header alone.
    QStringList rows = {BatchHeader()};
    for (int i : numbers)
        rows << QStringLiteral("ABONNE %1;%1 rue X;75001 PARIS;%2;;Plombier").arg(i).arg(Num(i));
    return Lines(rows);
}

QStringList TestBatchEngine::sentNumbers() const
{
    QStringList out;
    // Requests to other pages of the service are left out, so an account query would not upset the
    // count of lookups.
    for (const RecordedRequest &r : m_server->requests())
        if (r.path.endsWith(QLatin1String("ResultatBox.asp")))
            out << r.queryCp1252("num");
    return out;
}

// ---------------------------------------------------------------------------

void TestBatchEngine::fullRun_data()
{
    QTest::addColumn<bool>("premierSeul");
    QTest::addColumn<int>("jobs");
    QTest::newRow("all records (first=1)") << false << 1;
    QTest::newRow("first record only") << true << 1;
    QTest::newRow("all records, 4 jobs") << false << 4;
    QTest::newRow("first record only, 4 jobs") << true << 4;
}

// One source covers the whole path: analysis, account check, lookups, result, report and the panel
// at each stage. The four rows of data must give the same files for one or four jobs, and differ
// only by how many records a number may write.
void TestBatchEngine::fullRun()
{
    QFETCH(bool, premierSeul);
    QFETCH(int, jobs);

    // The reply for number 07 holds three subscribers and a last line of another kind. The
    // expected rows show the clean-up: two spaces become one and three become two, "<br />"
    // becomes " - " in either case of letters, with or without spaces around it, and the ANCIEN
    // line gives no row.
    const QString three = Rec(QStringLiteral("SARL  MARTIN"), QStringLiteral("12 rue X<br />Bât. B"),
                              QStringLiteral("01 02 03 04 07"))
        + kCrLf
        + Rec(QStringLiteral("MARTIN   Paul"), QStringLiteral("12 rue X <BR /> Bât. B"),
              QStringLiteral("01 02 03 04 07"))
        + kCrLf + Rec(QStringLiteral("Société Générale"), QStringLiteral("1 place Y"), QStringLiteral("01 02 03 04 07"))
        + kCrLf + QStringLiteral("ANCIEN;DURAND;3 rue Z;75002;PARIS") + kCrLf;
    m_answers.insert(
        QStringLiteral("01 02 03 04 05"),
        FakeResponse::text(Scrambled(
            Rec(QStringLiteral("DUPONT Jean"), QStringLiteral("1 rue A"), QStringLiteral("01 02 03 04 05")) + kCrLf)));
    m_answers.insert(QStringLiteral("01 02 03 04 07"), FakeResponse::text(Scrambled(three)));
    // An empty reply counts as an answered request that found nobody, and writes no row.
    m_answers.insert(QStringLiteral("01 02 03 04 08"), FakeResponse::text(QByteArray()));
    // With a line break after it, NONE is not the bare word: it is counted as answered and gives
    // no row. Number 06, which has no entry here, gets the bare NONE, counts as unanswered, and
    // has a row holding only its number.
    m_answers.insert(QStringLiteral("01 02 03 04 09"), FakeResponse::text(Scrambled(QStringLiteral("NONE\r\n"))));

    // Five lines hold ten digits, with or without dots, and are valid. "12345" has digits but too
    // few and is the one invalid line. The title, the blank line and "abc" have no digit and are
    // counted nowhere.
    const QString source = writeSource(
        QStringLiteral("j.dupont/liste.clients.txt"),
        Lines({QStringLiteral("Téléphone"), QStringLiteral("01 02 03 04 05"), QStringLiteral("0102030406"),
               QStringLiteral("12345"), QString(), QStringLiteral("01.02.03.04.07"), QStringLiteral("abc"),
               QStringLiteral("0102030408"), QStringLiteral("0102030409")}));
    // The suffix goes before the last dot of the file name, so "liste.clients.txt" keeps its first
    // dot. The dot of the folder name plays no part.
    const QString dest = m_dir->filePath(QStringLiteral("j.dupont/liste.clients_dest.txt"));
    const QString rapport = m_dir->filePath(QStringLiteral("j.dupont/liste.clients_rapport.txt"));

    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;100")};
    const BatchRunResult r = run(host, source, premierSeul, jobs);

    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(!r.stopped);
    QVERIFY(r.reportWritten);
    QCOMPARE(r.resultPath, dest);
    QCOMPARE(r.reportPath, rapport);
    QVERIFY(host.messages.isEmpty());

    // Numbers 08 and 09 have no row at all, although both count as processed.
    QStringList rows = {BatchHeader(), QStringLiteral("DUPONT Jean;1 rue A;75001 PARIS;01 02 03 04 05;;Plombier"),
                        QStringLiteral(";;;01 02 03 04 06"),
                        QStringLiteral("SARL MARTIN;12 rue X - Bât. B;75001 PARIS;01 02 03 04 07;;Plombier")};
    if (!premierSeul)
        rows << QStringLiteral("MARTIN  Paul;12 rue X - Bât. B;75001 PARIS;01 02 03 04 07;;Plombier")
             << QStringLiteral("Société Générale;1 place Y;75001 PARIS;01 02 03 04 07;;Plombier");
    const QByteArray result = ReadAll(dest);
    QCOMPARE(result, Lines(rows));
    // Single-byte Windows-1252 and CR LF on disk.
    QVERIFY(result.contains("Soci\xe9t\xe9 G\xe9n\xe9rale") || premierSeul);
    QVERIFY(result.contains("B\xe2t. B;75001 PARIS"));
    // An accented letter written in UTF-8 would start with this byte, so its absence confirms that
    // no text slipped through in the wrong encoding.
    QVERIFY(!result.contains("\xc3"));

    // Found counts the subscribers written, not the numbers: one for 05 and three for 07 make 4,
    // or one for each, 2, when only the first record is wanted.
    const qint64 found = premierSeul ? 2 : 4;
    // Figures in the order of ReportLines(): 5 valid, 1 invalid, 5 processed, 4 answered, then the
    // found count, and 1 unanswered, the bare NONE of number 06.
    QCOMPARE(ReadAll(rapport), Lines(ReportLines(source, dest, 5, 1, 5, 4, found, 1)));
    QVERIFY(ReadAll(rapport).startsWith("Fichier source : "));
    QVERIFY(ReadAll(rapport).contains("Fichier r\xe9sultat : "));

    // Every valid number sent once, in grouped form, without proche or plus.
    const QStringList expectedNums = {QStringLiteral("01 02 03 04 05"), QStringLiteral("01 02 03 04 06"),
                                      QStringLiteral("01 02 03 04 07"), QStringLiteral("01 02 03 04 08"),
                                      QStringLiteral("01 02 03 04 09")};
    // One job sends in source order. With four, requests reach the server in no fixed order, so
    // the list is sorted before the comparison.
    if (jobs == 1) {
        QCOMPARE(sentNumbers(), expectedNums);
    } else {
        QStringList sent = sentNumbers();
        sent.sort();
        QCOMPARE(sent, expectedNums);
    }
    // Spaces must travel as %20, not as plus signs, and indicatif carries the first four digits of
    // the number.
    for (const RecordedRequest &req : m_server->requests()) {
        QVERIFY(req.rawQuery.startsWith("num=01%2002%2003%2004%200"));
        QVERIFY(req.rawQuery.contains("&indicatif=0102"));
        QVERIFY(!req.hasQueryItem("proche"));
        QVERIFY(!req.hasQueryItem("plus"));
    }

    // The panel went through the described states and ended closed.
    QCOMPARE(
        host.etats().mid(0, 3),
        (QStringList{QStringLiteral("(Analyse du fichier source en cours)"), QStringLiteral("(Vérification du compte)"),
                     QStringLiteral("(Traitement du fichier en cours)")}));
    // The bar has one step more than there are numbers, for the closing work. After the fifth
    // number it stands at 5 of 6, and 500 divided by 6 gives 83 once the fraction is dropped.
    QVERIFY(host.etats().contains(QStringLiteral("(Traitement du fichier en cours : 83%)")));
    const BatchPanelState &end = host.last;
    QCOMPARE(end.etat, QStringLiteral("(Traitement terminé)"));
    QCOMPARE(end.fichier, QStringLiteral("liste.clients.txt"));
    QCOMPARE(end.fichierTip, source);
    QCOMPARE(end.resultat, QStringLiteral("liste.clients_dest.txt"));
    QCOMPARE(end.resultatTip, dest);
    QCOMPARE(end.aTraiter, QStringLiteral("5"));
    QCOMPARE(end.invalide, QStringLiteral("1"));
    QCOMPARE(end.traite, QStringLiteral("5"));
    QCOMPARE(end.ok, QStringLiteral("4"));
    QCOMPARE(end.trouve, QString::number(found));
    QCOMPARE(end.ko, QStringLiteral("1"));
    QCOMPARE(end.reste, QStringLiteral("0"));
    // Five valid numbers plus the closing step. The bar is full only once the run is really over.
    QCOMPARE(end.progressMaximum, 6);
    QCOMPARE(end.progressValue, 6);
    QVERIFY(!end.stopVisible);
    QVERIFY(end.closeVisible);
    QVERIFY(end.accederVisible);
    // During the analysis: Stop shown, Close hidden, busy set.
    QCOMPARE(host.states.first().etat, QStringLiteral("(Analyse du fichier source en cours)"));
    QVERIFY(host.states.first().stopVisible);
    QVERIFY(!host.states.first().closeVisible);
    QVERIFY(host.busyAtState.first());
    // Analysis bar: line count (9 breaks + 1) + 1.
    QCOMPARE(host.states.first().progressMaximum, 11);

    // The order is part of the check: the right pane is emptied before the batch panel takes its
    // place.
    QCOMPARE(host.views, (QStringList{QStringLiteral("right pane cleared"), QStringLiteral("batch panel shown")}));
    QCOMPARE(host.busyChanges, (QList<bool>{true, false}));
    QVERIFY(!host.busyFlag);
    QCOMPARE(host.creditCalls, 1); // the refresh at the normal end
    QCOMPARE(r.counts.valid, 5);
    QCOMPARE(r.counts.found, found);
}

// One engine serves both runs here, unlike run(), because the point is what stays in it from one
// run to the next.
void TestBatchEngine::secondRunOverwrites()
{
    // Num(1) has no registered answer, so the server replies NONE and the row holds the number
    // alone.
    const QString source = writeSource(QStringLiteral("liste.txt"), Lines({QStringLiteral("12345"), Num(1)}));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(host);
    QCOMPARE(engine.TraitementFichier(source, false).end, BatchEnd::Finished);
    const QByteArray firstResult = ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt")));
    const QByteArray firstReport = ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt")));

    // Cleared so that states.first() is the opening state of the second run.
    host.states.clear();
    QCOMPARE(engine.TraitementFichier(source, false).end, BatchEnd::Finished);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))), firstResult);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))), firstReport);
    QCOMPARE(firstResult, Lines({BatchHeader(), QStringLiteral(";;;01 23 45 67 01")}));
    // The invalid count keeps the previous run's text until the analysis ends.
    QCOMPARE(host.states.first().etat, QStringLiteral("(Analyse du fichier source en cours)"));
    QCOMPARE(host.states.first().invalide, QStringLiteral("1"));
    QCOMPARE(host.states.first().traite, QStringLiteral("0"));
}

// Expected maximum of the analysis bar: line breaks, plus one for the last line, plus one for the
// closing step. Two breaks give 4, a missing final break gives 3, and an empty file still gives 2.
void TestBatchEngine::lineEnds_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("sent");
    QTest::addColumn<qint64>("analysisMaximum");

    const QStringList two = {QStringLiteral("01 02 03 04 05"), QStringLiteral("06 07 08 09 10")};
    QTest::newRow("CR LF") << QByteArray("0102030405\r\n0607080910\r\n") << two << qint64(4);
    QTest::newRow("LF") << QByteArray("0102030405\n0607080910\n") << two << qint64(4);
    QTest::newRow("lone CR") << QByteArray("0102030405\r0607080910\r") << two << qint64(4);
    QTest::newRow("no final break") << QByteArray("0102030405\r\n0607080910") << two << qint64(3);
    // The breaks are CR LF three times before the blank run ends, then a lone LF, a lone CR and a
    // last CR LF: 6 in all, so the bar goes to 8. LF followed by CR is two breaks, not one.
    QTest::newRow("blank lines between") << QByteArray("\r\n\r\n0102030405\r\n\n\r0607080910\r\n") << two << qint64(8);
    QTest::newRow("empty file") << QByteArray() << QStringList() << qint64(2);
    // The number lies 2 MiB into the line, so a reader that dropped what exceeds a fixed buffer
    // would lose it. Fourteen digits are inserted, and what is sent is 01 02 03 04 05.
    QByteArray longLine(3 * 1024 * 1024, 'x');
    longLine.insert(2 * 1024 * 1024, "01 02 03 04 05 06 07"); // first ten digits decide
    QTest::newRow("line of 3 MiB") << longLine + "\r\n0607080910\r\n" << two << qint64(4);
}

void TestBatchEngine::lineEnds()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, sent);
    QFETCH(qint64, analysisMaximum);
    const QString source = writeSource(QStringLiteral("liste.txt"), bytes);
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    QCOMPARE(sentNumbers(), sent);
    QCOMPARE(r.counts.valid, sent.size());
    // The first recorded state already has the final maximum, so the line breaks are counted
    // before the lines are analysed.
    QCOMPARE(host.states.first().progressMaximum, analysisMaximum);
}

// Nothing to look up is not an error: the run ends normally with a header-only result and a report
// that counts the invalid line.
void TestBatchEngine::zeroValidLines()
{
    const QString source = writeSource(QStringLiteral("liste.txt"),
                                       Lines({QStringLiteral("Téléphone"), QStringLiteral("12345"), QString()}));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;0")}; // 0 units is not fewer than 0 numbers
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(host.messages.isEmpty());
    QCOMPARE(m_server->requestCount(), 0);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    QCOMPARE(ReadAll(dest), Lines({BatchHeader()}));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 0, 1, 0, 0, 0, 0)));
    QCOMPARE(host.last.etat, QStringLiteral("(Traitement terminé)"));
    // No valid number plus the closing step makes a bar of 1, which is full. The extra step also
    // keeps the percentage from dividing by zero.
    QCOMPARE(host.last.progressValue, 1);
}

// The source of this test has three valid numbers, so the run needs 3 units. Only COMMANDE and
// ABONNEMENT lines add up: 1 and 2 are enough, while an order of 2 next to 100 free units still
// lacks one.
void TestBatchEngine::unitsCheck_data()
{
    QTest::addColumn<QStringList>("etat");
    QTest::addColumn<qint64>("missing"); // units asked for; 0: the run goes on

    QTest::newRow("units equal to the numbers") << QStringList{QStringLiteral("COMMANDE;3")} << qint64(0);
    QTest::newRow("one unit short") << QStringList{QStringLiteral("COMMANDE;2")} << qint64(1);
    QTest::newRow("order and subscription add up")
        << QStringList{QStringLiteral("COMMANDE;1"), QStringLiteral("ABONNEMENT;2;31/12/2030"), QString()} << qint64(0);
    QTest::newRow("free units do not count")
        << QStringList{QStringLiteral("ESSAI;100"), QStringLiteral("GRATUIT;100"), QStringLiteral("COMMANDE;2")}
        << qint64(1);
    // The list is not empty, so it counts as a known status with no units rather than one to ask
    // for: all 3 are missing and no refresh is expected.
    QTest::newRow("no usable status") << QStringList{QStringLiteral(";")} << qint64(3);
    QTest::newRow("awaiting confirmation") << QStringList{QStringLiteral("CONFIRMATION;0")} << qint64(3);
}

void TestBatchEngine::unitsCheck()
{
    QFETCH(QStringList, etat);
    QFETCH(qint64, missing);
    // The title and "123" need no unit. Counting them would ask for five and make the first row of
    // data fail.
    const QString source = writeSource(
        QStringLiteral("liste.txt"),
        Lines({Num(1), QStringLiteral("Téléphone"), Num(2), Num(3), QStringLiteral("123")}));
    RecordingHost host;
    host.etat = etat;
    const BatchRunResult r = run(host, source);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // With enough units the run must go through without a word, one request per valid number. The
    // rest of the test concerns only the refusal.
    if (missing == 0) {
        QCOMPARE(r.end, BatchEnd::Finished);
        QCOMPARE(m_server->requestCount(), 3);
        QVERIFY(host.messages.isEmpty());
        return;
    }
    QCOMPARE(r.end, BatchEnd::CreditShort);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Crédit insuffisant !"));
    QCOMPARE(host.messages.first().body,
             QStringLiteral("Vous souhaitez lancer un traitement automatique pour un fichier qui contient 3 numéros de "
                            "téléphone. Or vous ne disposez pas suffisamment d'unités pour réaliser cette opération. "
                            "Afin de lancer ce traitement, vous devez disposer d'un nombre d'unités équivalant au "
                            "nombre de numéros à traiter. Nous vous remercions de recréditer votre compte d'au moins ")
                 + QString::number(missing) + QStringLiteral(" unités supplémentaires."));
    // The panel already shows the error when the message arrives, so it is updated before the user
    // is interrupted.
    QCOMPARE(host.messages.first().panel.etat, QStringLiteral("(Erreur : Crédit insuffisant)"));
    QCOMPARE(m_server->requestCount(), 0);
    // The units are checked before the result file is created. A refusal thus leaves the folder as
    // it was.
    QVERIFY(!QFileInfo::exists(dest));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Crédit insuffisant)"));
    QVERIFY(!host.last.stopVisible);
    QVERIFY(host.last.closeVisible);
    QVERIFY(!host.last.accederVisible);
    // The bar is filled on an early end too. It stands at 4 of 4 for three numbers, so it does not
    // look as if work were still going on.
    QCOMPARE(host.last.progressValue, host.last.progressMaximum);
    QCOMPARE(host.last.progressMaximum, 4);
    QCOMPARE(host.last.aTraiter, QStringLiteral("3"));
    QCOMPARE(host.last.invalide, QStringLiteral("1"));
    QVERIFY(!host.busyFlag);
    QCOMPARE(host.creditCalls, 0);
}

void TestBatchEngine::accountMissingBefore_data()
{
    QTest::addColumn<bool>("earlierResult");
    QTest::newRow("no earlier result") << false;
    QTest::newRow("result of an earlier run") << true;
}

// An unknown account stops the run before any lookup, and an earlier result file must come through
// untouched.
void TestBatchEngine::accountMissingBefore()
{
    QFETCH(bool, earlierResult);
    const QString source = writeSource(QStringLiteral("liste.txt"), Lines({Num(1)}));
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    if (earlierResult)
        writeSource(QStringLiteral("liste_dest.txt"), "earlier\r\n");
    RecordingHost host;
    host.etat = {QStringLiteral("COMPTE;0")};
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::AccountMissing);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Compte inexistant !"));
    QCOMPARE(host.messages.first().body,
             QStringLiteral("Votre compte n'a pas été trouvé.\r\n\r\nVeuillez vérifier vos données d'identification en "
                            "cliquant sur le bouton 'Options'."));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Compte inexistant)"));
    // The button that opens the result depends on a result file being there, not on this run
    // having written one.
    QCOMPARE(host.last.accederVisible, earlierResult);
    QVERIFY(host.last.closeVisible);
    QVERIFY(!host.last.stopVisible);
    QCOMPARE(m_server->requestCount(), 0);
    // ReadAll() gives "<missing>" for a file that does not exist, so one comparison covers both
    // rows of data.
    QCOMPARE(ReadAll(dest), earlierResult ? QByteArray("earlier\r\n") : QByteArray("<missing>"));
    QVERIFY(!host.busyFlag);
}

void TestBatchEngine::emptyStatusIsAskedFirst()
{
    const QString source = writeSource(QStringLiteral("liste.txt"), Lines({Num(1), Num(2)}));
    RecordingHost host;
    // Minus one means not asked yet. Only the first refresh is noted, as a second one comes at the
    // end of the run and would overwrite the value.
    int requestsWhenAsked = -1;
    host.onCredit = [&] {
        if (requestsWhenAsked < 0)
            requestsWhenAsked = m_server->requestCount();
        // Two units for two numbers: the run can go on only if the engine reads the status again
        // after the refresh.
        host.etat = {QStringLiteral("COMMANDE;2")};
    };
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    // Zero requests at that moment proves that the status was asked for before the first lookup,
    // not after a failure.
    QCOMPARE(requestsWhenAsked, 0);
    QCOMPARE(host.creditCalls, 2); // before the check, and at the normal end
    QCOMPARE(m_server->requestCount(), 2);

    // The refreshed status decides: an unknown account stops the run.
    RecordingHost refused;
    refused.onCredit = [&] { refused.etat = {QStringLiteral("COMPTE;0")}; };
    // Same source, but the refresh now brings back an unknown account. The single refresh shows
    // that the run stops there, without the one made at a normal end.
    QCOMPARE(run(refused, source).end, BatchEnd::AccountMissing);
    QCOMPARE(refused.creditCalls, 1);
}

void TestBatchEngine::stopAfterThird_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("processed");
    QTest::newRow("one at a time") << 1 << 3;
    // The three lookups already in flight are finished and written.
    QTest::newRow("4 jobs") << 4 << 6;
}

// A stop is a normal end: the report is written, the panel reads as finished, and only the
// `stopped` flag tells it from a complete run.
void TestBatchEngine::stopAfterThird()
{
    QFETCH(int, jobs);
    QFETCH(int, processed);
    const QString source = tenNumbers();
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    host.onPanel = [&](const BatchPanelState &s) {
        if (s.traite == QLatin1String("3"))
            host.busyFlag = false; // the Stop button
    };
    const BatchRunResult r = run(host, source, false, jobs);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.stopped);
    QCOMPARE(m_server->requestCount(), processed);
    const QByteArray report = ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt")));
    // Splitting on LF leaves a CR at the end of each piece, hence the "\r" in the checks. Index 4
    // is the processed count and index 8 what remains.
    const QList<QByteArray> lines = report.split('\n');
    QVERIFY(lines.at(4).endsWith(" " + QByteArray::number(processed) + "\r"));
    QVERIFY(lines.at(8).endsWith(" " + QByteArray::number(10 - processed) + "\r"));
    // One line break per number, plus the header. With four jobs that is 7: six numbers were sent
    // before the stop took effect, and all six are written.
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))).count("\r\n"), processed + 1);
    QCOMPARE(host.last.etat, QStringLiteral("(Traitement terminé)"));
    QVERIFY(host.last.closeVisible);
    QVERIFY(!host.last.stopVisible);
}

// The stop comes at the second step of the analysis. The analysis still runs to its end, so the
// report can give the right number of valid lines, but no lookup is sent.
void TestBatchEngine::stopDuringAnalysis()
{
    const QString source = tenNumbers();
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    host.onPanel = [&](const BatchPanelState &s) {
        if (s.etat == QLatin1String("(Analyse du fichier source en cours)") && s.progressValue == 2)
            host.busyFlag = false;
    };
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.stopped);
    QCOMPARE(r.counts.valid, 10); // the analysis went on to the end
    QCOMPARE(m_server->requestCount(), 0);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    QCOMPARE(ReadAll(dest), Lines({BatchHeader()}));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 0, 0, 0, 0)));
}

// Ten numbers make a bar of 11. The percentage is the share of it with the fraction dropped: 1 of
// 11 gives 9, and 10 of 11 gives 90.
void TestBatchEngine::percentage()
{
    const QString source = tenNumbers();
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    run(host, source);
    QStringList percents;
    for (const BatchPanelState &s : host.states)
        if (s.etat.startsWith(QLatin1String("(Traitement du fichier en cours : ")))
            percents << s.etat;
    // One percentage text per number, neither skipped nor repeated. The closing step has another
    // text and is not counted.
    QCOMPARE(percents.size(), 10);
    QCOMPARE(percents.first(), QStringLiteral("(Traitement du fichier en cours : 9%)"));
    QCOMPARE(percents.last(), QStringLiteral("(Traitement du fichier en cours : 90%)"));
    // The state after the last number, then the bar filled by the closing step.
    qsizetype lastPercent = host.states.size() - 1;
    // Walks back from the end to the last state with this text. The test at index 0 ends the loop
    // if the text is not there, and the comparisons below then fail on an ordinary state.
    while (lastPercent > 0
           && host.states.at(lastPercent).etat != QLatin1String("(Traitement du fichier en cours : 90%)"))
        --lastPercent;
    QCOMPARE(host.states.at(lastPercent).traite, QStringLiteral("10"));
    QCOMPARE(host.states.at(lastPercent).reste, QStringLiteral("0"));
    QCOMPARE(host.states.at(lastPercent).progressValue, 10);
    QCOMPARE(host.states.at(lastPercent).progressMaximum, 11);
    QCOMPARE(host.last.progressValue, 11);
}

void TestBatchEngine::creditMidRun_data()
{
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QList<int>>("written");
    QTest::addColumn<int>("requests");
    QTest::newRow("one at a time") << 1 << QList<int>{1, 2, 3, 4} << 5;
    // 6 to 8 were in flight when 5 came back: paid for, so kept for the run
    // taken up again, but not written before 5 has its rows.
    QTest::newRow("4 jobs") << 4 << QList<int>{1, 2, 3, 4} << 8;
}

void TestBatchEngine::creditMidRun()
{
    QFETCH(int, jobs);
    QFETCH(QList<int>, written);
    QFETCH(int, requests);
    const QString source = tenNumbers();
    // Inserted after tenNumbers(), which would have put the ordinary answer for 5 back.
    m_answers.insert(Num(5), FakeResponse::text(Scrambled(QStringLiteral("CREDIT"))));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source, false, jobs);

    QCOMPARE(r.end, BatchEnd::CreditExhausted);
    QCOMPARE(m_server->requestCount(), requests);
    QStringList rows = {BatchHeader()};
    for (int i : written)
        rows << QStringLiteral("ABONNE %1;%1 rue X;75001 PARIS;%2;;Plombier").arg(i).arg(Num(i));
    // The file stops before 5 even when 6 to 8 were answered, because rows are written in source
    // order and 5 has none yet.
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))), Lines(rows));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Compte épuisé durant le traitement"));
    QCOMPARE(
        host.messages.first().body,
        QStringLiteral("Le crédit de votre compte n'est pas suffisant pour terminer le traitement en cours.\r\n\r\n"
                       "Celui-ci a donc été interrompu. Vous pouvez toutefois récupérer le contenu du traitement "
                       "réalisé dans le fichier liste_dest.txt. Pour accéder à ce fichier, il vous suffit de "
                       "cliquer sur le bouton 'Accéder au résultat'"));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Crédit insuffisant)"));
    QVERIFY(host.last.accederVisible);
    QVERIFY(!host.last.stopVisible);
    // Close stays hidden here, though the result button is shown. This differs from a lost
    // connection, after which both are available.
    QVERIFY(!host.last.closeVisible);
    QCOMPARE(host.last.traite, QString::number(written.size()));
    QVERIFY(!host.busyFlag);
    QCOMPARE(host.creditCalls, 0);

    // Units bought, the run taken up: 5 is sent again, the replies kept for
    // 6 to 8 are written in their place without buying them again.
    m_answers.insert(Num(5), Found(5));
    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(again);
    const BatchResumeCheck check = engine.CheckResume(source, false);
    QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Resume);
    // One job sent 5 requests, so 10 - 5 + 1 leaves 6: numbers 5 to 10. Four jobs sent 8, which
    // leaves 3: 5, 9 and 10, since the replies for 6 to 8 are kept.
    QCOMPARE(check.left, 10 - requests + 1); // 5, and what was never sent
    QCOMPARE(resume(again, source, jobs).end, BatchEnd::Finished);
    QStringList expected;
    // The same rule number by number: 5 again, then everything above the last number sent in the
    // first run.
    for (int i = 5; i <= 10; ++i)
        if (i == 5 || i > requests)
            expected << Num(i);
    QStringList sent = sentNumbers();
    // Several jobs may reach the server out of order. The padded two-digit ending makes the text
    // order the same as the number order.
    std::sort(sent.begin(), sent.end());
    QCOMPARE(sent, expected);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))), TenRows());
}

void TestBatchEngine::accountRefusedMidRun_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("COMPTE") << "COMPTE";
    QTest::newRow("IP") << "IP";
    QTest::newRow("lower case") << "ip";
}

// The service names a refusal by a word in place of records. It must be recognised in either case
// of letters and stop the run at once, without a report.
void TestBatchEngine::accountRefusedMidRun()
{
    QFETCH(QString, word);
    const QString source = tenNumbers();
    m_answers.insert(Num(3), FakeResponse::text(Scrambled(word)));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::AccountRefused);
    QCOMPARE(m_server->requestCount(), 3);
    // Three line breaks: the header, then numbers 1 and 2. The third number got the refusal and
    // has no row.
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))).count("\r\n"), 3);
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Compte inexistant !"));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Compte inexistant)"));
    // The buttons stay as they were during the run.
    QVERIFY(host.last.stopVisible);
    QVERIFY(!host.last.closeVisible);
    QVERIFY(!host.last.accederVisible);
    QVERIFY(!host.busyFlag);
}

void TestBatchEngine::transferFailure_data()
{
    QTest::addColumn<FakeResponse>("fault");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<QString>("cause"); // what the message says after the number

    const QString unknown = QStringLiteral("Veuillez vérifier votre connexion au réseau Internet.");
    // The message gives whole seconds: the 300 ms time-out set by the test is shown as 1 s, not 0
    // s.
    QTest::newRow("time-out") << FakeResponse::failing(FakeResponse::Fault::NeverAnswer) << 1
                              << QStringLiteral("Le service 127.0.0.1 n'a pas répondu dans le délai de 1 s.");
    QTest::newRow("closed without answer")
        << FakeResponse::failing(FakeResponse::Fault::CloseWithoutAnswer) << 1 << unknown;
    QTest::newRow("closed mid-reply") << FakeResponse::failing(FakeResponse::Fault::CloseMidBody) << 1 << unknown;
    QTest::newRow("garbage") << FakeResponse::failing(FakeResponse::Fault::Garbage) << 1 << unknown;
    QTest::newRow("closed without answer, 4 jobs")
        << FakeResponse::failing(FakeResponse::Fault::CloseWithoutAnswer) << 4 << unknown;
}

// A number whose transfer keeps failing once the retries are used up stops
// the run there: it keeps no outcome, and what came after it is not written.
void TestBatchEngine::transferFailure()
{
    QFETCH(FakeResponse, fault);
    QFETCH(int, jobs);
    QFETCH(QString, cause);
    // Each try of a server that does not answer waits this long, so three tries cost about a
    // second instead of more than four.
    Config().httpTimeoutMs = 300;
    const QString source = tenNumbers();
    m_answers.insert(Num(4), fault);
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source, false, jobs);

    QCOMPARE(r.end, BatchEnd::TransferFailed);
    QCOMPARE(r.failedNumber, Num(4));
    QVERIFY(!r.error.isEmpty());
    // The result for the caller leaves the host address out. Only the message shown to the user
    // names the server.
    QVERIFY(!r.error.contains(QLatin1String("127.0.0.1")));
    // Sent once, then once per retry (a request that dies on a reused
    // connection may be sent once more by the HTTP client itself).
    const QStringList sent = sentNumbers();
    // With two retries, the number is sent at least 3 times. If the HTTP client repeats each of
    // those once by itself, the upper limit is 6.
    QVERIFY2(sent.count(Num(4)) >= 1 + m_retries && sent.count(Num(4)) <= 2 * (1 + m_retries),
             qPrintable(sent.join(',')));
    if (jobs == 1)
        QCOMPARE(sent.last(), Num(4)); // nothing sent after the failure
    QVERIFY(host.etats().contains(QStringLiteral("(Nouvel essai 1/2 : 01 23 45 67 04)")));
    QVERIFY(host.etats().contains(QStringLiteral("(Nouvel essai 2/2 : 01 23 45 67 04)")));

    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // With four jobs, later numbers may have been answered before the run gave up on 4. Their rows
    // must not be here: the file stops where the source order breaks.
    QCOMPARE(ReadAll(dest), TenRows({1, 2, 3}));
    // The report holds the counts reached; the failed number is still to do.
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 3, 3, 3, 0)));
    QVERIFY(r.reportWritten);
    // The progress file has to survive a failure, as it is what the second half of this test
    // resumes from.
    QVERIFY(QFileInfo::exists(progressPath()));

    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Perte de connexion durant le traitement"));
    QCOMPARE(
        host.messages.first().body,
        QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro 01 23 45 67 04. ") + cause
            + QStringLiteral("\r\n\r\nCelui-ci a donc été interrompu. Vous pouvez toutefois récupérer le contenu du "
                             "traitement réalisé dans le fichier liste_dest.txt et son rapport dans le fichier "
                             "liste_rapport.txt. Pour accéder à ces fichiers, il vous suffit de cliquer sur le bouton "
                             "'Accéder au résultat'"));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Connexion interrompue)"));
    QCOMPARE(host.last.ok, QStringLiteral("3"));
    // The failed number is not processed: 10 less the 3 settled leaves 7, with 4 among them.
    QCOMPARE(host.last.reste, QStringLiteral("7"));
    QVERIFY(!host.last.stopVisible);
    QVERIFY(host.last.closeVisible);
    QVERIFY(host.last.accederVisible);
    QCOMPARE(host.last.progressValue, host.last.progressMaximum);
    QVERIFY(!host.busyFlag);

    // Taken up once the service answers again: the same file as a run that
    // never stopped, and no number paid for is bought twice.
    m_answers.insert(Num(4), Found(4));
    // A copy, because the handler goes on adding to m_paidFor while the second run works.
    const QStringList paidBefore = m_paidFor;
    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult second = resume(again, source, jobs);
    QCOMPARE(second.end, BatchEnd::Finished);
    QVERIFY(second.resumed);
    QCOMPARE(ReadAll(dest), TenRows());
    // Covers the replies that came in after the failed number and were kept: they must be used
    // from the progress file and not asked for again.
    for (const QString &num : sentNumbers())
        QVERIFY2(!paidBefore.contains(num), qPrintable(num + QStringLiteral(" bought twice")));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 10, 10, 10, 0)));
    // A run with nothing left to do removes its progress file, so the next start is not taken for
    // an interrupted one.
    QVERIFY(!QFileInfo::exists(progressPath()));
}

void TestBatchEngine::retriedThenAnswered_data()
{
    QTest::addColumn<FakeResponse>("first");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<bool>("retried"); // by the run (false: by the HTTP client, on a fresh connection)
    QTest::newRow("500") << FakeResponse::withStatus(500) << 1 << true;
    QTest::newRow("502") << FakeResponse::withStatus(502) << 1 << true;
    QTest::newRow("504") << FakeResponse::withStatus(504) << 1 << true;
    QTest::newRow("408") << FakeResponse::withStatus(408) << 1 << true;
    QTest::newRow("time-out") << FakeResponse::failing(FakeResponse::Fault::NeverAnswer) << 1 << true;
    QTest::newRow("closed mid-reply") << FakeResponse::failing(FakeResponse::Fault::CloseMidBody) << 1 << true;
    // Nothing came back on a kept-alive connection: the client itself sends
    // it once more on a new one, before the run sees a failure.
    QTest::newRow("closed without answer")
        << FakeResponse::failing(FakeResponse::Fault::CloseWithoutAnswer) << 1 << false;
    // A delay of zero seconds lets the retry go at once, so the header is obeyed without slowing
    // the test.
    FakeResponse later = FakeResponse::withStatus(503);
    later.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("0")));
    QTest::newRow("503 with Retry-After") << later << 1 << true;
    FakeResponse tooMany = FakeResponse::withStatus(429);
    tooMany.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("0")));
    QTest::newRow("429 with Retry-After") << tooMany << 1 << true;
    QTest::newRow("500, 4 jobs") << FakeResponse::withStatus(500) << 4 << true;
    QTest::newRow("closed mid-reply, 4 jobs") << FakeResponse::failing(FakeResponse::Fault::CloseMidBody) << 4 << true;
}

// One failure that may pass: the number is sent again and the run is the
// same as if nothing had happened.
void TestBatchEngine::retriedThenAnswered()
{
    QFETCH(FakeResponse, first);
    QFETCH(int, jobs);
    QFETCH(bool, retried);
    Config().httpTimeoutMs = 300;
    const QString source = tenNumbers();
    // Only the first request for 4 fails. The list is then empty, and the handler falls back on
    // the good answer that tenNumbers() registered.
    m_firstAnswers.insert(Num(4), {first});
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source, false, jobs);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(!r.stopped);
    QCOMPARE(r.counts.errors, 0);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    QCOMPARE(ReadAll(dest), TenRows());
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 10, 10, 10, 0)));
    // At least two, not exactly two, because the HTTP client may repeat a request on its own. The
    // number of paid replies on the next line is exact.
    QVERIFY(sentNumbers().count(Num(4)) >= 2);
    QCOMPARE(m_paidFor.count(Num(4)), 1);
    // When the client resent the request by itself, the run saw no failure and must not announce a
    // retry.
    QCOMPARE(host.etats().contains(QStringLiteral("(Nouvel essai 1/2 : 01 23 45 67 04)")), retried);
    QVERIFY(!host.etats().contains(QStringLiteral("(Nouvel essai 2/2 : 01 23 45 67 04)")));
    QVERIFY(host.messages.isEmpty());
    QVERIFY(!QFileInfo::exists(progressPath()));
}

void TestBatchEngine::retriesOff()
{
    // The single 503 would pass on a second try, so an engine that ignored this setting would
    // finish without an error and fail the test.
    m_retries = 0;
    const QString source = tenNumbers();
    m_firstAnswers.insert(Num(4), {FakeResponse::withStatus(503)});
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    // Not sent again: the service answered, so the number is in error.
    QCOMPARE(r.end, BatchEnd::Finished);
    QCOMPARE(sentNumbers().count(Num(4)), 1);
    QCOMPARE(r.errorNumbers, QStringList{Num(4)});
}

void TestBatchEngine::retryWaits_data()
{
    QTest::addColumn<int>("retry");
    QTest::addColumn<int>("first");
    QTest::addColumn<qint64>("retryAfter");
    QTest::addColumn<qint64>("wait");
    // Without a Retry-After, marked by -1, the wait starts at `first` and doubles with each retry:
    // 500, 1000, 2000 ms.
    QTest::newRow("first retry") << 1 << 500 << qint64(-1) << qint64(500);
    QTest::newRow("second doubles") << 2 << 500 << qint64(-1) << qint64(1000);
    QTest::newRow("third doubles again") << 3 << 500 << qint64(-1) << qint64(2000);
    // Doubling 500 eleven times would give 1024000 ms, so the cap of 30000 applies.
    QTest::newRow("grows no further than the cap") << 12 << 500 << qint64(-1) << qint64(30000);
    // Far more doublings than 64 bits can hold. The cap must win without the computation
    // overflowing on its way there.
    QTest::newRow("huge retry count") << 1000 << 500 << qint64(-1) << qint64(30000);
    // The time asked for by the server replaces the computed wait instead of adding to it. Zero is
    // a valid request and means no wait, even at the third retry, and two minutes are brought down
    // to the same 30 s cap.
    QTest::newRow("Retry-After honoured") << 1 << 500 << qint64(7000) << qint64(7000);
    QTest::newRow("Retry-After zero") << 3 << 500 << qint64(0) << qint64(0);
    QTest::newRow("Retry-After beyond 30 s") << 1 << 500 << qint64(120000) << qint64(30000);
}

void TestBatchEngine::retryWaits()
{
    QFETCH(int, retry);
    QFETCH(int, first);
    QFETCH(qint64, retryAfter);
    QFETCH(qint64, wait);
    QCOMPARE(BatchRetryWaitMs(retry, first, retryAfter), wait);
}

void TestBatchEngine::numberInError_data()
{
    QTest::addColumn<FakeResponse>("answer");
    QTest::addColumn<int>("jobs");
    QTest::addColumn<int>("sends");
    // Sent once, then once per retry.
    QTest::newRow("500 every time") << FakeResponse::withStatus(500, "erreur interne") << 1 << 3;
    // An error that no second try mends is never sent again.
    QTest::newRow("404") << FakeResponse::withStatus(404) << 1 << 1;
    // A redirect to another host is treated as the service's answer for this number: an error,
    // sent once and not tried again.
    QTest::newRow("redirect elsewhere") << FakeResponse::redirect("http://192.0.2.1/ailleurs") << 1 << 1;
    QTest::newRow("500 every time, 4 jobs") << FakeResponse::withStatus(500) << 4 << 3;
}

// The service answers an error for one number, whatever the tries: that
// number gets no row, is counted apart, and the run goes on to the end.
void TestBatchEngine::numberInError()
{
    QFETCH(FakeResponse, answer);
    QFETCH(int, jobs);
    QFETCH(int, sends);
    const QString source = tenNumbers();
    m_answers.insert(Num(4), answer);
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source, false, jobs);

    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(!r.stopped);
    QCOMPARE(sentNumbers().count(Num(4)), sends);
    QCOMPARE(r.errorNumbers, QStringList{Num(4)});
    QCOMPARE(r.counts.errors, 1);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    QCOMPARE(ReadAll(dest), TenRows({1, 2, 3, 5, 6, 7, 8, 9, 10}));
    // Nine processed, not ten: a number in error is left out of the processed, answered and found
    // counts, so it shows up as the one remaining.
    QStringList report = ReportLines(source, dest, 10, 0, 9, 9, 9, 0);
    // Index 8 is the place just before the remaining count. The line exists only when at least one
    // number is in error.
    report.insert(8, QStringLiteral("  - Requêtes en erreur : 1"));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))), Lines(report));
    QCOMPARE(host.last.erreurs, QStringLiteral("1"));
    QVERIFY(host.last.erreursVisible());
    QCOMPARE(host.last.reste, QStringLiteral("1"));
    QCOMPARE(host.last.etat, QStringLiteral("(Traitement terminé)"));
    QVERIFY(host.messages.isEmpty());
    // Until then the label stays hidden; from then on it shows the one error.
    QVERIFY(!host.states.isEmpty() && !host.states.first().erreursVisible());
    // Once the label has appeared it must stay: `seen` does not go back to false, and each later
    // state has to show 1, each earlier one 0.
    bool seen = false;
    for (const BatchPanelState &state : host.states) {
        seen |= state.erreursVisible();
        QCOMPARE(state.erreurs, QString::fromLatin1(seen ? "1" : "0"));
    }
    // The number in error is what is left to take up.
    QVERIFY(QFileInfo::exists(progressPath()));
    BatchEngine engine(host);
    const BatchResumeCheck check = engine.CheckResume(source, false);
    QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Resume);
    QCOMPARE(check.left, 1);

    // Taken up when the service answers it: only that number is sent, its
    // rows come at the end, and the run is over.
    m_answers.insert(Num(4), Found(4));
    m_server->clearRequests();
    RecordingHost again;
    // One unit is enough although the source has ten numbers: a resumed run is checked against
    // what is left to send, not the whole file.
    again.etat = {QStringLiteral("COMMANDE;1")};
    const BatchRunResult second = resume(again, source, jobs);
    QCOMPARE(second.end, BatchEnd::Finished);
    QCOMPARE(sentNumbers(), QStringList{Num(4)});
    QCOMPARE(second.counts.errors, 0);
    QVERIFY(second.errorNumbers.isEmpty());
    // Rows already written are not moved, so the late answer for 4 goes to the end and the file is
    // no longer in source order.
    QCOMPARE(ReadAll(dest), TenRows({1, 2, 3, 5, 6, 7, 8, 9, 10, 4}));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 10, 10, 10, 0)));
    QVERIFY(!again.last.erreursVisible());
    QVERIFY(!QFileInfo::exists(progressPath()));
}

// Five errors without an answer between them halt the run. In the second row of data, 7 is
// answered, which starts the count again, so five errors in all do not stop it.
void TestBatchEngine::errorsInRow_data()
{
    QTest::addColumn<QList<int>>("failing");
    QTest::addColumn<bool>("stops");
    QTest::newRow("five in a row") << QList<int>{3, 4, 5, 6, 7} << true;
    QTest::newRow("four, an answer, one more") << QList<int>{3, 4, 5, 6, 8} << false;
}

void TestBatchEngine::errorsInRow()
{
    QFETCH(QList<int>, failing);
    QFETCH(bool, stops);
    // Without retries each number costs one request, which makes the request counts below exact.
    m_retries = 0;
    const QString source = tenNumbers();
    for (int i : failing)
        m_answers.insert(Num(i), FakeResponse::withStatus(500));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    // All the errors are counted in both cases; only their being consecutive decides whether the
    // run stops.
    QCOMPARE(r.counts.errors, failing.size());
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    if (!stops) {
        QCOMPARE(r.end, BatchEnd::Finished);
        QCOMPARE(m_server->requestCount(), 10);
        return;
    }
    QCOMPARE(r.end, BatchEnd::ErrorsInRow);
    QCOMPARE(r.failedNumber, Num(7));
    QCOMPARE(sentNumbers().last(), Num(7)); // nothing sent after the fifth
    QCOMPARE(m_server->requestCount(), 7);
    // The five in error have no row, and 8 to 10 were not sent, so only the first two numbers are
    // in the file.
    QCOMPARE(ReadAll(dest), TenRows({1, 2}));
    QStringList report = ReportLines(source, dest, 10, 0, 2, 2, 2, 0);
    report.insert(8, QStringLiteral("  - Requêtes en erreur : 5"));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))), Lines(report));
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Erreurs du service durant le traitement"));
    QVERIFY2(host.messages.first().body.startsWith(
                 QStringLiteral("Le service Olmero a répondu par une erreur (HTTP 500) à 5 recherches de suite, la "
                                "dernière pour le numéro 01 23 45 67 07.")),
             qPrintable(host.messages.first().body));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Service en erreur)"));
    QVERIFY(host.last.closeVisible);
    QVERIFY(!host.busyFlag);
    // Nothing lost: the five come first when the run is taken up.
    for (int i : failing)
        m_answers.insert(Num(i), Found(i));
    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    // Here the file ends in source order, unlike in numberInError: nothing after the five had been
    // written yet.
    QCOMPARE(resume(again, source).end, BatchEnd::Finished);
    QCOMPARE(sentNumbers(), (QStringList{Num(3), Num(4), Num(5), Num(6), Num(7), Num(8), Num(9), Num(10)}));
    QCOMPARE(ReadAll(dest), TenRows({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

void TestBatchEngine::stopDuringRetryWait_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("4 jobs") << 4;
}

// The wait before a retry may be long (a server asking for 30 s): Stop ends
// it at once, and the number keeps no outcome.
void TestBatchEngine::stopDuringRetryWait()
{
    QFETCH(int, jobs);
    // Longer than the 30 s cap on a wait, so the real wait would be those 30 s. The time limit
    // below is the same figure: a stop that did not cut the wait short would exceed it.
    m_retryDelayMs = 60000;
    const QString source = tenNumbers();
    m_answers.insert(Num(4), FakeResponse::withStatus(503));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    // The panel may repeat the retry text, so this makes sure that the timer is started once only.
    bool stopAsked = false;
    host.onPanel = [&](const BatchPanelState &s) {
        if (!stopAsked && s.etat.startsWith(QLatin1String("(Nouvel essai"))) {
            stopAsked = true;
            // The Stop button, during the wait. A click or a Ctrl+C reaches the
            // run as an event, which ends its wait; a timer's callback may run
            // inside Windows' wait without ending it (wine), hence the wake-up.
            QTimer::singleShot(20, [&host] {
                host.busyFlag = false;
                QCoreApplication::eventDispatcher()->wakeUp();
            });
        }
    };
    QElapsedTimer clock;
    clock.start();
    const BatchRunResult r = run(host, source, false, jobs);
    QVERIFY2(clock.elapsed() < 30000, "Stop did not end the wait before the retry");
    QVERIFY(stopAsked);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.stopped);
    // The stop cancels the retry as well: the number is not sent a last time on the way out.
    QCOMPARE(sentNumbers().count(Num(4)), 1);
    // A number whose retry was cut off is neither in error nor settled. It is simply still to do.
    QCOMPARE(r.counts.errors, 0);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // With four jobs, 5 and later numbers may have been answered during the wait, but they come
    // after 4 and so are not in the file.
    QCOMPARE(ReadAll(dest), TenRows({1, 2, 3}));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 3, 3, 3, 0)));
    QCOMPARE(host.last.etat, QStringLiteral("(Traitement terminé)"));

    // Taken up: 4 and whatever was not kept are sent, the file ends whole.
    m_answers.remove(Num(4));
    m_answers.insert(Num(4), Found(4));
    const QStringList paidBefore = m_paidFor;
    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    QCOMPARE(resume(again, source, jobs).end, BatchEnd::Finished);
    QCOMPARE(ReadAll(dest), TenRows());
    QVERIFY(sentNumbers().contains(Num(4)));
    // Every reply paid for in the first run must have been kept, including those that were waiting
    // behind number 4.
    for (const QString &num : sentNumbers())
        QVERIFY2(!paidBefore.contains(num), qPrintable(num + QStringLiteral(" bought twice")));
}

// The service goes away for good in the middle of a run, then comes back:
// the run taken up ends with the very file of a run that never stopped.
void TestBatchEngine::serviceRestarted_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("4 jobs") << 4;
}

void TestBatchEngine::serviceRestarted()
{
    QFETCH(int, jobs);
    const QString source = tenNumbers();
    // The server gets a free port when it starts, so it is noted here to come back at the same
    // address, the one the configuration still holds.
    const quint16 port = m_server->port();
    // This handler replaces the one from init(), so it has to fill m_paidFor itself.
    m_server->setHandler(QStringLiteral("ResultatBox.asp"), [&](const RecordedRequest &r) {
        const QString num = r.queryCp1252("num");
        if (num == Num(5)) {
            // The service dies while it handles this number.
            QTimer::singleShot(0, m_server.get(), [this] { m_server->close(); });
            // The timer of 0 ms closes the server only after this handler has returned, not while
            // the server is still inside its own call.
            return FakeResponse::failing(FakeResponse::Fault::NeverAnswer);
        }
        // Noted when the reply is made, which does not prove that it arrived: with several jobs
        // the close may destroy it on the way. That is why the last check on paid numbers is made
        // for one job only.
        m_paidFor << num;
        return m_answers.value(num);
    });
    Config().httpTimeoutMs = 500;
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source, false, jobs);
    QCOMPARE(r.end, BatchEnd::TransferFailed);
    // One at a time, 5 is the number that got no reply; with several in
    // flight, an earlier one may have lost its reply when the service died.
    const int failed = r.failedNumber.right(2).toInt();
    QVERIFY2(failed == 5 || (jobs > 1 && failed >= 2 && failed < 5), qPrintable(r.failedNumber));
    // Everything before the failed number was written, whichever number that was. The list then
    // serves as the numbers that must not be sent again.
    QList<int> settled;
    for (int i = 1; i < failed; ++i)
        settled << i;
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    QCOMPARE(ReadAll(dest), TenRows(settled));

    // Back on the same address.
    QVERIFY(m_server->listen(port));
    // The service is back with a plain handler. The earlier one would have closed the server again
    // on number 5.
    m_server->setHandler(QStringLiteral("ResultatBox.asp"), [&](const RecordedRequest &r) {
        m_paidFor << r.queryCp1252("num");
        return m_answers.value(r.queryCp1252("num"));
    });
    const QStringList paidBefore = m_paidFor;
    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    QCOMPARE(resume(again, source, jobs).end, BatchEnd::Finished);
    QCOMPARE(ReadAll(dest), TenRows());
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 10, 10, 10, 0)));
    QVERIFY(sentNumbers().contains(Num(5)));
    // True for any number of jobs: a number whose row is in the file is not looked up a second
    // time.
    for (const QString &num : sentNumbers())
        QVERIFY2(!settled.contains(num.right(2).toInt()), qPrintable(num + QStringLiteral(" bought twice")));
    // One at a time, nothing answered was lost with the service.
    if (jobs == 1) {
        for (const QString &num : sentNumbers())
            QVERIFY2(!paidBefore.contains(num), qPrintable(num + QStringLiteral(" bought twice")));
    }
}

void TestBatchEngine::unreadableSource_data()
{
    QTest::addColumn<bool>("directory");
    QTest::newRow("missing file") << false;
    QTest::newRow("a folder") << true;
}

void TestBatchEngine::unreadableSource()
{
    QFETCH(bool, directory);
    // The name is not created by anyone: it is either absent or, in the second row of data, a
    // folder, which exists but cannot be read as a file.
    const QString source = m_dir->filePath(QStringLiteral("absent.txt"));
    if (directory)
        QVERIFY(QDir().mkpath(source));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::SourceUnreadable);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Fichier source illisible"));
    QCOMPARE(
        host.messages.first().body,
        QStringLiteral("Le fichier absent.txt n'a pas pu être lu.\r\n\r\nVeuillez vérifier que ce fichier existe et "
                       "que vous disposez des droits nécessaires pour le lire."));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Fichier source illisible)"));
    QVERIFY(!host.last.stopVisible);
    QVERIFY(host.last.closeVisible);
    QVERIFY(!host.last.accederVisible);
    // The panel is opened before the source is read, so the error has a place to appear.
    QCOMPARE(host.views, (QStringList{QStringLiteral("right pane cleared"), QStringLiteral("batch panel shown")}));
    // The source is tried before the result file is created, so a mistyped path leaves no empty
    // files behind.
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("absent_dest.txt"))));
    QVERIFY(!QFileInfo::exists(m_dir->filePath(QStringLiteral("absent_rapport.txt"))));
    QCOMPARE(m_server->requestCount(), 0);
    QVERIFY(!host.busyFlag);
}

void TestBatchEngine::sourceVanishesBeforeProcessing()
{
    const QString source = tenNumbers();
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    // The account check comes after the analysis and before the lookups, so removing the file
    // there shows that the source is opened a second time to be processed.
    host.onPanel = [&](const BatchPanelState &s) {
        if (s.etat == QStringLiteral("(Vérification du compte)"))
            QFile::remove(source);
    };
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::SourceUnreadable);
    QCOMPARE(m_server->requestCount(), 0);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // The result file was already created at that point, so it stays with its header, and the
    // report gives the 10 valid numbers of the analysis with none processed.
    QCOMPARE(ReadAll(dest), Lines({BatchHeader()}));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 0, 0, 0, 0)));
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Fichier source illisible"));
    QVERIFY(host.messages.first().body.startsWith(QStringLiteral("Le fichier liste.txt n'a pas pu être lu.\r\n\r\n")));
    QVERIFY(host.last.closeVisible);
    QVERIFY(host.last.accederVisible);
    QVERIFY(!host.busyFlag);
}

void TestBatchEngine::unwritableResult()
{
    const QString source = tenNumbers();
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // A folder under that name makes the open fail whatever the rights of the user, so the test
    // also holds when run as an administrator.
    QVERIFY(QDir().mkpath(dest)); // a folder where the result file should go
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::ResultUnwritable);
    // No unit is spent before the place to write the rows is known to work.
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Écriture impossible"));
    QCOMPARE(host.messages.first().body,
             QStringLiteral("Le fichier liste_dest.txt n'a pas pu être créé dans le dossier ") + QDir::toNativeSeparators(m_dir->path())
                 + QStringLiteral(".\r\n\r\nVeuillez vérifier que vous disposez des droits nécessaires pour écrire "
                                  "dans ce dossier et qu'il reste de la place sur le disque."));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Fichier résultat inaccessible)"));
    QVERIFY(!host.last.stopVisible);
    QVERIFY(host.last.closeVisible);
    // Something does exist at the result path, but it is a folder. The button must not be offered
    // for it.
    QVERIFY(!host.last.accederVisible);
    QVERIFY(!host.busyFlag);
}

void TestBatchEngine::resultBreaksMidRun_data()
{
    QTest::addColumn<int>("jobs");
    QTest::newRow("one at a time") << 1;
    QTest::newRow("4 jobs") << 4;
}

// The disk fills up in the middle of the third number's row: the half row
// is cut back, the run stops there, and the report counts two.
void TestBatchEngine::resultBreaksMidRun()
{
    QFETCH(int, jobs);
    const QString source = tenNumbers();
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source, false, jobs, [](const QString &path) {
        // Handed over unopened. The fourth write, the rows of number 3, is the one that fails
        // halfway.
        return std::make_unique<DiskFullAfter>(path, 3); // the header and two numbers' rows
    });
    QCOMPARE(r.end, BatchEnd::ResultUnwritable);
    // The 3rd number leaves no trace: a partial row would be read as a real one with missing
    // columns.
    QCOMPARE(ReadAll(dest),
             Lines({BatchHeader(), QStringLiteral("ABONNE 1;1 rue X;75001 PARIS;01 23 45 67 01;;Plombier"),
                    QStringLiteral("ABONNE 2;2 rue X;75001 PARIS;01 23 45 67 02;;Plombier")}));
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))),
             Lines(ReportLines(source, dest, 10, 0, 2, 2, 2, 0)));
    // The third number was looked up before its row failed, so three requests. With four jobs
    // others were already on their way, and the exact count depends on timing.
    if (jobs == 1)
        QCOMPARE(m_server->requestCount(), 3);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Écriture impossible"));
    // The rows written so far are there to be fetched, with the report.
    QCOMPARE(host.messages.first().body,
             QStringLiteral("Le fichier liste_dest.txt n'a pas pu être complété dans le dossier ") + QDir::toNativeSeparators(m_dir->path())
                 + QStringLiteral(" (No space left on device).\r\n\r\nCelui-ci a donc été interrompu. Vous pouvez "
                                  "toutefois récupérer le contenu "
                                  "du traitement réalisé dans le fichier liste_dest.txt et son rapport dans le fichier "
                                  "liste_rapport.txt. Pour accéder à ces fichiers, il vous suffit de cliquer sur le "
                                  "bouton 'Accéder au résultat'"));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Fichier résultat inaccessible)"));
    QVERIFY(host.last.closeVisible);
    QVERIFY(host.last.accederVisible);
    QVERIFY(!host.last.stopVisible);
    QVERIFY(!host.busyFlag);
}

// The result file stays open for the run: moving it away does not lose a row.
void TestBatchEngine::resultMovedMidRunKeepsEveryRow()
{
    const QString source = tenNumbers();
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QString moved = m_dir->filePath(QStringLiteral("ailleurs.txt"));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    // The rename is tried once. The flag is separate from its outcome, because a refused move is
    // the expected result on one platform.
    bool tried = false;
    bool movedAway = false;
    host.onPanel = [&](const BatchPanelState &s) {
        if (s.traite == QLatin1String("2") && !tried) {
            tried = true;
            movedAway = QFile::rename(dest, moved);
        }
    };
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(tried);
    // Windows refuses to move a file a program holds open: the rows then all
    // stay where they were. Elsewhere the move succeeds and the run follows it.
    const bool windows = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows;
    QCOMPARE(movedAway, !windows);
    const QString kept = movedAway ? moved : dest;
    // The header and ten rows in a single file, wherever it is now: no row was written to a new
    // file under the old name.
    QCOMPARE(ReadAll(kept).count("\r\n"), 11);
    QVERIFY(ReadAll(kept).endsWith("ABONNE 10;10 rue X;75001 PARIS;01 23 45 67 10;;Plombier\r\n"));
    QVERIFY(host.messages.isEmpty());
}

void TestBatchEngine::unwritableReport()
{
    const QString source = tenNumbers();
    // As for the result file, a folder in the way makes the write fail for any user.
    QVERIFY(QDir().mkpath(m_dir->filePath(QStringLiteral("liste_rapport.txt"))));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    // Every lookup succeeded, yet the end is not Finished: the missing report is the outcome the
    // user has to hear about.
    QCOMPARE(r.end, BatchEnd::ReportUnwritable);
    QVERIFY(!r.reportWritten);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))).count("\r\n"), 11);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Écriture impossible"));
    QVERIFY(host.messages.first().body.startsWith(
        QStringLiteral("Le rapport du traitement n'a pas pu être écrit dans le fichier liste_rapport.txt (is a "
                       "directory).")));
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Fichier rapport inaccessible)"));
    QVERIFY(host.last.closeVisible);
    QVERIFY(host.last.accederVisible);
    QVERIFY(!host.busyFlag);
    // The units are refreshed all the same, since they were spent by lookups that went well.
    QCOMPARE(host.creditCalls, 1);
}

void TestBatchEngine::sourceWithoutDot()
{
    // The only dot is in the folder name. Looking for the last dot in the whole path would put the
    // suffix inside "j.dupont" and write to another folder.
    const QString source = writeSource(QStringLiteral("j.dupont/numeros"), Lines({Num(1)}));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    const QString dest = m_dir->filePath(QStringLiteral("j.dupont/numeros_dest"));
    QCOMPARE(ReadAll(dest), Lines({BatchHeader(), QStringLiteral(";;;01 23 45 67 01")}));
    // The bare NONE is processed but unanswered, so the report reads 0 answered and 1 unanswered
    // for this single number.
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("j.dupont/numeros_rapport"))),
             Lines(ReportLines(source, dest, 1, 0, 1, 0, 0, 1)));
}

void TestBatchEngine::countsBeyond16Bits()
{
    QByteArray bytes;
    // Past 32767, where a signed 16-bit count would turn negative and the report would show the
    // wrong figure.
    for (int i = 0; i < 40000; ++i)
        bytes += "12345\r\n";
    bytes += "0102030405\r\n";
    const QString source = writeSource(QStringLiteral("liste.txt"), bytes);
    RecordingHost host;
    host.keepStates = false;
    // One unit for 40001 lines: the invalid ones are not looked up and need none.
    host.etat = {QStringLiteral("COMMANDE;1")};
    const BatchRunResult r = run(host, source);
    QCOMPARE(r.end, BatchEnd::Finished);
    QCOMPARE(r.counts.invalid, 40000);
    QCOMPARE(m_server->requestCount(), 1);
    QVERIFY(ReadAll(m_dir->filePath(QStringLiteral("liste_rapport.txt"))).contains("(non trait\xe9s) : 40000\r\n"));
    QCOMPARE(host.last.invalide, QStringLiteral("40000"));
}

// The run with one job serves as the reference, and the run with five must give the same two files
// byte for byte.
void TestBatchEngine::jobsMatchSequential()
{
    // Varied answers, and later numbers answered sooner, so that replies
    // come back out of order when several are in flight.
    QStringList lines;
    for (int i = 1; i <= 30; ++i) {
        lines << Num(i);
        // After each multiple of 7 come an invalid line and one without digits, so line positions
        // and number positions drift apart.
        if (i % 7 == 0)
            lines << QStringLiteral("123") << QStringLiteral("Ligne sans numéro");
        QString reply;
        // The remainder by 4 picks the reply: NONE, one subscriber, two, or an empty reply that
        // gives no row.
        switch (i % 4) {
        case 0: reply = QStringLiteral("NONE"); break;
        case 1: reply = Rec(QStringLiteral("UN %1").arg(i), QStringLiteral("a<br />b"), Num(i)) + kCrLf; break;
        case 2:
            reply = Rec(QStringLiteral("DEUX %1").arg(i), QStringLiteral("c"), Num(i)) + kCrLf
                + Rec(QStringLiteral("DEUX  BIS %1").arg(i), QStringLiteral("d"), Num(i)) + kCrLf;
            break;
        case 3: reply = QString(); break;
        }
        FakeResponse response = FakeResponse::text(Scrambled(reply));
        // The delay falls within each group of six: number 1 waits 25 ms, number 2 waits 20,
        // number 6 none. Requests sent together therefore come back in reverse order.
        response.delayMs = (30 - i) % 6 * 5;
        m_answers.insert(Num(i), response);
    }
    const QString source = writeSource(QStringLiteral("liste.txt"), Lines(lines));
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QString rapport = m_dir->filePath(QStringLiteral("liste_rapport.txt"));

    // One number always in error, three that pass on their second try.
    m_answers.insert(Num(13), FakeResponse::withStatus(404));
    QByteArray sequentialResult, sequentialReport;
    // The second pass starts afresh over the files of the first, including the progress file that
    // number 13 left behind.
    for (int jobs : {1, 5}) {
        m_server->clearRequests();
        // Refilled for each pass, because the first one used the three failures up.
        m_firstAnswers.clear();
        for (int i : {9, 18, 27})
            m_firstAnswers.insert(Num(i), {FakeResponse::withStatus(503)});
        const int connectionsBefore = m_server->connectionCount();
        RecordingHost host;
        host.etat = {QStringLiteral("COMMANDE;30")};
        const BatchRunResult r = run(host, source, false, jobs);
        QCOMPARE(r.end, BatchEnd::Finished);
        QCOMPARE(r.errorNumbers, QStringList{Num(13)});
        // Thirty first tries and one retry each for 9, 18 and 27. Number 13 gets a 404, which is
        // not sent again.
        QCOMPARE(m_server->requestCount(), 30 + 3);
        if (jobs == 1) {
            sequentialResult = ReadAll(dest);
            // With eight numbers of one row, eight of two and seven NONE, less number 13, the
            // reference holds 31 lines.
            sequentialReport = ReadAll(rapport);
            // The header, one, two and NONE rows, 13 (one row) in error.
            QCOMPARE(sequentialResult.count("\r\n"), 1 + 8 + 2 * 8 + 7 - 1);
            continue;
        }
        QCOMPARE(ReadAll(dest), sequentialResult);
        QCOMPARE(ReadAll(rapport), sequentialReport);
        QVERIFY(m_server->connectionCount() - connectionsBefore > 1); // really in parallel
    }
}

// A service that stops in the middle of a run: the message says what
// happened (nothing answers at its address), not only "check the connection".
void TestBatchEngine::lostServiceNamesItsCause()
{
    const QString source = tenNumbers();
    // Counts requests rather than looking at numbers: with one job the first two are 1 and 2, and
    // the third is 3.
    int answered = 0;
    m_server->setHandler(QStringLiteral("ResultatBox.asp"), [&](const RecordedRequest &r) {
        if (++answered <= 2)
            return Found(r.queryCp1252("num").right(2).toInt());
        // Stopped: this connection dropped, the address closed to the next ones.
        QTimer::singleShot(0, m_server.get(), [this] { m_server->close(); });
        // The first failure is a dropped connection, but by the retries nothing listens any more.
        // The message must give that later and more telling cause.
        return FakeResponse::failing(FakeResponse::Fault::CloseWithoutAnswer);
    });
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = run(host, source);

    QCOMPARE(r.end, BatchEnd::TransferFailed);
    QCOMPARE(host.messages.size(), 1);
    QCOMPARE(host.messages.first().title, QStringLiteral("Perte de connexion durant le traitement"));
    const QString body = host.messages.first().body;
    QVERIFY2(
        body.startsWith(QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro 01 23 45 67 03. "
                                       "Le serveur 127.0.0.1 a refusé la connexion")),
        qPrintable(body));
    // The general advice to check the network would mislead here, as the machine was reached and
    // refused the connection.
    QVERIFY2(!body.contains(QStringLiteral("vérifier votre connexion")), qPrintable(body));
}

// The requests a service of kAnswerMs per reply has received and not yet
// answered, as each new one comes.
class LoadGauge {
public:
    // The gauge works from arrival times and this figure, not from replies really sent. A handler
    // has to delay its answers by the same time, or the count means nothing.
    static constexpr qint64 kAnswerMs = 150;
    // The clock starts with the object, so all the times are relative to its creation.
    LoadGauge() { m_clock.start(); }
    qint64 now() const { return m_clock.elapsed(); }
    // Records a request arriving now; returns how many are then open, it included.
    int arrive()
    {
        const qint64 t = now();
        int open = 1;
        // A request is open until kAnswerMs after its arrival. With arrivals at 0 and 100 and a
        // new one at 160, the first is over at 150 and the second still open until 250, so the
        // result is 2.
        for (qint64 at : std::as_const(m_arrivals))
            open += at + kAnswerMs > t ? 1 : 0;
        // Added after the loop, because the new request is already counted by the starting value
        // of 1.
        m_arrivals << t;
        return open;
    }
    QList<qint64> arrivals() const { return m_arrivals; }

private:
    QElapsedTimer m_clock;
    QList<qint64> m_arrivals;
};

// A loaded service answers every other request 503: the run lowers its
// lookups in flight rather than keep it loaded, and still writes every row.
void TestBatchEngine::loadedServiceGetsFewerAtOnce()
{
    constexpr int kNumbers = 40;
    QStringList lines;
    QList<int> all;
    for (int i = 1; i <= kNumbers; ++i) {
        lines << Num(i);
        all << i;
    }
    const QString source = writeSource(QStringLiteral("liste.txt"), Lines(lines));
    // Captured by reference in the handler below, like the counters, so they must all outlive the
    // run, which they do as locals of the test.
    LoadGauge gauge;
    int requests = 0;
    qint64 firstRefusalAnswered = -1;
    int mostOpenBefore = 0, mostOpenAfter = 0;
    m_server->setHandler(QStringLiteral("ResultatBox.asp"), [&](const RecordedRequest &r) {
        const int open = gauge.arrive();
        const qint64 t = gauge.now();
        // Until the first refusal has had time to reach the run, the load is what the run chooses
        // by itself. After that moment, and a margin, it must have come down.
        if (firstRefusalAnswered < 0 || t < firstRefusalAnswered)
            mostOpenBefore = qMax(mostOpenBefore, open);
        // Lookups sent before the run heard of the refusal are answered
        // within two answer times of it, with room for a loaded machine.
        else if (t >= firstRefusalAnswered + 2 * LoadGauge::kAnswerMs + 300)
            mostOpenAfter = qMax(mostOpenAfter, open);
        FakeResponse answer = FakeResponse::withStatus(503);
        // Every second request is refused, retries included, so a number may be refused several
        // times before it gets through.
        if (++requests % 2 == 0) {
            // The refusal leaves the server only after the delay, so this is the time at which the
            // run can first know of it.
            if (firstRefusalAnswered < 0)
                firstRefusalAnswered = t + LoadGauge::kAnswerMs;
        } else {
            answer = Found(r.queryCp1252("num").right(2).toInt());
        }
        // Set on both kinds of answer. The gauge counts refused requests as open for just as long
        // as the others.
        answer.delayMs = int(LoadGauge::kAnswerMs);
        return answer;
    });
    // With half of the requests refused, two retries would leave some numbers in error. Twenty
    // make it practically certain that each gets its answer.
    m_retries = 20;
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;100")};
    const BatchRunResult r = run(host, source, false, 8);

    QCOMPARE(r.end, BatchEnd::Finished);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))), TenRows(all));
    // Shows that the run did go above 4 at first; otherwise the limit checked after the refusal
    // would prove nothing.
    QVERIFY2(mostOpenBefore > 4, qPrintable(QString::number(mostOpenBefore)));
    // Without this, a run that ended before the measuring period began would leave the maximum at
    // 0 and pass the next check by default.
    QVERIFY2(mostOpenAfter > 0, "no request measured once the run had slowed down");
    QVERIFY2(mostOpenAfter <= 4, qPrintable(QString::number(mostOpenAfter)));
}

// A 429 with Retry-After: no new lookup goes out before the time asked for,
// though the lookups before it come back meanwhile and leave room for more.
void TestBatchEngine::retryAfterHoldsNewLookups()
{
    constexpr int kNumbers = 20;
    QStringList lines;
    QList<int> all;
    for (int i = 1; i <= kNumbers; ++i) {
        lines << Num(i);
        all << i;
    }
    const QString source = writeSource(QStringLiteral("liste.txt"), Lines(lines));
    LoadGauge gauge;
    qint64 refusalAnswered = -1;
    QList<QPair<qint64, int>> sent; // when each number arrived
    m_server->setHandler(QStringLiteral("ResultatBox.asp"), [&](const RecordedRequest &r) {
        gauge.arrive();
        const int i = r.queryCp1252("num").right(2).toInt();
        // Time and number are stored together because the final check needs both: who came, and
        // how long after the refusal.
        sent << qMakePair(gauge.now(), i);
        FakeResponse answer = Found(i);
        answer.delayMs = int(LoadGauge::kAnswerMs);
        // The last of the first eight, refused at once: the seven before it
        // settle later and leave room for more lookups, which the run must
        // not send before the time asked for.
        if (i == 8 && refusalAnswered < 0) {
            // Replaces the whole answer, so the 150 ms delay is dropped with it, and this refusal
            // leaves before the replies to the seven others.
            answer = FakeResponse::withStatus(429);
            // In seconds, unlike the millisecond values used elsewhere in the tests. The test
            // expects the hold to last close to 2000 ms.
            answer.headers << qMakePair(QByteArray("Retry-After"), QByteArray("2"));
            refusalAnswered = gauge.now();
        }
        return answer;
    });
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;100")};
    const BatchRunResult r = run(host, source, false, 8);

    QCOMPARE(r.end, BatchEnd::Finished);
    QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))), TenRows(all));
    // Makes sure that number 8 was really refused; if not, the list of early requests below would
    // be compared with a meaningless time.
    QVERIFY(refusalAnswered >= 0);
    // Nothing past the first eight went out before the time asked for (less
    // the rounding of the clocks).
    QStringList early;
    // A hundred milliseconds less than the two seconds are allowed for. Number 8 itself is left
    // out, since it is in the list from before its refusal.
    for (const auto &[at, i] : std::as_const(sent))
        if (i > 8 && at < refusalAnswered + 1900)
            early << QStringLiteral("%1 at %2 ms").arg(i).arg(at - refusalAnswered);
    QVERIFY2(early.isEmpty(), qPrintable(early.join(QLatin1String(", ")) + QStringLiteral(" after the refusal")));
}

void TestBatchEngine::emptyPathDoesNothing()
{
    RecordingHost host;
    // Set before the run, so the later check shows that the engine clears the flag even when it
    // does nothing else.
    host.busyFlag = true;
    const BatchRunResult r = run(host, QString());
    QCOMPARE(r.end, BatchEnd::NotStarted);
    // Not even the panel is opened: an empty path, as when a file choice is cancelled, has to
    // leave the window as it was.
    QVERIFY(host.views.isEmpty());
    QVERIFY(host.messages.isEmpty());
    QVERIFY(!host.busyFlag);
    QCOMPARE(m_server->requestCount(), 0);
}

void TestBatchEngine::killedWhileWriting_data()
{
    QTest::addColumn<int>("cut"); // bytes taken off the end of the result file (-n: n bytes added)
    QTest::addColumn<bool>("refused");
    QTest::addColumn<QStringList>("sent"); // when taken up
    // The size of one row, taken as the difference between a file with that row and one with only
    // the header. Rows 1 to 3 have the same length, as their index is one digit long.
    const int row = int(TenRows({3}).size() - TenRows({}).size());
    // Killed after the progress record of number 3, before its rows: 3 is
    // sent again, the rest follows.
    QTest::newRow("rows of the last number missing")
        << row << false << QStringList{Num(3), Num(4), Num(5), Num(6), Num(7), Num(8), Num(9), Num(10)};
    // Killed in the middle of writing them: the half row is cut back.
    QTest::newRow("half a row") << row / 2 << false
                                << QStringList{Num(3), Num(4), Num(5), Num(6), Num(7), Num(8), Num(9), Num(10)};
    // The file agrees with the progress record, so number 3 is settled and the run goes on from 4.
    QTest::newRow("nothing missing") << 0 << false
                                     << QStringList{Num(4), Num(5), Num(6), Num(7), Num(8), Num(9), Num(10)};
    // What no kill leaves: the result file was changed by someone else. It
    // is not touched, nothing is sent.
    QTest::newRow("more than one number missing") << row + 10 << true << QStringList{};
    // Minus twelve makes the test add ten letters and a line break, so the file is longer than the
    // progress record says.
    QTest::newRow("lines added after the run") << -12 << true << QStringList{};
}

void TestBatchEngine::killedWhileWriting()
{
    QFETCH(int, cut);
    QFETCH(bool, refused);
    QFETCH(QStringList, sent);
    const QString source = stoppedAfter(3);
    QVERIFY(!source.isEmpty());
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // Confirms the starting point before the damage, so the byte counts below apply to a file of
    // known content.
    QCOMPARE(ReadAll(dest), TenRows({1, 2, 3}));
    {
        // The inner block closes the file before the run opens it, so the new size is really on
        // disk.
        QFile f(dest);
        QVERIFY(f.open(QIODevice::ReadWrite));
        if (cut >= 0) {
            QVERIFY(f.resize(f.size() - cut));
        } else {
            QVERIFY(f.seek(f.size()));
            f.write(QByteArray(-cut - 2, 'x') + "\r\n");
        }
    }
    // Taken after the damage: a refused run must leave even the altered file as it found it.
    const QByteArray before = ReadAll(dest);
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    const BatchRunResult r = resume(host, source);
    QCOMPARE(sentNumbers(), sent);
    if (refused) {
        QCOMPARE(r.end, BatchEnd::ResumeRefused);
        QCOMPARE(ReadAll(dest), before);
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages.first().title, QStringLiteral("Reprise impossible"));
        QVERIFY2(host.messages.first().body.startsWith(QStringLiteral(
                     "Le fichier résultat liste_dest.txt a été modifié depuis l'interruption du traitement.")),
                 qPrintable(host.messages.first().body));
        QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Reprise impossible)"));
        QVERIFY(host.last.closeVisible);
        QVERIFY(!host.busyFlag);
        // Kept on a refusal, so the user can put the right result file back and try again.
        QVERIFY(QFileInfo::exists(progressPath()));
        return;
    }
    QCOMPARE(r.end, BatchEnd::Finished);
    QCOMPARE(ReadAll(dest), TenRows());
}

// The machine went down: the result file lost its last rows, while the
// progress record that describes them reached the disk. The run goes back to
// the last checkpoint, which was written once the result file was on disk.
void TestBatchEngine::machineSwitchedOff()
{
    const QString source = tenNumbers();
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // Holds a copy of the checkpoint record, the 512 bytes at offset 1024, as it was after the
    // first number. Putting it back later plays a disk where the newer checkpoint did not arrive.
    QByteArray checkpointAfterOne;
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    host.onPanel = [&](const BatchPanelState &s) {
        // The first checkpoint is taken with the first number.
        if (s.traite == QLatin1String("1") && checkpointAfterOne.isEmpty()) {
            // A second handle on a file that the run has open. Only reading is asked for, so the
            // run is not disturbed.
            QFile f(progressPath());
            if (f.open(QIODevice::ReadOnly) && f.seek(1024))
                checkpointAfterOne = f.read(512);
        }
        if (s.traite == QLatin1String("4"))
            host.busyFlag = false;
    };
    QVERIFY(run(host, source).stopped);
    // A short or failed read would make the rest of the test write a damaged record, so the size
    // is checked first.
    QCOMPARE(checkpointAfterOne.size(), 512);
    {
        // Only what the checkpoint saw on disk survived, and half a row more.
        QFile progress(progressPath());
        QVERIFY(progress.open(QIODevice::ReadWrite));
        QVERIFY(progress.seek(1024));
        // The hot record still speaks of four numbers, while the checkpoint is back at one. The
        // result file, which is too short for the first, decides in favour of the second.
        QCOMPARE(progress.write(checkpointAfterOne), 512);
        QFile result(dest);
        QVERIFY(result.open(QIODevice::ReadWrite));
        // Row 1 whole, then 20 bytes of row 2. The run has to cut these back before it writes, or
        // row 2 would follow its own fragment.
        QVERIFY(result.resize(TenRows({1}).size() + 20));
    }
    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(again);
    const BatchResumeCheck check = engine.CheckResume(source, false);
    QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Resume);
    // Back at the checkpoint, one number is settled and nine are left, although four had been
    // looked up.
    QCOMPARE(check.left, 9);
    QCOMPARE(resume(again, source).end, BatchEnd::Finished);
    QCOMPARE(sentNumbers().first(), Num(2));
    QCOMPARE(sentNumbers().size(), 9);
    QCOMPARE(ReadAll(dest), TenRows());
}

void TestBatchEngine::damagedProgress_data()
{
    // `damage` picks what the test does to the file, and `reason` is the exact text expected.
    // Different faults give different texts, so a file refused by the wrong check makes its row
    // fail.
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QString>("reason");
    QTest::newRow("cut short") << "truncate"
                               << "Le fichier de reprise liste_dest.txt.reprise est endommagé ou incomplet.";
    QTest::newRow("both records damaged") << "records"
                                          << "Le fichier de reprise liste_dest.txt.reprise est endommagé ou incomplet.";
    QTest::newRow("log damaged") << "log"
                                 << "Le fichier de reprise liste_dest.txt.reprise est endommagé ou incomplet.";
    // One flipped byte in one record: the other one is not gone back to,
    // which would cut the result file back and buy its numbers again.
    QTest::newRow("hot record damaged") << "hot"
                                        << "Le fichier de reprise liste_dest.txt.reprise est endommagé ou incomplet.";
    QTest::newRow("checkpoint damaged") << "checkpoint"
                                        << "Le fichier de reprise liste_dest.txt.reprise est endommagé ou incomplet.";
    // Sealed again, as a crafted file would be.
    QTest::newRow("a number in error that is not one")
        << "number"
        << "Le fichier de reprise liste_dest.txt.reprise est endommagé ou incomplet.";
    QTest::newRow("counts beyond the source")
        << "counts 1000"
        << "Les décomptes du fichier de reprise liste_dest.txt.reprise dépassent les numéros du "
           "fichier source liste.txt.";
    QTest::newRow("counts a product by 100 would overflow")
        << "counts 36028797018963968"
        << "Les décomptes du fichier de reprise liste_dest.txt.reprise dépassent les "
           "numéros du fichier source liste.txt.";
    QTest::newRow("counts at the 64-bit limit")
        << "counts 9223372036854775000"
        << "Le fichier de reprise liste_dest.txt.reprise est endommagé ou incomplet.";
    QTest::newRow("more rows counted than the result file holds")
        << "found"
        << "Les décomptes du fichier de reprise liste_dest.txt.reprise ne correspondent pas aux lignes "
           "du fichier résultat liste_dest.txt.";
    QTest::newRow("not ours") << "foreign"
                              << "Le fichier liste_dest.txt.reprise n'est pas un fichier de reprise de Trivane.";
    QTest::newRow("newer format")
        << "newer"
        << "Le fichier de reprise liste_dest.txt.reprise a été écrit par une version plus récente de Trivane.";
    // A run of the first record only, taken up to write every record.
    QTest::newRow("the other record mode") << "mode"
                                           << "Le traitement interrompu n'écrivait que le premier abonné trouvé pour "
                                              "chaque numéro ; celui-ci les écrirait tous.";
}

// A progress file that cannot be trusted is refused with the reason, and
// neither the result file nor the service is touched.
void TestBatchEngine::damagedProgress()
{
    QFETCH(QString, damage);
    QFETCH(QString, reason);
    // A number in error, so that the log holds an entry.
    const QString source = stoppedAfter(3, 2);
    QVERIFY(!source.isEmpty());
    QFile f(progressPath());
    QVERIFY(f.open(QIODevice::ReadWrite));
    QByteArray bytes = f.readAll();
    // The log begins at 1536, after the header at 0, the hot record at 512 and the checkpoint at
    // 1024. A longer file shows that the entry for number 2 is there.
    QVERIFY(bytes.size() > 1536);
    if (damage == QLatin1String("truncate")) {
        // Cuts inside the hot record, which begins at 512, so neither it nor the checkpoint is
        // complete.
        bytes.truncate(700);
    } else if (damage == QLatin1String("records")) {
        // Changes bits of one byte in the sealed part of each record without sealing again, so
        // both checksums fail.
        bytes[512 + 40] = char(bytes[512 + 40] ^ 0x55);
        bytes[1024 + 40] = char(bytes[1024 + 40] ^ 0x55);
    } else if (damage == QLatin1String("log")) {
        // Byte 12 lies in the line start of the first log entry, and its seal no longer matches.
        // The entry is whole in length, which sets it apart from a tail cut short.
        bytes[1536 + 12] = char(bytes[1536 + 12] ^ 0x55);
    } else if (damage == QLatin1String("hot")) {
        bytes[512 + 40] = char(bytes[512 + 40] ^ 0x55);
    } else if (damage == QLatin1String("checkpoint")) {
        bytes[1024 + 40] = char(bytes[1024 + 40] ^ 0x55);
    } else if (damage == QLatin1String("number")) {
        // The entry of number 2 in error: kind, length, line start, number.
        QCOMPARE(bytes.mid(1536 + 16, 14), QByteArray("01 23 45 67 02"));
        // The same 14 characters in length, so the layout and the seal stay valid and only a check
        // of the number itself can refuse it. Accepted, the text after the digits would end up in
        // the query sent to the service.
        bytes.replace(1536 + 16, 14, "0123456702&a=b");
        Reseal(bytes, 1536, 8 + 8 + 14);
    } else if (damage.startsWith(QLatin1String("counts"))) {
        const qint64 more = damage.section(QLatin1Char(' '), 1).toLongLong();
        // All three states are raised by the same amount, and answered together with processed, so
        // they still agree with each other. What no longer fits is the size of the source.
        for (qsizetype state : kStates) {
            SetField(bytes, state + kAnswered, Field(bytes, state + kAnswered) + more);
            SetField(bytes, state + kProcessed, Field(bytes, state + kProcessed) + more);
        }
        // The hot record is 16 bytes followed by two states of 72, the checkpoint 16 bytes and one
        // state. Each has its own seal right after these.
        Reseal(bytes, 512, 16 + 144);
        Reseal(bytes, 1024, 16 + 72);
    } else if (damage == QLatin1String("found")) {
        // Only the found count goes up, by one: it still fits the source, but promises a row that
        // the result file does not have.
        for (qsizetype state : kStates)
            SetField(bytes, state + kFound, Field(bytes, state + kFound) + 1);
        Reseal(bytes, 512, 16 + 144);
        Reseal(bytes, 1024, 16 + 72);
    } else if (damage == QLatin1String("foreign")) {
        // Seven letters replace the start of the signature, so the file is not recognised at all,
        // whatever its records hold.
        bytes.replace(0, 7, "BONJOUR");
    } else {
        // A header written as a newer program (or one that wrote every
        // record) would: version or flags changed, sealed again.
        QByteArray header = bytes.left(24);
        if (damage == QLatin1String("newer"))
            header[16] = 2;
        else
            header[20] = char(header[20] ^ 1);
        Fnv64 seal;
        seal.add(header);
        const quint64 v = seal.value();
        for (int i = 0; i < 8; ++i)
            header.append(char(v >> (8 * i)));
        bytes.replace(0, 32, header);
    }
    // readAll() left the position at the end, and the truncated case is shorter than the file.
    // Both the size and the position therefore go back to zero before the write.
    QVERIFY(f.resize(0));
    QVERIFY(f.seek(0));
    QCOMPARE(f.write(bytes), bytes.size());
    f.close();
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    // Read after the damage and before the engine sees the files, to compare with at the end.
    const QByteArray result = ReadAll(dest);

    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(host);
    const BatchResumeCheck check = engine.CheckResume(source, false);
    QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Refused);
    // The check made beforehand and the run itself must give the same reason, so what the user is
    // told before starting holds when the run starts.
    QCOMPARE(check.reason, reason);
    const BatchRunResult r = resume(host, source);
    QCOMPARE(r.end, BatchEnd::ResumeRefused);
    QCOMPARE(r.error, reason);
    QCOMPARE(host.messages.size(), 1);
    QVERIFY(host.messages.first().body.startsWith(reason));
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(ReadAll(dest), result);
    // The progress file is not repaired, replaced or deleted by the refusal.
    QCOMPARE(ReadAll(progressPath()), bytes);
    QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Reprise impossible)"));
}

// The machine went down while the log grew: its last entry is cut short.
// That, and only that, is a torn tail: the run goes back to the checkpoint
// written before it.
void TestBatchEngine::logCutShortAtItsEnd()
{
    const QString source = tenNumbers();
    // Set after tenNumbers(), so it replaces the good answer. Number 2 goes to the log, and the
    // count of 3 that stops the run is reached with 1, 3 and 4.
    m_answers.insert(Num(2), FakeResponse::withStatus(404)); // an entry in the log
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    QByteArray checkpointAfterOne;
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    host.onPanel = [&](const BatchPanelState &s) {
        if (s.traite == QLatin1String("1") && checkpointAfterOne.isEmpty()) {
            // The checkpoint of the first number predates the log entry, so once put back it does
            // not expect any entry to be there.
            QFile f(progressPath());
            if (f.open(QIODevice::ReadOnly) && f.seek(1024))
                checkpointAfterOne = f.read(512);
        }
        if (s.traite == QLatin1String("3"))
            host.busyFlag = false;
    };
    QVERIFY(run(host, source).stopped);
    QCOMPARE(checkpointAfterOne.size(), 512);
    {
        QFile progress(progressPath());
        QVERIFY(progress.open(QIODevice::ReadWrite));
        QVERIFY(progress.seek(1024));
        QCOMPARE(progress.write(checkpointAfterOne), 512);
        // A whole entry is 30 bytes and its seal of 8, so ten bytes cannot be one.
        QVERIFY(progress.resize(1536 + 10)); // the entry of number 2, cut short
    }
    m_answers.insert(Num(2), Found(2));
    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(again);
    const BatchResumeCheck check = engine.CheckResume(source, false);
    QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Resume);
    QCOMPARE(check.left, 9);
    QCOMPARE(resume(again, source).end, BatchEnd::Finished);
    // Numbers 3 and 4 had been written but came after the checkpoint, so they are sent again. So
    // is 2, now as an ordinary number and no longer as one in error.
    QCOMPARE(sentNumbers(), (QStringList{Num(2), Num(3), Num(4), Num(5), Num(6), Num(7), Num(8), Num(9), Num(10)}));
    // In source order, since the earlier error on 2 was forgotten with the log entry.
    QCOMPARE(ReadAll(dest), TenRows());
}

void TestBatchEngine::keptRepliesAndAnEditedSource_data()
{
    QTest::addColumn<QString>("edit");    // of the ten lines, stopped at line 5
    QTest::addColumn<QList<int>>("sent"); // looked up when taken up, 0 for the new number
    // Lines 6 to 8 were answered while line 5 found the units exhausted:
    // their replies are kept.
    QTest::newRow("nothing edited") << "none" << QList<int>{5, 9, 10};
    QTest::newRow("a line after the stop deleted") << "delete 6" << QList<int>{5, 7, 8, 9, 10};
    QTest::newRow("the last kept line deleted") << "delete 8" << QList<int>{5, 9, 10};
    QTest::newRow("a line after the stop replaced") << "replace 7" << QList<int>{5, 0, 9, 10};
    // All the lines from 6 on move down by one, so the three kept replies are lost and seven
    // numbers are sent.
    QTest::newRow("a line inserted after the stop") << "insert 6" << QList<int>{5, 0, 6, 7, 8, 9, 10};
    QTest::newRow("a line inserted after the kept ones") << "insert 9" << QList<int>{5, 0, 9, 10};
}

// A reply kept for a number past the stop goes to a line only while that
// line holds that very number at that place: every line of the edited
// source ends with its own row, and no row names a number not in it.
void TestBatchEngine::keptRepliesAndAnEditedSource()
{
    QFETCH(QString, edit);
    QFETCH(QList<int>, sent);
    const QString source = tenNumbers();
    const QString other = QStringLiteral("01 23 45 99 99");
    // The new number has an answer of its own, so a row written from a kept reply by mistake would
    // show another number.
    m_answers.insert(
        other, FakeResponse::text(Scrambled(Rec(QStringLiteral("AUTRE"), QStringLiteral("1 rue Y"), other) + kCrLf)));
    m_answers.insert(Num(5), FakeResponse::text(Scrambled(QStringLiteral("CREDIT"))));
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    QCOMPARE(run(host, source, false, 4).end, BatchEnd::CreditExhausted);
    // Four jobs had 5 to 8 in flight when 5 found the units exhausted: eight requests, and three
    // replies to keep.
    QCOMPARE(sentNumbers().size(), 8);
    m_answers.insert(Num(5), Found(5));

    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << Num(i);
    const QString what = edit.section(QLatin1Char(' '), 0, 0);
    // Line numbers count from 1, hence the -1 below. "none" has no second word, which reads as 0,
    // and none of the branches uses it.
    const int at = edit.section(QLatin1Char(' '), 1, 1).toInt();
    if (what == QLatin1String("delete"))
        lines.removeAt(at - 1);
    else if (what == QLatin1String("replace"))
        lines[at - 1] = other;
    else if (what == QLatin1String("insert"))
        lines.insert(at - 1, other);
    // The same path is written over, so the result and progress files of the first run still
    // belong to this source.
    QCOMPARE(writeSource(QStringLiteral("liste.txt"), Lines(lines)), source);

    m_server->clearRequests();
    RecordingHost again;
    again.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(again);
    // The number announced before the resumption must already take the edited lines into account,
    // not only what the first run had left.
    QCOMPARE(engine.CheckResume(source, false).left, sent.size());
    const BatchRunResult r = resume(again, source, 4);
    QCOMPARE(r.end, BatchEnd::Finished);
    QStringList expected;
    for (int i : sent)
        expected << (i == 0 ? other : Num(i));
    QStringList asked = sentNumbers();
    // Both lists are sorted: four jobs give no fixed order, and the new number sorts apart from
    // the others.
    asked.sort();
    expected.sort();
    QCOMPARE(asked, expected);
    // The real proof: one row per line of the edited source, in its order, with neither a deleted
    // number nor a doubled one.
    QCOMPARE(RowNumbers(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt")))), lines);
    QCOMPARE(r.counts.processed, lines.size());
    QCOMPARE(r.counts.found, lines.size());
}

void TestBatchEngine::nothingToTakeUp_data()
{
    QTest::addColumn<QString>("before"); // what an earlier run left
    QTest::newRow("nothing: the run starts afresh") << "nothing";
    QTest::newRow("a result file: refused") << "result";
    QTest::newRow("all done but the report: only the report") << "no report";
}

// Taking up when no number is left: never a silent new run.
void TestBatchEngine::nothingToTakeUp()
{
    QFETCH(QString, before);
    const QString source = tenNumbers();
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QString rapport = m_dir->filePath(QStringLiteral("liste_rapport.txt"));
    QByteArray report;
    if (before != QLatin1String("nothing")) {
        // Filled from inside the run, because the progress file is gone by the time run() returns.
        QByteArray progress;
        RecordingHost first;
        first.etat = {QStringLiteral("COMMANDE;10")};
        first.onPanel = [&](const BatchPanelState &s) {
            // The run is over, its report not yet written.
            if (s.etat == QStringLiteral("(Traitement terminé)") && progress.isEmpty())
                progress = ReadAll(progressPath());
        };
        QCOMPARE(run(first, source).end, BatchEnd::Finished);
        QVERIFY(progress.startsWith("TRIVANE-REPRISE")); // still there once the last number is done
        QVERIFY(!QFileInfo::exists(progressPath()));
        report = ReadAll(rapport);
        if (before == QLatin1String("no report")) {
            // Putting the progress file back and removing the report gives the state of a program
            // killed between the last row and the report.
            QVERIFY(WriteAll(progressPath(), progress));
            QVERIFY(QFile::remove(rapport));
        }
        m_server->clearRequests();
    }
    // Also used when nothing was run before, where it is the "<missing>" text and the case returns
    // before comparing it.
    const QByteArray result = ReadAll(dest);
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(host);
    // Asked before resume(), which changes what there is to find.
    const BatchResumeCheck check = engine.CheckResume(source, false);
    const BatchRunResult r = resume(host, source);
    if (before == QLatin1String("nothing")) {
        QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Nothing);
        QCOMPARE(r.end, BatchEnd::Finished);
        // The user asked to resume, but a full run took place, and the result says so.
        QVERIFY(!r.resumed);
        QCOMPARE(sentNumbers().size(), 10);
        QCOMPARE(ReadAll(dest), TenRows());
        return;
    }
    QCOMPARE(m_server->requestCount(), 0);
    QCOMPARE(ReadAll(dest), result);
    if (before == QLatin1String("result")) {
        QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Done);
        // An existing result without a progress file looks like finished work. Starting again
        // would overwrite it and spend ten units, so the run declines.
        QCOMPARE(r.end, BatchEnd::NothingToResume);
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages.first().title, QStringLiteral("Rien à reprendre"));
        QCOMPARE(host.messages.first().body,
                 QStringLiteral("Le fichier résultat liste_dest.txt existe déjà et aucun traitement interrompu de "
                                "liste.txt n'est à reprendre : rien n'a été modifié."));
        QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Rien à reprendre)"));
        QCOMPARE(ReadAll(rapport), report);
        QCOMPARE(host.creditCalls, 0);
        return;
    }
    QVERIFY2(check.verdict == BatchResumeCheck::Verdict::Resume, qPrintable(check.reason));
    // Resumable with no number left: what remains is the report, made from the counts in the
    // progress file.
    QCOMPARE(check.left, 0);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.resumed);
    QVERIFY(r.reportWritten);
    // The same report as the uninterrupted run wrote, so no count was lost or added on the way.
    QCOMPARE(ReadAll(rapport), report);
    QCOMPARE(host.creditCalls, 1); // the units, asked at the end as ever
    QVERIFY(host.messages.isEmpty());
    QVERIFY(!QFileInfo::exists(progressPath()));
}

// A run holds its result file: another one over it, here or in another
// process, is refused before it touches anything.
void TestBatchEngine::lockedResultFile()
{
    const QString source = tenNumbers();
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    {
        // Plays another program at work on the same source. The block ends its life, and with it
        // the lock, before the second half of the test.
        QLockFile other(BatchLockName(source));
        // A wait of 0 ms: the lock is free at this point, and if it were not the test should fail
        // at once.
        QVERIFY(other.tryLock(0));
        RecordingHost host;
        host.etat = {QStringLiteral("COMMANDE;10")};
        BatchEngine engine(host);
        const BatchResumeCheck check = engine.CheckResume(source, false);
        QCOMPARE(check.verdict, BatchResumeCheck::Verdict::Locked);
        QCOMPARE(check.title, QStringLiteral("Traitement déjà en cours"));
        // A fresh start is refused just like a resumption, since both would write to the same
        // result file.
        const BatchRunResult r = run(host, source);
        QCOMPARE(r.end, BatchEnd::Locked);
        QCOMPARE(host.messages.size(), 1);
        QCOMPARE(host.messages.first().title, QStringLiteral("Traitement déjà en cours"));
        QCOMPARE(host.messages.first().body, check.reason);
        QVERIFY2(check.reason.startsWith(QStringLiteral("Le fichier liste.txt est déjà en cours de traitement")),
                 qPrintable(check.reason));
        QCOMPARE(host.last.etat, QStringLiteral("(Erreur : Traitement déjà en cours)"));
        QVERIFY(host.last.closeVisible);
        QVERIFY(!host.busyFlag);
        QCOMPARE(m_server->requestCount(), 0);
        QVERIFY(!QFileInfo::exists(dest));
        QVERIFY(!QFileInfo::exists(progressPath()));
    }
    // Free again: the run goes, and lets the lock go at its end.
    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    QCOMPARE(run(host, source).end, BatchEnd::Finished);
    QCOMPARE(ReadAll(dest), TenRows());
    // The lock file is removed at the end of the run, so it does not stay in view next to the
    // user's files.
    QVERIFY(!QFileInfo::exists(BatchLockName(source)));
}

void TestBatchEngine::percentNeverOverflows_data()
{
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    // The smallest part whose product by 100 no longer fits in 64 bits. Twice this value still
    // fits, so it can serve as the whole.
    constexpr qint64 kBeyond = kMax / 100 + 1; // times 100 overflows
    QTest::addColumn<qint64>("part");
    QTest::addColumn<qint64>("whole");
    QTest::addColumn<qint64>("percent");
    QTest::newRow("10 of 11") << qint64(10) << qint64(11) << qint64(90);
    // A whole of zero or less gives 0 instead of a division by zero or a negative share, and a
    // negative part gives 0 too.
    QTest::newRow("nothing of nothing") << qint64(0) << qint64(0) << qint64(0);
    QTest::newRow("a negative whole") << qint64(5) << qint64(-1) << qint64(0);
    QTest::newRow("a negative part") << qint64(-5) << qint64(10) << qint64(0);
    // A plain part * 100 / whole would overflow before the division and give nonsense, where the
    // answer is simply 50.
    QTest::newRow("half, beyond the product") << kBeyond << 2 * kBeyond << qint64(50);
    QTest::newRow("the largest count") << kMax << kMax << qint64(100);
}

void TestBatchEngine::percentNeverOverflows()
{
    QFETCH(qint64, part);
    QFETCH(qint64, whole);
    QFETCH(qint64, percent);
    QCOMPARE(BatchPercent(part, whole), percent);
}

void TestBatchEngine::sourceChanged_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("refused");
    QTest::newRow("a line edited before the point reached") << "edit 2" << true;
    QTest::newRow("a line removed before it") << "remove 1" << true;
    QTest::newRow("a line added before it") << "add 0" << true;
    // The fifth line was itself looked up, so the protected part includes it.
    QTest::newRow("the last line reached edited") << "edit 5" << true;
    QTest::newRow("a line edited after it") << "edit 7" << false;
    QTest::newRow("a line added at the end") << "add 10" << false;
    // Only three lines are left, fewer than the five already settled.
    QTest::newRow("cut before the point reached") << "cut 3" << true;
    // The last line reached had no line break; lines were added after it.
    QTest::newRow("lines added after a last line without its break") << "grow 5" << false;
}

// The part of the source already settled must be what it was: anything else
// would mix two files in one result.
void TestBatchEngine::sourceChanged()
{
    QFETCH(QString, change);
    QFETCH(bool, refused);
    const QString what = change.section(QLatin1Char(' '), 0, 0);
    const int at = change.section(QLatin1Char(' '), 1, 1).toInt();
    QStringList lines;
    for (int i = 1; i <= 10; ++i)
        lines << Num(i);
    if (what == QLatin1String("grow")) {
        // Five numbers, the last without a line break, all looked up; one
        // of them in error so that the run is left to take up.
        tenNumbers();
        // Replaces the answer that tenNumbers() has just registered. Without a number in error the
        // run would end complete and remove its progress file.
        m_answers.insert(Num(2), FakeResponse::withStatus(404));
        QByteArray five = Lines(lines.mid(0, at));
        // Takes the final CR LF off, so the file ends right after the fifth number.
        five.chop(2);
        const QString source = writeSource(QStringLiteral("liste.txt"), five);
        RecordingHost first;
        first.etat = {QStringLiteral("COMMANDE;10")};
        QCOMPARE(run(first, source).errorNumbers, QStringList{Num(2)});
        m_answers.remove(Num(2));
        m_answers.insert(Num(2), Found(2));
        // The fifth line now has its break and five more follow. The settled part differs only by
        // what comes after its last character, which must not count as a change.
        QCOMPARE(writeSource(QStringLiteral("liste.txt"), Lines(lines)), source);
        m_server->clearRequests();
        RecordingHost host;
        host.etat = {QStringLiteral("COMMANDE;10")};
        const BatchRunResult r = resume(host, source);
        QCOMPARE(r.end, BatchEnd::Finished);
        // The number in error is tried before the new lines.
        QCOMPARE(sentNumbers(), (QStringList{Num(2), Num(6), Num(7), Num(8), Num(9), Num(10)}));
        // Its row therefore comes after that of 5 and before that of 6.
        QCOMPARE(ReadAll(m_dir->filePath(QStringLiteral("liste_dest.txt"))), TenRows({1, 3, 4, 5, 2, 6, 7, 8, 9, 10}));
        return;
    }
    const QString source = stoppedAfter(5);
    QVERIFY(!source.isEmpty());
    if (what == QLatin1String("edit"))
        lines[at - 1] = QStringLiteral("01 99 99 99 %1").arg(at, 2, 10, QLatin1Char('0'));
    else if (what == QLatin1String("remove"))
        lines.removeAt(at - 1);
    else if (what == QLatin1String("add"))
        lines.insert(at, Num(11));
    else
        lines = lines.mid(0, at);
    m_answers.insert(Num(11), Found(11));
    QCOMPARE(writeSource(QStringLiteral("liste.txt"), Lines(lines)), source);
    const QString dest = m_dir->filePath(QStringLiteral("liste_dest.txt"));
    const QByteArray result = ReadAll(dest);

    RecordingHost host;
    host.etat = {QStringLiteral("COMMANDE;10")};
    BatchEngine engine(host);
    // The check made beforehand already compares the settled lines, so the user learns of the
    // change before starting.
    QCOMPARE(engine.CheckResume(source, false).verdict,
             refused ? BatchResumeCheck::Verdict::Refused : BatchResumeCheck::Verdict::Resume);
    const BatchRunResult r = resume(host, source);
    if (refused) {
        QCOMPARE(r.end, BatchEnd::ResumeRefused);
        QVERIFY2(r.error.startsWith(QStringLiteral("Le fichier source liste.txt a été modifié avant l'endroit où le "
                                                   "traitement s'était arrêté")),
                 qPrintable(r.error));
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(ReadAll(dest), result);
        return;
    }
    QCOMPARE(r.end, BatchEnd::Finished);
    QStringList expected;
    // Index 5 is the sixth line, the first one not settled. With a line added at the end this runs
    // from 6 to the new number 11.
    for (int i = 5; i < lines.size(); ++i)
        expected << lines.at(i);
    QCOMPARE(sentNumbers(), expected);
    // The totals cover the whole source, the five numbers of the first run included, and not only
    // those sent after the resumption.
    QCOMPARE(r.counts.valid, lines.size());
    QCOMPARE(r.counts.processed, lines.size());
}

// A main without a graphical interface: QCoreApplication gives the event loop that the server and
// the timers need, so the tests run on a machine without a display.
QTEST_GUILESS_MAIN(TestBatchEngine)
#include "tst_batchengine.moc"
