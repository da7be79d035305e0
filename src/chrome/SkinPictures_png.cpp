#include "SkinPictures.h"

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QPaintDevice>
#include <QPainter>

namespace {

struct Renderings {
    QImage one; // the SVG's own size
    QImage two; // twice that, for screens scaled past 100 %
};

const Renderings &Pictures(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, Renderings> cache;
    QMutexLocker lock(&mutex);
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, {QImage(QStringLiteral(":/chrome/skin/%1.png").arg(name)),
                                 QImage(QStringLiteral(":/chrome/skin/%1@2x.png").arg(name))});
    return *it;
}

} // namespace

void DrawSkinPicture(QPainter &p, const QString &name, const QRectF &box)
{
    const Renderings &r = Pictures(name);
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const QSizeF needed = box.size() * dpr * p.worldTransform().m11();
    // The smaller rendering when it is large enough, so that scaling only
    // ever shrinks a picture.
    const QImage &image = !r.one.isNull() && r.one.width() >= needed.width() - 0.5
            && r.one.height() >= needed.height() - 0.5
        ? r.one
        : (r.two.isNull() ? r.one : r.two);
    if (image.isNull())
        return;
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(box, image);
    p.restore();
}
