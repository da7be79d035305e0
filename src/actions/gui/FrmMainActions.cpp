// Copy, print and e-mail of the result shown by the single-record panel.
// Each action starts from the record the panel shows; the texts and
// addresses are built by actions/ResultActions.
#include "FrmMainActions.h"

#include "actions/ResultActions.h"
#include "chrome/FrmMsgBox.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/FichiersINI.h"
#include "shell/desktop/OuvrirLien.h"
#include "shell/gui/FrmMain.h"

#include <QClipboard>
#include <QGuiApplication>

#include <utility>

namespace {

ClipboardWriter &Writer()
{
    static ClipboardWriter writer;
    return writer;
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
    if (m_fiche.vue != VueFicheComplete && m_fiche.vue != VueFicheRestreinte)
        return;
    const QString text = CopieTexte(ReadRecord(ResultList.value(m_fiche.index)));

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
    const bool full = m_fiche.vue == VueFicheComplete;
    if (!full && m_fiche.vue != VueFicheRestreinte) {
        AfficheMessage(QStringLiteral("Impression"),
                       QStringLiteral("L'impression n'est pas encore pris en charge pour ce type de résultat.")
                           + QStringLiteral("\r\n")
                           + QStringLiteral("Veuillez attendre une mise à jour ou signaler nous un problème."),
                       this);
        return;
    }
    const QString number = ReadRecord(ResultList.value(m_fiche.index)).number;
    const QString datas = ImpressionDatas(number, PositionAffichee(ResultIndex, m_fiche.marqueur2), full);
    OuvrirLien(ImpressionAddress(ServicePage(QString()), datas));
}

void FrmMain::Img_Envoyer_Click()
{
    // Leaving the right-hand pane for the e-mail page would take the batch
    // panel off screen in the middle of a run.
    if (bTraitement)
        return;
    if (m_fiche.vue != VueFicheComplete && m_fiche.vue != VueFicheRestreinte)
        return;
    const QString record = ResultList.value(PositionAffichee(ResultIndex, m_fiche.marqueur2) - 1);
    const QString login = LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), sFicOptions);
    WB_Plan->Navigate(EnvoyerMailAddress(ServicePage(QString()), login, record));
    ManageView(VueEnvoiMail);
}
