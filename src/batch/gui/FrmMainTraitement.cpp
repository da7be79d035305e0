// The batch panel PIC_Traitement and the window's BatchHost: the engine
// runs the batch, the window shows what it reports, holds the busy flag and
// the account status, and lends its HTTP client.
#include "FrmMainTraitement.h"

#include "BatchPanel.h"

#include "account/Options.h"
#include "batch/BatchMessages.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "http/InetControl.h"
#include "lookup/RequeteNumero.h"
#include "shell/desktop/OuvrirLien.h"
#include "shell/gui/FormControls.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/PictureBox.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>

#include <utility>

namespace {

FichierSourceChooser &Chooser()
{
    static FichierSourceChooser chooser;
    return chooser;
}

BatchPanelObserver &Observer()
{
    static BatchPanelObserver observer;
    return observer;
}

// "All files" as "*": Windows' dialog matches every name with it, while
// "*.*" would hide, elsewhere, the names without a dot ("numeros"), which
// the run reads as well.
QString AllFilesFilter()
{
    return QStringLiteral("Tous (*)");
}

QString ChoisirFichier(const FichierSourceDemande &request)
{
    if (Chooser())
        return Chooser()(request);
    QFileDialog dialog(request.owner, request.title);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters(request.filters);
    dialog.selectNameFilter(request.filters.value(request.selectedFilter));
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QString chosen = dialog.selectedFiles().value(0);
    // A chosen file is never the null text that stands for cancelling.
    return chosen.isNull() ? QString(QLatin1String("")) : chosen;
}

// The window's BatchHost, a child of the window that lives as long as it.
class FrmMainTraitement : public QObject, public BatchHost {
public:
    explicit FrmMainTraitement(FrmMain &window)
        : QObject(&window), m_w(window), m_panel(window.findChild<BatchPanel *>(QStringLiteral("PIC_Traitement"))),
          m_engine(*this)
    {
        setObjectName(QStringLiteral("FrmMainTraitement"));
        m_refresh.setInterval(kPanelRefreshMs);
        m_refresh.setTimerType(Qt::PreciseTimer);
        connect(&m_refresh, &QTimer::timeout, this, [this] { refreshTick(); });
    }

    BatchEngine &engine() { return m_engine; }
    BatchRunResult last;

    QStringList etatCompte() override { return m_w.EtatCompte; }
    void creditRestant() override { m_w.CreditRestant(); }
    void message(const QString &title, const QString &body) override
    {
        // The panel as the run left it, under the message.
        flushPanel();
        AfficheMessage(title, body, &m_w);
    }
    bool busy() const override { return m_w.bTraitement; }
    void setBusy(bool busy) override { m_w.bTraitement = busy; }

    LookupReply lookup(const QString &num) override
    {
        // The window's one client, unless a fetch of its own waits in a frame
        // under this run (a run started from inside another request's event
        // loop): that client would refuse as busy, so a client of the run's own.
        if (m_w.Inet->StillExecuting())
            return BatchHost::lookup(num);
        return RequeteNumero(*m_w.Inet, num, false, -1);
    }

    void clearRightPane() override
    {
        flushPanel();
        m_w.ManageView(VueDroiteVide);
    }
    void showBatchPanel() override
    {
        flushPanel();
        m_w.ManageView(VueTraitement);
    }

    // What the run reports goes to the controls at once when its buttons
    // change (the run begins or ends), else at the next tick of a
    // kPanelRefreshMs clock that runs while there is something new to show:
    // each change of a control costs a recomposition of the whole window,
    // which in software rendering (virtual machines, remote desktops) takes
    // longer than a lookup on a fast network.
    void panelChanged(const BatchPanelState &s) override
    {
        const bool buttons = !m_shownOnce || s.stopVisible != m_shown.stopVisible
            || s.closeVisible != m_shown.closeVisible || s.accederVisible != m_shown.accederVisible;
        m_pending = s;
        m_dirty = true;
        if (buttons)
            flushPanel();
        else if (!m_refresh.isActive())
            m_refresh.start();
        if (Observer()) {
            // A copy: the observer may reach the window, even a second run.
            const BatchPanelObserver observer = Observer();
            observer(m_w, s);
        }
    }

    // Shows what the run last reported, if the controls do not show it yet.
    void flushPanel()
    {
        if (!m_dirty)
            return;
        m_dirty = false;
        apply(m_pending);
        m_shown = m_pending;
        m_shownOnce = true;
    }

    void refreshTick()
    {
        if (m_dirty)
            flushPanel();
        else
            m_refresh.stop(); // nothing new: the clock rests until the next change
    }

private:
    void apply(const BatchPanelState &s) { m_panel->showState(s); }

