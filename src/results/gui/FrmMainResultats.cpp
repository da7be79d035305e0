// The result column of frmMain (panels, paging line, page area) and the view
// manager that decides what the window's three display areas show.
#include "shell/gui/FrmMain.h"

#include "EmbeddedBrowser.h"
#include "ResultColumnView.h"
#include "batch/gui/BatchPanel.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"
#include "http/InetControl.h"
#include "results/Records.h"
#include "results/ResultColumn.h"
#include "shell/Internet.h"
#include "shell/gui/FormControls.h"
#include "shell/gui/PictureBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QUrl>

// ---------------------------------------------------------------------------
// Building the result column

void FrmMain::BuildResultColumn()
{
    // Everything in this column is a child of Picture1, so the positions below are relative to
    // that panel and not to the window.
    Label1_6 = MakeLabel(Picture1, QStringLiteral("Label1(6)"), 23, 120, QStringLiteral("Résultat"),
                         ArialFont(11.25, true));
    Img_Envoyer = MakeImage(Picture1, QStringLiteral("Img_Envoyer"), 331, 118, FaceEnvoyer, QSize(24, 21));
    Img_Copie = MakeImage(Picture1, QStringLiteral("Img_Copie"), 358, 118, FaceCopie, QSize(24, 21));
    Img_Impr = MakeImage(Picture1, QStringLiteral("Img_Impr"), 385, 118, FaceImprimer, QSize(24, 21));

    m_colonne = new ResultColumnView(Picture1);

    lbl_ResultatMsg = MakeBoxLabel(Picture1, QStringLiteral("lbl_ResultatMsg"), QRect(14, 148, 440, 18), QString(),
                                   ArialFont(11.25, true), BgrColour(SkinOrange), false,
                                   Qt::AlignHCenter | Qt::AlignTop);
    lbl_ResultatMsg->hide();

    pWB_Erreur = new QWidget(Picture1);
    pWB_Erreur->setObjectName(QStringLiteral("pWB_Erreur"));
    pWB_Erreur->setGeometry(70, 174, 348, 240);
    WB_Erreur = new EmbeddedBrowser(pWB_Erreur);
    WB_Erreur->setObjectName(QStringLiteral("WB_Erreur"));
    WB_Erreur->setGeometry(0, 0, 348, 240);
    // The browser and its holder are hidden separately. Qt keeps a child that was hidden
    // explicitly out of sight when its parent is shown, so both need show() before an error page
    // appears.
    WB_Erreur->hide();
    pWB_Erreur->hide();
    // Sibling widgets stack in order of creation, so the error area built last would cover the
    // paging line wherever the two overlap.
    m_colonne->raisePagingLine();
}

// ---------------------------------------------------------------------------
// The view manager

