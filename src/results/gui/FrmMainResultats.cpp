// The result column of frmMain (panels, paging line, page area) and the view
// manager that decides what the window's three display areas show.
#include "shell/gui/FrmMain.h"

#include "EmbeddedBrowser.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"
#include "results/Records.h"
#include "results/ResultColumn.h"
#include "http/InetControl.h"
#include "shell/Internet.h"
#include "shell/gui/FormControls.h"
#include "shell/gui/PictureBox.h"

#include <QCoreApplication>
#include <QLabel>
#include <QUrl>

namespace {

const QColor kCaptionGrey(0x80, 0x80, 0x80);
// How far the paging line moves down under a list of nearest numbers: as far
// as the title line pushes the first panel (139 to 180).
constexpr int kPagingLineDrop = 41;
const QColor kDarkGrey(0x40, 0x40, 0x40);

ImageButton *MakePanelImage(QWidget *parent, const QString &name, int x, int y, int picture)
{
    auto *image = new ImageButton(parent, picture);
    image->setObjectName(name);
    QSize size = SkinImageSize(picture);
    if (!size.isValid())
        size = QSize(16, 16);
    image->setGeometry(QRect(QPoint(x, y), size));
    return image;
}

PictureBox *MakePanel(QWidget *parent, const QString &name, const QRect &rect)
{
    auto *box = new PictureBox(parent, name);
    box->setGeometry(rect);
    box->setBackground(Qt::white);
    box->hide();
    return box;
}

// The nine availability items of a record, in field order 8 to 16.
struct Item {
    const char *tag;          // name part of the controls
    const char *shortCaption; // restricted panel
    const char *caption;      // full panel
    const char *tooltip;
};
const Item kItems[9] = {
    {"Mail", "Email", "Email :", "Email de l'abonné"},
    {"Siret", "Siret", "Siret :", "SIRET de l'entreprise"},
    {"NAF", "Code NAF", "Code NAF :", "Code NAF de l'entreprise"},
    {"Operateur", "Opérateur", "Opérateur :", "Opérateur de l'abonné"},
    {"MAJ", "Date de MAJ", "Date de MAJ :", "Date de la dernière mise à jour de l'abonnement téléphonique"},
    {"Designation", "Désignation compl.", "Dés. compl. :", "Désignation complémentaire"},
    {"TypeAbo", "Type abonnement", "Type abo. :", "Type d'abonnement"},
    {"NbRecherche", "Nb Recherche",
     "Nb Recherche :", "Nombre de recherche effectuée sur ce numéro depuis le 01/01/2010"},
    {"AncienProprio", "Anciens propriét.",
     "Anciens propriétaires :", "Anciens propriétaires de ce numéro de téléphone"},
};

} // namespace

// ---------------------------------------------------------------------------
// Building the result column

