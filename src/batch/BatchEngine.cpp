#include "BatchEngine.h"

#include "batch/BatchMessages.h"
#include "batch/BatchProgress.h"
#include "batch/LineReader.h"
#include "platform/Process.h"

#include "account/EtatCompte.h"
#include "account/Options.h"
#include "http/InetControl.h"
#include "shell/Cp1252.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMap>
#include <QThread>
#include <QTimer>

#include <cstdlib>
#include <deque>
#include <functional>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr qint64 kChunk = 64 * 1024;
constexpr int kMaxJobs = 64;
static_assert(kMaxJobs == kMaxLookupsInFlight, "the setting and the engine share one bound");
// A loaded service (429, 503): the lookups in flight are halved at most once
// in this time, and stay lowered at least this long before they grow again.
constexpr qint64 kPaceCutGapMs = 1000;
constexpr qint64 kPaceCalmMs = 2000;
constexpr qint64 kEventsEveryMs = 10;
// After this many numbers in a row in error, the service is taken for broken.
constexpr int kErrorsInRowLimit = 5;
// How often both files are put on the disk itself, so that a machine
// switched off loses at most that much of the run.
constexpr qint64 kCheckpointEveryMs = 2000;

// Line breaks of a file, counted the way LineReader ends lines, one chunk at a time.
bool CountLineBreaks(const QString &path, qint64 *breaks, QString *error)
{
    QFile file;
    if (!OpenBatchSource(file, path, error))
        return false;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    qint64 count = 0;
    bool afterCr = false;
    for (;;) {
        const qint64 got = file.read(chunk.data(), kChunk);
        if (got < 0) {
            *error = file.errorString();
            return false;
        }
        if (got == 0)
            break;
        const char *d = chunk.constData();
        for (qint64 i = 0; i < got; ++i) {
            if (d[i] == '\r') {
                ++count;
                afterCr = true;
            } else {
                if (d[i] == '\n' && !afterCr)
                    ++count;
                afterCr = false;
            }
        }
    }
    *breaks = count;
    return true;
}

// Writes every byte of an unbuffered file, or says why not. A write the
// system took only in part (the disk filling up) leaves no error behind:
// the next one, which fails, names the cause.
bool WriteFully(QFileDevice &file, const char *data, qint64 size, QString *error)
{
    file.unsetError();
    for (qint64 done = 0; done < size;) {
        const qint64 written = file.write(data + done, size - done);
        if (written <= 0) {
            // Cleared, the device gives its text for no cause at all.
            const QString cause = file.errorString();
            file.unsetError();
            *error = cause != file.errorString() ? cause : QStringLiteral("écriture refusée");
            return false;
        }
        done += written;
    }
    return true;
}

// The result file, open for the whole run. Every number's rows are handed
// to the system at once (unbuffered), so a run killed at any moment leaves
// whole rows; a write that fails half-way is cut back to the last whole row,
// and no buffered remainder can come back at close.
class ResultFile {
public:
    explicit ResultFile(std::unique_ptr<QFile> file) : m_file(std::move(file)) {}

    bool create(const QByteArray &header, QString *error)
    {
        if (!m_file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
            *error = m_file->errorString();
            return false;
        }
        return append(header, error);
    }

    // The file of a run taken up again: a half-written tail cut back to
    // `cutTo` (-1: none), then only ever appended to.
    bool reopen(qint64 cutTo, QString *error)
    {
        if (!m_file->open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
            *error = m_file->errorString();
            return false;
        }
        if (cutTo >= 0 && !m_file->resize(cutTo)) {
            *error = m_file->errorString();
            return false;
        }
        m_size = m_file->size();
        if (!m_file->seek(qMax<qint64>(0, m_size - BatchProgressState::kTailBytes))) {
            *error = m_file->errorString();
            return false;
        }
        m_tail = m_file->read(BatchProgressState::kTailBytes);
        if (!m_file->seek(m_size)) {
            *error = m_file->errorString();
            return false;
        }
        return true;
    }

    bool append(const QByteArray &bytes, QString *error)
    {
        if (!WriteFully(*m_file, bytes.constData(), bytes.size(), error)) {
            m_file->resize(m_size);
            m_file->seek(m_size);
            return false;
        }
        m_size += bytes.size();
        constexpr qsizetype kTail = BatchProgressState::kTailBytes;
        m_tail = bytes.size() >= kTail ? bytes.right(kTail) : m_tail.right(kTail - bytes.size()) + bytes;
        return true;
    }

    // The digest of the file's last bytes once `bytes` are appended: what a
    // progress record says the file ends with. Every number goes through
    // here, so the two pieces are read where they lie.
    quint64 TailDigestAfter(const QByteArray &bytes) const
    {
        constexpr qsizetype kTail = BatchProgressState::kTailBytes;
        const qsizetype fromBytes = qMin(bytes.size(), kTail);
        const qsizetype fromTail = qMin(m_tail.size(), kTail - fromBytes);
        Fnv64 digest;
        digest.add(m_tail.constData() + m_tail.size() - fromTail, fromTail);
        digest.add(bytes.constData() + bytes.size() - fromBytes, fromBytes);
        return digest.value();
    }
    bool sync() { return SyncToDisk(*m_file); }

private:
    std::unique_ptr<QFile> m_file;
    qint64 m_size = 0; // bytes of whole rows written
    QByteArray m_tail; // the last of them
};

class LookupWorker : public QObject {
public:
    InetControl *http = nullptr; // made in the worker's thread, on first use
};

// Lookups on worker threads, each with its own HTTP client and the same
// RequeteNumero as every other lookup. Completions come back on the thread
// that owns the pool.
class LookupPool : public QObject {
public:
    using Done = std::function<void(quint64 id, const LookupReply &reply)>;

    LookupPool(int size, Done done) : m_done(std::move(done))
    {
        for (int i = 0; i < size; ++i) {
            auto *thread = new QThread;
            auto *worker = new LookupWorker;
            worker->moveToThread(thread);
            connect(thread, &QThread::finished, worker, &QObject::deleteLater);
            thread->start();
            m_threads.push_back(thread);
            m_workers.push_back(worker);
            m_idle.push_back(i);
        }
    }

    // The run drains every lookup before it lets the pool go.
    ~LookupPool() override
    {
        for (QThread *thread : m_threads)
            thread->quit();
        for (QThread *thread : m_threads) {
            thread->wait();
            delete thread;
        }
    }

