// trivane-cli batch: the batch run of the window, driven from a terminal or
// a script. Ctrl+C is the Stop button.
#include "CliCommon.h"

#include "account/Options.h"
#include "batch/BatchEngine.h"
#include "http/InetControl.h"
#include "platform/Console.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

namespace {

// panelChanged tells the phases of a run apart by these texts, so they have to match the panel's
// wording exactly. The first and third are compared whole; the second and fourth are beginnings,
// followed by figures that change.
const QString kEtatTraitement = QStringLiteral("(Traitement du fichier en cours)");
const QString kEtatPourcent = QStringLiteral("(Traitement du fichier en cours : ");
const QString kEtatAnalyse = QStringLiteral("(Analyse du fichier source en cours)");
const QString kEtatNouvelEssai = QStringLiteral("(Nouvel essai ");
// Numbers in error listed at the end of a run, the rest only counted.
constexpr int kListedErrors = 20;

// Two units at most, the second one on two digits: 45 gives "45 s", 125 gives "2 min 05 s" and
// 3725 gives "1 h 02 min", its seconds dropped.
QString Duration(qint64 seconds)
{
    if (seconds >= 3600)
        return QStringLiteral("%1 h %2 min").arg(seconds / 3600).arg(seconds % 3600 / 60, 2, 10, QLatin1Char('0'));
    if (seconds >= 60)
        return QStringLiteral("%1 min %2 s").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    return QStringLiteral("%1 s").arg(seconds);
}

// The panel, on standard error: a redrawn bar on a terminal, a plain line
// now and then otherwise. Messages go to standard error too.
class CliBatchHost : public BatchHost {
public:
    // terminal: the error output's terminal, or -1
    explicit CliBatchHost(int terminal) : m_terminal(terminal >= 0), m_terminalFd(terminal) { m_throttle.start(); }

    QStringList etatCompte() override { return m_etat; }
    // Keeps the whole reply as well as the lines for etatCompte(): RunBatch needs its kind and its
    // transfer result to decide whether a run may start.
    void creditRestant() override
    {
        m_status = FetchStatus(m_http);
        m_etat = m_status.etatCompte;
    }
    void message(const QString &title, const QString &body) override
    {
        // Without this the message would start at the end of an open progress bar.
        endLine();
        Message(title, body);
    }
    void panelChanged(const BatchPanelState &s) override;
    // A requested stop shows to the engine as a host that is no longer busy. It outweighs setBusy,
    // so a later setBusy(true) does not bring the run back.
    bool busy() const override { return m_busy && !m_stopRequested; }
    void setBusy(bool busy) override { m_busy = busy; }

    const StatusFetch &status() const { return m_status; }
    void requestStop()
    {
        // Further requests say nothing more. The flag is not cleared again, so a host serves a
        // single run.
        if (m_stopRequested)
            return;
        m_stopRequested = true;
        endLine();
        Err(QStringLiteral("Arrêt demandé : le traitement s'arrête après le numéro en cours ; « --resume » le "
                           "reprendra là où il s'est arrêté.\n"));
    }
    bool stopRequested() const { return m_stopRequested; }
    // Closes a bar left without a line end, and does nothing when none is open, so it can be
    // called before any other output.
    void endLine()
    {
        if (m_lineOpen)
            Err(QStringLiteral("\n"));
        m_lineOpen = false;
    }

private:
    QString progressText(const BatchPanelState &s) const;