void FrmMain::ManageView(int TypeVue)
{
    const ChangementVue changement(this);
    // First the area the view belongs to is reset, ...
    if ((TypeVue >= VueMentions && TypeVue <= VuePartager) || TypeVue == VueTraitement) {
        // The test is a range over the enum's values: a view inserted between VueMentions and
        // VuePartager gets this reset without being named. The two browsers are hidden but keep
        // their addresses, which the VueAccueil and VuePlan code below still reads.
        frmOptions->hide();
        Bt_Valider->hide();
        m_btValiderValide = false;
        WB_Plan->hide();
        WB_SV->hide();
        lblAidePlan->hide();
        lblAideSV->hide();
        PIC_Traitement->hide();
    }
    if (TypeVue == VueFicheRestreinte || TypeVue == VueListe || TypeVue == VueListeProches
        || TypeVue == VueResultatVide) {
        m_colonne->clear();
        // Forgetting the shown record makes Img_1R_InfoPlus_Click() depend on what is set after
        // this reset. VueFicheComplete is not in the test above, so AfficheResultat() clears the
        // column with VueResultatVide before it asks for that view.
        m_fiche = FicheAffichee();
        for (QWidget *w :
             {static_cast<QWidget *>(WB_Erreur), pWB_Erreur, static_cast<QWidget *>(lbl_ResultatMsg),
              static_cast<QWidget *>(Img_Copie), static_cast<QWidget *>(Img_Impr), static_cast<QWidget *>(Img_Envoyer)})
            w->hide();
        // The former holder's balloon belongs to the full panel: it goes with it
        // rather than float over whatever the column shows next.
        if (bAncienProprio) {
            // The flag goes down with the balloon; left up, it would make
            // lbl_1P_Anciens_MouseMove() return early and no new balloon could open.
            bAncienProprio = false;
            if (ttAncienProprio)
                ttAncienProprio->Destroy();
        }
    }

    // A street view of a result is kept: the home view then shows its map.
    if (TypeVue == VueAccueil) {
        // The query is carried over unchanged: "sv.asp?adresse=X" becomes "gm.asp?adresse=X".
        // TypeVue is then rewritten, so the switch below runs VuePlan and the home pages are not
        // loaded over the street view.
        const QString sv = WB_SV->LocationURL();
        if (sv.contains(QLatin1String("sv.asp?"))) {
            WB_Plan->Navigate(QString(sv).replace(QLatin1String("sv.asp?"), QLatin1String("gm.asp?")));
            TypeVue = VuePlan;
        }
    }

    const auto mainPane = [this] {
        WB_Plan->setGeometry(MainPaneRect);
        WB_Plan->show();
    };
    const auto closeFace = [this] {
        FaceBtValider(false);
        Bt_Valider->show();
    };
    const auto title = [this](const QString &text) { SetCaption(lblPlan7, text); };

    // ... then the view sets what it shows, ...
    switch (TypeVue) {
    case VueMentions:
        title(QStringLiteral("Mentions légales"));
        mainPane();
        closeFace();
        break;
    case VueOptions:
        title(QStringLiteral("Options"));
        frmOptions->show();
        FaceBtValider(true);
        Bt_Valider->show();
        // These two sit in the result column, which the reset of the display areas leaves alone,
        // so the options view hides them itself.
        WB_Erreur->hide();
        lbl_ResultatMsg->hide();
        break;
    case VuePlan:
        title(QStringLiteral("Plan"));
        SetCaption(lblPlan0, QStringLiteral("Vue 3D"));
        // Navigate() marks a view busy at once, so a street view that AffichePlan() has just sent
        // to a new address is not reloaded on top of that load. One that has finished loading is
        // refreshed, and a blank one is left as it is.
        if (WB_SV->LocationURL() != QLatin1String("about:blank") && !WB_SV->Busy())
            WB_SV->Refresh();
        lblAidePlan->show();
        lblAideSV->show();
        mainPane();
        WB_SV->show();
        break;
    case VueAllopass:
        title(QStringLiteral("Allopass"));
        // There is no closeFace() call here, so this view does not bring up Bt_Valider.
        mainPane();
        break;
    case VueApropos:
        title(QStringLiteral("A propos"));
        mainPane();
        closeFace();
        break;
    case VueTraitementAuto:
        title(QStringLiteral("Traitement automatique d'un fichier"));
        mainPane();
        closeFace();
        break;
    case VueSignaler:
        title(QStringLiteral("Signaler - Suggérer"));
        mainPane();
        closeFace();
        break;
    case VueAccueil:
        title(QStringLiteral("Informations"));
        SetCaption(lblPlan0, QStringLiteral("Informations"));
        WB_Plan->Navigate(ServicePage(QStringLiteral("accueil_gm.asp")));
        WB_SV->Navigate(ServicePage(QStringLiteral("accueil_sv.asp")));
        mainPane();
        WB_SV->show();
        break;
    case VueEnvoiMail:
        title(QStringLiteral("Envoyer le résultat par email"));
        mainPane();
        break;
    case VueValidationCompte:
        title(QStringLiteral("Validation de compte"));
        mainPane();
        closeFace();
        break;
    case VuePartager:
        title(QStringLiteral("Partager Trivane"));
        mainPane();
        closeFace();
        break;
    case VueFicheRestreinte:
        m_colonne->showRestricted();
        Img_Copie->show();
        Img_Impr->show();
        Img_Envoyer->show();
        break;
    case VueFicheComplete:
        m_colonne->showFull();
        Img_Copie->show();
        Img_Impr->show();
        Img_Envoyer->show();
        break;
    case VueListe:
    case VueListeProches: {
        // The paging line is computed from the ResultIndex member, not from a parameter, so a
        // caller must store the new index before asking for a list view.
        m_colonne->showPaging(ResultPagingFor(ResultList, ResultIndex), TypeVue == VueListeProches);
        if (TypeVue == VueListeProches) {
            // AfficheResultat() reads this caption back as the first part of what it says for the
            // page.
            SetCaption(lbl_ResultatMsg, QStringLiteral("Numéros les plus proches"));
            lbl_ResultatMsg->show();
        } else {
            lbl_ResultatMsg->hide();
        }
        break;
    }
    case VueTraitement: PIC_Traitement->show(); break;
    default: // VueDroiteVide and VueResultatVide: the reset alone
        break;
    }

    // The processEvents() call below delivers whatever is pending, input and timers as well as
    // paints, so other handlers can run before ManageView() returns to its caller.
    NommePages();
    // ... and the change is painted before the caller goes on.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Result panels

namespace {

// A record head as a reader says it: name, address, number.
QString Lu(const ResultHead &head)
{
    // Empty parts are dropped, so no stray comma is read: the name "Mairie", the address "1 rue
    // Haute\n \n" and an empty number give "Mairie, 1 rue Haute". The line holding one space is
    // emptied by trimmed() and then taken out by removeAll().
    QStringList parts{head.nom};
    for (const QString &line : head.adresse.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        parts << line.trimmed();
    parts << head.num;
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

} // namespace

void FrmMain::FaceBtValider(bool valide)
{
    // The flag, the picture and the shortcut text change together here, so that the button's face
    // agrees with what m_btValiderValide says.
    m_btValiderValide = valide;
    if (valide) {
        Bt_Valider->setFaces(FaceValider, FaceValiderSurvol);
        Bt_Valider->setShortcutText(QStringLiteral("Entrée"));
    } else {
        Bt_Valider->setFaces(FaceFermer, FaceFermerSurvol);
        Bt_Valider->setShortcutText(QStringLiteral("Échap"));
    }
}

void FrmMain::AfficheResultat(int Index)
{
    const ChangementVue changement(this);
    // The column is emptied before the new state is known; when that state is VueResultatVide, the
    // function stops with the column already in its final form.
    ManageView(VueResultatVide);
    const ResultColumnState s = ResultColumnFor(ResultList, ResultIndex, Index);
    // Stored before the early return and before ManageView(s.vue), which reads it for the paging
    // line.
    ResultIndex = s.resultIndex;
    if (s.vue == VueResultatVide)
        return;

    // A list page: the view first, so that its paging line reads the page.
    if (s.vue == VueListe || s.vue == VueListeProches) {
        ManageView(s.vue);
        // AffichePlan() ends in ManageView(VuePlan), which resets the display areas but not the
        // column, so the list view just set stays in place.
        AffichePlan(s.planAdresse, s.planNumero);
        m_colonne->apply(s);
        QStringList page;
        if (s.vue == VueListeProches)
            page << lbl_ResultatMsg->text();
        const ResultPaging &paging = s.paging;
        if (paging.nbResultatsVisible)
            page << paging.nbResultats;
        // The first row is spoken on every list page, the second when it is shown, since a page
        // can end on a single record.
        page << Lu(s.lignes[0]);
        if (s.lignes[1].shown)
            page << Lu(s.lignes[1]);
        Dit(page.join(QStringLiteral(". ")));
        return;
    }

    // One record in detail: the map first, the panel's view last.
    AffichePlan(s.planAdresse, s.planNumero);
    m_colonne->apply(s);
    ManageView(s.vue);
    // These fields are filled after ManageView(), because VueFicheRestreinte resets m_fiche and
    // would wipe them.
    m_fiche.vue = s.vue;
    m_fiche.index = s.detailIndex;
    m_fiche.marqueur2 = s.detail.head.marqueur == FaceMarqueur2;
    Dit(Lu(s.detail.head));
}

// ---------------------------------------------------------------------------
// Clicks and pointer moves of the panels

void FrmMain::Img_1R_InfoPlus_Click()
{
    if (m_fiche.vue != VueFicheRestreinte)
        return;
    // With ResultIndex 4, the second marker gives 6 and the first gives 5. That is one more than
    // the list index Img_R_Num_Click() computes for the same row.
    const int p = ResultIndex + (m_fiche.marqueur2 ? 2 : 1);
    RechercheNumero(false, false, p);
}

void FrmMain::lbl_EnregPrecedent_Click()
{
    // A page holds two records, hence the step of two. The index is not checked here:
    // AfficheResultat() passes it to ResultColumnFor() and keeps the index that comes back.
    ResultIndex -= 2;
    AfficheResultat(-1);
}

void FrmMain::lbl_EnregSuivant_Click()
{
    ResultIndex += 2;
    AfficheResultat(-1);
}

void FrmMain::Img_R_Num_Click(int ResultNum)
{
    // ResultNum counts the rows of the page from 1: with ResultIndex 4, row 2 is list index 5. In
    // a list of five records that row does not exist, and the click is dropped.
    const int at = ResultIndex + ResultNum - 1;
    if (at < 0 || at >= ResultList.size())
        return;
    AffichePlan(ReadRecord(ResultList.at(at)).mapAddress(), ResultNum);
}

void FrmMain::lbl_1P_Anciens_MouseMove(const QString &holder, const QPoint &at)
{
    // Pointer moves arrive in a stream; while the flag is up the balloon is left as it is instead
    // of being rebuilt at each move.
    if (holder.isEmpty() || bAncienProprio)
        return;
    bAncienProprio = true;
    if (!ttAncienProprio)
        ttAncienProprio = std::make_unique<CBalloonToolTip>();
    // The first line becomes the title and the rest the text: for "AB\r\nCD" cut is 2, the title
    // is "AB" and the text starts at 4, past both line-end characters. Without a line end the
    // whole string is the title.
    const qsizetype cut = holder.indexOf(QLatin1String("\r\n"));
    ttAncienProprio->SetStyle(1);
    ttAncienProprio->SetIcon(0);
    ttAncienProprio->SetTitle(cut < 0 ? holder : holder.left(cut));
    ttAncienProprio->SetTipText(cut < 0 ? QString() : holder.mid(cut + 2));
    ttAncienProprio->SetVisibleTime(4);
    ttAncienProprio->SetPopupOnDemand(true);
    ttAncienProprio->CreateToolTip(m_colonne->fullPanel());
    ttAncienProprio->Show(m_colonne->fullPanel(), at.x(), at.y());
}

void FrmMain::PIC_1P_MouseMove()
{
    if (!bAncienProprio)
        return;
    bAncienProprio = false;
    if (ttAncienProprio)
        ttAncienProprio->Destroy();
}

// ---------------------------------------------------------------------------
// Map and street view

void FrmMain::AffichePlan(const QString &Adresse, int ResultNum)
{
    // The address goes whole into the query: a "&", "#", "+" or "%" of a
    // street or a firm would otherwise cut or change it.
    const QString adresse = EncodeQueryUtf8(Adresse);
    const QUrl map = AddressToUrl(ServicePage(QStringLiteral("gm.asp?ResultNum=") + QString::number(ResultNum)
                                              + QStringLiteral("&adresse=") + adresse));
    // url() also reports an address still waiting behind a blank page, so asking twice for the
    // same map does not send it twice. ResultNum is part of this address, so another marker
    // reloads the map but not the street view.
    if (WB_Plan->url() != map)
        WB_Plan->Navigate(map);
    const QUrl street = AddressToUrl(ServicePage(QStringLiteral("sv.asp?adresse=") + adresse));
    if (WB_SV->url() != street)
        WB_SV->Navigate(street);
    // This comes after both Navigate() calls, because VuePlan tests whether the street view is
    // busy to decide on a refresh.
    ManageView(VuePlan);
    SetCaption(lblPlan0, QStringLiteral("Vue 3D"));
    WB_SV->show();
}