    bool hasIdle() const { return !m_idle.empty(); }

    void start(quint64 id, const QString &num)
    {
        const int w = m_idle.back();
        m_idle.pop_back();
        LookupWorker *worker = m_workers[w];
        LookupPool *pool = this;
        QMetaObject::invokeMethod(
            worker,
            [worker, pool, id, num, w] {
                if (!worker->http)
                    worker->http = new InetControl(worker);
                const LookupReply reply = RequeteNumero(*worker->http, num, false, -1);
                QMetaObject::invokeMethod(
                    pool, [pool, id, w, reply] { pool->finished(w, id, reply); }, Qt::QueuedConnection);
            },
            Qt::QueuedConnection);
    }

private:
    void finished(int w, quint64 id, const LookupReply &reply)
    {
        m_idle.push_back(w);
        m_done(id, reply);
    }

    Done m_done;
    std::vector<QThread *> m_threads;
    std::vector<LookupWorker *> m_workers;
    std::vector<int> m_idle;
};

const QString kEtatAnalyse = QStringLiteral("(Analyse du fichier source en cours)");
const QString kEtatVerification = QStringLiteral("(Vérification du compte)");
const QString kEtatTraitement = QStringLiteral("(Traitement du fichier en cours)");
const QString kEtatTermine = QStringLiteral("(Traitement terminé)");
const QString kEtatCompteInexistant = QStringLiteral("(Erreur : Compte inexistant)");
const QString kEtatCreditInsuffisant = QStringLiteral("(Erreur : Crédit insuffisant)");
const QString kEtatSourceIllisible = QStringLiteral("(Erreur : Fichier source illisible)");
const QString kEtatResultatInaccessible = QStringLiteral("(Erreur : Fichier résultat inaccessible)");
const QString kEtatRapportInaccessible = QStringLiteral("(Erreur : Fichier rapport inaccessible)");
const QString kEtatConnexion = QStringLiteral("(Erreur : Connexion interrompue)");
const QString kEtatErreurs = QStringLiteral("(Erreur : Service en erreur)");
const QString kEtatRepriseImpossible = QStringLiteral("(Erreur : Reprise impossible)");
const QString kEtatVerrou = QStringLiteral("(Erreur : Traitement déjà en cours)");
const QString kEtatRienAReprendre = QStringLiteral("(Erreur : Rien à reprendre)");

// Whether the part of the source an unfinished run settled is byte for byte
// what it was. Bytes, not lines: a last line that had no line break and got
// one, with lines added after it, is still the same part.
bool SettledPartUnchanged(const QString &sourcePath, const BatchProgressState &state)
{
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly) || file.size() < state.sourceOffset)
        return false;
    QByteArray chunk(kChunk, Qt::Uninitialized);
    Fnv64 digest;
    for (qint64 left = state.sourceOffset; left > 0;) {
        const qint64 got = file.read(chunk.data(), qMin(left, kChunk));
        if (got <= 0)
            return false;
        digest.add(chunk.constData(), got);
        left -= got;
    }
    return digest.value() == state.sourceDigest;
}

// Whether a reply kept by an earlier run stands for this line: the line must
// still hold that very number at that place.
bool KeptFor(const QHash<qint64, BatchKeptReply> &kept, qint64 lineStart, const QString &num)
{
    const auto it = kept.constFind(lineStart);
    return it != kept.cend() && it->num == num;
}

// The numbers an unfinished run still has to look up: those in error, and
// the valid lines after the settled part but for the replies kept for them.
class ResumeCount {
public:
    explicit ResumeCount(const BatchResumePlan &plan) : m_plan(plan)
    {
        for (const BatchProgressEntry &e : plan.errors)
            if (!KeptFor(plan.parked, e.lineStart, e.num))
                ++m_left;
    }

    void line(const LineReader &reader, LineClass cls, const QString &num)
    {
        if (cls != LineClass::Valid)
            return;
        if (reader.lineStart() < m_plan.state.sourceOffset)
            ++m_settledValid;
        else if (!KeptFor(m_plan.parked, reader.lineStart(), num))
            ++m_left;
    }

    qint64 left() const { return m_left; }

    // Counts no run of this source can have written: more numbers settled
    // than the settled part holds.
    bool impossible() const { return m_plan.state.processed + m_plan.errors.size() > m_settledValid; }

private:
    const BatchResumePlan &m_plan;
    qint64 m_left = 0;
    qint64 m_settledValid = 0;
};

// The lock of a run's result file. Only the death of its owner frees a lock
// another process holds: a run lasts as long as it needs.
std::unique_ptr<QLockFile> ResultLock(const QString &sourcePath)
{
    auto lock = std::make_unique<QLockFile>(BatchLockName(sourcePath));
    lock->setStaleLockTime(0);
    return lock;
}

} // namespace

qint64 BatchRetryWaitMs(int retry, int firstDelayMs, qint64 retryAfterMs)
{
    const qint64 cap = BatchEngine::kMaxRetryWaitMs;
    if (retryAfterMs >= 0)
        return qMin(retryAfterMs, cap);
    const qint64 wait = qint64(qMax(0, firstDelayMs)) << qBound(0, retry - 1, 20);
    return qMin(wait, cap);
}

QString BatchFileName(const QString &path)
{
    const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(sep + 1);
}

// ---------------------------------------------------------------------------

BatchHost::BatchHost() = default;
BatchHost::~BatchHost() = default;

void BatchHost::processEvents()
{
    QCoreApplication::processEvents();
}

void BatchHost::clearRightPane()
{
}

void BatchHost::showBatchPanel()
{
}

LookupReply BatchHost::lookup(const QString &num)
{
    if (!m_http)
        m_http = std::make_unique<InetControl>();
    return RequeteNumero(*m_http, num, false, -1);
}

// ---------------------------------------------------------------------------

// One run: its files, counters and the lookups in flight.
//
// Outcomes are settled in source order. The settled part of the source, the
// rows written for it and the counts are the progress kept beside the result
// file; a number that ended in error is settled as such and sent again when
// the run is taken up. When the run stops before the end (Stop, a halt), the
// first number without an outcome ends the settled part; replies already
// paid for numbers after it are kept in the progress file, not written, so
// that the result file stays in source order and nothing is bought twice.
class BatchEngine::Run {
public:
    Run(BatchHost &host, BatchPanelState &panel, const BatchEngine &engine, bool premierSeul)
        : m_host(host), m_panel(panel), m_jobs(engine.m_jobs), m_retries(engine.m_retries),
          m_retryDelayMs(engine.m_retryDelayMs), m_premierSeul(premierSeul), m_openResult(engine.m_openResult)
    {
    }

