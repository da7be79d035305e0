#include "WindowDrag.h"

#include <QMouseEvent>
#include <QWindow>

bool StartSystemMove(QWidget *window)
{
    if (!window)
        return false;
    QWidget *top = window->window();
    QWindow *handle = top->windowHandle();
    // On Windows Qt turns this into the same request as a press on the title
    // bar; on X11 and Wayland into the window manager's move protocol.
    return handle && handle->startSystemMove();
}

WindowDrag::WindowDrag(QWidget *background, std::function<void()> beforeMove, QObject *parent)
    : QObject(parent ? parent : background), m_background(background), m_beforeMove(std::move(beforeMove))
{
    if (background)
        background->installEventFilter(this);
}

WindowDrag::~WindowDrag()
{
    if (m_background)
        m_background->removeEventFilter(this);
}

bool WindowDrag::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_background)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto *me = static_cast<QMouseEvent *>(event);
        // A press that a control let through to the background is that
        // control's, not the background's.
        if (m_background->childAt(me->position().toPoint()))
            return false;
        if (m_beforeMove)
            m_beforeMove();
        emit moveRequested(me->button());
        if (!m_background)
            return true;
        if (!StartSystemMove(m_background)) {
            m_following = true;
            m_grabOffset = me->globalPosition().toPoint() - m_background->window()->pos();
        }
        return true;
    }
    case QEvent::MouseMove:
        if (m_following) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->buttons() == Qt::NoButton)
                m_following = false;
            else
                m_background->window()->move(me->globalPosition().toPoint() - m_grabOffset);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_following) {
            auto *me = static_cast<QMouseEvent *>(event);
            if (me->buttons() == Qt::NoButton)
                m_following = false;
            return true;
        }
        return false;
    default:
        return false;
    }
}
