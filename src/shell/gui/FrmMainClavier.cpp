// frmMain for keyboard and screen-reader users: what each control is called
// and whether it takes the focus, the Tab order, the shortcuts, and where
// the focus goes when the control that held it hides.
#include "FrmMain.h"

#include "FormControls.h"
#include "PictureBox.h"

#include "batch/gui/BatchPanel.h"
#include "chrome/Accessibilite.h"
#include "chrome/ImageButton.h"
#include "results/gui/EmbeddedBrowser.h"
#include "results/gui/ResultColumnView.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QTimer>

namespace {

// The web view's page is what a reader reads and what takes the focus.
QWidget *Page(EmbeddedBrowser *browser)
{
    return browser->page();
}

bool TakesTab(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

void FrmMain::NommeControles()
{
    // The panels name their own controls and make their commands focusable.
    Picture1->setAccessibleName(QStringLiteral("Trivane"));
    frmOptions->setAccessibleName(QStringLiteral("Options"));
    pWB_Erreur->setAccessibleName(QStringLiteral("Message du service"));
    NommePages();
}

void FrmMain::NommePages()
{
    // Each web view is named by the title over it.
    const auto name = [](EmbeddedBrowser *browser, const QString &title) {
        if (browser->accessibleName() == title)
            return;
        browser->setAccessibleName(title);
        Page(browser)->setAccessibleName(title);
    };
    name(WB_Plan, lblPlan7->text());
    name(WB_SV, lblPlan0->text());
    name(WB_Erreur, lbl_ResultatMsg->text().isEmpty() ? QStringLiteral("Message du service") : lbl_ResultatMsg->text());
}

void FrmMain::SetTabOrder()
{
    // As the screen reads: the top bar, the number row, the result column
    // (actions, panels, page area, paging line), the right pane (the options
    // before their Valider, the page, the batch panel) and the street view.
    QList<ImageButton *> buttons = {btReduire,   btQuitter, btAccueil, btOptions,    btMentions, btSignaler,
                                    btPartager,  btApropos, btTexte,   btRechercher, btCompte,   btCredits,
                                    Img_Envoyer, Img_Copie, Img_Impr,  Bt_Valider};
    for (ImageButton *button : buttons)
        button->setFocusable(true);
    // clang-format off
    QList<QWidget *> order = {
        lbl_AccederSite, btReduire, btQuitter, btAccueil, btOptions, btMentions, btSignaler, btPartager, btApropos,
        sNumero, btTexte, btRechercher, btCompte, btCredits,
        Img_Envoyer, Img_Copie, Img_Impr};
    order << m_colonne->commands();
    order << QList<QWidget *>{Page(WB_Erreur), m_colonne->previousLink(), m_colonne->nextLink(),
        Ident_Login, Login, MDP, Ident_IP, lbl_OptionInscription, Simultanees, Bt_Valider, Page(WB_Plan)};
    order << PIC_Traitement->commands();
    order << Page(WB_SV);
    // clang-format on
    for (qsizetype i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order.at(i - 1), order.at(i));
    sNumero->setFocus();
}

void FrmMain::WireRaccourcis()
{
    // Each key is named in the tooltip of what it presses. None is an
    // editing key of the number box, and the page keys leave the web
    // pages their scrolling.
    struct Raccourci {
        QKeySequence keys;
        const char *name; // as the tooltips give it
        std::function<void()> action;
    };
    const auto press = [](ImageButton *button) {
        return [button] {
            if (button->isVisible())
                button->click();
        };
    };
    const auto follow = [](QLabel *link, void (FrmMain::*handler)(), FrmMain *w) {
        return [link, handler, w] {
            if (link->isVisible())
                (w->*handler)();
        };
    };
    const Raccourci raccourcis[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_L), "Ctrl+L",
         [this] {
             sNumero->setFocus(Qt::ShortcutFocusReason);
             sNumero->selectAll();
         }},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C), "Ctrl+Maj+C", press(Img_Copie)},
        {QKeySequence(Qt::CTRL | Qt::Key_P), "Ctrl+P", press(Img_Impr)},
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E), "Ctrl+Maj+E", press(Img_Envoyer)},
        {QKeySequence(Qt::CTRL | Qt::Key_PageUp), "Ctrl+Pg préc",
         follow(m_colonne->previousLink(), &FrmMain::lbl_EnregPrecedent_Click, this)},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), "Ctrl+Pg suiv",
         follow(m_colonne->nextLink(), &FrmMain::lbl_EnregSuivant_Click, this)},
        {QKeySequence(Qt::Key_Escape), "Échap", [this] { FermeVolet(); }},
    };
    for (const Raccourci &r : raccourcis) {
        auto *shortcut = new QShortcut(r.keys, this);
        shortcut->setContext(Qt::WindowShortcut);
        shortcut->setObjectName(QStringLiteral("Raccourci ") + r.keys.toString(QKeySequence::PortableText));
        connect(shortcut, &QShortcut::activated, this, r.action);
    }
    const QString ctrlL = QStringLiteral("Ctrl+L");
    sNumero->setToolTip(QStringLiteral("Numéro de téléphone (%1)").arg(ctrlL));
    Img_Copie->setShortcutText(QStringLiteral("Ctrl+Maj+C"));
    Img_Impr->setShortcutText(QStringLiteral("Ctrl+P"));
    Img_Envoyer->setShortcutText(QStringLiteral("Ctrl+Maj+E"));

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) { FocusPerdu(old); });
}