    BatchRunResult exec(const QString &sourcePath, BatchStart start);

private:
    // How a run leaves its panel once it has said why it ended: closed
    // (progress full, Stop hidden, Close shown), or as the path that ended it
    // set it. What returns it is [[nodiscard]]: a failure whose ending were
    // dropped would leave its panel open.
    enum class Ending { PanelClosed, PanelAsIs };

    [[nodiscard]] Ending process(const QString &sourcePath, BatchStart start);

    // Why the processing pass stopped before the source's end.
    enum class Halt { None, AccountRefused, CreditExhausted, Transfer, ErrorsInRow, ResultWrite, SourceRead };

    struct Slot {
        QString num;
        qint64 lineStart = 0;
        qint64 lineEnd = 0;      // a source line: the settled part then reaches here
        quint64 digest = 0;      // of the source up to lineEnd
        bool fromErrors = false; // in error in an earlier run, sent again
        enum class St { InFlight, RetryWait, Done } st = St::InFlight;
        int retries = 0;
        qint64 dueMs = 0;       // RetryWait: when to send again
        bool abandoned = false; // stopped before an outcome came
        LookupReply reply;
    };

    void publish() { m_host.panelChanged(m_panel); }
    void tell(const MessageEchec &message) { m_host.message(message.titre, message.texte); }
    // Between two lines: the host's events run at most every few
    // milliseconds, often enough for a Stop click and painting, while a
    // loopback lookup or a line of the analysis takes a few microseconds.
    void letEventsRun()
    {
        if (m_sinceEvents.isValid() && m_sinceEvents.elapsed() < kEventsEveryMs)
            return;
        m_host.processEvents();
        m_sinceEvents.start();
    }
    void showCounts();
    void closingStep();
    bool openOutputs(const BatchResumePlan *plan, QString *error);
    void processingPass();
    bool nextSlot(Slot *slot, bool *sourceEnd);
    void launch(Slot &slot, quint64 id);
    void completed(quint64 id, const LookupReply &reply);
    void afterReply(Slot &slot);
    void adaptPace(const LookupReply &reply);
    void waitForFront();
    void handle(Slot &slot);
    bool settle(const Slot &slot, const QString &word);
    bool settleError(const Slot &slot);
    bool commit(const Slot &slot, const BatchProgressState &after, const QByteArray &rows,
                const QList<BatchProgressEntry> &entries);
    void keepReply(const Slot &slot);
    void checkpointIfDue(bool now);
    [[nodiscard]] Ending failure(const QString &etat, const MessageEchec &message, bool writeReport);
    bool writeReport(QString *error);
    void finishErrors();

    BatchHost &m_host;
    BatchPanelState &m_panel;
    const int m_jobs;
    // The lookups kept in flight now: m_jobs, fewer while the service is loaded.
    int m_pace = 0;
    qint64 m_paceCutMs = -1;  // when it was last lowered
    qint64 m_calmUntilMs = 0; // it grows again from then on
    qint64 m_holdUntilMs = 0; // no new lookup before then (the service's Retry-After)
    int m_cleanReplies = 0;   // since it last changed
    const int m_retries;
    const int m_retryDelayMs;
    const bool m_premierSeul;
    const BatchEngine::FileOpener m_openResult;

    BatchRunResult m_r;
    QString m_progressPath;
    bool m_progressHeld = false; // another program keeps it from being replaced
    std::unique_ptr<ResultFile> m_result;
    BatchProgressWriter m_progress;
    bool m_progressOk = false;
    BatchProgressState m_state; // what the files hold, settled
    std::unique_ptr<LineReader> m_reader;
    QList<BatchProgressEntry> m_resend; // numbers in error from an earlier run, to send first
    qsizetype m_resendNext = 0;
    QHash<qint64, BatchKeptReply> m_kept; // replies kept by an earlier run, by line start
    std::unique_ptr<QLockFile> m_lock;    // held for the whole run
    QMap<qint64, QString> m_errors;       // numbers in error now, by line start
    std::deque<Slot> m_window;            // lookups in source order, oldest first
    quint64 m_firstId = 0;                // id of m_window.front()
    quint64 m_nextId = 0;
    std::unique_ptr<LookupPool> m_pool;
    QElapsedTimer m_clock;
    QTimer *m_wake = nullptr;
    Halt m_halt = Halt::None;
    bool m_unsettled = false; // a number went without an outcome: the rest is kept, not written
    bool m_abandoned = false; // ... because of a Stop
    int m_errorsInRow = 0;
    QString m_haltDetail;
    FailureInfo m_haltWhy; // what stopped a run that lost the service
    bool m_writeBroken = false;
    QElapsedTimer m_sinceEvents;
    QElapsedTimer m_sinceCheckpoint;
};

void BatchEngine::Run::showCounts()
{
    const BatchCounts &c = m_r.counts;
    m_panel.ko = QString::number(c.unanswered);
    m_panel.ok = QString::number(c.answered);
    m_panel.trouve = QString::number(c.found);
    m_panel.traite = QString::number(c.processed);
    m_panel.reste = QString::number(c.remaining());
    m_panel.erreurs = QString::number(c.errors);
}

void BatchEngine::Run::closingStep()
{
    m_panel.progressValue = m_panel.progressMaximum;
    m_panel.accederVisible = QFileInfo(m_r.resultPath).isFile();
    m_panel.stopVisible = false;
    m_panel.closeVisible = true;
    publish();
    m_host.processEvents();
}

// A run that cannot go on: say why in the state line, keep what was written,
// write the report with the counts reached when the processing pass had
// begun, tell the user; the panel is then closed with Close shown.
BatchEngine::Run::Ending BatchEngine::Run::failure(const QString &etat, const MessageEchec &message, bool report)
{
    m_panel.etat = etat;
    publish();
    QString reportError;
    if (report)
        m_r.reportWritten = writeReport(&reportError);
    QString body = message.texte;
    if (m_r.processingStarted && QFileInfo(m_r.resultPath).isFile())
        body += kCrLf + kCrLf + TexteSuiteInterruption(m_r.resultPath, m_r.reportPath, m_r.reportWritten);
    else if (m_r.reportWritten)
        body += kCrLf + kCrLf + TexteRapportPresent(m_r.reportPath);
    if (report && !m_r.reportWritten)
        body += kCrLf + kCrLf + TexteRapportAbsent(m_r.reportPath);
    m_host.message(message.titre, body);
    return Ending::PanelClosed;
}

