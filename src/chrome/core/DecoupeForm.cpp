#include "DecoupeForm.h"

namespace {

// Only the corner blocks of this size are read; the skin's outline is
// painted there and nowhere else.
constexpr int kMargin = 20;

quint32 ToBgr(QRgb rgb)
{
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

} // namespace

QRegion DecoupeRegion(int width, int height, const std::function<quint32(int x, int y)> &pixelAt,
                      quint32 keyColour)
{
    QRegion region;
    if (width <= 0 || height <= 0 || !pixelAt)
        return region;
    const quint32 key = keyColour & 0x00FFFFFF;
    // The last column never belongs to the window, so a full row spans W - 1 pixels.
    const int fullWidth = width - 1;

    // Middle rows are whole without reading a pixel; they form one block.
    const int middleTop = kMargin;
    const int middleBottom = height - kMargin - 1; // inclusive
    if (middleBottom >= middleTop && fullWidth > 0)
        region += QRect(0, middleTop, fullWidth, middleBottom - middleTop + 1);

    for (int y = 0; y < height; ++y) {
        if (y >= middleTop && y <= middleBottom)
            continue;
        bool open = false;
        int start = 0;
        for (int x = 0; x < width; ++x) {
            // Columns between the corner blocks are passed over: a span open
            // at column 19 runs on through them.
            if (x >= kMargin && x <= width - kMargin - 1) {
                x = width - kMargin - 1;
                continue;
            }
            const bool cut = x == width - 1 || (pixelAt(x, y) & 0x00FFFFFF) == key;
            if (cut) {
                if (open) {
                    region += QRect(start, y, x - start, 1);
                    open = false;
                }
            } else if (!open) {
                open = true;
                start = x;
            }
        }
    }
    return region;
}

QRegion DecoupeRegion(const QImage &skin, quint32 keyColour)
{
    if (skin.isNull())
        return QRegion();
    return DecoupeRegion(
        skin.width(), skin.height(), [&skin](int x, int y) { return ToBgr(skin.pixel(x, y)); }, keyColour);
}
