/*
 * Draws one picture from a replaceable source and turns mouse, keyboard and accessibility presses
 * into a single clicked signal, sent by click(). The picture number drives the rest: changing it
 * repaints the control and refreshes the name, description and tooltip, which updateNames derives
 * from caption, tip and shortcut. Hover is a swap between two picture numbers, started by a mouse
 * move and undone only when the owner calls leaveHover or sets another picture.
 */
#include "ImageButton.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

// Presents an image button to assistive technologies as a push button, and
// an indicator as the picture it is.
class ImageButtonAccessible : public QAccessibleWidget
{
public:
    explicit ImageButtonAccessible(ImageButton *button) : QAccessibleWidget(button, QAccessible::Button) {}

    ImageButton *button() const { return static_cast<ImageButton *>(widget()); }

    // Asked afresh each time, since setIndicator may be called after this interface was created;
    // the role given to the base constructor is only a starting value.
    QAccessible::Role role() const override
    {
        return button()->isIndicator() ? QAccessible::Graphic : QAccessible::Button;
    }

    QStringList actionNames() const override
    {
        if (button()->isIndicator())
            return {};
        return {pressAction()};
    }

    void doAction(const QString &name) override
    {
        // click() checks the enabled state itself but knows nothing of indicators, so that test
        // has to be made here.
        if (name == pressAction() && !button()->isIndicator() && widget()->isEnabled())
            button()->click();
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: return button()->caption();
        case QAccessible::Accelerator: return button()->shortcutText();
        default: return QAccessibleWidget::text(t);
        }
    }
};

// Qt tries the class names from the most derived upwards, so subclasses of ImageButton are served
// too. Null lets Qt go on to other factories.
QAccessibleInterface *ImageButtonFactory(const QString &className, QObject *object)
{
    if (className == QLatin1String("ImageButton") && object && object->isWidgetType())
        return new ImageButtonAccessible(static_cast<ImageButton *>(object));
    return nullptr;
}

} // namespace

ImageButton::ImageButton(QWidget *parent, int picture)
    : QWidget(parent), m_source(&SkinImage), m_keys{Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}
{
    // A static initialiser runs once, so the first button built installs the factory for all of
    // them.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(&ImageButtonFactory);
        return true;
    }();
    Q_UNUSED(factoryInstalled);
    // Without tracking, moves arrive only while a button is held, and the hover face would not
    // appear on a plain pass of the pointer.
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_Hover, false);
    m_picture = picture;
    const QSize s = SkinImageSize(picture);
    if (s.isValid())
        resize(s);
    updateNames();
}

void ImageButton::setPicture(int index)
{
    if (index == m_picture)
        return;
    m_picture = index;
    // Names are refreshed before the signal, so a slot on pictureChanged already reads the new
    // caption.
    updateNames();
    update();
    emit pictureChanged(index);
}

// An empty source falls back to the skin's list. The size is left alone, so a caller whose
// pictures differ in size sets the geometry itself.
void ImageButton::setPictureSource(PictureSource source)
{
    m_source = source ? std::move(source) : PictureSource(&SkinImage);
    updateNames();
    update();
}

QString ImageButton::caption() const
{
    if (!m_caption.isEmpty())
        return m_caption;
    return SkinImageCaption(m_picture);
}

void ImageButton::setCaption(const QString &caption)
{
    m_caption = caption;
    updateNames();
}

void ImageButton::setTip(const QString &tip)
{
    m_tip = tip;
    updateNames();
}

void ImageButton::setShortcutText(const QString &text)
{
    m_shortcut = text;
    updateNames();
}

void ImageButton::setIndicator(bool on)
{
    // Turning the indicator off does not bring focus back; setFocusable must be called again, and
    // it is ignored while the indicator is on.
    m_indicator = on;
    if (on)
        setFocusPolicy(Qt::NoFocus);
}

