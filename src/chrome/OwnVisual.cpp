#include "OwnVisual.h"

#include <QGuiApplication>
#include <QWidget>

void UseOwnVisual(QWidget *window)
{
    // Only X11 reads windows back that way; elsewhere a translucent window
    // is composed differently (layered windows on Windows) for no gain.
    if (QGuiApplication::platformName() == QLatin1String("xcb") && !window->testAttribute(Qt::WA_WState_Created))
        window->setAttribute(Qt::WA_TranslucentBackground);
}
