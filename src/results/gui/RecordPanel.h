#pragma once
// The single-record panels of the result column: the restricted panel Pic_1R
// and the full panel PIC_1P. Both share a head (name, address, number, fax,
// activity, marketing sign, place marker and back arrow) and show one
// ResultDetail; each owns its controls and reports what the user asks.
#include "results/Records.h"
#include "shell/gui/PictureBox.h"

#include <QColor>

struct ResultDetail;
class ImageButton;
class QLabel;

// Grey of the address and activity lines of every record panel.
inline const QColor kPanelTextGrey{0x40, 0x40, 0x40};

// Fits a name into a label whose right edge must stay below Limit (in the
// coordinates of the panel that holds the label): 12 points, down to 10,
// then cut with "..." and the whole name as the label's tooltip.
void AjusteNom(const QString &Text, QLabel *Label, int Limit);

class RecordPanel : public PictureBox {
    Q_OBJECT
public:
    // The panel's commands in reading order, and in the order the focus
    // tries them when the control that held it hides.
    virtual QList<QWidget *> commands() const;
    virtual QList<QWidget *> focusFallback() const;

signals:
    // The place marker or the back arrow: back to the list.
    void backAsked();

protected:
    // tag: "1R" or "1P", the middle of the control names.
    RecordPanel(QWidget *parent, const QString &name, const QString &tag, const QRect &rect);
    void showHead(const ResultDetail &detail);

    ImageButton *m_num = nullptr;
    ImageButton *m_retour = nullptr; // Img_1?_Loupe, the back arrow

private:
    ImageButton *m_antiProspection = nullptr;
    QLabel *m_nom = nullptr, *m_adresse = nullptr, *m_numero = nullptr, *m_faxLib = nullptr, *m_fax = nullptr,
           *m_activite = nullptr;
};

// Pic_1R: which details the service holds, and the "Infos +" offer.
class RestrictedRecordPanel : public RecordPanel {
    Q_OBJECT
public:
    explicit RestrictedRecordPanel(QWidget *parent);
    void showRecord(const ResultDetail &detail);

    QList<QWidget *> commands() const override;
    QList<QWidget *> focusFallback() const override;

signals:
    void infoPlusAsked(); // Img_1R_InfoPlus

private:
    ImageButton *m_plus[kRecordDetailCount] = {};
    ImageButton *m_infoPlus = nullptr;
    QLabel *m_nbCreditPlus = nullptr;
};

// PIC_1P: the details themselves and up to two former holders, whose
// address a balloon shows while the pointer is over their label.
class FullRecordPanel : public RecordPanel {
    Q_OBJECT
public:
    explicit FullRecordPanel(QWidget *parent);
    void showRecord(const ResultDetail &detail);
    // The whole former-holder field kept with lbl_1P_Anciens1 (0) or
    // lbl_1P_Anciens2 (1); "" when the label holds none.
    QString formerHolder(int i) const;
    QList<QWidget *> commands() const override;

signals:
    // The pointer over a former holder's label (or the label focused);
    // holder is the label's whole former-holder field, at is where the
    // balloon goes, in the panel's coordinates.
    void formerHolderPointed(const QString &holder, const QPoint &at);
    // The pointer over the panel itself, or the label's focus gone.
    void panelPointed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ImageButton *m_ticks[kRecordDetailCount] = {};
    QLabel *m_values[kRecordValueCount] = {};
    QLabel *m_anciens[2] = {};
    QString m_holders[2];
};
