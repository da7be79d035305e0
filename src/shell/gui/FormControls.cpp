/*
 * Builds the labels and image buttons of the forms and gives the link label its mouse, keyboard
 * and focus behaviour. The label makers share one template for the common look, then differ in how
 * they size the result. Each leaves a mark on the label saying whether it follows its caption, and
 * SetCaption reads that mark later to decide whether to resize. Controls are created with the
 * given parent, which owns and deletes them.
 */
#include "FormControls.h"

#include "chrome/Accessibilite.h"
#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRect>

namespace {
// Name of the dynamic property holding the mark; a label that never received it reads as false, so
// SetCaption leaves its size alone.
const char *const kAutoSize = "trivaneAutoSize";
}

QFont ArialFont(qreal points, bool bold, bool underline)
{
    QFont font;
    font.setFamilies({QStringLiteral("Arial"), QStringLiteral("Liberation Sans")});
    // At 96 pixels per inch, 9 points give 12 pixels and 8.25 give 11; other sizes are rounded to
    // the nearest whole pixel.
    font.setPixelSize(qRound(points * 96.0 / 72.0));
    font.setBold(bold);
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

void ClickLabel::mousePressEvent(QMouseEvent *event)
{
    // Pressing another button clears the flag, so a left release counts only after a left press on
    // this label.
    m_pressed = event->button() == Qt::LeftButton;
    // Accepted so that the press does not go on to the parent widget.
    event->accept();
}

void ClickLabel::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed && event->button() == Qt::LeftButton;
    m_pressed = false;
    event->accept();
    // Dragging off the label before letting go cancels the click.
    if (wasPressed && rect().contains(event->position().toPoint()))
        emit clicked();
}

void ClickLabel::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        emit clicked();
        return;
    }
    QLabel::keyPressEvent(event);
}

void ClickLabel::paintEvent(QPaintEvent *event)
{
    QLabel::paintEvent(event);
    if (!hasFocus())
        return;
    // The keyboard's place, dotted around the text in the text's colour.
    QPainter p(this);
    QColor ring = palette().color(QPalette::WindowText);
    ring.setAlpha(200);
    p.setPen(QPen(ring, 1, Qt::DotLine));
    // A one-pixel outline falls one pixel beyond the rectangle's width and height, so it is shrunk
    // to keep the right and bottom dots visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

template <class Label = QLabel>
static Label *NewLabel(QWidget *parent, const QString &name, const QString &text, const QFont &font,
                       const QColor &colour)
{
    auto *label = new Label(parent);
    label->setObjectName(name);
    // Captions are shown literally: "<b>" stays text instead of becoming markup.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAutoFillBackground(false);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, colour);
    label->setPalette(pal);
    label->setText(text);
    return label;
}

QLabel *MakeLabel(QWidget *parent, const QString &name, int x, int y, const QString &text, const QFont &font,
                  const QColor &colour, bool autoSize)
{
    QLabel *label = NewLabel(parent, name, text, font, colour);
    label->setProperty(kAutoSize, autoSize);
    label->move(x, y);
    // Sized once even when autoSize is false; only later captions then leave the size unchanged.
    label->adjustSize();
    return label;
}

QLabel *MakeBoxLabel(QWidget *parent, const QString &name, const QRect &rect, const QString &text,
                     const QFont &font, const QColor &colour, bool wrap, Qt::Alignment align)
{
    QLabel *label = NewLabel(parent, name, text, font, colour);
    label->setProperty(kAutoSize, false);
    label->setWordWrap(wrap);
    label->setAlignment(align);
    label->setGeometry(rect);
    return label;
}

ClickLabel *MakeLinkLabel(QWidget *parent, const QString &name, int x, int y, const QString &text, const QFont &font,
                          const QColor &colour)
{
    InstallAccessibleInterfaces();
    ClickLabel *label = NewLabel<ClickLabel>(parent, name, text, font, colour);
    label->setProperty(kAutoSize, true);
    label->setFocusPolicy(Qt::TabFocus);
    label->setAccessibleName(text);
    label->move(x, y);
    label->adjustSize();
    return label;
}

bool IsAutoSize(const QLabel *label)
{
    return label && label->property(kAutoSize).toBool();
}

void SetCaption(QLabel *label, const QString &text)
{
    if (!label)
        return;
    label->setText(text);
    if (IsAutoSize(label))
        label->adjustSize();
}

QColor BgrColour(quint32 bgr)
{
    // Red is the lowest byte: 0x000080FF gives red 255, green 128, blue 0. The top byte is
    // ignored.
    return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF));
}

ImageButton *MakeImage(QWidget *parent, const QString &name, int x, int y, int picture, QSize size)
{
    auto *button = new ImageButton(parent, picture);
    button->setObjectName(name);
    // The default QSize() is -1 x -1 and so invalid, while an explicit 0 x 0 is valid and kept.
    if (!size.isValid())
        size = SkinImageSize(picture);
    if (!size.isValid())
        size = QSize(16, 16);
    button->setGeometry(QRect(QPoint(x, y), size));
    return button;
}