void FrmMain::FermeVolet()
{
    if (PIC_Traitement->isVisible()) {
        // Not while the run works: Escape does not stop it.
        if (!bTraitement && PIC_Traitement->closeShown())
            bt_Trait_Fermer_Click();
        return;
    }
    if (bTraitement || !Bt_Valider->isVisible())
        return;
    // The options close unsaved, as a page closes with its button.
    DestroyInputBalloon();
    ManageView(VueAccueil);
    AfficheResultat(ResultIndex);
}

void FrmMain::FocusPerdu(QWidget *old)
{
    // Only a control of this window that hid while it had the focus: Qt
    // hands the focus to the next control of the chain, wherever it stands.
    if (!old || old->isVisible() || old == this || old->window() != this || !isVisible() || bFermeture)
        return;
    m_focusPerdu = old;
    // The window holds it until the change is over.
    setFocus(Qt::OtherFocusReason);
    if (m_changementVue == 0)
        QTimer::singleShot(0, this, [this] {
            if (m_changementVue == 0)
                RecupereFocus();
        });
}

void FrmMain::RecupereFocus()
{
    QPointer<QWidget> perdu = m_focusPerdu;
    m_focusPerdu.clear();
    // Someone placed the focus meanwhile (the end of a search, a click).
    if (!perdu || QApplication::focusWidget() != this || bFermeture)
        return;
    const auto within = [&perdu](QWidget *area) { return area == perdu || area->isAncestorOf(perdu); };
    QWidget *const precedent = m_colonne->previousLink();
    QWidget *const suivant = m_colonne->nextLink();
    const QList<QWidget *> colonne = m_colonne->focusFallback()
        + QList<QWidget *>{Page(WB_Erreur), Img_Envoyer, Img_Copie, Img_Impr};
    QList<QWidget *> candidats;
    bool dansColonne = within(pWB_Erreur) || within(Img_Envoyer) || within(Img_Copie) || within(Img_Impr);
    for (QWidget *area : m_colonne->areas())
        dansColonne = dansColonne || within(area);
    if (within(precedent) || within(suivant)) {
        // The other way through the pages, then the page shown.
        candidats << (within(suivant) ? precedent : suivant) << colonne;
    } else if (dansColonne) {
        candidats = colonne;
    } else if (within(PIC_Traitement)) {
        candidats = PIC_Traitement->commands();
    }
    for (QWidget *candidat : std::as_const(candidats)) {
        QWidget *target = candidat->focusProxy() ? candidat->focusProxy() : candidat;
        if (TakesTab(candidat) && target->isVisible()) {
            target->setFocus(Qt::TabFocusReason);
            return;
        }
    }
    if (sNumero->isEnabled())
        sNumero->setFocus(Qt::OtherFocusReason);
}

void FrmMain::Dit(const QString &texte)
{
    if (bRechercheEnCours) {
        m_aDire << texte;
        return;
    }
    Annonce(this, texte);
}