bool BatchEngine::Run::writeReport(QString *error)
{
    QByteArray bytes;
    for (const QString &line : BatchReportLines(m_r.sourcePath, m_r.resultPath, m_r.counts))
        bytes += ToCp1252(line + kCrLf);
    if (QFileInfo(m_r.reportPath).isDir()) {
        *error = QStringLiteral("is a directory");
        return false;
    }
    QFile file(m_r.reportPath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        *error = file.errorString();
        return false;
    }
    const qint64 half = bytes.size() / 2;
    if (!WriteFully(file, bytes.constData(), half, error))
        return false;
    BatchTestKillPoint("report");
    return WriteFully(file, bytes.constData() + half, bytes.size() - half, error);
}

// The result and progress files: new ones for a run that starts afresh, the
// earlier ones for a run taken up again.
bool BatchEngine::Run::openOutputs(const BatchResumePlan *plan, QString *error)
{
    if (QFileInfo(m_r.resultPath).isDir()) {
        *error = QStringLiteral("is a directory");
        return false;
    }
    m_result = std::make_unique<ResultFile>(m_openResult ? m_openResult(m_r.resultPath)
                                                         : std::make_unique<QFile>(m_r.resultPath));
    if (plan) {
        if (!m_result->reopen(plan->cutResultTo, error))
            return false;
        m_state = plan->state;
        m_progressOk = m_progress.reopen(m_progressPath, *plan, error);
        m_progressHeld = !m_progressOk;
        return m_progressOk;
    }
    // A result file that cannot be written (another program holds it open,
    // as Windows refuses then; no right to write it) stops the run before the
    // earlier run's progress goes: that run can still be taken up.
    if (!m_openResult && QFileInfo::exists(m_r.resultPath)) {
        QFile probe(m_r.resultPath);
        if (!probe.open(QIODevice::ReadWrite)) {
            *error = probe.errorString();
            return false;
        }
    }
    // An earlier run's progress goes first: it must never describe the new
    // result file. One that another program holds open (Windows refuses to
    // remove it then) stops the run before anything changed.
    if (!QFile::remove(m_progressPath) && QFileInfo::exists(m_progressPath)) {
        m_progressHeld = true;
        *error = QStringLiteral("progress file in use");
        return false;
    }
    const QByteArray header = ToCp1252(BatchHeader() + kCrLf);
    if (!m_result->create(header, error))
        return false;
    m_state = BatchProgressState();
    m_state.sourceDigest = Fnv64::kStart;
    m_state.resultEnd = header.size();
    m_state.resultTail = m_result->TailDigestAfter(QByteArray());
    // Without a progress file the run still goes on; it only cannot be taken up.
    QString progressError;
    m_progressOk = m_progress.create(m_progressPath, m_premierSeul, m_state, &progressError);
    if (!m_progressOk)
        QFile::remove(m_progressPath);
    return true;
}

void BatchEngine::Run::launch(Slot &slot, quint64 id)
{
    slot.st = Slot::St::InFlight;
    if (m_jobs <= 1) {
        slot.reply = m_host.lookup(slot.num);
        afterReply(slot);
        return;
    }
    if (!m_pool)
        m_pool = std::make_unique<LookupPool>(
            m_jobs, [this](quint64 done, const LookupReply &reply) { completed(done, reply); });
    m_pool->start(id, slot.num);
}

void BatchEngine::Run::completed(quint64 id, const LookupReply &reply)
{
    if (id < m_firstId || id - m_firstId >= m_window.size())
        return;
    Slot &slot = m_window[id - m_firstId];
    slot.reply = reply;
    afterReply(slot);
    // Delivered as a posted event: without this, the wait in waitForFront()
    // would go on sleeping after handling it, until some other event came.
    if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
        dispatcher->interrupt();
}

// A reply came: done, or to be sent again after a wait. A failure that may
// pass later never settles a number once the run is stopping: it has no
// outcome.
void BatchEngine::Run::afterReply(Slot &slot)
{
    const LookupReply &r = slot.reply;
    if (m_jobs > 1)
        adaptPace(r);
    if (!r.transferOk && r.mayPassLater) {
        if (!m_host.busy() || m_unsettled || m_halt != Halt::None) {
            slot.abandoned = true;
        } else if (slot.retries < m_retries) {
            ++slot.retries;
            slot.st = Slot::St::RetryWait;
            slot.dueMs = m_clock.elapsed() + BatchRetryWaitMs(slot.retries, m_retryDelayMs, r.retryAfterMs);
            m_panel.etat = QStringLiteral("(Nouvel essai %1/%2 : %3)").arg(slot.retries).arg(m_retries).arg(slot.num);
            publish();
            return;
        }
    }
    slot.st = Slot::St::Done;
}

// A service that answers "too many requests" or "unavailable" is loaded:
// retrying each number alone would keep it so. The lookups in flight are
// halved, none is added before the time the service asks for, and after a
// calm spell they grow again by one for each round of clean replies.
void BatchEngine::Run::adaptPace(const LookupReply &r)
{
    const qint64 now = m_clock.elapsed();
    if (!r.transferOk && (r.httpStatus == 429 || r.httpStatus == 503)) {
        // The replies of one burst, already in flight, count as one.
        if (m_paceCutMs < 0 || now - m_paceCutMs >= kPaceCutGapMs) {
            m_pace = qMax(1, m_pace / 2);
            m_paceCutMs = now;
        }
        const qint64 asked = qMin<qint64>(r.retryAfterMs, BatchEngine::kMaxRetryWaitMs);
        m_calmUntilMs = qMax(m_calmUntilMs, now + qMax(kPaceCalmMs, asked));
        if (asked > 0)
            m_holdUntilMs = qMax(m_holdUntilMs, now + asked);
        m_cleanReplies = 0;
        return;
    }
    if (r.transferOk && m_pace < m_jobs && now >= m_calmUntilMs && ++m_cleanReplies >= m_pace) {
        ++m_pace;
        m_cleanReplies = 0;
    }
}