    FrmMain &m_w;
    BatchPanel *m_panel;
    BatchEngine m_engine;
    BatchPanelState m_pending; // last reported by the run
    BatchPanelState m_shown;   // what the controls show
    bool m_shownOnce = false;
    bool m_dirty = false;
    QTimer m_refresh;
};

FrmMainTraitement &Traitement(FrmMain &window)
{
    auto *host = window.findChild<FrmMainTraitement *>(QStringLiteral("FrmMainTraitement"), Qt::FindDirectChildrenOnly);
    if (!host)
        host = new FrmMainTraitement(window);
    return *host;
}

} // namespace

FichierSourceChooser SetFichierSourceChooser(FichierSourceChooser chooser)
{
    return std::exchange(Chooser(), std::move(chooser));
}

BatchPanelObserver SetBatchPanelObserver(BatchPanelObserver observer)
{
    return std::exchange(Observer(), std::move(observer));
}

BatchRunResult DernierTraitement(FrmMain &window)
{
    return Traitement(window).last;
}

// ---------------------------------------------------------------------------

void FrmMain::TraitementFichier(bool bPremierSeul)
{
    FrmMainTraitement &host = Traitement(*this);
    // One run at a time: the page that starts runs may load again meanwhile.
    if (bTraitement || host.engine().running())
        return;
    bTraitement = true;
    FichierSourceDemande request;
    request.owner = this;
    request.title = QStringLiteral("Sélectionnez le fichier source");
    request.filters = QStringList{QStringLiteral("Fichier TXT(*.txt)"), AllFilesFilter()};
    request.selectedFilter = 0;
    const QPointer<FrmMain> alive(this);
    const QString source = ChoisirFichier(request);
    if (!alive)
        return;
    if (source.isNull()) {
        bTraitement = false;
        return;
    }

    // An unfinished run of this source: take it up, or start afresh. A file
    // processed already, or one another run holds, is not run again unasked.
    BatchStart start = BatchStart::Fresh;
    const BatchResumeCheck check = host.engine().CheckResume(source, bPremierSeul);
    const auto ask = [&](const QString &title, const QString &body, const QStringList &captions) {
        const int choice = AfficheChoix(title, body, captions, this);
        if (alive && choice < 0)
            bTraitement = false;
        return choice;
    };
    switch (check.verdict) {
    case BatchResumeCheck::Verdict::Nothing: break;
    case BatchResumeCheck::Verdict::Locked:
        AfficheMessage(check.title, check.reason, this);
        if (alive)
            bTraitement = false;
        return;
    case BatchResumeCheck::Verdict::Resume: {
        const MessageEchec question = QuestionReprise(source, check.left);
        const int choice = ask(question.titre, question.texte,
                               {QStringLiteral("Reprendre"), QStringLiteral("Recommencer")});
        if (!alive || choice < 0)
            return;
        start = choice == 0 ? BatchStart::Resume : BatchStart::Fresh;
        break;
    }
    case BatchResumeCheck::Verdict::Refused: {
        const MessageEchec question = QuestionRepriseImpossible(check.reason);
        const int choice = ask(question.titre, question.texte,
                               {QStringLiteral("Recommencer"), QStringLiteral("Annuler")});
        if (!alive)
            return;
        if (choice != 0) {
            bTraitement = false;
            return;
        }
        break;
    }
    case BatchResumeCheck::Verdict::Done: {
        const MessageEchec question = QuestionDejaTraite(source);
        const int choice = ask(question.titre, question.texte,
                               {QStringLiteral("Recommencer"), QStringLiteral("Annuler")});
        if (!alive)
            return;
        if (choice != 0) {
            bTraitement = false;
            return;
        }
        break;
    }
    }
    // As many lookups at once as the options say, the settings read afresh
    // like every request's.
    host.engine().setJobs(ReadLookupsInFlight(sFicOptions));
    host.last = host.engine().TraitementFichier(source, bPremierSeul, start);
    host.flushPanel();
}

void FrmMain::bt_StopperTraitement_Click()
{
    // The run notices it before its next number.
    bTraitement = false;
}

void FrmMain::bt_Trait_Fermer_Click()
{
    ManageView(VueResultatVide);
    ManageView(VueAccueil);
}

void FrmMain::bt_AccederResultat_Click()
{
    // The source's folder, where the result and report files lie; the path
    // goes to the desktop as a local path, never through a command line.
    const QString source = PIC_Traitement->state().fichierTip;
    if (source.isEmpty())
        return;
    OuvrirLien(QFileInfo(source).absolutePath());
}
