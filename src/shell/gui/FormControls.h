#pragma once
// Small makers for the controls of the skinned forms: labels in the
// program's fonts at fixed pixel places, as the skin expects them.
#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>

class ImageButton;
class QWidget;

// A label that acts as a link: clicked by the mouse, or by Space or Enter
// once it has the keyboard focus.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_pressed = false;
};

// "Arial" at a size in points, drawn with Liberation Sans where Arial is
// missing; the size is turned into pixels at 96 per inch so that the text
// keeps its place on the skin whatever the screen's setting.
QFont ArialFont(qreal points, bool bold = false, bool underline = false);

// A transparent plain-text label at x, y. autoSize: it sizes itself to its
// caption now and at every SetCaption.
QLabel *MakeLabel(QWidget *parent, const QString &name, int x, int y, const QString &text, const QFont &font,
                  const QColor &colour = Qt::black, bool autoSize = true);
// A fixed-size label (text wraps inside it when wrap is true).
QLabel *MakeBoxLabel(QWidget *parent, const QString &name, const QRect &rect, const QString &text,
                     const QFont &font, const QColor &colour = Qt::black, bool wrap = false,
                     Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop);

// The same as a link label, focusable by Tab.
ClickLabel *MakeLinkLabel(QWidget *parent, const QString &name, int x, int y, const QString &text, const QFont &font,
                          const QColor &colour);

// An image control at x, y showing picture; sized to the picture unless a
// size is given (16 x 16 for a picture the skin lacks).
ImageButton *MakeImage(QWidget *parent, const QString &name, int x, int y, int picture, QSize size = QSize());

// Sets a label's caption; an auto-sized label takes the size of its caption.
void SetCaption(QLabel *label, const QString &text);
bool IsAutoSize(const QLabel *label);

// A colour given as 0x00BBGGRR.
QColor BgrColour(quint32 bgr);
