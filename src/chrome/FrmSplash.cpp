/*
 * Shows the start-up picture in a frameless, centred window that takes no focus. The constructor
 * cuts the window to the picture's outline, paintEvent draws the picture, and the two event
 * handlers swallow user input and outside close requests.
 */
#include "FrmSplash.h"

#include "OwnVisual.h"
#include "SkinImages.h"
#include "chrome/core/DecoupeForm.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

FrmSplash::FrmSplash(QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus)
{
    setObjectName(QStringLiteral("frmSplash"));
    setWindowTitle(QStringLiteral("Démarrage de Trivane"));
    setWindowIcon(ProgramIcon());
    setFixedSize(SplashSkinSize);
    setFocusPolicy(Qt::NoFocus);
    setAttribute(Qt::WA_ShowWithoutActivating);
    // The start-up messages are shown over it.
    UseOwnVisual(this);
    // Masks are measured in logical pixels, hence scale 1.0 here while paintEvent asks for the
    // screen's own ratio.
    setMask(DecoupeRegion(SplashSkinImage(1.0), SkinKeyColour));
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // QRect::center() falls one short on even sizes: an area 1920 wide from 0 gives 959. For a
        // window 400 wide, 959 - 200 + 1 = 760 leaves equal margins.
        move(area.center() - QPoint(width() / 2, height() / 2) + QPoint(1, 1));
    }
}

void FrmSplash::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.drawImage(QPoint(0, 0), SplashSkinImage(devicePixelRatioF()));
}

void FrmSplash::closeEvent(QCloseEvent *event)
{
    // Only the program closes the splash; the window system's close request
    // (Alt+F4, the task bar) is input like any other.
    if (event->spontaneous())
        event->ignore();
    else
        event->accept();
}

// Returning true here stops input before the usual handlers and keeps it from reaching a parent.
bool FrmSplash::event(QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Wheel:
        event->accept();
        return true;
    default:
        return QWidget::event(event);
    }
}
