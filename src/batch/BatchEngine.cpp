#include "BatchEngine.h"

#include "account/EtatCompte.h"
#include "shell/Cp1252.h"
#include "shell/InetControl.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <deque>
#include <functional>
#include <vector>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
constexpr qint64 kChunk = 64 * 1024;
// A "line" longer than this (a binary file, a file without line breaks) is
// kept as its first ten digits only, which is all its class depends on, so
// memory stays bounded whatever the source holds.
constexpr qsizetype kMaxLineBytes = 1 << 20;
constexpr int kMaxJobs = 64;
constexpr qint64 kEventsEveryMs = 10;

bool IsDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

// Reads a file line by line without holding more than a chunk and the
// current line. CR LF, LF and a lone CR all end a line; a last line without
// an end counts when it is not empty.
class LineReader {
public:
    enum Result { Line, End, Error };

    bool open(const QString &path)
    {
        m_file.setFileName(path);
        if (QFileInfo(path).isDir())
            return false;
        return m_file.open(QIODevice::ReadOnly);
    }
    QString errorString() const { return m_file.errorString(); }

    Result next(QByteArray *line)
    {
        for (;;) {
            const char *d = m_buf.constData();
            const qsizetype n = m_buf.size();
            qsizetype i = m_scan;
            while (i < n && d[i] != '\n' && d[i] != '\r')
                ++i;
            if (i < n) {
                if (d[i] == '\r' && i + 1 == n && !m_eof) {
                    // Is it CR LF? The next chunk tells.
                    m_scan = i;
                    if (!fill())
                        return Error;
                    continue;
                }
                QByteArray l = m_buf.mid(m_pos, i - m_pos);
                if (m_reduced) {
                    l.prepend(m_digits);
                    m_digits.clear();
                    m_reduced = false;
                }
                qsizetype next = i + 1;
                if (d[i] == '\r' && next < n && d[next] == '\n')
                    ++next;
                m_pos = m_scan = next;
                *line = l;
                return Line;
            }
            m_scan = n;
            if (m_eof) {
                if (m_pos < n || m_reduced) {
                    QByteArray l = m_buf.mid(m_pos);
                    l.prepend(m_digits);
                    m_digits.clear();
                    m_reduced = false;
                    m_pos = m_scan = n;
                    *line = l;
                    return Line;
                }
                return End;
            }
            if (n - m_pos > kMaxLineBytes)
                reduce();
            if (!fill())
                return Error;
        }
    }

private:
    void reduce()
    {
        for (qsizetype i = m_pos; i < m_buf.size() && m_digits.size() < 10; ++i) {
            if (IsDigitByte(m_buf.at(i)))
                m_digits.append(m_buf.at(i));
        }
        m_reduced = true;
        m_buf.clear();
        m_pos = m_scan = 0;
    }

    bool fill()
    {
        if (m_pos > 0) {
            m_buf.remove(0, m_pos);
            m_scan -= m_pos;
            m_pos = 0;
        }
        const qsizetype old = m_buf.size();
        m_buf.resize(old + kChunk);
        const qint64 got = m_file.read(m_buf.data() + old, kChunk);
        if (got < 0) {
            m_buf.resize(old);
            return false;
        }
        m_buf.resize(old + got);
        if (got == 0)
            m_eof = true;
        return true;
    }

    QFile m_file;
    QByteArray m_buf;
    qsizetype m_pos = 0;  // start of the current line
    qsizetype m_scan = 0; // where the search for its end goes on
    bool m_eof = false;
    bool m_reduced = false; // the line's start was cut down to its digits
    QByteArray m_digits;
};

// Line breaks of a file, counted the way LineReader ends lines, one chunk at a time.
bool CountLineBreaks(const QString &path, qint64 *breaks, QString *error)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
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

