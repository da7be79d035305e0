// Copy, print and e-mail of the result shown by the single-record panel.
// Each action reads what the visible panel shows; the texts and addresses
// are built by actions/ResultActions.
#include "FrmMainActions.h"

#include "actions/ResultActions.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/FichiersINI.h"
#include "shell/desktop/OuvrirLien.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/PictureBox.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>

#include <utility>

namespace {

ClipboardWriter &Writer()
{
    static ClipboardWriter writer;
    return writer;
}

bool Shown(const QWidget *w)
{
    // The control's own flag, whatever its window shows (minimised included).
    return w && !w->isHidden();
}

QString Caption(const QLabel *label)
{
    return label ? label->text() : QString();
}

// Some systems hand text back with bare LF; only the content matters.
QString SameLineEnds(QString text)
{
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

// Puts text on the clipboard and says whether it is really there.
bool EcrirePressePapier(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        return false;
    if (Writer()) {
        Writer()(text);
    } else {
        clipboard->clear();
        clipboard->setText(text);
    }
    // The clipboard reports no error: a system whose clipboard is held by
    // another application just keeps the old content. Read it back.
    return SameLineEnds(clipboard->text()) == SameLineEnds(text);
}

} // namespace

ClipboardWriter SetClipboardWriter(ClipboardWriter writer)
{
    return std::exchange(Writer(), std::move(writer));
}

// ---------------------------------------------------------------------------

void FrmMain::Img_Copie_Click()
{
    QString text;
    if (Shown(PIC_1P.box)) {
        FullPanelCaptions p;
        p.nom = Caption(PIC_1P.lbl_Nom);
        p.designation = Caption(lbl_1P_Designation);
        p.adresse = Caption(PIC_1P.lbl_Adresse);
        p.num = Caption(PIC_1P.lbl_Num);
        p.fax = Caption(PIC_1P.lbl_Fax);
        p.mail = Caption(lbl_1P_Mail);
        p.activite = Caption(PIC_1P.lbl_Activite);
        p.activiteVisible = Shown(PIC_1P.lbl_Activite);
        p.siret = Caption(lbl_1P_SIRET);
        p.naf = Caption(lbl_1P_NAF);
        p.operateur = Caption(lbl_1P_Operateur);
        p.typeAbo = Caption(lbl_1P_TypeAbo);
        p.nbRecherche = Caption(lbl_1P_NbRecherche);
        p.maj = Caption(lbl_1P_MAJ);
        p.anciens1 = AncienProprioText(lbl_1P_Anciens1);
        p.anciens2 = AncienProprioText(lbl_1P_Anciens2);
        text = CopieTexte(p);
    } else if (Shown(Pic_1R.box)) {
        RestrictedPanelCaptions p;
        p.nom = Caption(Pic_1R.lbl_Nom);
        p.adresse = Caption(Pic_1R.lbl_Adresse);
        p.num = Caption(Pic_1R.lbl_Num);
        p.fax = Caption(Pic_1R.lbl_Fax);
        p.activite = Caption(Pic_1R.lbl_Activite);
        p.activiteVisible = Shown(Pic_1R.lbl_Activite);
        text = CopieTexte(p);
    } else {
        return;
    }

    if (!EcrirePressePapier(text)) {
        // Never a success the user would paste nothing from.
        AfficheMessage(QStringLiteral("Copie impossible"),
                       QStringLiteral("Les informations de cet abonné n'ont pas pu être copiées dans le "
                                      "presse-papier : il est peut-être utilisé par une autre application.")
                           + QStringLiteral("\r\n\r\n") + QStringLiteral("Veuillez réessayer dans quelques instants."),
                       this);
        return;
    }
    AfficheMessage(
        QStringLiteral("Copie effectuée"),
        QStringLiteral("Les informations de cet abonné ont bien été copiées dans le presse-papier.")
            + QStringLiteral("\r\n\r\n")
            + QStringLiteral("Vous pouvez les récupérer en utilisant la fonction coller de votre application "
                             "(ou Ctrl + V)."),
        this);
}

void FrmMain::Img_Impr_Click()
{
    const DetailHead *panel = nullptr;
    bool full = false;
    if (Shown(PIC_1P.box)) {
        panel = &PIC_1P;
        full = true;
    } else if (Shown(Pic_1R.box)) {
        panel = &Pic_1R;
    } else {
        AfficheMessage(QStringLiteral("Impression"),
                       QStringLiteral("L'impression n'est pas encore pris en charge pour ce type de résultat.")
                           + QStringLiteral("\r\n")
                           + QStringLiteral("Veuillez attendre une mise à jour ou signaler nous un problème."),
                       this);
        return;
    }
    const bool marker2 = panel->Img_Num && panel->Img_Num->picture() == FaceMarqueur2;
    const QString datas = ImpressionDatas(Caption(panel->lbl_Num), PositionAffichee(ResultIndex, marker2), full);
    OuvrirLien(ImpressionAddress(ServicePage(QString()), datas));
}

void FrmMain::Img_Envoyer_Click()
{
    // Leaving the right-hand pane for the e-mail page would take the batch
    // panel off screen in the middle of a run.
    if (bTraitement)
        return;
    const DetailHead *panel = nullptr;
    if (Shown(PIC_1P.box))
        panel = &PIC_1P;
    else if (Shown(Pic_1R.box))
        panel = &Pic_1R;
    else
        return;
    const bool marker2 = panel->Img_Num && panel->Img_Num->picture() == FaceMarqueur2;
    const QString record = ResultList.value(PositionAffichee(ResultIndex, marker2) - 1);
    const QString login = LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), sFicOptions);
    WB_Plan->Navigate(EnvoyerMailAddress(ServicePage(QString()), login, record));
    ManageView(VueEnvoiMail);
}
