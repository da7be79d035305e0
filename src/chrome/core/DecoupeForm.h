#pragma once
// The outline of a skinned window: key-colour pixels in the four 20 x 20
// corner blocks are cut away.
#include <QImage>
#include <QRegion>

#include <functional>

// keyColour in the 0x00BBGGRR layout (magenta is 0x00FF00FF).
QRegion DecoupeRegion(const QImage &skin, quint32 keyColour = 0x00FF00FF);

// The same over any pixel source of width x height pixels: pixelAt(x, y)
// gives the colour in the 0x00BBGGRR layout and is called only for pixels of
// the corner blocks.
QRegion DecoupeRegion(int width, int height, const std::function<quint32(int x, int y)> &pixelAt,
                      quint32 keyColour = 0x00FF00FF);
