// frmMain for keyboard and screen-reader users: what each control is called
// and whether it takes the focus, the Tab order, the shortcuts, and where
// the focus goes when the control that held it hides.
#include "FrmMain.h"

#include "FormControls.h"
#include "PictureBox.h"

#include "chrome/Accessibilite.h"
#include "chrome/ImageButton.h"
#include "results/gui/EmbeddedBrowser.h"

#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QShortcut>
#include <QTimer>
#include <QWebEngineView>

namespace {

// The web view's page is what a reader reads and what takes the focus.
QWidget *Page(EmbeddedBrowser *browser)
{
    return browser->view();
}

bool TakesTab(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

} // namespace

void FrmMain::NommeControles()
{
    Picture1->setAccessibleName(QStringLiteral("Trivane"));
    Pic_R1.box->setAccessibleName(QStringLiteral("Premier résultat de la page"));
    Pic_R2.box->setAccessibleName(QStringLiteral("Second résultat de la page"));
    Pic_1R.box->setAccessibleName(QStringLiteral("Résultat"));
    PIC_1P.box->setAccessibleName(QStringLiteral("Résultat détaillé"));
    frmOptions->setAccessibleName(QStringLiteral("Options"));
    PIC_Traitement->setAccessibleName(QStringLiteral("Traitement automatique de fichier"));
    pWB_Erreur->setAccessibleName(QStringLiteral("Message du service"));
    pbTraitement->setAccessibleName(QStringLiteral("Progression du traitement"));
    NommePages();

    // Pictures that show a state, not commands.
    for (int i = 0; i < 9; ++i) {
        Img_1R_Plus[i]->setIndicator(true);
        Img_1P_Tick[i]->setIndicator(true);
    }
    Pic_1R.Img_AntiProspection->setIndicator(true);
    PIC_1P.Img_AntiProspection->setIndicator(true);

    // The paging pictures read "Numéro précédent" and "Numéro suivant": that
    // is their name; what they do is their tooltip.
    for (ListPanel *panel : {&Pic_R1, &Pic_R2}) {
        panel->PIC_Nav->setCaption(QString());
        panel->PIC_Nav->setTip(QStringLiteral("Informations détaillées"));
    }

    // The commands of the panels take the focus like those of the bars.
    for (ImageButton *command : {Pic_R1.Img_Num, Pic_R1.Img_Loupe, Pic_R1.PIC_Nav, Pic_R2.Img_Num, Pic_R2.Img_Loupe,
                                 Pic_R2.PIC_Nav, Pic_1R.Img_Num, Pic_1R.Img_Loupe, Img_1R_InfoPlus, PIC_1P.Img_Num,
                                 PIC_1P.Img_Loupe, bt_AccederResultat, bt_StopperTraitement, bt_Trait_Fermer})
        command->setFocusable(true);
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
    const QList<QWidget *> order = {
        lbl_AccederSite, btReduire, btQuitter, btAccueil, btOptions, btMentions, btSignaler, btPartager, btApropos,
        sNumero, btTexte, btRechercher, btCompte, btCredits,
        Img_Envoyer, Img_Copie, Img_Impr,
        Pic_R1.Img_Num, Pic_R1.Img_Loupe, Pic_R1.PIC_Nav, Pic_R2.Img_Num, Pic_R2.Img_Loupe, Pic_R2.PIC_Nav,
        Pic_1R.Img_Num, Pic_1R.Img_Loupe, Img_1R_InfoPlus,
        PIC_1P.Img_Num, PIC_1P.Img_Loupe, lbl_1P_Anciens1, lbl_1P_Anciens2,
        Page(WB_Erreur), lbl_EnregPrecedent, lbl_EnregSuivant,
        Ident_Login, Login, MDP, Ident_IP, lbl_OptionInscription,
        Page(WB_Plan), bt_AccederResultat, bt_StopperTraitement, bt_Trait_Fermer, Bt_Valider,
        Page(WB_SV)};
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
         follow(lbl_EnregPrecedent, &FrmMain::lbl_EnregPrecedent_Click, this)},
        {QKeySequence(Qt::CTRL | Qt::Key_PageDown), "Ctrl+Pg suiv",
         follow(lbl_EnregSuivant, &FrmMain::lbl_EnregSuivant_Click, this)},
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
    lbl_EnregPrecedent->setToolTip(QStringLiteral("Page précédente (Ctrl+Pg préc)"));
    lbl_EnregSuivant->setToolTip(QStringLiteral("Page suivante (Ctrl+Pg suiv)"));
    bt_Trait_Fermer->setShortcutText(QStringLiteral("Échap"));

    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *) { FocusPerdu(old); });
}

void FrmMain::FermeVolet()
{
    if (PIC_Traitement->isVisible()) {
        // Not while the run works: Escape does not stop it.
        if (!bTraitement && bt_Trait_Fermer->isVisible())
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
    const QList<QWidget *> colonne = {
        Pic_1R.Img_Loupe,   PIC_1P.Img_Loupe, Pic_R1.Img_Loupe, Pic_1R.Img_Num,   PIC_1P.Img_Num, Img_1R_InfoPlus,
        Pic_R1.Img_Num,     Pic_R1.PIC_Nav,   Pic_R2.Img_Num,   Pic_R2.Img_Loupe, Pic_R2.PIC_Nav, lbl_EnregSuivant,
        lbl_EnregPrecedent, Page(WB_Erreur),  Img_Envoyer,      Img_Copie,        Img_Impr};
    QList<QWidget *> candidats;
    if (within(lbl_EnregPrecedent) || within(lbl_EnregSuivant)) {
        // The other way through the pages, then the page shown.
        candidats << (within(lbl_EnregSuivant) ? lbl_EnregPrecedent : lbl_EnregSuivant) << colonne;
    } else if (within(Pic_R1.box) || within(Pic_R2.box) || within(Pic_1R.box) || within(PIC_1P.box)
               || within(pWB_Erreur) || within(Img_Envoyer) || within(Img_Copie) || within(Img_Impr)) {
        candidats = colonne;
    } else if (within(PIC_Traitement)) {
        candidats = {bt_AccederResultat, bt_StopperTraitement, bt_Trait_Fermer};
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
