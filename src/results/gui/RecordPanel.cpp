/*
 * Builds and fills the two panels that show one record: a restricted one, with ticks for the
 * details that exist and an offer to see more, and a full one with their values and up to two
 * former holders. The constructors make every widget once, and showRecord() then only changes
 * texts, pictures and visibility, starting with the shared showHead(). AjusteNom() fits the name
 * into the space it has. Clicks leave as the signals backAsked and infoPlusAsked, while
 * FullRecordPanel::eventFilter() turns pointer and focus events on the former holders into
 * formerHolderPointed and panelPointed.
 */
#include "RecordPanel.h"

#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"
#include "results/Records.h"
#include "results/ResultColumn.h"
#include "shell/gui/FormControls.h"

#include <QEvent>
#include <QLabel>

namespace {

const QColor kCaptionGrey(0x80, 0x80, 0x80);

// The first pixel past the label, in its parent's coordinates; a label that ends exactly at a
// limit therefore counts as too wide in AjusteNom().
int RightEdge(const QLabel *label)
{
    return label->x() + label->width();
}

// The control names of the details, in the record's order.
const char *const kPlusTags[kRecordDetailCount] = {"Mail",        "Siret",   "NAF",         "Operateur",    "MAJ",
                                                   "Designation", "TypeAbo", "NbRecherche", "AncienProprio"};
// Same order as kPlusTags and DetailCaptions(): one index picks the tick, its caption and its
// place, so a change of order has to be made in all of them.
const char *const kFullTicks[kRecordDetailCount] = {"Img_1P_Mail",      "Img_1P_Siret",       "Img_1P_NAF",
                                                    "Img_1P_Operateur", "Img_1P_MAJ",         "Img_1P_Designation",
                                                    "Img_1P_TypeAbo",   "Img_1P_NbRecherche", "Img_1P_AncienProprio"};
// Without AncienProprio, the last detail: its text goes to the two m_anciens labels. The others
// keep the index they have in the tables above.
const char *const kFullValues[kRecordValueCount] = {"lbl_1P_Mail",      "lbl_1P_SIRET",      "lbl_1P_NAF",
                                                    "lbl_1P_Operateur", "lbl_1P_MAJ",        "lbl_1P_Designation",
                                                    "lbl_1P_TypeAbo",   "lbl_1P_NbRecherche"};

} // namespace

// Tries 12, 11, then 10 points, and only then cuts the text. For a label at x 34 and a limit of
// 329, a name 320 wide at 12 points ends at 354 and one 300 wide at 11 ends at 334; at 10 points,
// 280 wide, it ends at 314 and is kept whole.
void AjusteNom(const QString &Text, QLabel *Label, int Limit)
{
    if (!Label)
        return;
    const bool bold = Label->font().bold();
    // The label is used again for each record, so the tooltip left by an earlier, shortened name
    // must go first.
    Label->setToolTip(QString());
    Label->setFont(ArialFont(12, bold));
    Label->setText(Text);
    // The width is read back through RightEdge(), so the label has to be resized after every
    // change of font or text.
    Label->adjustSize();
    for (int points = 11; RightEdge(Label) >= Limit && points >= 10; --points) {
        Label->setFont(ArialFont(points, bold));
        Label->adjustSize();
    }
    if (RightEdge(Label) < Limit)
        return;
    // The tooltip carries the whole name only when the label cannot.
    Label->setToolTip(Text);
    QString kept = Text;
    // Characters are taken from kept, not from the label's text, so the dots are added once and
    // not eaten. Should even one character be too wide, the loop stops on an empty string and
    // leaves just the dots.
    while (RightEdge(Label) >= Limit && !kept.isEmpty()) {
        kept.chop(1);
        Label->setText(kept + QStringLiteral("..."));
        Label->adjustSize();
    }
}

// ---------------------------------------------------------------------------

