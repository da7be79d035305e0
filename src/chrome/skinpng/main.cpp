// skinpng OUTDIR FILE.svg...: writes OUTDIR/NAME.png at the SVG's own size
// and OUTDIR/NAME@2x.png at twice that, each drawn by Qt SVG as the Linux
// window draws the SVG itself.
// skinpng --ico OUT.ico FILE.svg: the Windows icon of the program, FILE
// drawn at the sizes Windows shows (16 to 256 pixels), each a PNG entry.
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

#include <cstdio>

namespace {

QImage Render(QSvgRenderer &svg, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&p, QRectF(QPointF(0, 0), QSizeF(size)));
    return image;
}

void PutLe(QByteArray &out, quint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// An ICO file of PNG entries (read by Windows since Vista): a header, one
// directory entry per size, then the PNGs.
int WriteIco(const QString &target, const QString &file)
{
    QSvgRenderer svg(file);
    if (!svg.isValid()) {
        std::fprintf(stderr, "skinpng: %s is not an SVG picture\n", qPrintable(file));
        return 1;
    }
    const int sizes[] = {16, 24, 32, 48, 64, 128, 256};
    QList<QByteArray> pngs;
    for (const int size : sizes) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Render(svg, QSize(size, size)).save(&buffer, "PNG");
        pngs.append(png);
    }
    QByteArray out;
    PutLe(out, 0, 2);
    PutLe(out, 1, 2); // an icon
    PutLe(out, quint32(pngs.size()), 2);
    quint32 offset = 6 + 16 * quint32(pngs.size());
    for (qsizetype i = 0; i < pngs.size(); ++i) {
        const int size = sizes[i];
        out.append(char(size >= 256 ? 0 : size)); // 0 stands for 256
        out.append(char(size >= 256 ? 0 : size));
        out.append(char(0)); // no palette
        out.append(char(0));
        PutLe(out, 1, 2);  // planes
        PutLe(out, 32, 2); // bits per pixel
        PutLe(out, quint32(pngs.at(i).size()), 4);
        PutLe(out, offset, 4);
        offset += quint32(pngs.at(i).size());
    }
    for (const QByteArray &png : pngs)
        out.append(png);
    QFile f(target);
    if (!f.open(QIODevice::WriteOnly) || f.write(out) != out.size()) {
        std::fprintf(stderr, "skinpng: cannot write %s\n", qPrintable(target));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args.first() == QLatin1String("--ico"))
        return WriteIco(args.at(1), args.at(2));
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: skinpng OUTDIR FILE.svg... | skinpng --ico OUT.ico FILE.svg\n");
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
            const QImage image = Render(svg, svg.defaultSize() * scale);
            const QString target = out.filePath(name + (scale == 1 ? QStringLiteral(".png") : QStringLiteral("@2x.png")));
            if (!image.save(target, "PNG")) {
                std::fprintf(stderr, "skinpng: cannot write %s\n", qPrintable(target));
                return 1;
            }
        }
    }
    return 0;
}