// Waits until the oldest lookup has its outcome, sending again what is due
// meanwhile. A Stop ends a wait between two tries at once.
void BatchEngine::Run::waitForFront()
{
    if (!m_wake) {
        m_wake = new QTimer;
        m_wake->setSingleShot(true);
    }
    for (;;) {
        const bool stopping = !m_host.busy() || m_unsettled || m_halt != Halt::None;
        qint64 nextDue = -1;
        // A try sent again counts against the pace too; one held back by it
        // goes when a lookup in flight comes back, which wakes this wait.
        int inFlight = 0;
        for (const Slot &slot : m_window)
            inFlight += slot.st == Slot::St::InFlight ? 1 : 0;
        for (qsizetype i = 0; i < qsizetype(m_window.size()); ++i) {
            Slot &slot = m_window[i];
            if (slot.st != Slot::St::RetryWait)
                continue;
            if (stopping) {
                slot.abandoned = true;
                slot.st = Slot::St::Done;
            } else if (slot.dueMs <= m_clock.elapsed()) {
                if (inFlight >= m_pace)
                    continue;
                launch(slot, m_firstId + quint64(i));
                ++inFlight;
            }
            if (slot.st == Slot::St::RetryWait && (nextDue < 0 || slot.dueMs < nextDue))
                nextDue = slot.dueMs;
        }
        if (m_window.front().st == Slot::St::Done)
            return;
        if (nextDue >= 0)
            m_wake->start(int(qBound<qint64>(0, nextDue - m_clock.elapsed(), qint64(BatchEngine::kMaxRetryWaitMs))));
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        m_wake->stop();
    }
}

// The next number to send: first the numbers an earlier run left in error,
// then the source's valid lines from the point reached.
bool BatchEngine::Run::nextSlot(Slot *slot, bool *sourceEnd)
{
    if (m_resendNext < m_resend.size()) {
        const BatchProgressEntry &e = m_resend.at(m_resendNext++);
        slot->num = e.num;
        slot->lineStart = e.lineStart;
        slot->fromErrors = true;
        return true;
    }
    for (;;) {
        QByteArray raw;
        const LineReader::Result read = m_reader->next(&raw);
        if (read == LineReader::Error) {
            m_halt = Halt::SourceRead;
            m_haltDetail = m_reader->errorString();
            return false;
        }
        if (read == LineReader::End) {
            *sourceEnd = true;
            return false;
        }
        QString num;
        if (ClassifyLine(FromCp1252(raw), &num) != LineClass::Valid)
            continue;
        slot->num = num;
        slot->lineStart = m_reader->lineStart();
        slot->lineEnd = m_reader->lineEnd();
        slot->digest = m_reader->digest();
        return true;
    }
}

// Puts a number's rows and counts on disk: the progress record first (the
// state before and after this number), then the rows. Whichever of the two
// states the result file ends up holding is where a resume goes on from.
bool BatchEngine::Run::commit(const Slot &slot, const BatchProgressState &afterCounts, const QByteArray &rows,
                              const QList<BatchProgressEntry> &entries)
{
    if (m_writeBroken)
        return false;
    BatchProgressState after = afterCounts;
    if (!slot.fromErrors) {
        after.sourceOffset = slot.lineEnd;
        after.sourceDigest = slot.digest;
    }
    after.resultEnd = m_state.resultEnd + rows.size();
    after.resultTail = m_result->TailDigestAfter(rows);
    QString error;
    if (m_progressOk) {
        for (const BatchProgressEntry &e : entries)
            if (!m_progress.append(e, &error))
                m_progressOk = false;
        after.logEnd = m_progress.logEnd();
        if (m_progressOk && !m_progress.record(m_state, after, &error))
            m_progressOk = false;
        if (!m_progressOk) {
            // The run goes on; it just cannot be taken up from here on.
            m_progress.close();
            QFile::remove(m_progressPath);
        }
    }
    if (!rows.isEmpty() && !m_result->append(rows, &error)) {
        m_writeBroken = true;
        m_haltDetail = error;
        return false;
    }
    m_state = after;
    checkpointIfDue(false);
    return true;
}

void BatchEngine::Run::checkpointIfDue(bool now)
{
    if (!m_progressOk || (!now && m_sinceCheckpoint.isValid() && m_sinceCheckpoint.elapsed() < kCheckpointEveryMs))
        return;
    m_sinceCheckpoint.start();
    QString error;
    if (m_result->sync() && m_progress.sync())
        m_progress.checkpoint(m_state, &error);
}

// Rows of one answered number; the counters move only once the rows are on disk.
bool BatchEngine::Run::settle(const Slot &slot, const QString &word)
{
    BatchProgressState after = m_state;
    QByteArray rows;
    qint64 found = 0;
    if (word == QLatin1String("NONE")) {
        rows = ToCp1252(BatchNoneRow(slot.num) + kCrLf);
        ++after.unanswered;
    } else {
        QString text;
        for (const QString &line : slot.reply.text.split(kCrLf)) {
            if (!IsRowRecord(line))
                continue;
            text += BatchRow(line) + kCrLf;
            ++found;
            if (m_premierSeul)
                break;
        }
        rows = ToCp1252(text);
        ++after.answered;
        after.found += found;
    }
    ++after.processed;
    QList<BatchProgressEntry> entries;
    if (slot.fromErrors)
        entries.append({BatchProgressEntry::Kind::Cleared, slot.lineStart, {}, {}});
    if (!commit(slot, after, rows, entries))
        return false;

    BatchCounts &c = m_r.counts;
    c.answered = m_state.answered;
    c.unanswered = m_state.unanswered;
    c.found = m_state.found;
    c.processed = m_state.processed;
    if (slot.fromErrors && m_errors.remove(slot.lineStart))
        c.errors = m_errors.size();
    m_panel.progressValue = c.processed;
    showCounts();
    // Truncated, not rounded; valid + 1 keeps the last number below 100 %.
    m_panel.etat = QStringLiteral("(Traitement du fichier en cours : ")
        + QString::number(BatchPercent(c.processed, c.valid + 1)) + QStringLiteral("%)");
    publish();
    return true;
}