RecordPanel::RecordPanel(QWidget *parent, const QString &name, const QString &tag, const QRect &rect)
    : PictureBox(parent, name)
{
    setGeometry(rect);
    setBackground(Qt::white);
    setTracking(true);
    hide();
    // Taken from rect, so the same code lays out both panels: the icon at width - 28 stands at 311
    // in the restricted panel, 339 wide, and at 297 in the full one, 325 wide.
    const int width = rect.width();
    // tag goes into every object name, "1R" giving Img_1R_Num, which keeps the names of the two
    // panels apart.
    m_num = MakeImage(this, QStringLiteral("Img_%1_Num").arg(tag), 6, 6, FaceMarqueur1);
    m_num->setCaption(QStringLiteral("Afficher le plan"));
    m_nom = MakeLabel(this, QStringLiteral("lbl_%1_Nom").arg(tag), 34, 6, QString(), ArialFont(12, true));
    m_adresse = MakeBoxLabel(this, QStringLiteral("lbl_%1_Adresse").arg(tag), QRect(34, 28, width - 44, 40), QString(),
                             ArialFont(8.25), kPanelTextGrey);
    m_numero = MakeLabel(this, QStringLiteral("lbl_%1_Num").arg(tag), 34, 69, QString(), ArialFont(9.75, true),
                         BgrColour(SkinOrange));
    m_faxLib = MakeLabel(this, QStringLiteral("lbl_%1_FaxLib").arg(tag), 170, 70, QStringLiteral("Fax :"),
                         ArialFont(8.25, true));
    m_fax = MakeLabel(this, QStringLiteral("lbl_%1_Fax").arg(tag), 200, 70, QString(), ArialFont(8.25));
    m_activite = MakeBoxLabel(this, QStringLiteral("lbl_%1_Activite").arg(tag), QRect(34, 86, width - 44, 14),
                              QString(), ArialFont(8.25), kPanelTextGrey);
    m_antiProspection = MakeImage(this, QStringLiteral("Img_%1_AntiProspection").arg(tag), width - 52, 6,
                                  FaceAntiProspection);
    m_antiProspection->setCaption(QStringLiteral("Opposé au marketing direct"));
    m_antiProspection->setIndicator(true);
    m_antiProspection->hide();
    m_retour = MakeImage(this, QStringLiteral("Img_%1_Loupe").arg(tag), width - 28, 6, FaceRetour);
    m_retour->setCaption(QStringLiteral("Retour aux résultats"));
    m_retour->hide();
    // The marker and the return icon do the same thing: both raise backAsked.
    for (ImageButton *back : {m_num, m_retour}) {
        back->setFocusable(true);
        back->setHandPointer(true);
        connect(back, &ImageButton::clicked, this, &RecordPanel::backAsked);
    }
}

void RecordPanel::showHead(const ResultDetail &d)
{
    // Leaves ten pixels at the right: the limit is 329 in the restricted panel and 315 in the full
    // one.
    AjusteNom(d.head.nom, m_nom, width() - 10);
    SetCaption(m_adresse, d.head.adresse);
    SetCaption(m_numero, d.head.num);
    SetCaption(m_fax, d.head.fax);
    m_faxLib->setVisible(d.head.faxLibVisible);
    SetCaption(m_activite, d.activite);
    m_retour->hide();
    if (d.retourVisible) {
        m_retour->setPicture(FaceRetour);
        m_retour->setCaption(QStringLiteral("Retour aux résultats"));
        m_retour->show();
    }
    m_num->setPicture(d.head.marqueur);
    m_antiProspection->setVisible(d.antiProspectionVisible);
}

QList<QWidget *> RecordPanel::commands() const
{
    // Derived panels append their own widgets to this list. Hidden ones are listed too, so
    // presence here does not mean that a widget can be used at the moment.
    return {m_num, m_retour};
}

QList<QWidget *> RecordPanel::focusFallback() const
{
    // The same two buttons as in commands(), with the return icon first.
    return {m_retour, m_num};
}

// ---------------------------------------------------------------------------

