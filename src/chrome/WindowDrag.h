#pragma once
// Dragging a borderless window by its bare background. A press of any mouse
// button on the background widget (not on a control standing on it) first runs
// the `beforeMove` callback (the window destroys its input-error balloon
// there), then asks the window system to move the window with the mouse.
// Where the window system cannot take the move, the window follows the mouse
// until the button is released.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include <functional>

// Asks the window system to start an interactive move of `window`'s top-level
// window; false when it cannot (no native window, or no such request).
bool StartSystemMove(QWidget *window);

class WindowDrag : public QObject
{
    Q_OBJECT

public:
    WindowDrag(QWidget *background, std::function<void()> beforeMove = {}, QObject *parent = nullptr);
    ~WindowDrag() override;

    void setBeforeMove(std::function<void()> beforeMove) { m_beforeMove = std::move(beforeMove); }

signals:
    // A press on the background asked for a move (after beforeMove ran).
    void moveRequested(Qt::MouseButton button);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_background;
    std::function<void()> m_beforeMove;
    bool m_following = false;
    QPoint m_grabOffset;
};
