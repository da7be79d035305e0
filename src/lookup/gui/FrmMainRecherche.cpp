// The search side of frmMain: the number box, the search button and the
// lookup dispatcher that takes a number to what the window shows.
#include "shell/gui/FrmMain.h"

#include "account/Options.h"
#include "chrome/Accessibilite.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "http/InetControl.h"
#include "http/MessageEchec.h"
#include "lookup/GesNum.h"
#include "lookup/NumeroTransmis.h"
#include "lookup/Outcome.h"
#include "lookup/RequeteNumero.h"
#include "results/Records.h"
#include "results/gui/EmbeddedBrowser.h"
#include "results/gui/ResultColumnView.h"
#include "shell/Internet.h"
#include "shell/gui/FormControls.h"
#include "shell/gui/PictureBox.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScopedValueRollback>
#include <QTimer>

#include <utility>

namespace {

const QString kConfirmation = QStringLiteral("CONFIRMATION;0");

// How often a search waits for the window's one client to be free again
// (a status request of the one-minute timer still in flight).
constexpr int kClientBusyRetryMs = 50;

// Keys and focus of the number box, handed to the window's handlers.
class NumberBoxEvents : public QObject {
public:
    explicit NumberBoxEvents(FrmMain *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            m_window->sNumero_KeyDown(key);
            // Enter has started the search; the box has nothing more to do with it.
            return key == Qt::Key_Return || key == Qt::Key_Enter;
        }
        case QEvent::FocusIn: m_window->sNumero_GotFocus(); return false;
        default: return false;
        }
    }

private:
    FrmMain *m_window;
};

// Installed on the application while a search runs: every key meant for the
// main window (its controls, its pages) is swallowed, so that neither Enter
// nor Tab reaches a control that the search left live. Other windows (a
// message box) keep their keys.
class KeysSwallowed : public QObject {
public:
    explicit KeysSwallowed(QWidget *window) : QObject(window), m_window(window) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut: {
            auto *widget = qobject_cast<QWidget *>(watched);
            return widget && widget->window() == m_window;
        }
        default: return false;
        }
    }

private:
    QWidget *m_window;
};

} // namespace

// ---------------------------------------------------------------------------
// Wiring

void FrmMain::WireSearch()
{
    connect(sNumero, &QLineEdit::textChanged, this, &FrmMain::sNumero_Change);
    sNumero->installEventFilter(new NumberBoxEvents(this));
    connect(btRechercher, &ImageButton::clicked, this, &FrmMain::btRechercher_Click);

    // The result column's panels.
    connect(m_colonne, &ResultColumnView::detailAsked, this,
            [this](int offset) { AfficheResultat(ResultIndex + offset); });
    connect(m_colonne, &ResultColumnView::mapAsked, this, &FrmMain::Img_R_Num_Click);
    connect(m_colonne, &ResultColumnView::previousPageAsked, this, &FrmMain::lbl_EnregPrecedent_Click);
    connect(m_colonne, &ResultColumnView::nextPageAsked, this, &FrmMain::lbl_EnregSuivant_Click);
    // Detail panels: the back arrow and the place marker return to the list.
    connect(m_colonne, &ResultColumnView::backAsked, this, [this] { AfficheResultat(-1); });
    connect(m_colonne, &ResultColumnView::infoPlusAsked, this, &FrmMain::Img_1R_InfoPlus_Click);
    // Former holders' balloon.
    connect(m_colonne, &ResultColumnView::formerHolderPointed, this, &FrmMain::lbl_1P_Anciens_MouseMove);
    connect(m_colonne, &ResultColumnView::fullPanelPointed, this, &FrmMain::PIC_1P_MouseMove);
}

// ---------------------------------------------------------------------------
// The number box

void FrmMain::sNumero_Change()
{
    // The rewrite below raises this event again: the nested call leaves the
    // text alone, as does any change while a batch run works.
    if (bTraitement || m_numeroReecrit)
        return;
    const QScopedValueRollback reecriture(m_numeroReecrit, true);
    const QString typed = sNumero->text();
    const int s = sNumero->cursorPosition();
    const int l0 = int(typed.size());
    const QString grouped = EspaceNumero(ChiffresSeuls(typed, 10));
    if (grouped != typed) {
        // Only what changes is replaced, so that a screen reader says the
        // space or the digit, not the whole number again at each key.
        const int lg = int(grouped.size());
        int head = 0;
        while (head < l0 && head < lg && typed.at(head) == grouped.at(head))
            ++head;
        int tail = 0;
        while (tail < l0 - head && tail < lg - head && typed.at(l0 - 1 - tail) == grouped.at(lg - 1 - tail))
            ++tail;
        sNumero->setSelection(head, l0 - head - tail);
        sNumero->insert(grouped.mid(head, lg - head - tail));
    }
    sNumero->setCursorPosition(CaretAfterRewrite(s, l0, int(grouped.size())));
}