RestrictedRecordPanel::RestrictedRecordPanel(QWidget *parent)
    : RecordPanel(parent, QStringLiteral("Pic_1R"), QStringLiteral("1R"), QRect(73, 145, 339, 269))
{
    setAccessibleName(QStringLiteral("Résultat"));
    MakeLabel(this, QStringLiteral("lbl_1R_Autres"), 10, 110,
              QStringLiteral("Autres informations (si cochées) disponibles :"), ArialFont(8.25, true),
              BgrColour(SkinOrange));
    const auto &captions = DetailCaptions();
    for (int i = 0; i < kRecordDetailCount; ++i) {
        const DetailCaption &c = captions[size_t(i)];
        // Three columns 108 apart and rows 19 apart: detail 7 is in column 1 of row 2, at x 12 +
        // 108 = 120 and y 130 + 38 = 168.
        const int x = 12 + (i % 3) * 108;
        const int y = 130 + (i / 3) * 19;
        m_plus[i] = MakeImage(this, QStringLiteral("Img_1R_Plus%1").arg(QLatin1String(kPlusTags[i])), x, y, FaceCoche);
        m_plus[i]->setCaption(c.tooltip);
        m_plus[i]->setIndicator(true);
        m_plus[i]->hide();
        QLabel *caption = MakeLabel(this, QStringLiteral("lbl_1R_Plus%1").arg(QLatin1String(kPlusTags[i])), x + 18, y,
                                    c.shortName, ArialFont(8.25), kPanelTextGrey);
        caption->setToolTip(c.tooltip);
    }
    m_infoPlus = MakeImage(this, QStringLiteral("Img_1R_InfoPlus"), 10, 200, FaceInfoPlus);
    m_infoPlus->setFaces(FaceInfoPlus, FaceInfoPlusSurvol);
    m_infoPlus->setCaption(QStringLiteral("Infos +"));
    m_infoPlus->setFocusable(true);
    m_infoPlus->hide();
    // Without a valid skin picture the offer counts as 64 by 22, so the label beside it still gets
    // a sensible place.
    const QSize info = SkinImageSize(FaceInfoPlus).isValid() ? SkinImageSize(FaceInfoPlus) : QSize(64, 22);
    // The picture's width is added to the left and taken from the width, so the right edge is at
    // 331 whatever the picture: for 64 the label runs from 84 over 247 pixels.
    m_nbCreditPlus = MakeBoxLabel(this, QStringLiteral("lbl_1R_NbCreditPlus"),
                                  QRect(20 + info.width(), 196, 339 - 28 - info.width(), 66), QString(),
                                  ArialFont(6.75), kPanelTextGrey, true);
    m_nbCreditPlus->hide();
    connect(m_infoPlus, &ImageButton::clicked, this, &RestrictedRecordPanel::infoPlusAsked);
    // The offer keeps its hover face until the pointer crosses the panel.
    connect(this, &PictureBox::MouseMove, m_infoPlus, &ImageButton::leaveHover);
}

void RestrictedRecordPanel::showRecord(const ResultDetail &d)
{
    showHead(d);
    // Puts the plain face back, so a new record does not open with the hover face of the last one.
    m_infoPlus->setPicture(FaceInfoPlus);
    for (int i = 0; i < kRecordDetailCount; ++i)
        m_plus[i]->setVisible(d.coches[i]);
    // A hidden offer leaves the label its text.
    if (d.infoPlusVisible)
        m_nbCreditPlus->setText(d.nbCreditPlus);
    m_nbCreditPlus->setVisible(d.infoPlusVisible);
    m_infoPlus->setVisible(d.infoPlusVisible);
}

QList<QWidget *> RestrictedRecordPanel::commands() const
{
    // The offer is listed whether or not the record shows it.
    return RecordPanel::commands() << m_infoPlus;
}

QList<QWidget *> RestrictedRecordPanel::focusFallback() const
{
    return RecordPanel::focusFallback() << m_infoPlus;
}

// ---------------------------------------------------------------------------

FullRecordPanel::FullRecordPanel(QWidget *parent)
    : RecordPanel(parent, QStringLiteral("PIC_1P"), QStringLiteral("1P"), QRect(73, 145, 325, 269))
{
    setAccessibleName(QStringLiteral("Résultat détaillé"));
    const auto &captions = DetailCaptions();
    for (int i = 0; i < kRecordDetailCount; ++i) {
        const DetailCaption &c = captions[size_t(i)];
        // One row every 15 pixels, with tick, caption and value at the same height; the ninth row,
        // at 226, has a caption but no value label.
        const int y = 106 + i * 15;
        m_ticks[i] = MakeImage(this, QString::fromLatin1(kFullTicks[i]), 8, y, FaceCoche);
        m_ticks[i]->setCaption(c.tooltip);
        m_ticks[i]->setIndicator(true);
        m_ticks[i]->hide();
        QLabel *caption = MakeLabel(this, QStringLiteral("lbl_1P_Cap%1").arg(QLatin1String(kPlusTags[i])), 26, y,
                                    c.caption, ArialFont(8.25), kCaptionGrey);
        caption->setToolTip(c.tooltip);
        if (i < kRecordValueCount)
            m_values[i] = MakeBoxLabel(this, QString::fromLatin1(kFullValues[i]), QRect(130, y, 188, 14), QString(),
                                       ArialFont(8.25, true));
    }
    // With 8 values this is 240, just under the row of the former holders' caption; the labels are
    // 28 high and end at 268, inside the panel's 269.
    const int y = 106 + kRecordValueCount * 15 + 14;
    m_anciens[0] = MakeBoxLabel(this, QStringLiteral("lbl_1P_Anciens1"), QRect(26, y, 145, 28), QString(),
                                ArialFont(8.25, true));
    m_anciens[1] = MakeBoxLabel(this, QStringLiteral("lbl_1P_Anciens2"), QRect(174, y, 145, 28), QString(),
                                ArialFont(8.25, true));
    // Tracking makes Qt send move events with no button held, and the filter brings them to this
    // panel's eventFilter(), so the labels need no class of their own.
    for (QLabel *label : m_anciens) {
        label->setMouseTracking(true);
        label->installEventFilter(this);
    }
    // Moving over the bare panel reports that the pointer is not on a former holder.
    connect(this, &PictureBox::MouseMove, this, &FullRecordPanel::panelPointed);
}