void FrmMain::BuildResultColumn()
{
    Label1_6 = MakeLabel(Picture1, QStringLiteral("Label1(6)"), 23, 120, QStringLiteral("Résultat"),
                         ArialFont(11.25, true));
    Img_Envoyer = MakePanelImage(Picture1, QStringLiteral("Img_Envoyer"), 331, 118, FaceEnvoyer);
    Img_Copie = MakePanelImage(Picture1, QStringLiteral("Img_Copie"), 358, 118, FaceCopie);
    Img_Impr = MakePanelImage(Picture1, QStringLiteral("Img_Impr"), 385, 118, FaceImprimer);
    for (ImageButton *action : {Img_Envoyer, Img_Copie, Img_Impr})
        action->resize(24, 21);

    PIC_1P.box = MakePanel(Picture1, QStringLiteral("PIC_1P"), QRect(73, 145, 325, 269));
    Pic_1R.box = MakePanel(Picture1, QStringLiteral("Pic_1R"), QRect(73, 145, 339, 269));
    Pic_R1.box = MakePanel(Picture1, QStringLiteral("Pic_R1"), QRect(74, 139, 325, 106));
    Pic_R2.box = MakePanel(Picture1, QStringLiteral("Pic_R2"), QRect(74, 250, 325, 106));
    BuildListPanel(Pic_R1, 1);
    BuildListPanel(Pic_R2, 2);
    BuildRestrictedPanel();
    BuildFullPanel();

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
    WB_Erreur->hide();
    pWB_Erreur->hide();

    const QFont paging = ArialFont(8.25, true);
    lbl_NbResultats = MakeLabel(Picture1, QStringLiteral("lbl_NbResultats"), 33, 369, QString(), paging, Qt::white);
    lbl_EnregPrecedent = MakeLinkLabel(Picture1, QStringLiteral("lbl_EnregPrecedent"), 177, 370,
                                       QStringLiteral("Page précédente"), ArialFont(8.25, false, true), Qt::white);
    lbl_PrecSuivSep = MakeLabel(Picture1, QStringLiteral("lbl_PrecSuivSep"), 263, 368, QStringLiteral("|"), paging,
                                Qt::white);
    lbl_EnregSuivant = MakeLinkLabel(Picture1, QStringLiteral("lbl_EnregSuivant"), 270, 370,
                                     QStringLiteral("Page suivante"), ArialFont(8.25, false, true), Qt::white);
    for (QLabel *label : {lbl_NbResultats, lbl_EnregPrecedent, lbl_PrecSuivSep, lbl_EnregSuivant}) {
        label->hide();
        label->raise();
    }
    lbl_EnregPrecedent->setCursor(HandCursor());
    lbl_EnregSuivant->setCursor(HandCursor());
}

void FrmMain::BuildListPanel(ListPanel &panel, int row)
{
    const QString r = QStringLiteral("R%1").arg(row);
    QWidget *box = panel.box;
    panel.Img_Num = MakePanelImage(box, QStringLiteral("Img_%1_Num").arg(r), 6, 6,
                                   row == 1 ? FaceMarqueur1 : FaceMarqueur2);
    panel.Img_Num->setCaption(QStringLiteral("Afficher le plan"));
    panel.lbl_Nom = MakeLabel(box, QStringLiteral("lbl_%1_Nom").arg(r), 34, 6, QString(), ArialFont(12, true));
    // Three address lines, then the numbers' row, clear of the picture
    // that nearest-number pages show along the bottom edge.
    panel.lbl_Adresse = MakeBoxLabel(box, QStringLiteral("lbl_%1_Adresse").arg(r), QRect(34, 26, 250, 40), QString(),
                                     ArialFont(8.25), kDarkGrey);
    panel.lbl_FaxLib = MakeLabel(box, QStringLiteral("lbl_%1_FaxLib").arg(r), 34, 68, QStringLiteral("Fax :"),
                                 ArialFont(8.25, true));
    panel.lbl_Fax = MakeLabel(box, QStringLiteral("lbl_%1_Fax").arg(r), 64, 68, QString(), ArialFont(8.25));
    panel.lbl_Num = MakeBoxLabel(box, QStringLiteral("lbl_%1_Num").arg(r), QRect(160, 66, 157, 16), QString(),
                                 ArialFont(9.75, true), BgrColour(SkinOrange), false, Qt::AlignRight | Qt::AlignTop);
    panel.Img_Loupe = MakePanelImage(box, QStringLiteral("Img_%1_Loupe").arg(r), 296, 6, FaceLoupe);
    panel.Img_Loupe->setCaption(QStringLiteral("Informations détaillées"));
    const int nav = row == 1 ? FaceNumeroPrecedent : FaceNumeroSuivant;
    const QSize navSize = SkinImageSize(nav).isValid() ? SkinImageSize(nav) : QSize(128, 20);
    panel.PIC_Nav = MakePanelImage(box,
                                   row == 1 ? QStringLiteral("PIC_R1_Precedent") : QStringLiteral("PIC_R2_NumSuivant"),
                                   34, 106 - navSize.height() - 2, nav);
    panel.PIC_Nav->setCaption(QStringLiteral("Informations détaillées"));
    panel.PIC_Nav->hide();
}

