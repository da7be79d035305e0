#pragma once
// One record of a list page: Pic_R1 (first of the page) or Pic_R2 (second).
// Shows a record head and says when the user asks for the record's map or
// its details.
#include "shell/gui/PictureBox.h"

struct ResultHead;
class ImageButton;
class QLabel;

class ListPanel : public PictureBox {
    Q_OBJECT
public:
    // row 1: Pic_R1 at the top of the column; row 2: Pic_R2 under it.
    ListPanel(QWidget *parent, int row);

    void showHead(const ResultHead &head);
    // The "Numéro précédent"/"Numéro suivant" picture, shown on pages of
    // nearest numbers only.
    void setNavigationShown(bool shown);

    // The panel's commands, in reading order, and the one the focus goes
    // to first when the control that held it hides.
    QList<QWidget *> commands() const;
    QList<QWidget *> focusFallback() const;

signals:
    void mapAsked();    // Img_R?_Num
    void detailAsked(); // Img_R?_Loupe, PIC_R1_Precedent, PIC_R2_NumSuivant

private:
    // The place marker, the "previous"/"next" picture, the magnifier.
    ImageButton *m_num = nullptr, *m_nav = nullptr, *m_loupe = nullptr;
    QLabel *m_nom = nullptr, *m_adresse = nullptr, *m_numero = nullptr, *m_faxLib = nullptr, *m_fax = nullptr;
};