void FullRecordPanel::showRecord(const ResultDetail &d)
{
    showHead(d);
    for (int i = 0; i < kRecordValueCount; ++i) {
        SetCaption(m_values[i], d.valeurs[i]);
        m_values[i]->setToolTip(d.valeursTip[i]);
    }
    for (int i = 0; i < kRecordDetailCount; ++i)
        m_ticks[i]->setVisible(d.coches[i]);
    for (int i = 0; i < 2; ++i) {
        QLabel *label = m_anciens[i];
        SetCaption(label, d.anciens[i]);
        // Kept whole, apart from the label's shorter text: eventFilter() and formerHolder() hand
        // it out later.
        m_holders[i] = d.anciensTexte[i];
        // The address is read from the focus too: the label takes it while it
        // holds a former holder, and its description is the whole text.
        const QString &holder = m_holders[i];
        // The first line is the name, the rest the address. "Nom\r\nRue\r\nVille" cuts at 3 and
        // gives the name "Nom" and the description "Rue, Ville". Without a line break cut is -1,
        // and left(-1) returns the whole text as the name.
        const qsizetype cut = holder.indexOf(QLatin1String("\r\n"));
        // An empty label is left out of the Tab order, so the keyboard stops only where there is a
        // holder to read.
        label->setFocusPolicy(holder.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
        label->setAccessibleName(holder.isEmpty() ? QString()
                                                  : QStringLiteral("Ancien propriétaire : ") + holder.left(cut));
        label->setAccessibleDescription(
            cut < 0 ? QString() : holder.mid(cut + 2).replace(QLatin1String("\r\n"), QLatin1String(", ")));
    }
}

QString FullRecordPanel::formerHolder(int i) const
{
    // An index other than 0 or 1 gives an empty string, the same answer as a record without that
    // holder.
    return i >= 0 && i < 2 ? m_holders[i] : QString();
}

QList<QWidget *> FullRecordPanel::commands() const
{
    return RecordPanel::commands() << m_anciens[0] << m_anciens[1];
}

bool FullRecordPanel::eventFilter(QObject *watched, QEvent *event)
{
    // Anything but the two labels goes to the base class untouched.
    const int i = watched == m_anciens[0] ? 0 : watched == m_anciens[1] ? 1 : -1;
    if (i < 0)
        return PictureBox::eventFilter(watched, event);
    // In the panel's coordinates, not the label's: 5 right of and 15 below its corner. The first
    // label, at 26 and 240, gives 31 and 255, the same point for mouse and keyboard.
    const QPoint at(m_anciens[i]->x() + 5, m_anciens[i]->y() + 15);
    switch (event->type()) {
    case QEvent::MouseMove: emit formerHolderPointed(m_holders[i], at); break;
    // From the keyboard, the balloon stands while the label has the focus.
    case QEvent::FocusIn:
        // panelPointed is also what FocusOut sends when the balloon is to end, so it has to come
        // first: after formerHolderPointed it would end the new one.
        emit panelPointed();
        emit formerHolderPointed(m_holders[i], at);
        break;
    case QEvent::FocusOut: emit panelPointed(); break;
    default: break;
    }
    // False lets the label handle the event as usual; the filter only listens.
    return false;
}