// A number the service kept answering with an error: no row, counted
// neither answered nor processed, sent again when the run is taken up.
bool BatchEngine::Run::settleError(const Slot &slot)
{
    if (!slot.fromErrors) {
        const QList<BatchProgressEntry> entries = {{BatchProgressEntry::Kind::Error, slot.lineStart, slot.num, {}}};
        if (!commit(slot, m_state, QByteArray(), entries))
            return false;
        m_errors.insert(slot.lineStart, slot.num);
    }
    m_r.counts.errors = m_errors.size();
    showCounts();
    publish();
    return true;
}

// A reply paid for a number after one that went without an outcome: kept in
// the progress file for the resume, which writes it in its place.
void BatchEngine::Run::keepReply(const Slot &slot)
{
    if (!m_progressOk)
        return;
    QString error;
    if (!m_progress.append({BatchProgressEntry::Kind::Parked, slot.lineStart, slot.num, ToCp1252(slot.reply.text)},
                           &error))
        m_progressOk = false;
}

void BatchEngine::Run::handle(Slot &slot)
{
    // Only a reply as short as a status word can be one: a whole record
    // need not be put in capitals to learn that.
    const QString word = slot.reply.text.size() <= 6 ? slot.reply.text.toUpper() : QString();
    const bool refused = word == QLatin1String("COMPTE") || word == QLatin1String("IP");
    const bool exhausted = word == QLatin1String("CREDIT");
    if (m_unsettled) {
        if (!slot.abandoned && slot.reply.transferOk && !refused && !exhausted)
            keepReply(slot);
        return;
    }
    if (slot.abandoned) {
        m_unsettled = true;
        m_abandoned = true;
        return;
    }
    if (!slot.reply.transferOk) {
        if (slot.reply.failure == FetchFailure::HttpStatus || slot.reply.failure == FetchFailure::Refused) {
            if (!settleError(slot)) {
                m_halt = Halt::ResultWrite;
                m_unsettled = true;
                return;
            }
            if (++m_errorsInRow >= kErrorsInRowLimit) {
                m_halt = Halt::ErrorsInRow;
                m_r.failedNumber = slot.num;
                m_haltDetail = slot.reply.error;
                m_unsettled = true;
            }
            return;
        }
        // The service could not be reached, retries included: the number
        // keeps no outcome and the run stops there.
        m_halt = Halt::Transfer;
        m_r.failedNumber = slot.num;
        m_haltDetail = slot.reply.error;
        m_haltWhy = slot.reply.why;
        m_unsettled = true;
        return;
    }
    if (refused) {
        m_halt = Halt::AccountRefused;
        m_unsettled = true;
        return;
    }
    if (exhausted) {
        m_halt = Halt::CreditExhausted;
        m_unsettled = true;
        return;
    }
    if (!settle(slot, word)) {
        m_halt = Halt::ResultWrite;
        m_unsettled = true;
        return;
    }
    m_errorsInRow = 0;
}

// The processing pass, from the numbers left in error and the point reached
// to the source's end, a Stop or a halt.
void BatchEngine::Run::processingPass()
{
    m_clock.start();
    m_pace = m_jobs;
    bool sourceEnd = false;
    for (;;) {
        // Keep up to m_pace lookups in flight; the busy flag is tested before
        // every line read, so a Stop takes effect before the next line.
        while (m_halt == Halt::None && !m_unsettled && !sourceEnd && qsizetype(m_window.size()) < m_pace
               && (m_window.empty() || m_clock.elapsed() >= m_holdUntilMs) && m_host.busy()) {
            Slot slot;
            if (!nextSlot(&slot, &sourceEnd))
                break;
            const quint64 id = m_nextId++;
            m_window.push_back(slot);
            Slot &placed = m_window.back();
            if (KeptFor(m_kept, placed.lineStart, placed.num)) {
                placed.reply.text = FromCp1252(m_kept.value(placed.lineStart).reply);
                placed.reply.transferOk = true;
                placed.st = Slot::St::Done;
            } else {
                launch(placed, id);
            }
        }
        if (m_window.empty())
            break;

        waitForFront();
        Slot slot = std::move(m_window.front());
        m_window.pop_front();
        ++m_firstId;
        handle(slot);
        if (!m_unsettled)
            letEventsRun();
    }
    // Replies kept for later count once a record names them.
    if (m_progressOk && m_progress.logEnd() != m_state.logEnd) {
        BatchProgressState after = m_state;
        after.logEnd = m_progress.logEnd();
        QString error;
        if (m_progress.record(m_state, after, &error))
            m_state = after;
        else
            m_progressOk = false;
    }
    checkpointIfDue(true);
    m_pool.reset();
    delete m_wake;
    m_wake = nullptr;
    m_reader.reset();
    m_r.stopped = m_halt == Halt::None && (!sourceEnd || m_abandoned);
}

void BatchEngine::Run::finishErrors()
{
    m_r.errorNumbers = m_errors.values();
    m_r.counts.errors = m_errors.size();
}

// Every run ends here, whichever way it went: the panel closed if the path
// asks for it, then the busy flag cleared, last, so that the window takes no
// other run before this one has shown its end and any message is gone.
BatchRunResult BatchEngine::Run::exec(const QString &sourcePath, BatchStart start)
{
    if (process(sourcePath, start) == Ending::PanelClosed)
        closingStep();
    m_host.setBusy(false);
    return m_r;
}

