/*
 * Runs a frameless modal box: Exec places and shows it, calls the subclass's Shown, then waits in
 * a local event loop until closeEvent emits closed or the box is destroyed. m_closed is set once
 * and not reset, so a closed box cannot be run again. Buttons registered through AddButton keep
 * their hover face until the pointer reaches another of them or the bare box.
 */
#include "SkinnedBox.h"

#include "ImageButton.h"
#include "SkinImages.h"
#include "chrome/core/DecoupeForm.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QPainter>
#include <QPointer>
#include <QScreen>

SkinnedBox::SkinnedBox(QWidget *owner, const QString &name, const QString &title)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint), m_owner(owner)
{
    setObjectName(name);
    setWindowTitle(title);
    setWindowIcon(ProgramIcon());
    setFixedSize(MsgBoxSkinSize);
    setMouseTracking(true);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMask(DecoupeRegion(MsgBoxSkinImage(1.0), SkinKeyColour));
}

void SkinnedBox::Exec()
{
    if (m_closed)
        return;
    setWindowModality(Qt::ApplicationModal);
    Centre();
    show();
    raise();
    activateWindow();
    // Shown may close or even delete the box. The guard is tested before m_closed so that a
    // deleted object is not read, and a box already closed must not enter a loop whose quit signal
    // has passed.
    QPointer<SkinnedBox> self(this);
    Shown();
    if (!self || m_closed)
        return;
    QEventLoop loop;
    connect(this, &SkinnedBox::closed, &loop, &QEventLoop::quit);
    // Deletion without a close emits no closed, so destroyed has to end the wait too.
    connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::DialogExec);
}

void SkinnedBox::Centre()
{
    QWidget *over = m_owner ? m_owner->window() : nullptr;
    QRect area;
    if (over && over->isVisible()) {
        area = over->frameGeometry();
    } else {
        QScreen *screen = over ? over->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen)
            area = screen->availableGeometry();
    }
    // QRect::center() rounds down: a 1000 x 800 area at the origin gives (499, 399), and less
    // (200, 80) plus (1, 1) the 401 x 161 box lands at (300, 320).
    if (area.isValid())
        move(area.center() - QPoint(width() / 2, height() / 2) + QPoint(1, 1));
}

void SkinnedBox::AddButton(ImageButton *button)
{
    button->setFaces(MsgBoxFace, MsgBoxFaceSurvol);
    // Buttons side by side: the pointer going from one to the next takes the
    // highlight off the first, which then emits first.
    connect(button, &ImageButton::mouseMoved, this, [this, button] {
        for (const QPointer<ImageButton> &other : std::as_const(m_buttons))
            if (other && other != button)
                other->leaveHover();
    });
    // Entries whose button has been deleted read as null; they are dropped here so that replaced
    // buttons do not pile up.
    m_buttons.removeAll(nullptr);
    m_buttons.append(button);
}

ImageButton *SkinnedBox::ChoiceButton(const QString &caption, const QString &name, int x)
{
    auto *button = new ImageButton(this);
    button->setObjectName(name);
    button->setPictureSource(
        [caption](int index, qreal dpr) { return MsgBoxChoiceImage(caption, index == MsgBoxFaceSurvol, dpr); });
    button->setCaption(caption);
    button->setGeometry(x, 128, MsgBoxChoiceSize.width(), MsgBoxChoiceSize.height());
    button->setFocusable(true);
    button->setActivationKeys({Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter});
    AddButton(button);
    return button;
}

QFont SkinnedBox::BoxFont(int px, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    f.setPixelSize(px);
    f.setBold(bold);
    return f;
}

void SkinnedBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), MsgBoxSkinImage(devicePixelRatioF()));
}

void SkinnedBox::mouseMoveEvent(QMouseEvent *event)
{
    // Anywhere on the box outside the buttons: their normal look.
    for (const QPointer<ImageButton> &button : std::as_const(m_buttons))
        if (button)
            button->leaveHover();
    QWidget::mouseMoveEvent(event);
}

void SkinnedBox::closeEvent(QCloseEvent *event)
{
    event->accept();
    // The flag is set before hiding and emitting, so a repeated close is accepted without emitting
    // closed again.
    if (!m_closed) {
        m_closed = true;
        hide();
        emit closed();
    }
}

QWidget *MainWindowOnScreen()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget *w : tops)
        if (w->objectName() == QLatin1String("frmMain") && w->isVisible())
            return w;
    return nullptr;
}
