#pragma once
// The batch run over a text file of numbers: one lookup per valid line, a
// result file and a report beside the source. The engine knows no widget:
// the window and trivane-cli each drive it through a BatchHost, which shows
// the panel, the messages, holds the busy flag and the account status.
#include "batch/BatchFormat.h"
#include "lookup/RequeteNumero.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class InetControl;
class QFile;

// Everything the batch panel shows: label texts, tooltips, the progress bar
// and which of the three buttons are visible. Counts are 64-bit; a window
// whose progress bar holds an int scales the three progress values.
struct BatchPanelState {
    QString fichier;                                                // lbl_Trait_Fichier: the source's file name
    QString fichierTip;                                             // its tooltip: the source's full path
    QString resultat;                                               // lbl_Trait_Resultat: the result file's name
    QString resultatTip;                                            // its tooltip: the result file's full path
    QString etat = QStringLiteral("(Analyse du fichier en cours)"); // lbl_Trait_Etat
    QString aTraiter = QStringLiteral("0");                         // lbl_Trait_ATraiter (valid)
    QString invalide = QStringLiteral("0");                         // lbl_Trait_Invalide
    QString traite = QStringLiteral("0");                           // lbl_Trait_Traite (processed)
    QString ok = QStringLiteral("0");                               // lbl_Trait_Ok (answered)
    QString trouve = QStringLiteral("0");                           // lbl_Trait_Trouve (rows of records)
    QString ko = QStringLiteral("0");                               // lbl_Trait_Ko ("NONE" replies)
    QString reste = QStringLiteral("0");                            // lbl_Trait_Reste (remaining)
    QString erreurs = QStringLiteral("0");                          // lbl_Trait_Erreur (numbers in error)
    qint64 progressMinimum = 0;
    qint64 progressMaximum = 100;
    qint64 progressValue = 0;
    bool stopVisible = false;    // bt_StopperTraitement
    bool closeVisible = false;   // bt_Trait_Fermer
    bool accederVisible = false; // bt_AccederResultat

    bool operator==(const BatchPanelState &) const = default;

    // The count of numbers in error is shown only when there are some.
    bool erreursVisible() const { return erreurs != QLatin1String("0"); }
};

// What the engine needs from the program that runs it.
class BatchHost {
public:
    BatchHost();
    virtual ~BatchHost();
    BatchHost(const BatchHost &) = delete;
    BatchHost &operator=(const BatchHost &) = delete;

    // The account status lines as last reported (may be empty: never asked).
    virtual QStringList etatCompte() = 0;
    // Asks the service for the account status again, refilling etatCompte().
    virtual void creditRestant() = 0;
    // Lets pending events run (a Stop click, timers, painting).
    virtual void processEvents();
    // A modal message; the run waits until it returns.
    virtual void message(const QString &title, const QString &body) = 0;
    virtual void panelChanged(const BatchPanelState &state) = 0;
    // The right-hand area cleared: a run's first sight, before its file is read.
    virtual void clearRightPane();
    // The batch panel shown: the run has reset it and begins its analysis.
    virtual void showBatchPanel();
    // One batch lookup. The default sends RequeteNumero(num, false, -1)
    // through an HTTP client of its own; the window passes its own client.
    virtual LookupReply lookup(const QString &num);
    // The busy flag: set for the whole run; Stop is the host clearing it.
    virtual bool busy() const = 0;
    virtual void setBusy(bool busy) = 0;

private:
    std::unique_ptr<InetControl> m_http;
};

// How a run ended.
enum class BatchEnd {
    NotStarted,       // no file, or a run already under way
    Finished,         // normal end: every line done, or stopped (see stopped)
    AccountMissing,   // "COMPTE;0" before the run
    CreditShort,      // fewer units than valid numbers before the run
    AccountRefused,   // "COMPTE" or "IP" during the run
    CreditExhausted,  // "CREDIT" during the run
    SourceUnreadable, // the source could not be opened or read
    ResultUnwritable, // the result file could not be created or appended to
    ReportUnwritable, // the run ended normally but its report could not be written
    TransferFailed,   // the service could not be reached, retries included
    ErrorsInRow,      // the service answered errors for several numbers in a row
    ResumeRefused,    // the unfinished run could not be taken up (see error)
    Locked,           // another run (window or trivane-cli) holds the same result file
    NothingToResume,  // taking up was asked, nothing is left to take up and the result file exists
};

// How a run begins: afresh (both files overwritten), or taking up the
// unfinished run of the same source.
enum class BatchStart { Fresh, Resume };