void FrmMain::BuildDetailHead(DetailHead &head, const QString &tag, int width)
{
    QWidget *box = head.box;
    head.Img_Num = MakePanelImage(box, QStringLiteral("Img_%1_Num").arg(tag), 6, 6, FaceMarqueur1);
    head.Img_Num->setCaption(QStringLiteral("Afficher le plan"));
    head.lbl_Nom = MakeLabel(box, QStringLiteral("lbl_%1_Nom").arg(tag), 34, 6, QString(), ArialFont(12, true));
    head.lbl_Adresse = MakeBoxLabel(box, QStringLiteral("lbl_%1_Adresse").arg(tag), QRect(34, 28, width - 44, 40),
                                    QString(), ArialFont(8.25), kDarkGrey);
    head.lbl_Num = MakeLabel(box, QStringLiteral("lbl_%1_Num").arg(tag), 34, 69, QString(), ArialFont(9.75, true),
                             BgrColour(SkinOrange));
    head.lbl_FaxLib = MakeLabel(box, QStringLiteral("lbl_%1_FaxLib").arg(tag), 170, 70, QStringLiteral("Fax :"),
                                ArialFont(8.25, true));
    head.lbl_Fax = MakeLabel(box, QStringLiteral("lbl_%1_Fax").arg(tag), 200, 70, QString(), ArialFont(8.25));
    head.lbl_Activite = MakeBoxLabel(box, QStringLiteral("lbl_%1_Activite").arg(tag), QRect(34, 86, width - 44, 14),
                                     QString(), ArialFont(8.25), kDarkGrey);
    head.Img_AntiProspection = MakePanelImage(box, QStringLiteral("Img_%1_AntiProspection").arg(tag), width - 52, 6,
                                              FaceAntiProspection);
    head.Img_AntiProspection->setCaption(QStringLiteral("Opposé au marketing direct"));
    head.Img_AntiProspection->hide();
    head.Img_Loupe = MakePanelImage(box, QStringLiteral("Img_%1_Loupe").arg(tag), width - 28, 6, FaceRetour);
    head.Img_Loupe->setCaption(QStringLiteral("Retour aux résultats"));
    head.Img_Loupe->hide();
}

void FrmMain::BuildRestrictedPanel()
{
    BuildDetailHead(Pic_1R, QStringLiteral("1R"), 339);
    QWidget *box = Pic_1R.box;
    Pic_1R.box->setTracking(true);
    MakeLabel(box, QStringLiteral("lbl_1R_Autres"), 10, 110,
              QStringLiteral("Autres informations (si cochées) disponibles :"), ArialFont(8.25, true),
              BgrColour(SkinOrange));
    for (int i = 0; i < 9; ++i) {
        const int x = 12 + (i % 3) * 108;
        const int y = 130 + (i / 3) * 19;
        Img_1R_Plus[i] = MakePanelImage(box, QStringLiteral("Img_1R_Plus%1").arg(QLatin1String(kItems[i].tag)), x, y,
                                        FaceCoche);
        Img_1R_Plus[i]->setCaption(QString::fromUtf8(kItems[i].tooltip));
        Img_1R_Plus[i]->hide();
        QLabel *caption = MakeLabel(box, QStringLiteral("lbl_1R_Plus%1").arg(QLatin1String(kItems[i].tag)), x + 18, y,
                                    QString::fromUtf8(kItems[i].shortCaption), ArialFont(8.25), kDarkGrey);
        caption->setToolTip(QString::fromUtf8(kItems[i].tooltip));
    }
    Img_1R_InfoPlus = MakePanelImage(box, QStringLiteral("Img_1R_InfoPlus"), 10, 200, FaceInfoPlus);
    Img_1R_InfoPlus->setCaption(QStringLiteral("Infos +"));
    Img_1R_InfoPlus->hide();
    const QSize info = SkinImageSize(FaceInfoPlus).isValid() ? SkinImageSize(FaceInfoPlus) : QSize(64, 22);
    lbl_1R_NbCreditPlus = MakeBoxLabel(box, QStringLiteral("lbl_1R_NbCreditPlus"),
                                       QRect(20 + info.width(), 196, 339 - 28 - info.width(), 66), QString(),
                                       ArialFont(6.75), kDarkGrey, true);
    lbl_1R_NbCreditPlus->hide();
}