void FrmMain::sNumero_KeyDown(int KeyCode)
{
    DestroyInputBalloon();
    if (KeyCode == Qt::Key_Return || KeyCode == Qt::Key_Enter)
        btRechercher_Click();
}

void FrmMain::sNumero_GotFocus()
{
    activateWindow();
}

void FrmMain::btRechercher_Click()
{
    // A status that changes under the check sends the click back to its
    // start; the bound only guards against a status that keeps changing.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (bTraitement || bFermeture)
            return;
        DestroyInputBalloon();

        // Never asked yet (an off-line start): ask now, then go on with what it says.
        if (EtatCompte.isEmpty()) {
            CreditRestant();
            if (EtatCompte.value(0) == kConfirmation)
                return; // the status request has brought the confirmation page
        } else if (EtatCompte.value(0) == kConfirmation) {
            CreditRestant();
            if (EtatCompte.value(0) == kConfirmation)
                return;
            continue;
        }

        // The number is the one in the box now, even when the search has to
        // wait for the client. Until the search is over the keys do nothing,
        // and the focus waits on the window itself: left to Qt, it would go
        // from the disabled box to the next control, where Enter opens it.
        const QString saisie = sNumero->text();
        BloqueClavier(true);
        setFocus(Qt::OtherFocusReason);
        sNumero->setEnabled(false);
        btRechercher->setEnabled(false);
        RechercheNumero(true, false, -1, saisie, [this] {
            sNumero->setEnabled(true);
            btRechercher->setEnabled(true);
            BloqueClavier(false);
            sNumero->setFocus();
        });
        return;
    }
}

void FrmMain::BloqueClavier(bool on)
{
    if (on) {
        if (m_clavierBloque++ == 0) {
            if (!m_clavierInerte)
                m_clavierInerte = new KeysSwallowed(this);
            qApp->installEventFilter(m_clavierInerte);
        }
    } else if (m_clavierBloque > 0 && --m_clavierBloque == 0) {
        qApp->removeEventFilter(m_clavierInerte);
    }
}

// ---------------------------------------------------------------------------
// Numbers handed from outside

bool FrmMain::FenetreOccupee() const
{
    return !m_demarre || !isVisible() || bRechercheEnCours || bTraitement || !sNumero->isEnabled()
        || !btRechercher->isEnabled() || Inet->StillExecuting() || QApplication::activeModalWidget() != nullptr;
}

void FrmMain::DemandeRecherche(const QString &texte)
{
    if (bFermeture)
        return;
    m_numeroEnAttente = texte.left(kNumeroTransmisMax + 1); // longer is refused all the same
    if (!m_attenteNumero->isActive())
        m_attenteNumero->start();
}

void FrmMain::TraiteNumeroEnAttente()
{
    if (!m_numeroEnAttente || bFermeture) {
        m_attenteNumero->stop();
        return;
    }
    if (FenetreOccupee())
        return;
    m_attenteNumero->stop();
    const QString texte = *m_numeroEnAttente;
    m_numeroEnAttente.reset();
    const NumeroTransmis n = LireNumeroTransmis(texte);
    if (!n.valide()) {
        AfficheMessage(TitreRefusNumero(), TexteRefusNumero(n, texte), this);
        return;
    }
    sNumero->setText(n.numero);
    sNumero->setCursorPosition(int(sNumero->text().size()));
    // As if typed and validated with Enter.
    sNumero_KeyDown(Qt::Key_Return);
}

void FrmMain::ShowNumberBalloon()
{
    if (!ttPbSaisie)
        ttPbSaisie = std::make_unique<CBalloonToolTip>();
    ttPbSaisie->SetStyle(1);
    ttPbSaisie->SetIcon(0);
    ttPbSaisie->SetTitle(QStringLiteral("Le numéro saisi n'est pas correct !"));
    ttPbSaisie->SetTipText(QStringLiteral("Vous devez saisir un numéro de téléphone à 4, 6 ou 10 chiffres\r\n"
                                          "composé uniquement de caractères numériques."));
    ttPbSaisie->SetVisibleTime(4);
    ttPbSaisie->SetPopupOnDemand(true);
    ttPbSaisie->CreateToolTip(sNumero);
    ttPbSaisie->Show(sNumero, 10, sNumero->height());
    Dit(ttPbSaisie->Title() + QLatin1Char('\n') + ttPbSaisie->TipText());
}