// What an unfinished run of a source leaves to take up.
struct BatchResumeCheck {
    enum class Verdict {
        Nothing, // no run of this source: neither progress nor result file
        Resume,  // an unfinished run; left may be 0 (only its report is missing)
        Refused, // an unfinished run that cannot be taken up (reason)
        Locked,  // another run holds the result file now (title, reason)
        Done,    // no unfinished run, but a result file: processed already
    };
    Verdict verdict = Verdict::Nothing;
    qint64 left = 0; // numbers still to look up, those in error included
    QString title;   // Locked: the message's title
    QString reason;  // Refused, Locked: why, for the user
};

struct BatchRunResult {
    BatchEnd end = BatchEnd::NotStarted;
    bool stopped = false;           // the busy flag was cleared before the source's end
    bool processingStarted = false; // the result file was created
    bool reportWritten = false;
    BatchCounts counts;
    QString sourcePath;
    QString resultPath;
    QString reportPath;
    QString failedNumber;     // TransferFailed, ErrorsInRow: the number that stopped the run
    QString error;            // short technical reason of a failure (never an address)
    bool resumed = false;     // an unfinished run was taken up
    QStringList errorNumbers; // numbers still in error at the end, in source order
};

class BatchEngine {
public:
    explicit BatchEngine(BatchHost &host);
    ~BatchEngine();
    BatchEngine(const BatchEngine &) = delete;
    BatchEngine &operator=(const BatchEngine &) = delete;

    // Up to jobs lookups in flight at once (1: one after the other, through
    // BatchHost::lookup). Rows and report keep the source's order whatever
    // the value; above 1 the lookups go through RequeteNumero on worker
    // threads, each with its own HTTP client, and BatchHost::lookup is not used.
    // A service answering 429 or 503 gets fewer at once for a while, and no
    // new one before its Retry-After.
    void setJobs(int jobs);
    int jobs() const { return m_jobs; }

    // A lookup whose transfer failed in a way that may pass later is sent
    // again up to `retries` times (0: never), after a wait that starts at
    // `firstDelayMs` and doubles, or what the server's Retry-After asks
    // (at most kMaxRetryWaitMs).
    static constexpr int kDefaultRetries = 3;
    static constexpr int kMaxRetryWaitMs = 30000;
    void setRetries(int retries);
    int retries() const { return m_retries; }
    void setRetryDelayMs(int firstDelayMs) { m_retryDelayMs = qMax(0, firstDelayMs); }

    // What an unfinished run of this source leaves to take up (reads the
    // progress file, the result file and the source; changes nothing but a
    // lock file made and removed at once, to learn whether a run holds it).
    BatchResumeCheck CheckResume(const QString &sourcePath, bool bPremierSeul) const;

    // Makes the (unopened) result file of a run; tests hand in a file that
    // fails its writes. Default: a plain QFile.
    using FileOpener = std::function<std::unique_ptr<QFile>(const QString &path)>;
    void setResultFileOpener(FileOpener opener) { m_openResult = std::move(opener); }

    // The run over a chosen file. bPremierSeul: only the first record of
    // each reply gives a row. Returns when the run is over; meanwhile the
    // host sees every change of the panel. The run holds the lock file of
    // its result file from before it reads any progress to its end: a second
    // run over the same file, in this process or another, is refused
    // (Locked) with nothing touched. Taking up with nothing left to take up
    // starts afresh when there is no result file, and is refused
    // (NothingToResume) when there is one.
    BatchRunResult TraitementFichier(const QString &sourcePath, bool bPremierSeul,
                                     BatchStart start = BatchStart::Fresh);

    bool running() const { return m_running; }
    // The panel as the engine left it (it keeps its texts between runs).
    const BatchPanelState &panel() const { return m_panel; }

private:
    class Run;
    friend class Run;
    BatchHost &m_host;
    BatchPanelState m_panel;
    int m_jobs = 1;
    int m_retries = kDefaultRetries;
    int m_retryDelayMs = 500;
    bool m_running = false;
    FileOpener m_openResult;
};

// The wait before retry number `retry` (from 1): firstDelayMs doubled at
// each retry, or the server's Retry-After (-1: none) when it sent one; never
// more than BatchEngine::kMaxRetryWaitMs.
qint64 BatchRetryWaitMs(int retry, int firstDelayMs, qint64 retryAfterMs);

// The file-name part of a path, either separator.
QString BatchFileName(const QString &path);

// Test-only: a process whose TRIVANE_TEST_KILL_AT names `stage` kills itself
// there (SIGKILL), so that the kill series can stop a run at a precise moment
// of its end: "last-number", "units", "report".
void BatchTestKillPoint(const char *stage);