void FrmMain::BuildFullPanel()
{
    BuildDetailHead(PIC_1P, QStringLiteral("1P"), 325);
    QWidget *box = PIC_1P.box;
    PIC_1P.box->setTracking(true);
    QLabel **values[8] = {&lbl_1P_Mail, &lbl_1P_SIRET,       &lbl_1P_NAF,     &lbl_1P_Operateur,
                          &lbl_1P_MAJ,  &lbl_1P_Designation, &lbl_1P_TypeAbo, &lbl_1P_NbRecherche};
    const char *valueNames[8] = {"lbl_1P_Mail", "lbl_1P_SIRET",       "lbl_1P_NAF",     "lbl_1P_Operateur",
                                 "lbl_1P_MAJ",  "lbl_1P_Designation", "lbl_1P_TypeAbo", "lbl_1P_NbRecherche"};
    const char *tickNames[9] = {"Img_1P_Mail",      "Img_1P_Siret",       "Img_1P_NAF",
                                "Img_1P_Operateur", "Img_1P_MAJ",         "Img_1P_Designation",
                                "Img_1P_TypeAbo",   "Img_1P_NbRecherche", "Img_1P_AncienProprio"};
    for (int i = 0; i < 9; ++i) {
        const int y = 106 + i * 15;
        Img_1P_Tick[i] = MakePanelImage(box, QString::fromLatin1(tickNames[i]), 8, y, FaceCoche);
        Img_1P_Tick[i]->setCaption(QString::fromUtf8(kItems[i].tooltip));
        Img_1P_Tick[i]->hide();
        QLabel *caption = MakeLabel(box, QStringLiteral("lbl_1P_Cap%1").arg(QLatin1String(kItems[i].tag)), 26, y,
                                    QString::fromUtf8(kItems[i].caption), ArialFont(8.25), kCaptionGrey);
        caption->setToolTip(QString::fromUtf8(kItems[i].tooltip));
        if (i < 8)
            *values[i] = MakeBoxLabel(box, QString::fromLatin1(valueNames[i]), QRect(130, y, 188, 14), QString(),
                                      ArialFont(8.25, true));
    }
    const int y = 106 + 8 * 15 + 14;
    lbl_1P_Anciens1 = MakeBoxLabel(box, QStringLiteral("lbl_1P_Anciens1"), QRect(26, y, 145, 28), QString(),
                                   ArialFont(8.25, true));
    lbl_1P_Anciens2 = MakeBoxLabel(box, QStringLiteral("lbl_1P_Anciens2"), QRect(174, y, 145, 28), QString(),
                                   ArialFont(8.25, true));
}

// ---------------------------------------------------------------------------
// The view manager

