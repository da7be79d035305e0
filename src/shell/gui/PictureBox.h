#pragma once
// A picture box of the skinned window: a plain surface (white, or a skin
// picture) that reports the pointer moving over it and presses on it, only
// when they happen on the box itself and not on a control placed on it.
#include <QColor>
#include <QPixmap>
#include <QWidget>
#include <functional>

class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr, const QString &name = QString());

    // The picture painted at the box's top-left corner, for a device pixel ratio.
    void setSkin(std::function<QPixmap(qreal dpr)> skin);
    void setBackground(const QColor &colour);
    // Whether the box reports pointer moves (they cost nothing when nobody listens).
    void setTracking(bool on) { setMouseTracking(on); }

signals:
    void MouseMove(QPoint pos);
    void MouseDown(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool onBareSurface(const QPoint &pos) const;

    std::function<QPixmap(qreal)> m_skin;
    QColor m_background;
};