BatchEngine::Run::Ending BatchEngine::Run::process(const QString &sourcePath, BatchStart start)
{
    m_r.sourcePath = sourcePath;
    BatchCounts &c = m_r.counts;

    // The chosen file shows in the panel before anything is checked.
    m_panel.fichier = BatchFileName(sourcePath);
    m_panel.fichierTip = sourcePath;
    if (sourcePath.isEmpty())
        return Ending::PanelAsIs;

    // The right-hand area cleared, the output names formed. A name without
    // "." gets the suffix at its end, so every source has output names.
    m_host.clearRightPane();
    m_r.resultPath = BatchResultName(sourcePath);
    m_r.reportPath = BatchReportName(sourcePath);
    m_progressPath = BatchProgressName(sourcePath);

    // The line count sets the bar for the analysis; one pass that only counts
    // line breaks, the source is never held in memory.
    qint64 breaks = 0;
    QString countError;
    const bool readable = CountLineBreaks(sourcePath, &breaks, &countError);
    m_panel.progressMinimum = 0;
    m_panel.progressMaximum = breaks + 2; // line count (breaks + 1), plus one
    m_panel.progressValue = 0;

    // Panel reset; lbl_Trait_Invalide keeps its text until the analysis ends.
    m_panel.aTraiter = m_panel.ko = m_panel.ok = m_panel.reste = m_panel.traite = m_panel.trouve = QStringLiteral("0");
    m_panel.erreurs = QStringLiteral("0");
    m_panel.resultat.clear();
    m_panel.resultatTip.clear();
    m_panel.etat = kEtatAnalyse;
    m_panel.closeVisible = false;
    m_panel.accederVisible = false;
    m_panel.stopVisible = true;
    m_host.setBusy(true);
    m_host.showBatchPanel();
    publish();

    m_reader = std::make_unique<LineReader>();
    if (!readable || !m_reader->open(sourcePath)) {
        m_r.end = BatchEnd::SourceUnreadable;
        m_r.error = readable ? m_reader->errorString() : countError;
        return failure(kEtatSourceIllisible, MessageSourceIllisible(sourcePath), false);
    }

    // One run per result file, whatever runs it, from before any progress
    // is read to the end of the run.
    m_lock = ResultLock(sourcePath);
    if (!m_lock->tryLock(0)) {
        if (m_lock->error() == QLockFile::LockFailedError) {
            m_r.end = BatchEnd::Locked;
            m_r.error = QStringLiteral("locked by another run");
            return failure(kEtatVerrou, MessageVerrou(sourcePath), false);
        }
        // A folder where no lock can be made takes no result file either:
        // the run says so when it creates it.
        m_lock.reset();
    }

    // The unfinished run to take up, if asked and there is one.
    BatchResumePlan plan;
    if (start == BatchStart::Resume)
        plan = ReadBatchProgress(m_progressPath, m_r.resultPath, m_premierSeul);
    const bool resume = plan.verdict == BatchResumePlan::Verdict::Resume;
    const auto refuseResume = [&](const QString &reason) {
        m_r.end = BatchEnd::ResumeRefused;
        m_r.error = reason;
        return failure(kEtatRepriseImpossible, MessageRepriseImpossible(reason), false);
    };
    if (plan.verdict == BatchResumePlan::Verdict::Refused)
        return refuseResume(plan.reason);
    // Nothing to take up, but a result file: the run went to its end. Buying
    // every number again is for a run not asked to take up.
    if (start == BatchStart::Resume && !resume && QFileInfo(m_r.resultPath).isFile()) {
        m_r.end = BatchEnd::NothingToResume;
        m_r.error = QStringLiteral("no progress file, result file present");
        return failure(kEtatRienAReprendre, MessageRienAReprendre(sourcePath, m_r.resultPath), false);
    }
    if (resume && !SettledPartUnchanged(sourcePath, plan.state))
        return refuseResume(RaisonSourceModifiee(sourcePath));
    ResumeCount scan(plan);

    // Analysis pass. The busy flag is not looked at: a Stop here lets the
    // analysis and the account check finish, then ends with nothing processed.
    for (;;) {
        QByteArray raw;
        const LineReader::Result read = m_reader->next(&raw);
        if (read == LineReader::End)
            break;
        if (read == LineReader::Error) {
            m_r.end = BatchEnd::SourceUnreadable;
            m_r.error = m_reader->errorString();
            return failure(kEtatSourceIllisible, MessageSourceIllisible(sourcePath), false);
        }
        QString num;
        const LineClass cls = ClassifyLine(FromCp1252(raw), resume ? &num : nullptr);
        switch (cls) {
        case LineClass::Valid: ++c.valid; break;
        case LineClass::Invalid: ++c.invalid; break;
        case LineClass::Ignored: break;
        }
        if (resume)
            scan.line(*m_reader, cls, num);
        ++m_panel.progressValue;
        publish();
        letEventsRun();
    }
    m_reader.reset();
    if (resume && scan.impossible())
        return refuseResume(RaisonDecomptesImpossibles(sourcePath));
    const qint64 toSend = resume ? scan.left() : c.valid;

    m_panel.progressValue = 0;
    m_panel.progressMaximum = c.valid + 1;
    m_panel.aTraiter = QString::number(c.valid);
    m_panel.invalide = QString::number(c.invalid);
    m_panel.etat = kEtatVerification;
    publish();
    m_host.processEvents();

    // Account check. A status never asked for (empty list: off line at
    // start-up, or a program that has not asked yet) is asked for once here
    // rather than read as "no units"; a reply that still gives nothing usable
    // then counts as no units. A run taken up needs units for what is left.
    QStringList etat = m_host.etatCompte();
    if (etat.isEmpty()) {
        m_host.creditRestant();
        etat = m_host.etatCompte();
    }
    bool accountMissing = false;
    const qint64 units = BatchUnits(etat, &accountMissing);
    if (accountMissing) {
        m_panel.etat = kEtatCompteInexistant;
        publish();
        tell(MessageCompteInexistant());
        m_r.end = BatchEnd::AccountMissing;
        return Ending::PanelClosed;
    }
    if (units < toSend) {
        m_panel.etat = kEtatCreditInsuffisant;
        publish();
        tell(MessageCreditInsuffisant(toSend, units));
        m_r.end = BatchEnd::CreditShort;
        return Ending::PanelClosed;
    }

    // Processing pass.
    m_panel.etat = kEtatTraitement;
    m_panel.resultat = BatchFileName(m_r.resultPath);
    m_panel.resultatTip = m_r.resultPath;
    publish();
    m_host.processEvents();

    QString error;
    if (!openOutputs(resume ? &plan : nullptr, &error)) {
        m_result.reset();
        m_r.end = BatchEnd::ResultUnwritable;
        m_r.error = error;
        return failure(kEtatResultatInaccessible,
                       m_progressHeld ? MessageRepriseOccupee(m_progressPath)
                                      : MessageResultatInaccessible(m_r.resultPath, resume),
                       false);
    }
    m_r.processingStarted = true;
    m_r.resumed = resume;
    if (resume) {
        c.answered = m_state.answered;
        c.unanswered = m_state.unanswered;
        c.found = m_state.found;
        c.processed = m_state.processed;
        m_resend = plan.errors;
        m_kept = plan.parked;
        for (const BatchProgressEntry &e : plan.errors)
            m_errors.insert(e.lineStart, e.num);
        c.errors = m_errors.size();
        m_panel.progressValue = c.processed;
        showCounts();
        publish();
    }

    m_reader = std::make_unique<LineReader>();
    if (!m_reader->open(sourcePath) || !m_reader->seek(m_state.sourceOffset, m_state.sourceDigest)) {
        m_halt = Halt::SourceRead;
        m_haltDetail = m_reader->errorString();
    } else {
        processingPass();
    }
    BatchTestKillPoint("last-number");
    finishErrors();
    m_progress.close();
    m_result.reset(); // closed before the report and any message

    switch (m_halt) {
    case Halt::None: break;
    case Halt::AccountRefused:
        // As the account check would have said; the panel keeps its buttons.
        m_r.end = BatchEnd::AccountRefused;
        m_panel.etat = kEtatCompteInexistant;
        publish();
        tell(MessageCompteInexistant());
        return Ending::PanelAsIs;
    case Halt::CreditExhausted:
        m_r.end = BatchEnd::CreditExhausted;
        m_panel.etat = kEtatCreditInsuffisant;
        publish();
        tell(MessageCompteEpuise(m_r.resultPath));
        m_panel.accederVisible = true;
        m_panel.stopVisible = false;
        publish();
        return Ending::PanelAsIs;
    case Halt::Transfer:
        m_r.end = BatchEnd::TransferFailed;
        m_r.error = m_haltDetail;
        return failure(kEtatConnexion, MessagePerteConnexion(m_r.failedNumber, m_haltWhy), true);
    case Halt::ErrorsInRow:
        m_r.end = BatchEnd::ErrorsInRow;
        m_r.error = m_haltDetail;
        return failure(kEtatErreurs, MessageErreursDeSuite(m_haltDetail, kErrorsInRowLimit, m_r.failedNumber), true);
    case Halt::ResultWrite:
        m_r.end = BatchEnd::ResultUnwritable;
        m_r.error = m_haltDetail;
        return failure(kEtatResultatInaccessible, MessageResultatIncomplet(m_r.resultPath, m_haltDetail), true);
    case Halt::SourceRead:
        m_r.end = BatchEnd::SourceUnreadable;
        m_r.error = m_haltDetail;
        return failure(kEtatSourceIllisible, MessageSourceIllisibleEnCours(sourcePath), true);
    }

    // Normal end: every line done, or stopped.
    m_panel.etat = kEtatTermine;
    publish();
    BatchTestKillPoint("units");
    m_host.creditRestant();
    m_r.end = BatchEnd::Finished;
    QString reportError;
    m_r.reportWritten = writeReport(&reportError);
    // A run that went to its end with nothing left in error is over once its
    // report is written: its progress goes. Until then a run taken up writes
    // the report without looking up a number; anything else is still to
    // take up.
    if (m_r.reportWritten && !m_r.stopped && m_errors.isEmpty())
        QFile::remove(m_progressPath);
    if (!m_r.reportWritten) {
        m_r.end = BatchEnd::ReportUnwritable;
        m_r.error = reportError;
        m_panel.etat = kEtatRapportInaccessible;
        publish();
        tell(MessageRapportNonEcrit(m_r.reportPath, reportError, m_r.resultPath));
    }
    return Ending::PanelClosed;
}