bool WriteNew(const QString &path, const QByteArray &bytes, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = file.errorString();
        return false;
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = file.errorString();
        return false;
    }
    file.close();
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

    bool append(const QByteArray &bytes, QString *error)
    {
        if (m_file->write(bytes) != bytes.size()) {
            *error = m_file->errorString();
            m_file->resize(m_size);
            return false;
        }
        m_size += bytes.size();
        return true;
    }

private:
    std::unique_ptr<QFile> m_file;
    qint64 m_size = 0; // bytes of whole rows written
};

QString FolderOf(const QString &path)
{
    const qsizetype sep = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    if (sep < 0)
        return QStringLiteral(".");
    return sep == 0 ? path.left(1) : path.left(sep);
}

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

const QString kTitreCompteInexistant = QStringLiteral("Compte inexistant !");
const QString kTitreCreditInsuffisant = QStringLiteral("Crédit insuffisant !");
const QString kTitreCompteEpuise = QStringLiteral("Compte épuisé durant le traitement");
const QString kTitreSourceIllisible = QStringLiteral("Fichier source illisible");
const QString kTitreEcriture = QStringLiteral("Écriture impossible");
const QString kTitreConnexion = QStringLiteral("Perte de connexion durant le traitement");

} // namespace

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

void BatchHost::manageView(int)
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
class BatchEngine::Run {
public:
    Run(BatchHost &host, BatchPanelState &panel, int jobs, bool premierSeul, BatchEngine::FileOpener openResult)
        : m_host(host), m_panel(panel), m_jobs(jobs), m_premierSeul(premierSeul), m_openResult(std::move(openResult))
    {
    }

    BatchRunResult exec(const QString &sourcePath);

private:
    // Why the processing pass stopped before the source's end.
    enum class Halt { None, AccountRefused, CreditExhausted, Transfer, ResultWrite, SourceRead };

    struct Slot {
        QString num;
        bool done = false;
        LookupReply reply;
    };

    void publish() { m_host.panelChanged(m_panel); }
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
    bool processingPass();
    void launch(quint64 id);
    void completed(quint64 id, const LookupReply &reply);
    bool writeAnswer(const Slot &slot, const QString &word);
    void failure(const QString &etat, const QString &title, const QString &reason, bool writeReport);
    bool writeReport(QString *error);
    QString resultTail() const;

    BatchHost &m_host;
    BatchPanelState &m_panel;
    const int m_jobs;
    const bool m_premierSeul;
    const BatchEngine::FileOpener m_openResult;

    BatchRunResult m_r;
    std::unique_ptr<ResultFile> m_result;
    std::unique_ptr<LineReader> m_reader;
    std::deque<Slot> m_window; // lookups in source order, oldest first
    quint64 m_firstId = 0;     // id of m_window.front()
    quint64 m_nextId = 0;
    std::unique_ptr<LookupPool> m_pool;
    QEventLoop *m_wait = nullptr;
    Halt m_halt = Halt::None;
    QString m_haltDetail;
    bool m_writeBroken = false;
    QElapsedTimer m_sinceEvents;
};

