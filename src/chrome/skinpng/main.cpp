// skinpng OUTDIR FILE.svg...: writes OUTDIR/NAME.png at the SVG's own size
// and OUTDIR/NAME@2x.png at twice that, each drawn by Qt SVG as the Linux
// window draws the SVG itself.
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: skinpng OUTDIR FILE.svg...\n");
        return 2;
    }
    const QDir out(args.first());
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "skinpng: cannot make %s\n", qPrintable(out.path()));
        return 1;
    }
    for (const QString &file : args.mid(1)) {
        QSvgRenderer svg(file);
        if (!svg.isValid() || svg.defaultSize().isEmpty()) {
            std::fprintf(stderr, "skinpng: %s is not an SVG picture with a size\n", qPrintable(file));
            return 1;
        }
        const QString name = QFileInfo(file).completeBaseName();
        for (const int scale : {1, 2}) {
            QImage image(svg.defaultSize() * scale, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter p(&image);
                p.setRenderHint(QPainter::Antialiasing);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                svg.render(&p, QRectF(QPointF(0, 0), QSizeF(image.size())));
            }
            const QString target = out.filePath(name + (scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png")));
            if (!image.save(target, "PNG")) {
                std::fprintf(stderr, "skinpng: cannot write %s\n", qPrintable(target));
                return 1;
            }
        }
    }
    return 0;
}