// ---------------------------------------------------------------------------
// The lookup dispatcher

void FrmMain::RechercheNumero(bool bMessages, bool bProche, int idx)
{
    RechercheNumero(bMessages, bProche, idx, idx < 1 ? sNumero->text() : QString(), {});
}

void FrmMain::RechercheNumero(bool bMessages, bool bProche, int idx, const QString &saisie,
                              const std::function<void()> &fin)
{
    // A second lookup started while one waits for its reply (the "Infos +"
    // button and the page area stay live) is dropped: its click came before
    // the first one's answer was on screen.
    if (bRechercheEnCours || bFermeture) {
        if (fin)
            fin();
        return;
    }
    // The window's one client may be busy with a status request of the
    // one-minute timer; the search goes out as soon as that one is answered,
    // with the number asked for, and ends (fin) only then.
    if (Inet->StillExecuting()) {
        QTimer::singleShot(kClientBusyRetryMs, this, [this, bMessages, bProche, idx, saisie, fin] {
            RechercheNumero(bMessages, bProche, idx, saisie, fin);
        });
        return;
    }
    bRechercheEnCours = true;
    BloqueClavier(true);
    const ChangementVue changement(this);

    // The search button blinks until the reply is in.
    TimerPhone->start();

    // A record's "Infos +" asks about that record's own number, not the box's.
    QString num;
    if (idx == -1 || idx < 1) {
        QString copy = saisie;
        num = FormateNumero(copy);
    } else if (idx <= ResultList.size()) {
        QString number = ReadRecord(ResultList.at(idx - 1)).number;
        num = FormateNumero(number);
    }

    const auto end = [this, fin] {
        TimerPhone->stop();
        btRechercher->show();
        bRechercheEnCours = false;
        BloqueClavier(false);
        if (fin)
            fin();
        // What the search found is said once the focus has come back.
        if (!m_aDire.isEmpty())
            Annonce(this, std::exchange(m_aDire, {}).join(QLatin1Char('\n')));
    };

    if (num.isEmpty()) {
        if (bMessages)
            ShowNumberBalloon();
        end();
        return;
    }

    if (!ConnexionActive() && bMessages) {
        AfficheMessage(QStringLiteral("Perte de connexion"),
                       QStringLiteral("Il semble que vous ne soyez plus connecté à internet.\r\n\r\n"
                                      "Veuillez Vérifier votre connexion au réseau Internet avant de renouveler "
                                      "votre recherche."),
                       this);
        end();
        return;
    }

    const Identification id = ReadIdentification(sFicOptions);

    const int plus = idx < 1 ? -1 : DetailPlusValue(ResultList, idx);
    const LookupReply reply = ::RequeteNumero(*Inet, num, bProche, plus);
    ManageView(VueResultatVide);

    // A reply that never came is not an empty directory: say so rather than
    // leave the column silently empty, and keep the list as it was.
    if (!reply.transferOk) {
        // (Not for a window already closed: the program is ending.) A known
        // cause is named, with what to do about it.
        const MessageEchec known = MessagePourEchec(reply.why);
        if (isVisible() && !known.titre.isEmpty())
            AfficheMessage(known.titre, known.texte, this);
        else if (isVisible())
            AfficheMessage(QStringLiteral("Service injoignable"),
                           QStringLiteral("Le service Olmero Pro n'a pas répondu à votre recherche.\r\n\r\n"
                                          "Veuillez vérifier votre connexion au réseau Internet puis renouveler "
                                          "votre recherche."),
                           this);
        if (idx >= 1)
            AfficheResultat(idx - 1); // the record asked about stays on screen, unchanged
        end();
        return;
    }

    const LookupOutcome outcome = ClassifyLookupReply(reply.text, num, bProche, idx, id.login, id.password);
    if (outcome.isStatus) {
        ManageView(VueDroiteVide);
        WB_Erreur->Navigate(ServicePage(outcome.page));
        WB_Erreur->show();
        pWB_Erreur->show();
        SetCaption(lbl_ResultatMsg, outcome.title);
        lbl_ResultatMsg->show();
        NommePages();
        Dit(outcome.title);
        end();
        return;
    }

    // A new search replaces the list; "Infos +" completes the record it was asked for.
    if (idx < 1) {
        ResultList = BuildResultList(reply.text);
        ResultIndex = 0;
        AfficheResultat(-1);
    } else {
        if (idx <= ResultList.size())
            ResultList[idx - 1] = MergeDetail(ResultList.at(idx - 1), reply.text);
        AfficheResultat(idx - 1);
    }
    CreditRestant();

    end();
}
