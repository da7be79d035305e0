/*
 * Draws a pictogram from its SVG resource, loading each name once and keeping the renderer for
 * later calls.
 */
#include "SkinPictures.h"

#include <QHash>
#include <QMutex>
#include <QPainter>
#include <QSvgRenderer>

#include <memory>

namespace {

QSvgRenderer *Svg(const QString &name)
{
    static QMutex mutex;
    static QHash<QString, std::shared_ptr<QSvgRenderer>> cache;
    // The lock covers lookup and insertion only; it is released before the caller renders.
    QMutexLocker lock(&mutex);
    auto it = cache.find(name);
    if (it == cache.end())
        it = cache.insert(name, std::make_shared<QSvgRenderer>(QStringLiteral(":/chrome/skin/%1.svg").arg(name)));
    return it->get();
}

} // namespace

void DrawSkinPicture(QPainter &p, const QString &name, const QRectF &box)
{
    QSvgRenderer *r = Svg(name);
    if (r && r->isValid())
        r->render(&p, box);
}
