/*
 * Paints a flat colour with an optional picture over it, and turns mouse events into signals where
 * no child widget lies under the pointer. The setters store their value and ask for a repaint.
 */
#include "PictureBox.h"

#include <QMouseEvent>
#include <QPainter>

PictureBox::PictureBox(QWidget *parent, const QString &name) : QWidget(parent)
{
    if (!name.isEmpty())
        setObjectName(name);
}

void PictureBox::setSkin(std::function<QPixmap(qreal)> skin)
{
    m_skin = std::move(skin);
    update();
}

void PictureBox::setBackground(const QColor &colour)
{
    m_background = colour;
    update();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (m_background.isValid())
        p.fillRect(rect(), m_background);
    if (m_skin) {
        // Asked again at each paint, so a change of screen scale gets a matching picture.
        const QPixmap skin = m_skin(devicePixelRatioF());
        if (!skin.isNull())
            p.drawPixmap(0, 0, skin);
    }
}

bool PictureBox::onBareSurface(const QPoint &pos) const
{
    return rect().contains(pos) && childAt(pos) == nullptr;
}

void PictureBox::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!onBareSurface(pos)) {
        // An ignored event goes on to the parent widget.
        event->ignore();
        return;
    }
    emit MouseMove(pos);
}

void PictureBox::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    if (!onBareSurface(pos)) {
        event->ignore();
        return;
    }
    emit MouseDown(event->button(), pos);
}