void ImageButton::updateNames()
{
    const QString name = caption();
    setAccessibleName(name);
    // What the tooltip adds to the name is its description for a reader.
    setAccessibleDescription(m_tip.isEmpty() || m_tip == name ? QString() : m_tip);
    const QString tip = m_tip.isEmpty() ? name : m_tip;
    // With the name "Fermer", no tip and the shortcut "Ctrl+P", the tooltip reads "Fermer
    // (Ctrl+P)" and the description stays empty.
    setToolTip(m_shortcut.isEmpty() ? tip : tip + QStringLiteral(" (") + m_shortcut + QLatin1Char(')'));
}

void ImageButton::setHandPointer(bool on)
{
    m_hand = on;
    if (on)
        setCursor(HandCursor());
    else
        unsetCursor();
}

void ImageButton::setFocusable(bool on, bool byClick)
{
    if (m_indicator)
        return;
    setFocusPolicy(on ? (byClick ? Qt::StrongFocus : Qt::TabFocus) : Qt::NoFocus);
}

QPixmap ImageButton::currentPixmap() const
{
    if (m_picture == 0 || !m_source)
        return QPixmap();
    return m_source(m_picture, devicePixelRatioF());
}

QSize ImageButton::sizeHint() const
{
    const QPixmap pm = currentPixmap();
    if (pm.isNull())
        return QSize(16, 16);
    // Converts device pixels to logical ones: a pixmap of 200 x 60 at ratio 2 gives 100 x 30.
    return (QSizeF(pm.size()) / pm.devicePixelRatio()).toSize();
}

void ImageButton::click()
{
    if (isEnabled())
        emit clicked();
}

void ImageButton::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QPixmap pm = currentPixmap();
    if (!pm.isNull()) {
        if (!isEnabled())
            p.setOpacity(0.55);
        p.drawPixmap(0, 0, pm);
        p.setOpacity(1);
    }
    if (hasFocus()) {
        // A two-tone ring stays visible on the orange bar as on light panels.
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel pen inside the widget, so the ring's outer
        // edge is not clipped.
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.setPen(QPen(QColor(255, 255, 255, 230), 1));
        p.drawRoundedRect(r, 3, 3);
        p.setPen(QPen(QColor(40, 42, 46, 220), 1, Qt::DotLine));
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
    }
}

void ImageButton::mousePressEvent(QMouseEvent *event)
{
    emit mousePressed(event->button(), event->position().toPoint());
    if (event->button() == Qt::LeftButton)
        m_pressed = true;
    event->accept();
}

void ImageButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The widget that got the press also gets the release, even outside its bounds, so the rect
    // test below lets the user cancel by sliding off. The flag is read, then cleared before
    // click(), so slots find the button at rest.
    const bool wasPressed = m_pressed && event->button() == Qt::LeftButton;
    if (event->button() == Qt::LeftButton)
        m_pressed = false;
    event->accept();
    if (wasPressed && rect().contains(event->position().toPoint()))
        click();
}

void ImageButton::mouseMoveEvent(QMouseEvent *event)
{
    event->accept();
    // The signal first: a window that takes the highlight off the other
    // buttons on a move must not take it off this one.
    emit mouseMoved(event->position().toPoint(), event->buttons());
    // After setFaces(5, 6) a move turns 5 into 6 and leaveHover turns 6 back into 5. A picture 9
    // set in between matches neither test and stays.
    if (m_hoverFace && m_picture == m_normalFace)
        setPicture(m_hoverFace);
}

void ImageButton::setFaces(int normal, int hover)
{
    m_normalFace = normal;
    m_hoverFace = hover;
    setPicture(normal);
}

void ImageButton::leaveHover()
{
    if (m_hoverFace && m_picture == m_hoverFace)
        setPicture(m_normalFace);
}

void ImageButton::keyPressEvent(QKeyEvent *event)
{
    // A held key presses once. Repeats and keys outside m_keys go to the base class, which passes
    // them on to the parent window.
    if (focusPolicy() != Qt::NoFocus && !event->isAutoRepeat() && m_keys.contains(event->key())) {
        event->accept();
        click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ImageButton::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // The focus ring is part of the painting, so gaining or losing focus needs a repaint.
    update();
}

void ImageButton::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    update();
}