    InetControl m_http;
    QStringList m_etat;
    StatusFetch m_status;
    const bool m_terminal;
    const int m_terminalFd;
    bool m_busy = false;
    bool m_stopRequested = false;
    // True while the bar stands on the terminal without its line end. Whatever prints next has to
    // go through endLine() first.
    bool m_lineOpen = false;
    bool m_processing = false;
    QString m_lastEtat;
    QElapsedTimer m_throttle;
    QElapsedTimer m_processingClock;
    // Numbers already counted as done when the processing phase began. progressText takes them
    // off, so that the remaining time rests on the pace of this run.
    qint64 m_processedAtStart = 0;
};

QString CliBatchHost::progressText(const BatchPanelState &s) const
{
    // Held within 0 to 100 because the bar below is built from it: a value outside would ask for a
    // negative number of characters.
    const int percent = int(qBound(qint64(0), BatchPercent(s.progressValue, s.progressMaximum), qint64(100)));
    QString text;
    if (m_terminal) {
        constexpr int kBar = 20;
        // Rounded down: 37 % fills 7 of the 20 places, and the last one fills at 100 %.
        const int filled = percent * kBar / 100;
        text = QLatin1Char('[') + QString(filled, QLatin1Char('#')) + QString(kBar - filled, QLatin1Char('-'))
            + QStringLiteral("] ");
    } else {
        text = QStringLiteral("Traitement : ");
    }
    // What matters most first: a narrow terminal cuts the end of the line.
    text += QStringLiteral("%1 % - traités %2/%3").arg(percent).arg(s.traite, s.aTraiter);
    // The panel carries its counters as text, hence the conversions. With 400 done at the start
    // and 450 now, 50 count for the pace.
    const qint64 done = s.traite.toLongLong() - m_processedAtStart;
    const qint64 remaining = s.reste.toLongLong();
    const qint64 elapsed = m_processingClock.isValid() ? m_processingClock.elapsed() : 0;
    // An estimate needs at least one number done, one left and half a second of measure; otherwise
    // that part of the line is left out.
    if (done > 0 && remaining > 0 && elapsed >= 500) {
        // In floating point: elapsed x remaining overflows 64 bits for a
        // long run of a large file. Beyond a year the figure says nothing.
        const long double ms = static_cast<long double>(elapsed) * static_cast<long double>(remaining) / done;
        // Rounded up to whole seconds by the 999: 200 numbers done in 60 000 ms with 1000 left
        // give 300 000 ms, shown as "5 min 00 s". The limit of 3.2e10 ms is about 370 days and
        // keeps the conversion to qint64 in range.
        text += QStringLiteral(" - reste environ ") + Duration(qint64(qMin<long double>(ms, 3.2e10L) + 999) / 1000);
    }
    text += QStringLiteral(" - abouties %1 - identifiés %2 - non abouties %3").arg(s.ok, s.trouve, s.ko);
    if (s.erreursVisible())
        text += QStringLiteral(" - en erreur %1").arg(s.erreurs);
    return text;
}

// Called with the whole panel at each change. A new state text is printed at once on its own line;
// a state already announced gives progress, limited in rate. The percentage text changes as the
// run advances, so it counts as progress and not as a new state.
void CliBatchHost::panelChanged(const BatchPanelState &s)
{
    const bool percentLine = s.etat.startsWith(kEtatPourcent);
    const bool etatChanged = s.etat != m_lastEtat && !percentLine;
    // A retry is said on a line of its own; the run goes on afterwards.
    const bool retryLine = s.etat.startsWith(kEtatNouvelEssai);
    // Reaching this state starts the clock and notes the count so far, the two bases of the
    // estimate in progressText.
    if (s.etat == kEtatTraitement) {
        m_processing = true;
        m_processingClock.start();
        m_processedAtStart = s.traite.toLongLong();
    } else if (etatChanged && !percentLine && !retryLine) {
        // Another state ends the processing phase. A retry does not: the clock goes on, so the
        // time spent waiting weighs on the estimate.
        m_processing = false;
    }
    // Percentage texts are kept here too, so a state that comes back after them, such as the same
    // retry text, is seen as new and printed again.
    m_lastEtat = s.etat;

    if (etatChanged) {
        endLine();
        Err(s.etat + QLatin1Char('\n'));
        // Gives the new line its time on screen: the next progress waits a full interval.
        m_throttle.restart();
        return;
    }
    // An unchanged state outside processing and analysis has no progress to show.
    if (!m_processing && !percentLine && s.etat != kEtatAnalyse)
        return;
    // Milliseconds: ten redraws a second for a bar that replaces itself, one line a second where
    // each one adds to a log.
    const qint64 every = m_terminal ? 100 : 1000;
    if (m_throttle.elapsed() < every)
        return;
    m_throttle.restart();

    QString text;
    if (s.etat == kEtatAnalyse)
        text = QStringLiteral("Analyse : %1 lignes lues").arg(s.progressValue);
    else
        text = progressText(s);
    if (!m_terminal) {
        Err(text + QLatin1Char('\n'));
        return;
    }
    // One column less than the terminal, so that the text does not wrap: the return and erase
    // below act on a single row, and a wrapped bar would leave pieces behind.
    const int width = Console::Width(m_terminalFd) - 1;
    if (text.size() > width)
        text.truncate(width);
    // Back to the first column, then erase to the end of the line, so that a shorter text leaves
    // no tail of the one before.
    Err(QStringLiteral("\r\033[K") + text);
    m_lineOpen = true;
}

// Turns the end of a run into the exit status listed in the command's help. Numbers in error give
// ExitErrors only when the run went to its end; one stopped by the user gives ExitOk even with
// some. There is no default case, so a compiler can point out a BatchEnd that is not handled.
int ExitFor(const BatchRunResult &r)
{
    switch (r.end) {
    case BatchEnd::Finished: return !r.stopped && !r.errorNumbers.isEmpty() ? ExitErrors : ExitOk;
    case BatchEnd::NotStarted: return ExitUsage;
    case BatchEnd::AccountMissing:
    case BatchEnd::AccountRefused: return ExitAccount;
    case BatchEnd::CreditShort:
    case BatchEnd::CreditExhausted: return ExitUnits;
    case BatchEnd::TransferFailed:
    case BatchEnd::ErrorsInRow: return ExitService;
    case BatchEnd::ResumeRefused:
    case BatchEnd::Locked:
    case BatchEnd::NothingToResume:
    case BatchEnd::SourceUnreadable:
    case BatchEnd::ResultUnwritable:
    case BatchEnd::ReportUnwritable: return ExitFile;
    }
    return ExitUsage;
}

// Checks the options, asks for the account's status, settles whether to start afresh or to resume,
// then hands over to the engine. Progress and remarks go to the error output, the final report to
// standard output.
int RunBatch(QCommandLineParser &parser, const QStringList &args)
{
    // The settings' count, as the window's runs use it, unless --jobs says.
    int jobs = ReadLookupsInFlight(Config().settingsFile);
    if (parser.isSet(QStringLiteral("jobs"))) {
        bool ok = false;
        jobs = parser.value(QStringLiteral("jobs")).toInt(&ok);
        // toInt clears ok on text that is no number. The message spells out the limits, so it
        // changes with the two constants.
        if (!ok || jobs < kMinLookupsInFlight || jobs > kMaxLookupsInFlight) {
            Err(QStringLiteral("--jobs attend un nombre de 1 à 64.\n"));
            return ExitUsage;
        }
    }
    int retries = BatchEngine::kDefaultRetries;
    if (parser.isSet(QStringLiteral("retries"))) {
        bool ok = false;
        retries = parser.value(QStringLiteral("retries")).toInt(&ok);
        // 0 is allowed and means no new attempt. The limit of 20 stands in the message too.
        if (!ok || retries < 0 || retries > 20) {
            Err(QStringLiteral("--retries attend un nombre de 0 à 20.\n"));
            return ExitUsage;
        }
    }
    // Absolute and without "." or ".." parts, so the progress file looked for below is found
    // however the user wrote the path.
    const QString source = QDir::cleanPath(QFileInfo(args.at(0)).absoluteFilePath());

    CliBatchHost host(TerminalOf(ErrorDevice()));
    // As the batch button does: the status first. An account awaiting
    // confirmation, or a service that cannot be reached, starts no run.
    host.creditRestant();
    // A reference into the host: it follows any later creditRestant(), so it is read here, before
    // the engine starts.
    const StatusFetch &status = host.status();
    // When no request was sent, the run still goes on to the engine, which has ends of its own for
    // the account, AccountMissing among them.
    if (status.sent && (!status.transferOk || status.kind == StatusReplyKind::Unusable))
        return ReportStatus(status, false);
    if (status.kind == StatusReplyKind::Confirmation)
        return ReportStatus(status, false);

    BatchEngine engine(host);
    engine.setJobs(jobs);
    engine.setRetries(retries);
    // The option is the opposite of the flag: without --all, only the first subscriber found for a
    // number is written. CheckResume and the run have to get the same value.
    const bool premierSeul = !parser.isSet(QStringLiteral("all"));
    BatchStart start = BatchStart::Fresh;
    // A file another run holds is the engine's to refuse: nothing is said of
    // what that run is writing.
    const BatchResumeCheck::Verdict verdict = engine.CheckResume(source, premierSeul).verdict;
    if (parser.isSet(QStringLiteral("resume"))) {
        // The engine takes up what is left, refuses what it cannot trust,
        // and refuses a file processed already; with no file of an earlier
        // run at all, the file is run from its start.
        start = BatchStart::Resume;
        // Only a remark: start stays Resume, and the engine runs the file from its beginning.
        if (verdict == BatchResumeCheck::Verdict::Nothing)
            Err(QStringLiteral("Aucun traitement interrompu à reprendre pour ce fichier : il est traité depuis le "
                               "début.\n"));
    } else if (verdict != BatchResumeCheck::Verdict::Locked && QFileInfo::exists(BatchProgressName(source))) {
        Err(QStringLiteral("Le traitement interrompu de ce fichier est remplacé par un nouveau traitement "
                           "(« --resume » l'aurait repris).\n"));
    }
    // Ctrl+C is the Stop button; closing a Windows console too.
    Console::InterruptWatch watch;
    // The lambda holds the host by reference. The watch is declared after the host and so goes
    // first, which keeps the reference valid for as long as the signal can come.
    QObject::connect(&watch, &Console::InterruptWatch::interrupted, [&host] { host.requestStop(); });
    const BatchRunResult r = engine.TraitementFichier(source, premierSeul, start);
    watch.finished();
    // The last bar may still be open; what follows has to start on a line of its own.
    host.endLine();
    if (r.end == BatchEnd::NothingToResume)
        Err(QStringLiteral("Pour rechercher de nouveau tous les numéros, lancez le traitement sans « --resume ».\n"));
    else if (r.end != BatchEnd::Finished && r.end != BatchEnd::ResumeRefused && r.end != BatchEnd::Locked
             && !r.error.isEmpty())
        Err(QStringLiteral("Détail technique : ") + r.error + QLatin1Char('\n'));
    if (!r.errorNumbers.isEmpty()) {
        QString list = r.errorNumbers.mid(0, kListedErrors).join(QStringLiteral(", "));
        // With 23 numbers in error, 20 are listed, followed by "et 3 autres"; the figure in front
        // of the list gives the full count.
        if (r.errorNumbers.size() > kListedErrors)
            list += QStringLiteral(" et %1 autres").arg(r.errorNumbers.size() - kListedErrors);
        Err(QStringLiteral("Numéros en erreur (%1) : ").arg(r.errorNumbers.size()) + list + QLatin1Char('\n'));
    }

    // The report is shown from the file itself, decoded from Windows-1252 and with plain line
    // feeds. Without a report, a run that had begun processing still gives its counts in the same
    // lines; one that had not prints nothing here.
    if (r.reportWritten) {
        QFile report(r.reportPath);
        if (report.open(QIODevice::ReadOnly))
            Out(FromCp1252(report.readAll()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    } else if (r.processingStarted) {
        Err(QStringLiteral("Aucun rapport n'a été écrit ; décompte au moment de l'arrêt :\n"));
        Out(BatchReportLines(r.sourcePath, r.resultPath, r.counts).join(QLatin1Char('\n')) + QLatin1Char('\n'));
    }
    return ExitFor(r);
}

} // namespace

CliCommand BatchCommand()
{
    CliCommand c;
    c.name = QStringLiteral("batch");
    c.syntax = QStringLiteral("FICHIER [--all] [--jobs N] [--retries N] [--resume]");
    c.description = QStringLiteral("Traitement automatique d'un fichier de numéros.");
    // The codes at the end follow ExitFor and the early returns of RunBatch, and have to change
    // with them.
    c.help = QStringLiteral("Recherche chaque numéro du fichier et écrit à côté de lui FICHIER_dest (résultat) et\n"
                            "FICHIER_rapport (rapport, affiché à la fin). Ctrl+C arrête le traitement après le\n"
                            "numéro en cours ; un second Ctrl+C quitte aussitôt.\n"
                            "Une recherche dont le transfert échoue (connexion perdue, délai dépassé, HTTP 408,\n"
                            "429, 500, 502, 503, 504) est renvoyée après une attente croissante. Un numéro auquel\n"
                            "le service répond encore par une erreur est « en erreur » : il n'a pas de ligne et le\n"
                            "traitement continue ; 5 de suite l'arrêtent.\n"
                            "Un traitement interrompu (arrêt, connexion perdue, unités épuisées, programme tué)\n"
                            "se reprend avec --resume : rien de ce qui est déjà dans FICHIER_dest n'est racheté,\n"
                            "les numéros en erreur sont renvoyés. Son avancement est gardé dans\n"
                            "FICHIER_dest.reprise, supprimé une fois le rapport écrit. Sans rien à reprendre,\n"
                            "--resume refuse de toucher à un FICHIER_dest existant (code 6) ; sans --resume, tout\n"
                            "est de nouveau recherché. Un second traitement du même fichier pendant le premier\n"
                            "est refusé (code 6).\n"
                            "Codes de sortie : 0 terminé, 3 compte inconnu ou en attente de confirmation,\n"
                            "4 unités insuffisantes ou épuisées, 5 service injoignable ou en erreur, 6 fichier\n"
                            "illisible ou impossible à écrire, traitement déjà en cours, reprise impossible ou\n"
                            "rien à reprendre, 7 terminé avec des numéros en erreur (listés sur la sortie\n"
                            "d'erreur).");
    c.minArgs = c.maxArgs = 1;
    // RunBatch asks for these options by the same names. Those declared with "N" take a value;
    // without it the 8 of "--jobs 8" would count as a second file, and Run would refuse the line.
    c.setup = [](QCommandLineParser &p) {
        p.addPositionalArgument(QStringLiteral("fichier"), QStringLiteral("Fichier texte de numéros, un par ligne."));
        p.addOption({QStringLiteral("all"),
                     QStringLiteral("Écrit tous les abonnés trouvés pour un numéro (sinon le premier seulement).")});
        p.addOption({QStringLiteral("jobs"),
                     QStringLiteral("Nombre de recherches en cours à la fois, de 1 à 64 (par défaut celui des "
                                    "options, RecherchesSimultanees, ou 4) ; l'ordre du fichier est gardé."),
                     QStringLiteral("N")});
        p.addOption({QStringLiteral("retries"),
                     QStringLiteral("Nouveaux essais d'une recherche dont le transfert échoue (3 par défaut, 0 : "
                                    "aucun)."),
                     QStringLiteral("N")});
        p.addOption({QStringLiteral("resume"),
                     QStringLiteral("Reprend le traitement interrompu de ce fichier là où il s'est arrêté.")});
    };
    c.run = RunBatch;
    return c;
}