// ---------------------------------------------------------------------------

BatchEngine::BatchEngine(BatchHost &host) : m_host(host)
{
}

BatchEngine::~BatchEngine() = default;

void BatchEngine::setJobs(int jobs)
{
    m_jobs = qBound(1, jobs, kMaxJobs);
}

void BatchEngine::setRetries(int retries)
{
    m_retries = qMax(0, retries);
}

BatchResumeCheck BatchEngine::CheckResume(const QString &sourcePath, bool bPremierSeul) const
{
    BatchResumeCheck check;
    if (sourcePath.isEmpty())
        return check;
    // A run under way elsewhere: nothing it is writing can be judged.
    {
        const std::unique_ptr<QLockFile> lock = ResultLock(sourcePath);
        if (!lock->tryLock(0) && lock->error() == QLockFile::LockFailedError) {
            check.verdict = BatchResumeCheck::Verdict::Locked;
            const MessageEchec locked = MessageVerrou(sourcePath);
            check.title = locked.titre;
            check.reason = locked.texte;
            return check;
        }
    }
    const BatchResumePlan plan = ReadBatchProgress(BatchProgressName(sourcePath), BatchResultName(sourcePath),
                                                   bPremierSeul);
    if (plan.verdict == BatchResumePlan::Verdict::Nothing) {
        if (QFileInfo(BatchResultName(sourcePath)).isFile())
            check.verdict = BatchResumeCheck::Verdict::Done;
        return check;
    }
    const auto refused = [&check](const QString &reason) {
        check.verdict = BatchResumeCheck::Verdict::Refused;
        check.reason = reason;
        return check;
    };
    if (plan.verdict == BatchResumePlan::Verdict::Refused)
        return refused(plan.reason);
    if (!SettledPartUnchanged(sourcePath, plan.state))
        return refused(RaisonSourceModifiee(sourcePath));
    const QString unreadable = RaisonSourceIllisible(sourcePath);
    LineReader reader;
    if (!reader.open(sourcePath))
        return refused(unreadable);
    ResumeCount scan(plan);
    for (;;) {
        QByteArray raw;
        const LineReader::Result read = reader.next(&raw);
        if (read == LineReader::End)
            break;
        if (read == LineReader::Error)
            return refused(unreadable);
        QString num;
        const LineClass cls = ClassifyLine(FromCp1252(raw), &num);
        scan.line(reader, cls, num);
    }
    if (scan.impossible())
        return refused(RaisonDecomptesImpossibles(sourcePath));
    // Even with no number left, the run is not over: its report is missing.
    check.left = scan.left();
    check.verdict = BatchResumeCheck::Verdict::Resume;
    return check;
}

void BatchTestKillPoint(const char *stage)
{
    static const QByteArray at = qgetenv("TRIVANE_TEST_KILL_AT");
    if (at.isEmpty() || at != stage)
        return;
    Process::EndAbruptly();
}

BatchRunResult BatchEngine::TraitementFichier(const QString &sourcePath, bool bPremierSeul, BatchStart start)
{
    // The busy flag keeps the window from starting a second run; this keeps
    // any other caller (a queued event during the run) from doing so.
    if (m_running) {
        BatchRunResult refused;
        refused.sourcePath = sourcePath;
        return refused;
    }
    m_running = true;
    Run run(m_host, m_panel, *this, bPremierSeul);
    BatchRunResult result = run.exec(sourcePath, start);
    m_running = false;
    return result;
}