void BatchEngine::Run::showCounts()
{
    const BatchCounts &c = m_r.counts;
    m_panel.ko = QString::number(c.unanswered);
    m_panel.ok = QString::number(c.answered);
    m_panel.trouve = QString::number(c.found);
    m_panel.traite = QString::number(c.processed);
    m_panel.reste = QString::number(c.remaining());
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

QString BatchEngine::Run::resultTail() const
{
    QString tail = QStringLiteral("Celui-ci a donc été interrompu. Vous pouvez toutefois récupérer le contenu du "
                                  "traitement réalisé dans le fichier ")
        + BatchFileName(m_r.resultPath);
    if (m_r.reportWritten)
        tail += QStringLiteral(" et son rapport dans le fichier ") + BatchFileName(m_r.reportPath)
            + QStringLiteral(". Pour accéder à ces fichiers, il vous suffit de cliquer sur le bouton 'Accéder au "
                             "résultat'");
    else
        tail += QStringLiteral(". Pour accéder à ce fichier, il vous suffit de cliquer sur le bouton 'Accéder au "
                               "résultat'");
    return tail;
}

// A run that cannot go on: say why in the state line, keep what was written,
// write the report with the counts reached when the processing pass had
// begun, tell the user, and leave the panel closed with Close shown.
void BatchEngine::Run::failure(const QString &etat, const QString &title, const QString &reason, bool report)
{
    m_panel.etat = etat;
    publish();
    QString reportError;
    if (report)
        m_r.reportWritten = writeReport(&reportError);
    QString body = reason;
    if (m_r.processingStarted && QFileInfo(m_r.resultPath).isFile())
        body += kCrLf + kCrLf + resultTail();
    else if (m_r.reportWritten)
        body += kCrLf + kCrLf + QStringLiteral("Le rapport du traitement se trouve dans le fichier ")
            + BatchFileName(m_r.reportPath) + QLatin1Char('.');
    if (report && !m_r.reportWritten)
        body += kCrLf + kCrLf + QStringLiteral("Le rapport du traitement n'a pas pu être écrit dans le fichier ")
            + BatchFileName(m_r.reportPath) + QLatin1Char('.');
    m_host.message(title, body);
    closingStep();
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
    return WriteNew(m_r.reportPath, bytes, error);
}

void BatchEngine::Run::launch(quint64 id)
{
    Slot &slot = m_window[id - m_firstId];
    if (m_jobs <= 1) {
        slot.reply = m_host.lookup(slot.num);
        slot.done = true;
        return;
    }
    if (!m_pool)
        m_pool = std::make_unique<LookupPool>(m_jobs,
                                              [this](quint64 done, const LookupReply &reply) { completed(done, reply); });
    m_pool->start(id, slot.num);
}

void BatchEngine::Run::completed(quint64 id, const LookupReply &reply)
{
    if (id < m_firstId || id - m_firstId >= m_window.size())
        return;
    Slot &slot = m_window[id - m_firstId];
    slot.reply = reply;
    slot.done = true;
    if (m_wait)
        m_wait->quit();
}

// Rows of one answered number; the counters move only once the rows are on disk.
bool BatchEngine::Run::writeAnswer(const Slot &slot, const QString &word)
{
    BatchCounts &c = m_r.counts;
    if (m_writeBroken)
        return false;
    QString error;
    if (word == QLatin1String("NONE")) {
        if (!m_result->append(ToCp1252(BatchNoneRow(slot.num) + kCrLf), &error)) {
            m_writeBroken = true;
            m_haltDetail = error;
            return false;
        }
        ++c.unanswered;
    } else {
        QString rows;
        qint64 found = 0;
        for (const QString &line : slot.reply.text.split(kCrLf)) {
            if (!IsRowRecord(line))
                continue;
            rows += BatchRow(line) + kCrLf;
            ++found;
            if (m_premierSeul)
                break;
        }
        if (found > 0 && !m_result->append(ToCp1252(rows), &error)) {
            m_writeBroken = true;
            m_haltDetail = error;
            return false;
        }
        ++c.answered;
        c.found += found;
    }
    ++c.processed;
    m_panel.progressValue = c.processed;
    showCounts();
    // Truncated, not rounded; valid + 1 keeps the last number below 100 %.
    m_panel.etat = QStringLiteral("(Traitement du fichier en cours : ") + QString::number(c.processed * 100 / (c.valid + 1))
        + QStringLiteral("%)");
    publish();
    return true;
}

// The processing pass, from the reopened source to its end, a Stop or a halt.
// Returns false when the source cannot be reopened.
bool BatchEngine::Run::processingPass()
{
    m_reader = std::make_unique<LineReader>();
    if (!m_reader->open(m_r.sourcePath)) {
        m_halt = Halt::SourceRead;
        m_haltDetail = m_reader->errorString();
        return false;
    }
    bool sourceEnd = false;
    for (;;) {
        // Keep up to m_jobs lookups in flight; the busy flag is tested before
        // every line read, so a Stop takes effect before the next line.
        while (m_halt == Halt::None && !sourceEnd && qsizetype(m_window.size()) < m_jobs && m_host.busy()) {
            QByteArray raw;
            const LineReader::Result read = m_reader->next(&raw);
            if (read == LineReader::Error) {
                m_halt = Halt::SourceRead;
                m_haltDetail = m_reader->errorString();
                break;
            }
            if (read == LineReader::End) {
                sourceEnd = true;
                break;
            }
            QString num;
            if (ClassifyLine(FromCp1252(raw), &num) != LineClass::Valid)
                continue;
            m_window.push_back(Slot{num, false, {}});
            launch(m_nextId++);
        }
        if (m_window.empty())
            break;

        while (!m_window.front().done) {
            QEventLoop loop;
            m_wait = &loop;
            loop.exec();
            m_wait = nullptr;
        }
        const Slot slot = std::move(m_window.front());
        m_window.pop_front();
        ++m_firstId;

        // Only a reply as short as a status word can be one: a whole record
        // need not be put in capitals to learn that.
        const QString word = slot.reply.text.size() <= 6 ? slot.reply.text.toUpper() : QString();
        const bool refused = word == QLatin1String("COMPTE") || word == QLatin1String("IP");
        const bool exhausted = word == QLatin1String("CREDIT");
        if (m_halt != Halt::None) {
            // Draining after a halt: a number already answered was paid for,
            // so its rows are written; nothing new is sent.
            if (slot.reply.transferOk && !refused && !exhausted)
                writeAnswer(slot, word);
            continue;
        }
        if (!slot.reply.transferOk) {
            // Not counted as answered nor as processed: the number stays in
            // the remaining count, so the report says where to take up again.
            m_halt = Halt::Transfer;
            m_r.failedNumber = slot.num;
            m_haltDetail = slot.reply.error;
            continue;
        }
        if (refused) {
            m_halt = Halt::AccountRefused;
            continue;
        }
        if (exhausted) {
            m_halt = Halt::CreditExhausted;
            continue;
        }
        if (!writeAnswer(slot, word)) {
            m_halt = Halt::ResultWrite;
            continue;
        }
        letEventsRun();
    }
    m_pool.reset();
    m_reader.reset();
    m_r.stopped = m_halt == Halt::None && !sourceEnd;
    return true;
}

BatchRunResult BatchEngine::Run::exec(const QString &sourcePath)
{
    m_r.sourcePath = sourcePath;
    BatchCounts &c = m_r.counts;

    // Step 1's tail: the chosen file in the panel.
    m_panel.fichier = BatchFileName(sourcePath);
    m_panel.fichierTip = sourcePath;
    if (sourcePath.isEmpty()) {
        m_host.setBusy(false);
        return m_r;
    }

    // The right-hand area cleared, the output names formed. A name without
    // "." gets the suffix at its end, so every source has output names.
    m_host.manageView(8);
    m_r.resultPath = BatchResultName(sourcePath);
    m_r.reportPath = BatchReportName(sourcePath);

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
    m_panel.resultat.clear();
    m_panel.resultatTip.clear();
    m_panel.etat = kEtatAnalyse;
    m_panel.closeVisible = false;
    m_panel.accederVisible = false;
    m_panel.stopVisible = true;
    m_host.setBusy(true);
    m_host.manageView(18);
    publish();

    const QString unreadable = QStringLiteral("Le fichier ") + BatchFileName(sourcePath)
        + QStringLiteral(" n'a pas pu être lu.");
    const QString unreadableHint = kCrLf + kCrLf
        + QStringLiteral("Veuillez vérifier que ce fichier existe et que vous disposez des droits nécessaires pour le "
                         "lire.");
    m_reader = std::make_unique<LineReader>();
    if (!readable || !m_reader->open(sourcePath)) {
        m_r.end = BatchEnd::SourceUnreadable;
        m_r.error = readable ? m_reader->errorString() : countError;
        failure(kEtatSourceIllisible, kTitreSourceIllisible, unreadable + unreadableHint, false);
        m_host.setBusy(false);
        return m_r;
    }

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
            failure(kEtatSourceIllisible, kTitreSourceIllisible, unreadable + unreadableHint, false);
            m_host.setBusy(false);
            return m_r;
        }
        switch (ClassifyLine(FromCp1252(raw), nullptr)) {
        case LineClass::Valid:
            ++c.valid;
            break;
        case LineClass::Invalid:
            ++c.invalid;
            break;
        case LineClass::Ignored:
            break;
        }
        ++m_panel.progressValue;
        publish();
        letEventsRun();
    }
    m_reader.reset();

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
    // then counts as no units.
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
        m_host.message(kTitreCompteInexistant,
                       QStringLiteral("Votre compte n'a pas été trouvé.") + kCrLf + kCrLf
                           + QStringLiteral("Veuillez vérifier vos données d'identification en cliquant sur le bouton "
                                            "'Options'."));
        m_r.end = BatchEnd::AccountMissing;
        closingStep();
        m_host.setBusy(false);
        return m_r;
    }
    if (units < c.valid) {
        m_panel.etat = kEtatCreditInsuffisant;
        publish();
        m_host.message(kTitreCreditInsuffisant,
                       QStringLiteral("Vous souhaitez lancer un traitement automatique pour un fichier qui contient ")
                           + QString::number(c.valid)
                           + QStringLiteral(" numéros de téléphone. Or vous ne disposez pas suffisamment d'unités pour "
                                            "réaliser cette opération. Afin de lancer ce traitement, vous devez disposer "
                                            "d'un nombre d'unités équivalant au nombre de numéros à traiter. Nous vous "
                                            "remercions de recréditer votre compte d'au moins ")
                           + QString::number(c.valid - units) + QStringLiteral(" unités supplémentaires."));
        m_r.end = BatchEnd::CreditShort;
        closingStep();
        m_host.setBusy(false);
        return m_r;
    }

    // Processing pass.
    m_panel.etat = kEtatTraitement;
    m_panel.resultat = BatchFileName(m_r.resultPath);
    m_panel.resultatTip = m_r.resultPath;
    publish();
    m_host.processEvents();

    QString error;
    const bool resultIsDir = QFileInfo(m_r.resultPath).isDir();
    if (!resultIsDir)
        m_result = std::make_unique<ResultFile>(m_openResult ? m_openResult(m_r.resultPath)
                                                             : std::make_unique<QFile>(m_r.resultPath));
    if (resultIsDir || !m_result->create(ToCp1252(BatchHeader() + kCrLf), &error)) {
        m_result.reset();
        m_r.end = BatchEnd::ResultUnwritable;
        m_r.error = resultIsDir ? QStringLiteral("is a directory") : error;
        failure(kEtatResultatInaccessible, kTitreEcriture,
                QStringLiteral("Le fichier ") + BatchFileName(m_r.resultPath)
                    + QStringLiteral(" n'a pas pu être créé dans le dossier ") + FolderOf(m_r.resultPath)
                    + QLatin1Char('.') + kCrLf + kCrLf
                    + QStringLiteral("Veuillez vérifier que vous disposez des droits nécessaires pour écrire dans ce "
                                     "dossier et qu'il reste de la place sur le disque."),
                false);
        m_host.setBusy(false);
        return m_r;
    }
    m_r.processingStarted = true;

    processingPass();
    m_result.reset(); // closed before the report and any message

    switch (m_halt) {
    case Halt::None:
        break;
    case Halt::AccountRefused:
        // As the account check would have said; the panel keeps its buttons.
        m_r.end = BatchEnd::AccountRefused;
        m_panel.etat = kEtatCompteInexistant;
        publish();
        m_host.message(kTitreCompteInexistant,
                       QStringLiteral("Votre compte n'a pas été trouvé.") + kCrLf + kCrLf
                           + QStringLiteral("Veuillez vérifier vos données d'identification en cliquant sur le bouton "
                                            "'Options'."));
        m_host.setBusy(false);
        return m_r;
    case Halt::CreditExhausted:
        m_r.end = BatchEnd::CreditExhausted;
        m_panel.etat = kEtatCreditInsuffisant;
        publish();
        m_host.message(kTitreCompteEpuise,
                       QStringLiteral("Le crédit de votre compte n'est pas suffisant pour terminer le traitement en "
                                      "cours.")
                           + kCrLf + kCrLf
                           + QStringLiteral("Celui-ci a donc été interrompu. Vous pouvez toutefois récupérer le contenu "
                                            "du traitement réalisé dans le fichier ")
                           + BatchFileName(m_r.resultPath)
                           + QStringLiteral(". Pour accéder à ce fichier, il vous suffit de cliquer sur le bouton "
                                            "'Accéder au résultat'"));
        m_panel.accederVisible = true;
        m_panel.stopVisible = false;
        publish();
        m_host.setBusy(false);
        return m_r;
    case Halt::Transfer:
        m_r.end = BatchEnd::TransferFailed;
        m_r.error = m_haltDetail;
        failure(kEtatConnexion, kTitreConnexion,
                QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro ") + m_r.failedNumber
                    + QStringLiteral(". Veuillez vérifier votre connexion au réseau Internet."),
                true);
        m_host.setBusy(false);
        return m_r;
    case Halt::ResultWrite:
        m_r.end = BatchEnd::ResultUnwritable;
        m_r.error = m_haltDetail;
        failure(kEtatResultatInaccessible, kTitreEcriture,
                QStringLiteral("Le fichier ") + BatchFileName(m_r.resultPath)
                    + QStringLiteral(" n'a pas pu être complété dans le dossier ") + FolderOf(m_r.resultPath)
                    + QLatin1Char('.'),
                true);
        m_host.setBusy(false);
        return m_r;
    case Halt::SourceRead:
        m_r.end = BatchEnd::SourceUnreadable;
        m_r.error = m_haltDetail;
        failure(kEtatSourceIllisible, kTitreSourceIllisible, unreadable, true);
        m_host.setBusy(false);
        return m_r;
    }

    // Normal end: every line done, or stopped.
    m_panel.etat = kEtatTermine;
    publish();
    m_host.creditRestant();
    m_r.end = BatchEnd::Finished;
    QString reportError;
    m_r.reportWritten = writeReport(&reportError);
    if (!m_r.reportWritten) {
        m_r.end = BatchEnd::ReportUnwritable;
        m_r.error = reportError;
        m_panel.etat = kEtatRapportInaccessible;
        publish();
        m_host.message(kTitreEcriture,
                       QStringLiteral("Le rapport du traitement n'a pas pu être écrit dans le fichier ")
                           + BatchFileName(m_r.reportPath) + QLatin1Char('.') + kCrLf + kCrLf
                           + QStringLiteral("Le traitement est toutefois terminé : vous pouvez récupérer son contenu "
                                            "dans le fichier ")
                           + BatchFileName(m_r.resultPath)
                           + QStringLiteral(". Pour accéder à ce fichier, il vous suffit de cliquer sur le bouton "
                                            "'Accéder au résultat'"));
    }
    closingStep();
    m_host.setBusy(false);
    return m_r;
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

BatchRunResult BatchEngine::TraitementFichier(const QString &sourcePath, bool bPremierSeul)
{
    // The busy flag keeps the window from starting a second run; this keeps
    // any other caller (a queued event during the run) from doing so.
    if (m_running) {
        BatchRunResult refused;
        refused.sourcePath = sourcePath;
        return refused;
    }
    m_running = true;
    Run run(m_host, m_panel, m_jobs, bPremierSeul, m_openResult);
    BatchRunResult result = run.exec(sourcePath);
    m_running = false;
    return result;
}
