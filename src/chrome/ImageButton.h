#pragma once
// An image control of the skinned windows: shows one picture of an image list
// (ImageList1 by default) and reports clicks and mouse moves. A button given
// its two faces (setFaces) takes its hover face itself when the pointer moves
// over it; the skin's rule keeps that face until the pointer crosses the
// background, which the window answers with leaveHover().
//
// For keyboard and assistive-technology users every button also carries its
// French caption as accessible name and tooltip, and a focusable button is
// pressed with Space or Enter.
#include "SkinImages.h"

#include <QList>
#include <QWidget>

class ImageButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(int picture READ picture WRITE setPicture NOTIFY pictureChanged)
    Q_PROPERTY(QString caption READ caption WRITE setCaption)

public:
    // Sized to the picture when it has one.
    explicit ImageButton(QWidget *parent = nullptr, int picture = 0);
    ImageButton(int picture, QWidget *parent) : ImageButton(parent, picture) {}

    int picture() const { return m_picture; }
    // Shows picture `index` of the control's image list (0: nothing).
    void setPicture(int index);

    // The button's normal and hover faces: shows `normal` now, `hover` from
    // the next pointer move over it until leaveHover().
    void setFaces(int normal, int hover);
    // Back to the normal face, if the button has faces and shows its hover one.
    void leaveHover();

    // Where the pictures come from (SkinImage unless set).
    void setPictureSource(PictureSource source);

    // The French caption given as accessible name and tooltip. Left empty, the
    // caption of the picture shown is used, so a two-faced button is named by
    // its face ("Fermer" or "Valider").
    QString caption() const;
    void setCaption(const QString &caption);

    // The tooltip when it says more than the name ("Informations détaillées"
    // over a picture that reads "Numéro précédent"); empty: the name.
    void setTip(const QString &tip);
    // The keyboard shortcut that presses the button too, as the user reads
    // it ("Ctrl+P"): added to the tooltip and told to assistive technologies.
    void setShortcutText(const QString &text);
    QString shortcutText() const { return m_shortcut; }

    // A picture that only shows a state (a tick, a sign): no button for
    // assistive technologies, never focused, nothing to press.
    void setIndicator(bool on);
    bool isIndicator() const { return m_indicator; }

    // The program's hand pointer (picture 24) over the control.
    void setHandPointer(bool on);
    bool handPointer() const { return m_hand; }

    // Takes keyboard focus by Tab (and click when `byClick`); Space and Enter
    // then press it.
    void setFocusable(bool on, bool byClick = false);
    // The keys that press a focused button (Space, Return and Enter unless set).
    void setActivationKeys(const QList<int> &keys) { m_keys = keys; }

    // The pixmap shown at this widget's device pixel ratio.
    QPixmap currentPixmap() const;

    QSize sizeHint() const override;

public slots:
    // Presses the button as a user would (keyboard, accessibility action).
    void click();

signals:
    void clicked();
    // Every mouse move over the control, buttons held or not.
    void mouseMoved(const QPoint &pos, Qt::MouseButtons buttons);
    void mousePressed(Qt::MouseButton button, const QPoint &pos);
    void pictureChanged(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void updateNames();

    int m_picture = 0;
    int m_normalFace = 0; // 0: no faces of its own
    int m_hoverFace = 0;
    PictureSource m_source;
    QString m_caption;
    QString m_tip;
    QString m_shortcut;
    bool m_indicator = false;
    bool m_hand = false;
    bool m_pressed = false;
    QList<int> m_keys;
};
