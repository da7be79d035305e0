/*
 * Builds one row of a two-record list page and fills it from a record head. The row number given
 * at construction fixes the position, the object names, the marker and the direction of the
 * navigation picture. The panel starts hidden, and showHead() brings it up once its content is
 * set. The navigation picture is switched separately through setNavigationShown(). Clicks leave as
 * signals that carry no row, so a receiver tells the rows apart by the sender.
 */
#include "ListPanel.h"

#include "RecordPanel.h"

#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"
#include "results/ResultColumn.h"
#include "shell/gui/FormControls.h"

#include <QLabel>

ListPanel::ListPanel(QWidget *parent, int row)
    : PictureBox(parent, row == 1 ? QStringLiteral("Pic_R1") : QStringLiteral("Pic_R2"))
{
    // Row 1 covers 139 to 245 and row 2 starts at 250, which leaves a gap of 5 pixels.
    setGeometry(QRect(74, row == 1 ? 139 : 250, 325, 106));
    setBackground(Qt::white);
    hide();
    setAccessibleName(row == 1 ? QStringLiteral("Premier résultat de la page")
                               : QStringLiteral("Second résultat de la page"));

    const QString r = QStringLiteral("R%1").arg(row);
    m_num = MakeImage(this, QStringLiteral("Img_%1_Num").arg(r), 6, 6, row == 1 ? FaceMarqueur1 : FaceMarqueur2);
    m_num->setCaption(QStringLiteral("Afficher le plan"));
    m_nom = MakeLabel(this, QStringLiteral("lbl_%1_Nom").arg(r), 34, 6, QString(), ArialFont(12, true));
    // Three address lines, then the numbers' row, clear of the picture
    // that nearest-number pages show along the bottom edge.
    m_adresse = MakeBoxLabel(this, QStringLiteral("lbl_%1_Adresse").arg(r), QRect(34, 26, 250, 40), QString(),
                             ArialFont(8.25), kPanelTextGrey);
    m_faxLib = MakeLabel(this, QStringLiteral("lbl_%1_FaxLib").arg(r), 34, 68, QStringLiteral("Fax :"),
                         ArialFont(8.25, true));
    m_fax = MakeLabel(this, QStringLiteral("lbl_%1_Fax").arg(r), 64, 68, QString(), ArialFont(8.25));
    m_numero = MakeBoxLabel(this, QStringLiteral("lbl_%1_Num").arg(r), QRect(160, 66, 157, 16), QString(),
                            ArialFont(9.75, true), BgrColour(SkinOrange), false, Qt::AlignRight | Qt::AlignTop);
    m_loupe = MakeImage(this, QStringLiteral("Img_%1_Loupe").arg(r), 296, 6, FaceLoupe);
    m_loupe->setCaption(QStringLiteral("Informations détaillées"));
    const int nav = row == 1 ? FaceNumeroPrecedent : FaceNumeroSuivant;
    // Falls back to a fixed size when the skin has no valid one, because the position below
    // depends on the height: 106 - 20 - 2 puts the picture at 84, under the number label that ends
    // at 82.
    const QSize navSize = SkinImageSize(nav).isValid() ? SkinImageSize(nav) : QSize(128, 20);
    m_nav = MakeImage(this, row == 1 ? QStringLiteral("PIC_R1_Precedent") : QStringLiteral("PIC_R2_NumSuivant"), 34,
                      106 - navSize.height() - 2, nav);
    // The picture reads "Numéro précédent" or "Numéro suivant": that is its
    // name; what it does is its tooltip.
    m_nav->setCaption(QString());
    m_nav->setTip(QStringLiteral("Informations détaillées"));
    m_nav->hide();

    for (ImageButton *command : {m_num, m_loupe, m_nav}) {
        command->setFocusable(true);
        command->setHandPointer(true);
    }
    connect(m_num, &ImageButton::clicked, this, &ListPanel::mapAsked);
    connect(m_loupe, &ImageButton::clicked, this, &ListPanel::detailAsked);
    // The magnifier and the navigation picture raise the same signal, so both open the details of
    // this row's record.
    connect(m_nav, &ImageButton::clicked, this, &ListPanel::detailAsked);
}

void ListPanel::showHead(const ResultHead &head)
{
    AjusteNom(head.nom, m_nom, width() - 10);
    SetCaption(m_adresse, head.adresse);
    SetCaption(m_numero, head.num);
    SetCaption(m_fax, head.fax);
    m_faxLib->setVisible(head.faxLibVisible);
    m_loupe->setPicture(FaceLoupe);
    // The marker comes from the record head and replaces the one chosen by row in the constructor.
    m_num->setPicture(head.marqueur);
    show();
}

void ListPanel::setNavigationShown(bool shown)
{
    m_nav->setVisible(shown);
}

QList<QWidget *> ListPanel::commands() const
{
    // m_nav is listed even while it is hidden.
    return {m_num, m_loupe, m_nav};
}

QList<QWidget *> ListPanel::focusFallback() const
{
    return {m_loupe, m_num, m_nav};
}