void FrmMain::ManageView(int TypeVue)
{
    const ChangementVue changement(this);
    // First the area the view belongs to is reset, ...
    if ((TypeVue >= VueMentions && TypeVue <= VuePartager) || TypeVue == VueTraitement) {
        frmOptions->hide();
        Bt_Valider->hide();
        WB_Plan->hide();
        WB_SV->hide();
        lblAidePlan->hide();
        lblAideSV->hide();
        PIC_Traitement->hide();
    }
    if (TypeVue == VueFicheRestreinte || TypeVue == VueListe || TypeVue == VueListeProches
        || TypeVue == VueResultatVide) {
        for (QWidget *w : std::initializer_list<QWidget *>{
                 Pic_1R.box, Pic_R1.box, Pic_R2.box, PIC_1P.box, lbl_NbResultats, lbl_EnregPrecedent, lbl_EnregSuivant,
                 lbl_PrecSuivSep, WB_Erreur, pWB_Erreur, lbl_ResultatMsg, Pic_R1.PIC_Nav, Pic_R2.PIC_Nav, Img_Copie,
                 Img_Impr, Img_Envoyer})
            w->hide();
        // The former holder's balloon belongs to the full panel: it goes with it
        // rather than float over whatever the column shows next.
        if (bAncienProprio) {
            bAncienProprio = false;
            if (ttAncienProprio)
                ttAncienProprio->Destroy();
        }
    }

    // A street view of a result is kept: the home view then shows its map.
    if (TypeVue == VueAccueil) {
        const QString sv = WB_SV->LocationURL();
        if (sv.contains(QLatin1String("sv.asp?"))) {
            WB_Plan->Navigate(QString(sv).replace(QLatin1String("sv.asp?"), QLatin1String("gm.asp?")));
            TypeVue = VuePlan;
        }
    }

    const auto mainPane = [this] {
        WB_Plan->setGeometry(473, 143, 424, 285);
        WB_Plan->show();
    };
    const auto closeFace = [this] {
        Bt_Valider->setPicture(FaceFermer);
        Bt_Valider->setShortcutText(QStringLiteral("Échap"));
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
        Bt_Valider->setPicture(FaceValider);
        Bt_Valider->setShortcutText(QStringLiteral("Entrée"));
        Bt_Valider->show();
        WB_Erreur->hide();
        lbl_ResultatMsg->hide();
        break;
    case VuePlan:
        title(QStringLiteral("Plan"));
        SetCaption(lblPlan0, QStringLiteral("Vue 3D"));
        if (WB_SV->LocationURL() != QLatin1String("about:blank") && !WB_SV->Busy())
            WB_SV->Refresh();
        lblAidePlan->show();
        lblAideSV->show();
        mainPane();
        WB_SV->show();
        break;
    case VueAllopass:
        title(QStringLiteral("Allopass"));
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
        Pic_1R.box->show();
        Img_Copie->show();
        Img_Impr->show();
        Img_Envoyer->show();
        break;
    case VueFicheComplete:
        PIC_1P.box->show();
        Img_Copie->show();
        Img_Impr->show();
        Img_Envoyer->show();
        break;
    case VueListe:
    case VueListeProches: {
        const ResultPaging paging = ResultPagingFor(ResultList, ResultIndex);
        lbl_NbResultats->show();
        lbl_EnregPrecedent->setVisible(paging.precedentVisible);
        lbl_EnregSuivant->setVisible(paging.suivantVisible);
        lbl_PrecSuivSep->setVisible(paging.separateurVisible);
        SetCaption(lbl_NbResultats, paging.nbResultats);
        lbl_NbResultats->setVisible(paging.nbResultatsVisible);
        // The nearest-numbers title pushes the list down, so far that the
        // second panel would cover the paging line: the line goes down with
        // the list, under the second panel.
        const int down = TypeVue == VueListeProches ? kPagingLineDrop : 0;
        lbl_NbResultats->move(lbl_NbResultats->x(), 369 + down);
        lbl_EnregPrecedent->move(lbl_EnregPrecedent->x(), 370 + down);
        lbl_PrecSuivSep->move(lbl_PrecSuivSep->x(), 368 + down);
        lbl_EnregSuivant->move(lbl_EnregSuivant->x(), 370 + down);
        if (TypeVue == VueListeProches) {
            Pic_R1.box->move(Pic_R1.box->x(), 180);
            Pic_R2.box->move(Pic_R2.box->x(), 300);
            SetCaption(lbl_ResultatMsg, QStringLiteral("Numéros les plus proches"));
            lbl_ResultatMsg->show();
            Pic_R1.PIC_Nav->show();
            Pic_R2.PIC_Nav->show();
        } else {
            Pic_R1.box->move(Pic_R1.box->x(), 139);
            Pic_R2.box->move(Pic_R2.box->x(), 250);
            lbl_ResultatMsg->hide();
            Pic_R1.PIC_Nav->hide();
            Pic_R2.PIC_Nav->hide();
        }
        break;
    }
    case VueTraitement: PIC_Traitement->show(); break;
    default: // VueDroiteVide and VueResultatVide: the reset alone
        break;
    }

    NommePages();
    // ... and the change is painted before the caller goes on.
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------------------
// Result panels

namespace {

const char *const kTag = "Tag"; // associated text of a former-holder label

// A record head as a reader says it: name, address, number.
QString Lu(const ResultHead &head)
{
    QStringList parts{head.nom};
    for (const QString &line : head.adresse.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        parts << line.trimmed();
    parts << head.num;
    parts.removeAll(QString());
    return parts.join(QStringLiteral(", "));
}

int RightEdge(const QLabel *label)
{
    return label->x() + label->width();
}

} // namespace

QString FrmMain::AncienProprioText(const QLabel *label)
{
    return label ? label->property(kTag).toString() : QString();
}

void FrmMain::AjusteNom(const QString &Text, QLabel *Label, int Limit)
{
    if (!Label)
        return;
    const bool bold = Label->font().bold();
    Label->setToolTip(QString());
    Label->setFont(ArialFont(12, bold));
    Label->setText(Text);
    Label->adjustSize();
    for (int points = 11; RightEdge(Label) >= Limit && points >= 10; --points) {
        Label->setFont(ArialFont(points, bold));
        Label->adjustSize();
    }
    if (RightEdge(Label) < Limit)
        return;
    Label->setToolTip(Text);
    QString kept = Text;
    while (RightEdge(Label) >= Limit && !kept.isEmpty()) {
        kept.chop(1);
        Label->setText(kept + QStringLiteral("..."));
        Label->adjustSize();
    }
}

void FrmMain::AfficheResultat(int Index)
{
    const ChangementVue changement(this);
    ManageView(VueResultatVide);
    const ResultColumnState s = ResultColumnFor(ResultList, ResultIndex, Index);
    ResultIndex = s.resultIndex;
    if (s.vue == VueResultatVide)
        return;

    // A list page: the view first, so that its paging line reads the page.
    if (s.vue == VueListe || s.vue == VueListeProches) {
        ManageView(s.vue);
        AffichePlan(s.planAdresse, s.planNumero);
        const auto fill = [this](ListPanel &panel, const ResultHead &head) {
            AjusteNom(head.nom, panel.lbl_Nom, panel.box->width() - 10);
            SetCaption(panel.lbl_Adresse, head.adresse);
            SetCaption(panel.lbl_Num, head.num);
            SetCaption(panel.lbl_Fax, head.fax);
            panel.lbl_FaxLib->setVisible(head.faxLibVisible);
            panel.Img_Loupe->setPicture(FaceLoupe);
            panel.Img_Num->setPicture(head.marqueur);
            panel.box->show();
        };
        fill(Pic_R1, s.lignes[0]);
        if (s.lignes[1].shown)
            fill(Pic_R2, s.lignes[1]);
        QStringList page;
        if (s.vue == VueListeProches)
            page << lbl_ResultatMsg->text();
        if (lbl_NbResultats->isVisible())
            page << lbl_NbResultats->text();
        page << Lu(s.lignes[0]);
        if (s.lignes[1].shown)
            page << Lu(s.lignes[1]);
        Dit(page.join(QStringLiteral(". ")));
        return;
    }

    // One record in detail: the map first, the panel's view last.
    AffichePlan(s.planAdresse, s.planNumero);
    const ResultDetail &d = s.detail;
    const bool restricted = s.vue == VueFicheRestreinte;
    DetailHead &head = restricted ? Pic_1R : PIC_1P;
    AjusteNom(d.head.nom, head.lbl_Nom, head.box->width() - 10);
    SetCaption(head.lbl_Adresse, d.head.adresse);
    SetCaption(head.lbl_Num, d.head.num);
    SetCaption(head.lbl_Fax, d.head.fax);
    head.lbl_FaxLib->setVisible(d.head.faxLibVisible);
    SetCaption(head.lbl_Activite, d.activite);
    head.Img_Loupe->hide();
    if (d.retourVisible) {
        head.Img_Loupe->setPicture(FaceRetour);
        head.Img_Loupe->setCaption(QStringLiteral("Retour aux résultats"));
        head.Img_Loupe->show();
    }
    head.Img_Num->setPicture(d.head.marqueur);
    head.Img_AntiProspection->setVisible(d.antiProspectionVisible);

    if (restricted) {
        Img_1R_InfoPlus->setPicture(FaceInfoPlus);
        for (int i = 0; i < 9; ++i)
            Img_1R_Plus[i]->setVisible(d.coches[i]);
        if (d.infoPlusVisible)
            lbl_1R_NbCreditPlus->setText(d.nbCreditPlus);
        lbl_1R_NbCreditPlus->setVisible(d.infoPlusVisible);
        Img_1R_InfoPlus->setVisible(d.infoPlusVisible);
        ManageView(VueFicheRestreinte);
        Dit(Lu(d.head));
        return;
    }

    QLabel *const values[8] = {lbl_1P_Mail, lbl_1P_SIRET,       lbl_1P_NAF,     lbl_1P_Operateur,
                               lbl_1P_MAJ,  lbl_1P_Designation, lbl_1P_TypeAbo, lbl_1P_NbRecherche};
    for (int i = 0; i < 8; ++i) {
        SetCaption(values[i], d.valeurs[i]);
        values[i]->setToolTip(d.valeursTip[i]);
    }
    for (int i = 0; i < 9; ++i)
        Img_1P_Tick[i]->setVisible(d.coches[i]);
    QLabel *const anciens[2] = {lbl_1P_Anciens1, lbl_1P_Anciens2};
    for (int i = 0; i < 2; ++i) {
        SetCaption(anciens[i], d.anciens[i]);
        anciens[i]->setProperty(kTag, d.anciensTexte[i]);
        // The address is read from the focus too: the label takes it while it
        // holds a former holder, and its description is the whole text.
        const QString holder = d.anciensTexte[i];
        const qsizetype cut = holder.indexOf(QLatin1String("\r\n"));
        anciens[i]->setFocusPolicy(holder.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
        anciens[i]->setAccessibleName(holder.isEmpty() ? QString()
                                                       : QStringLiteral("Ancien propriétaire : ") + holder.left(cut));
        anciens[i]->setAccessibleDescription(
            cut < 0 ? QString() : holder.mid(cut + 2).replace(QLatin1String("\r\n"), QLatin1String(", ")));
    }
    ManageView(VueFicheComplete);
    Dit(Lu(d.head));
}

// ---------------------------------------------------------------------------
// Clicks and pointer moves of the panels

void FrmMain::Img_1R_InfoPlus_Click()
{
    const int p = ResultIndex + (Pic_1R.Img_Num->picture() == FaceMarqueur2 ? 2 : 1);
    RechercheNumero(false, false, p);
}

void FrmMain::lbl_EnregPrecedent_Click()
{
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
    const int at = ResultIndex + ResultNum - 1;
    if (at < 0 || at >= ResultList.size())
        return;
    AffichePlan(MapAddressText(SplitFields(ResultList.at(at))), ResultNum);
}

void FrmMain::lbl_1P_Anciens_MouseMove(QLabel *label)
{
    const QString holder = AncienProprioText(label);
    if (holder.isEmpty() || bAncienProprio)
        return;
    bAncienProprio = true;
    if (!ttAncienProprio)
        ttAncienProprio = std::make_unique<CBalloonToolTip>();
    const qsizetype cut = holder.indexOf(QLatin1String("\r\n"));
    ttAncienProprio->SetStyle(1);
    ttAncienProprio->SetIcon(0);
    ttAncienProprio->SetTitle(cut < 0 ? holder : holder.left(cut));
    ttAncienProprio->SetTipText(cut < 0 ? QString() : holder.mid(cut + 2));
    ttAncienProprio->SetVisibleTime(4);
    ttAncienProprio->SetPopupOnDemand(true);
    ttAncienProprio->CreateToolTip(PIC_1P.box);
    ttAncienProprio->Show(PIC_1P.box, label->x() + 5, label->y() + 15);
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
    if (WB_Plan->url() != map)
        WB_Plan->Navigate(map);
    const QUrl street = AddressToUrl(ServicePage(QStringLiteral("sv.asp?adresse=") + adresse));
    if (WB_SV->url() != street)
        WB_SV->Navigate(street);
    ManageView(VuePlan);
    SetCaption(lblPlan0, QStringLiteral("Vue 3D"));
    WB_SV->show();
}
