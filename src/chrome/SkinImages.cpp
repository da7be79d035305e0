/*
 * Draws the program's button faces, tabs, markers and window skins with QPainter at whatever
 * device pixel ratio is asked for. The functions at the end are the way in: those that take a
 * ratio bound it first, and most then look in a cache before they render. InfoOf decides which
 * picture numbers exist, their size and caption, and RenderPicture holds the matching drawing for
 * each, so the two switches have to change together. Coordinates are logical pixels, because
 * NewCanvas tags its image with the ratio and the painter scales. Window skins end with their cut
 * corners overwritten in a key colour.
 */
#include "SkinImages.h"

#include "SkinPictures.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QLinearGradient>
#include <QMutex>
#include <QPainter>
#include <QPainterPath>
#include <QPixmapCache>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <cmath>
#include <memory>

namespace {

// ----- Palette -----

const QColor kOrange(232, 119, 22);
const QColor kOrangeDark(170, 80, 8);
// Marks the pixels of a window skin that lie outside its rounded frame. PaintKeyCorners writes it
// straight into the finished image, so no antialiasing ever mixes it with its neighbours.
const QColor kMagenta(255, 0, 255);

// Liberation Sans is metric-compatible with Arial, which the layout was
// measured with; Arial itself is the fallback where Liberation is missing.
QFont SkinFont(qreal pixelSize, bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    // Pixel sizes are whole numbers and have to be above zero, hence the rounding and the floor of
    // 1. At a scale of 1.04 an 11 px font asks for 11.44 and stays at 11, while 25 px becomes 26.
    f.setPixelSize(qMax(1, qRound(pixelSize)));
    f.setBold(bold);
    f.setStyleStrategy(QFont::PreferAntialias);
    return f;
}

// Allocates in device pixels, rounding each side: 94 x 26 at ratio 1.25 gives 117.5 x 32.5, so 118
// x 33. With the ratio set on the image, a painter opened on it works in logical units.
// BrushedMetal and PaintKeyCorners write QRgb values straight into the rows, so the format has to
// stay 32 bits per pixel.
QImage NewCanvas(QSize logical, qreal dpr, const QColor &fill = Qt::transparent)
{
    QImage img(QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr)),
               QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(dpr);
    img.fill(fill);
    return img;
}

// Render hints belong to one painter, so this is called again for every painter opened, including
// the inner one of DrawSvgTinted.
void Prepare(QPainter &p)
{
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setRenderHint(QPainter::TextAntialiasing);
}

// ----- Pictograms of chrome/skin/ -----

void DrawSvg(QPainter &p, const QString &name, const QRectF &box)
{
    DrawSkinPicture(p, name, box);
}

// A one-colour pictogram: the SVG's shape filled with `colour`.
void DrawSvgTinted(QPainter &p, const QString &name, const QRectF &box, const QColor &colour)
{
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    // The layer is sized in device pixels and grown outwards to whole ones: a box 13 wide at x =
    // 10.4 covers 20.8 to 46.8 at ratio 2, so the layer runs from 20 to 47. Only the ratio is
    // taken into account; a scaling or rotating painter would resample the layer.
    const QRect device = QRectF(box.topLeft() * dpr, box.size() * dpr).toAlignedRect();
    QImage layer(device.size(), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    {
        // The inner scope ends this painter before the layer is given its ratio and drawn.
        QPainter lp(&layer);
        Prepare(lp);
        DrawSkinPicture(lp, name, QRectF(QPointF(0, 0), QSizeF(device.size())));
        // SourceIn keeps the alpha already in the layer and replaces its colour, so the picture
        // has to be drawn first. The alpha of `colour` multiplies in, which lets translucent
        // shadow colours work too.
        lp.setCompositionMode(QPainter::CompositionMode_SourceIn);
        lp.fillRect(layer.rect(), colour);
    }
    // Tagged only now, so that the picture above was laid out in device pixels. The division below
    // turns the device position back into logical units, and each layer pixel lands on one device
    // pixel.
    layer.setDevicePixelRatio(dpr);
    p.drawImage(QPointF(device.topLeft()) / dpr, layer);
}

// ----- Small vector glyphs used beside button captions -----

enum class Glyph { None, Cross, Tick, Magnifier, Person, Plus, ChevronLeft, ChevronRight, Stop, Folder, Home };

// Width of the box DrawGlyph expects for a glyph of height `h`; a Stop 8 high is 5.6 wide.
// DrawCaption reserves this much room, so a changed shape needs its factor changed here. Glyphs
// without a case of their own are square.
qreal GlyphWidth(Glyph g, qreal h)
{
    switch (g) {
    case Glyph::None: return 0;
    case Glyph::Cross: return h * 0.62;
    case Glyph::ChevronLeft:
    case Glyph::ChevronRight: return h * 0.45;
    case Glyph::Stop: return h * 0.7;
    case Glyph::Folder: return h * 1.2;
    default: return h;
    }
}

// Draws one glyph inside `b` in a single colour. DrawCaption calls it twice, first with the shadow
// colour one pixel lower, so each shape has to take its colour from `c` alone. The save and
// restore keep the pen and brush changes away from the caller.
void DrawGlyph(QPainter &p, Glyph g, const QRectF &b, const QColor &c)
{
    p.save();
    // This is the height of the box, despite the letter: strokes and most offsets scale with it,
    // while `b.width()` is used where a shape must follow its narrower or wider box. The minimum
    // widths below stop strokes from fading out in small glyphs.
    const qreal w = b.height();
    QPen pen(c, qMax(1.4, w * 0.17), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (g) {
    case Glyph::None: break;
    case Glyph::Cross: {
        const QRectF r = b.adjusted(b.width() * 0.08, b.height() * 0.2, -b.width() * 0.08, -b.height() * 0.2);
        // The painter keeps its own copy of the pen, so a new width has no effect until setPen is
        // called again.
        pen.setWidthF(qMax(1.6, w * 0.2));
        p.setPen(pen);
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        break;
    }
    case Glyph::Tick: {
        pen.setWidthF(qMax(1.8, w * 0.2));
        p.setPen(pen);
        QPainterPath path;
        path.moveTo(b.left() + w * 0.1, b.top() + w * 0.52);
        path.lineTo(b.left() + w * 0.4, b.top() + w * 0.8);
        path.lineTo(b.left() + w * 0.92, b.top() + w * 0.2);
        p.drawPath(path);
        break;
    }
    case Glyph::Magnifier: {
        pen.setWidthF(qMax(1.8, w * 0.14));
        p.setPen(pen);
        const qreal r = w * 0.3;
        const QPointF c0(b.left() + w * 0.4, b.top() + w * 0.4);
        p.drawEllipse(c0, r, r);
        pen.setWidthF(qMax(2.4, w * 0.2));
        p.setPen(pen);
        // The handle starts 0.75 r along both axes, about 1.06 r from the centre, so it meets the
        // ring without showing inside the lens.
        p.drawLine(c0 + QPointF(r * 0.75, r * 0.75), QPointF(b.left() + w * 0.9, b.top() + w * 0.9));
        break;
    }
    case Glyph::Person: {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        p.drawEllipse(QPointF(b.center().x(), b.top() + w * 0.3), w * 0.22, w * 0.22);
        // The shoulders peak at 0.25 * 1 + 0.75 * 0.58 = 0.685 of the height, while the head ends
        // at 0.3 + 0.22 = 0.52, which leaves a visible gap between the two.
        QPainterPath body;
        body.moveTo(b.left() + w * 0.1, b.bottom());
        body.cubicTo(b.left() + w * 0.1, b.top() + w * 0.58, b.right() - w * 0.1, b.top() + w * 0.58,
                     b.right() - w * 0.1, b.bottom());
        body.closeSubpath();
        p.drawPath(body);
        break;
    }
    case Glyph::Plus: {
        pen.setWidthF(qMax(1.2, w * 0.11));
        p.setPen(pen);
        // Inset by half the pen width, since a stroke is centred on its path and would otherwise
        // spill over the edge of the box.
        p.drawEllipse(b.adjusted(pen.widthF() / 2, pen.widthF() / 2, -pen.widthF() / 2, -pen.widthF() / 2));
        pen.setWidthF(qMax(1.6, w * 0.15));
        p.setPen(pen);
        p.drawLine(QPointF(b.center().x(), b.top() + w * 0.28), QPointF(b.center().x(), b.bottom() - w * 0.28));
        p.drawLine(QPointF(b.left() + w * 0.28, b.center().y()), QPointF(b.right() - w * 0.28, b.center().y()));
        break;
    }
    case Glyph::ChevronLeft:
    case Glyph::ChevronRight: {
        pen.setWidthF(qMax(1.8, w * 0.2));
        p.setPen(pen);
        // Both directions share one path: x0 holds the two open ends and x1 the tip, and the
        // direction only swaps their sides.
        const bool left = g == Glyph::ChevronLeft;
        const qreal x0 = left ? b.right() - w * 0.08 : b.left() + w * 0.08;
        const qreal x1 = left ? b.left() + w * 0.08 : b.right() - w * 0.08;
        QPainterPath path;
        path.moveTo(x0, b.top() + w * 0.15);
        path.lineTo(x1, b.center().y());
        path.lineTo(x0, b.bottom() - w * 0.15);
        p.drawPath(path);
        break;
    }
    case Glyph::Stop:
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        // The box is taller than wide, so a square of its width is centred vertically: 8 high and
        // 5.6 wide puts it 1.2 below the top.
        p.drawRoundedRect(QRectF(b.left(), b.top() + (b.height() - b.width()) / 2, b.width(), b.width()), 1.5, 1.5);
        break;
    case Glyph::Folder: {
        p.setPen(Qt::NoPen);
        p.setBrush(c);
        QPainterPath path;
        // The folder's tab takes the first 38 % of the width and slopes down by 48 % to the body,
        // whose top edge lies 0.14 of the height lower.
        const qreal t = b.top() + w * 0.12, bt = b.bottom() - w * 0.1;
        path.moveTo(b.left(), bt);
        path.lineTo(b.left(), t);
        path.lineTo(b.left() + b.width() * 0.38, t);
        path.lineTo(b.left() + b.width() * 0.48, t + w * 0.14);
        path.lineTo(b.right(), t + w * 0.14);
        path.lineTo(b.right(), bt);
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    // The one glyph taken from a picture instead of being drawn here; tinting lets it serve for
    // both the shadow and the face.
    case Glyph::Home: DrawSvgTinted(p, QStringLiteral("home"), b, c); break;
    }
    p.restore();
}

// A caption, optionally led by a glyph, centred in `area`; the font shrinks
// (down to 8 px) until the whole caption fits the width.
void DrawCaption(QPainter &p, const QRectF &area, const QString &text, qreal px, bool bold, const QColor &colour,
                 const QColor &shadow, Glyph glyph = Glyph::None, qreal glyphHeight = 0)
{
    QFont f = SkinFont(px, bold);
    // With no glyph or no text there is nothing to separate. The home tab relies on this: its text
    // is empty, so the glyph alone is centred.
    const qreal gap = glyph == Glyph::None || text.isEmpty() ? 0 : qMax(3.0, px * 0.35);
    for (;;) {
        QFontMetricsF fm(f);
        const qreal gh = glyphHeight > 0 ? glyphHeight : fm.capHeight() * 1.15;
        const qreal total = fm.horizontalAdvance(text) + GlyphWidth(glyph, gh) + gap;
        // The floor of 8 px also ends the loop. A caption still too wide at that size is drawn
        // anyway and overhangs both sides equally, since the left edge below is computed from the
        // full width. A fixed `glyphHeight` and the gap don't shrink with the font.
        if (total <= area.width() || f.pixelSize() <= 8)
            break;
        f.setPixelSize(f.pixelSize() - 1);
    }
    // The measurements of the loop end with its scope, so they are taken once more for the size it
    // settled on.
    QFontMetricsF fm(f);
    const qreal gh = glyphHeight > 0 ? glyphHeight : fm.capHeight() * 1.15;
    const qreal gw = GlyphWidth(glyph, gh);
    const qreal total = fm.horizontalAdvance(text) + gw + gap;
    const qreal x = std::round(area.left() + (area.width() - total) / 2);
    // Centres the capitals, not the full line height, so descenders don't push the text up. With a
    // cap height of 8.6 in an area from 0 to 23, 11.5 + 4.3 = 15.8 is rounded to 16; whole
    // coordinates keep the text sharp at ratio 1.
    const qreal baseline = std::round(area.center().y() + fm.capHeight() / 2);
    // The glyph is centred on the middle of the capitals, half a cap height above the baseline,
    // whatever its own height.
    const QRectF gbox(x, baseline - fm.capHeight() / 2 - gh / 2, gw, gh);
    p.setFont(f);
    // A fully transparent shadow means none. Where there is one it goes first, one pixel lower, so
    // that the face covers all but its lower edge.
    if (shadow.alpha() > 0) {
        if (glyph != Glyph::None)
            DrawGlyph(p, glyph, gbox.translated(0, 1), shadow);
        p.setPen(shadow);
        p.drawText(QPointF(x + gw + gap, baseline + 1), text);
    }
    if (glyph != Glyph::None)
        DrawGlyph(p, glyph, gbox, colour);
    p.setPen(colour);
    p.drawText(QPointF(x + gw + gap, baseline), text);
}

// ----- Button bodies -----

enum class Tone { Orange, OrangeHover, Green, Grey, Tab, TabHover, Caption, CaptionHover };

// `top`, `mid` and `bottom` are the gradient stops at 0, 0.5 and 1. `text` and `shadow` go to
// DrawCaption, where a shadow of alpha 0 is skipped.
struct ToneColours {
    QColor top, mid, bottom, border, text, shadow;
};

// The initialisers follow the field order of ToneColours, and as five or six plain colours in a
// row they compile just as well when swapped.
ToneColours ColoursOf(Tone t)
{
    switch (t) {
    case Tone::Orange:
        return {QColor(248, 158, 80), kOrange, QColor(206, 96, 12), kOrangeDark, Qt::white, QColor(110, 46, 0, 120)};
    case Tone::OrangeHover:
        return {QColor(255, 212, 160),  QColor(252, 164, 78), QColor(238, 128, 34), QColor(196, 98, 16), Qt::white,
                QColor(140, 58, 0, 150)};
    case Tone::Green:
        return {QColor(152, 210, 96), QColor(98, 172, 46), QColor(70, 142, 30),
                QColor(48, 106, 18),  Qt::white,           QColor(24, 66, 8, 120)};
    case Tone::Grey:
        return {QColor(253, 253, 253), QColor(233, 234, 236), QColor(208, 210, 214),
                QColor(146, 150, 156), QColor(58, 61, 66),    QColor(255, 255, 255, 210)};
    case Tone::Tab:
        // Tab and Caption faces are translucent, so the surface they are placed on shows through;
        // their hover tones are opaque and hide it.
        return {QColor(255, 255, 255, 62),
                QColor(255, 255, 255, 34),
                QColor(120, 52, 0, 34),
                QColor(255, 255, 255, 90),
                Qt::white,
                QColor(110, 46, 0, 110)};
    case Tone::TabHover:
        return {QColor(255, 255, 255), QColor(252, 252, 252), QColor(251, 251, 252),
                QColor(255, 255, 255), QColor(214, 100, 12),  QColor(0, 0, 0, 0)};
    case Tone::Caption:
        return {QColor(255, 255, 255, 70),
                QColor(255, 255, 255, 40),
                QColor(255, 255, 255, 30),
                QColor(255, 255, 255, 130),
                Qt::white,
                QColor(0, 0, 0, 0)};
    case Tone::CaptionHover:
        return {QColor(255, 255, 255), QColor(250, 250, 250), QColor(236, 237, 239),
                QColor(255, 255, 255), QColor(214, 100, 12),  QColor(0, 0, 0, 0)};
    }
    // Reached only by a value outside the enumeration, as each tone returns above.
    return {};
}

// A rounded button filling `size`, with a one-pixel drop shadow at its foot.
void PaintButtonBody(QPainter &p, QSizeF size, Tone tone, qreal radius)
{
    const ToneColours c = ColoursOf(tone);
    // The half-pixel offset puts the one-pixel border exactly on a pixel row at ratio 1. Taking 2
    // off the height leaves the last row to the shadow: a button 24 high has its body from 0.5 to
    // 22.5 and its shadow down to 23.5.
    const QRectF body(0.5, 0.5, size.width() - 1, size.height() - 2);
    // Shadow under the button.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 46));
    p.drawRoundedRect(body.translated(0, 1), radius, radius);

    QLinearGradient g(body.topLeft(), body.bottomLeft());
    g.setColorAt(0, c.top);
    g.setColorAt(0.5, c.mid);
    g.setColorAt(1, c.bottom);
    p.setBrush(g);
    p.setPen(QPen(c.border, 1));
    p.drawRoundedRect(body, radius, radius);

    // Gloss on the upper half and a bright inner rim.
    QPainterPath gloss;
    // One pixel inside the border. The radius is reduced by the same pixel, so that both curves
    // share a centre and the rim keeps an even distance.
    const QRectF inner = body.adjusted(1, 1, -1, -1);
    gloss.addRoundedRect(QRectF(inner.left(), inner.top(), inner.width(), inner.height() * 0.5), radius - 1,
                         radius - 1);
    QLinearGradient gg(inner.topLeft(), QPointF(inner.left(), inner.top() + inner.height() * 0.5));
    gg.setColorAt(0, QColor(255, 255, 255, tone == Tone::Grey ? 150 : 90));
    gg.setColorAt(1, QColor(255, 255, 255, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(gg);
    p.drawPath(gloss);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, tone == Tone::OrangeHover ? 150 : 80), 1));
    p.drawRoundedRect(inner, radius - 1, radius - 1);
}

// Paints the body and then the caption over it. The caption gets 4 px of margin on each side, so
// 86 px on a button 94 wide, and its area is one pixel short of the height. For a button 26 high
// that puts its centre at 12.5, the centre of the body without its shadow.
QImage Button(QSize size, qreal dpr, Tone tone, const QString &text, qreal px, Glyph glyph = Glyph::None,
              qreal radius = 4, qreal glyphHeight = 0)
{
    QImage img = NewCanvas(size, dpr);
    QPainter p(&img);
    Prepare(p);
    PaintButtonBody(p, size, tone, radius);
    const ToneColours c = ColoursOf(tone);
    DrawCaption(p, QRectF(4, 0, size.width() - 8, size.height() - 1), text, px, true, c.text, c.shadow, glyph,
                glyphHeight);
    return img;
}

// Top-bar tabs: touching segments at the foot of the orange bar; the
// highlighted one turns into a white tab that joins the light band below.
QImage Tab(QSize size, qreal dpr, bool hover, const QString &text, Glyph glyph = Glyph::None, qreal glyphH = 0)
{
    QImage img = NewCanvas(size, dpr);
    QPainter p(&img);
    Prepare(p);
    const ToneColours c = ColoursOf(hover ? Tone::TabHover : Tone::Tab);
    const QRectF r(0, 0, size.width(), size.height());
    QPainterPath shape;
    const qreal rad = 3;
    // The outline runs one pixel past the foot, so its closing edge falls outside the canvas and
    // the bottom row is filled completely. Only the two upper corners are rounded, which lets the
    // foot meet what lies below.
    shape.moveTo(r.left(), r.bottom() + 1);
    shape.lineTo(r.left(), r.top() + rad);
    shape.quadTo(r.left(), r.top(), r.left() + rad, r.top());
    shape.lineTo(r.right() - rad, r.top());
    shape.quadTo(r.right(), r.top(), r.right(), r.top() + rad);
    shape.lineTo(r.right(), r.bottom() + 1);
    shape.closeSubpath();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.top);
    g.setColorAt(0.5, c.mid);
    g.setColorAt(1, c.bottom);
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawPath(shape);
    if (!hover) {
        // Engraved separators: light on the left edge, dark on the right, so
        // two touching tabs show a groove between them.
        p.setPen(QPen(QColor(255, 255, 255, 95), 1));
        p.drawLine(QPointF(0.5, 3), QPointF(0.5, r.bottom()));
        p.drawLine(QPointF(rad, 0.5), QPointF(r.right() - rad, 0.5));
        p.setPen(QPen(QColor(120, 52, 0, 90), 1));
        p.drawLine(QPointF(r.right() - 0.5, 3), QPointF(r.right() - 0.5, r.bottom()));
    } else {
        // A highlighted tab is opaque white, so the light separators would vanish on it; both
        // sides get the same dark line instead.
        p.setPen(QPen(QColor(176, 82, 8, 110), 1));
        p.drawLine(QPointF(0.5, 3), QPointF(0.5, r.bottom()));
        p.drawLine(QPointF(r.right() - 0.5, 3), QPointF(r.right() - 0.5, r.bottom()));
    }
    // Starting the area at 1 lowers the caption by half a pixel: on a tab 21 high the centre is at
    // 11 instead of 10.5.
    DrawCaption(p, QRectF(3, 1, size.width() - 6, size.height() - 1), text, 11, true, c.text, c.shadow, glyph, glyphH);
    return img;
}

// Close and minimise buttons of the top-right corner.
QImage CaptionButton(QSize size, qreal dpr, bool hover, bool close)
{
    QImage img = NewCanvas(size, dpr);
    QPainter p(&img);
    Prepare(p);
    const ToneColours c = ColoursOf(hover ? Tone::CaptionHover : Tone::Caption);
    const QRectF r = QRectF(0.5, 0.5, size.width() - 1, size.height() - 1);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, c.top);
    g.setColorAt(1, c.bottom);
    p.setBrush(g);
    p.setPen(QPen(c.border, 1));
    p.drawRoundedRect(r, 3, 3);
    QPen pen(c.text, 1.7, Qt::SolidLine, Qt::RoundCap);
    p.setPen(pen);
    if (close) {
        // With 4.5 taken off every side, the cross of a 15 x 15 button runs from 4.5 to 10.5 and
        // is centred on 7.5. The bar of the other button sits at 10.5, level with the foot of the
        // cross.
        p.drawLine(QPointF(4.5, 4.5), QPointF(size.width() - 4.5, size.height() - 4.5));
        p.drawLine(QPointF(size.width() - 4.5, 4.5), QPointF(4.5, size.height() - 4.5));
    } else {
        pen.setWidthF(2);
        p.setPen(pen);
        p.drawLine(QPointF(4, size.height() - 4.5), QPointF(size.width() - 4, size.height() - 4.5));
    }
    return img;
}

// Orange square place marker bearing its digit.
QImage Marker(QSize size, qreal dpr, int digit)
{
    QImage img = NewCanvas(size, dpr);
    QPainter p(&img);
    Prepare(p);
    // The margin leaves room for the border and for the shadow one pixel lower: on a 22 x 22
    // canvas the square runs from 1.5 to 20.5 and its shadow to 21.5.
    const QRectF r(1.5, 1.5, size.width() - 3, size.height() - 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0, 0, 0, 50));
    p.drawRoundedRect(r.translated(0, 1), 3, 3);
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(248, 158, 80));
    g.setColorAt(1, QColor(214, 102, 14));
    p.setBrush(g);
    p.setPen(QPen(kOrangeDark, 1));
    p.drawRoundedRect(r, 3, 3);
    p.setPen(QPen(QColor(255, 255, 255, 90), 1));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 2, 2);
    // The extra pixel at the bottom of the area lowers the digit by half a pixel before rounding.
    DrawCaption(p, r.adjusted(0, 0, 0, 1), QString::number(digit), 14, true, Qt::white, QColor(110, 46, 0, 120));
    return img;
}

// A null box, the default, stands for the whole canvas. A box whose width and height are both 0
// counts as null as well.
QImage SvgPicture(QSize size, qreal dpr, const QString &name, QRectF box = QRectF())
{
    QImage img = NewCanvas(size, dpr);
    QPainter p(&img);
    Prepare(p);
    DrawSvg(p, name, box.isNull() ? QRectF(QPointF(0, 0), QSizeF(size)) : box);
    return img;
}

// ----- The pictures of ImageList1 -----

struct PictureInfo {
    // Size in logical pixels, handed to the drawing code as the canvas size.
    QSize size;
    // A null pointer means that the index has no picture, which is what the public functions test.
    // An empty string is a picture without caption text, so the two are not interchangeable.
    const char *caption;
};

// The numbers have gaps: 9, 10, 23 and 34 have no picture. The captions describe the picture and
// are separate from the text drawn on it: 13 is captioned "Fermer" but shows a cross. An index
// added here needs its case in RenderPicture, or its image comes out null.
PictureInfo InfoOf(int index)
{
    switch (index) {
    case 1:
    case 2: return {{94, 26}, "Créditer"};
    case 3: return {{128, 20}, "Numéro précédent"};
    case 4: return {{128, 20}, "Numéro suivant"};
    case 5:
    case 6: return {{94, 26}, "Mon compte"};
    case 7:
    case 8: return {{54, 21}, "Options"};
    case 11:
    case 12: return {{139, 43}, "Rechercher"};
    case 13:
    case 14: return {{15, 15}, "Fermer"};
    case 15:
    case 16: return {{15, 15}, "Réduire"};
    case 17:
    case 18: return {{20, 21}, "A propos"};
    case 19:
    case 20: return {{84, 24}, "Fermer"};
    case 21:
    case 22: return {{84, 24}, "Valider"};
    case 24: return {{32, 32}, ""};
    case 25: return {{24, 21}, "Imprimer le résultat"};
    case 26: return {{22, 22}, "Informations détaillées"};
    case 27:
    case 28: return {{22, 22}, "Afficher le plan"};
    case 29: return {{14, 14}, ""};
    case 30:
    case 31: return {{64, 22}, "Infos +"};
    case 32: return {{24, 21}, "Copier le résultat dans le presse-papier"};
    case 33: return {{22, 22}, "Retour aux résultats"};
    case 35:
    case 36: return {{140, 24}, "Accéder au résultat"};
    case 37: return {{24, 21}, "Envoyer par email"};
    case 38: return {{20, 20}, "Opposé au marketing direct"};
    case 39:
    case 40: return {{23, 21}, "Accueil"};
    case 41:
    case 42: return {{140, 24}, "Arrêter le traitement"};
    case 43:
    case 44: return {{84, 24}, "Fermer"};
    case 45:
    case 46: return {{98, 21}, "Mentions légales"};
    case 47:
    case 48: return {{60, 21}, "Partager"};
    case 49:
    case 50: return {{108, 21}, "Signaler - Suggérer"};
    default: return {{}, nullptr};
    }
}

// Draws a picture afresh on every call; SkinImage does the caching and turns away unknown indexes
// first.
QImage RenderPicture(int index, qreal dpr)
{
    const QSize s = InfoOf(index).size;
    // In most pairs the odd number is the normal face and the even one the highlighted face.
    // Indexes 3 and 4 are two different buttons, 27 and 28 two markers, and 30 and 31 run the
    // other way round, so those cases don't use it.
    const bool hover = index % 2 == 0;
    switch (index) {
    case 1:
    case 2:
        return Button(s, dpr, hover ? Tone::OrangeHover : Tone::Orange, QStringLiteral("Créditer"), 12, Glyph::Plus, 4,
                      12);
    case 3: return Button(s, dpr, Tone::Orange, QStringLiteral("Numéro précédent"), 11, Glyph::ChevronLeft, 3, 9);
    case 4: {
        // The chevron follows the caption here: draw the caption, then the glyph.
        QImage img = NewCanvas(s, dpr);
        QPainter p(&img);
        Prepare(p);
        PaintButtonBody(p, s, Tone::Orange, 3);
        const QString text = QStringLiteral("Numéro suivant");
        QFont f = SkinFont(11, true);
        QFontMetricsF fm(f);
        // DrawCaption puts the glyph first, so its layout is repeated here by hand in the other
        // order. Nothing shrinks the font in this version: a longer text would run out of the
        // button.
        const qreal gw = GlyphWidth(Glyph::ChevronRight, 9), gap = 4;
        const qreal total = fm.horizontalAdvance(text) + gap + gw;
        const qreal x = std::round((s.width() - total) / 2);
        // The same centre that Button gives its captions: for a height of 20, (20 - 1) / 2 = 9.5.
        // This keeps the text level with that of index 3.
        const qreal baseline = std::round((s.height() - 1) / 2.0 + fm.capHeight() / 2);
        p.setFont(f);
        p.setPen(QColor(110, 46, 0, 120));
        p.drawText(QPointF(x, baseline + 1), text);
        p.setPen(Qt::white);
        p.drawText(QPointF(x, baseline), text);
        // 4.5 is half of the glyph height of 9 passed to GlyphWidth above; the three numbers have
        // to change together.
        const QRectF gbox(x + fm.horizontalAdvance(text) + gap, baseline - fm.capHeight() / 2 - 4.5, gw, 9);
        DrawGlyph(p, Glyph::ChevronRight, gbox.translated(0, 1), QColor(110, 46, 0, 120));
        DrawGlyph(p, Glyph::ChevronRight, gbox, Qt::white);
        return img;
    }
    case 5:
    case 6:
        return Button(s, dpr, hover ? Tone::OrangeHover : Tone::Orange, QStringLiteral("Mon compte"), 12, Glyph::Person,
                      4, 11);
    case 7:
    case 8: return Tab(s, dpr, hover, QStringLiteral("Options"));
    case 11:
    case 12:
        return Button(s, dpr, hover ? Tone::OrangeHover : Tone::Orange, QStringLiteral("Rechercher"), 16,
                      Glyph::Magnifier, 6, 17);
    case 13:
    case 14: return CaptionButton(s, dpr, hover, true);
    case 15:
    case 16: return CaptionButton(s, dpr, hover, false);
    case 17:
    case 18: return Tab(s, dpr, hover, QStringLiteral("?"));
    case 19:
    case 20:
        return Button(s, dpr, hover ? Tone::OrangeHover : Tone::Orange, QStringLiteral("Fermer"), 12, Glyph::Cross, 4,
                      9);
    case 21:
    case 22:
        return Button(s, dpr, hover ? Tone::OrangeHover : Tone::Orange, QStringLiteral("Valider"), 12, Glyph::Tick, 4,
                      11);
    case 24: return SvgPicture(s, dpr, QStringLiteral("pointer"));
    case 25: return SvgPicture(s, dpr, QStringLiteral("print"));
    case 26: return SvgPicture(s, dpr, QStringLiteral("magnifier"), QRectF(0, 0, 22, 22));
    case 27:
    // Index 27 carries the digit 1 and index 28 the digit 2.
    case 28: return Marker(s, dpr, index - 26);
    case 29: return SvgPicture(s, dpr, QStringLiteral("tick"));
    case 30:
    case 31:
        // Here the odd index is the highlighted face, so `hover` would pick the wrong tone.
        return Button(s, dpr, index == 31 ? Tone::OrangeHover : Tone::Orange, QStringLiteral("Infos +"), 12,
                      Glyph::None, 4);
    case 32: return SvgPicture(s, dpr, QStringLiteral("copy"));
    case 33: return SvgPicture(s, dpr, QStringLiteral("back"));
    case 35:
    case 36:
        return Button(s, dpr, hover ? Tone::Green : Tone::Orange, QStringLiteral("Accéder au résultat"), 11,
                      Glyph::Folder, 4, 9);
    case 37: return SvgPicture(s, dpr, QStringLiteral("mail"));
    case 38: return SvgPicture(s, dpr, QStringLiteral("prohibition"));
    case 39:
    // No text, so the glyph stands alone in the middle of the tab.
    case 40: return Tab(s, dpr, hover, QString(), Glyph::Home, 13);
    case 41:
    case 42:
        return Button(s, dpr, hover ? Tone::Green : Tone::Grey, QStringLiteral("Arrêter le traitement"), 11,
                      Glyph::Stop, 4, 8);
    case 43:
    case 44: return Button(s, dpr, hover ? Tone::Green : Tone::Grey, QStringLiteral("Fermer"), 12, Glyph::Cross, 4, 9);
    case 45:
    case 46: return Tab(s, dpr, hover, QStringLiteral("Mentions légales"));
    case 47:
    case 48: return Tab(s, dpr, hover, QStringLiteral("Partager"));
    case 49:
    case 50: return Tab(s, dpr, hover, QStringLiteral("Signaler - Suggérer"));
    default: return QImage();
    }
}

// ----- Window skins -----

// Whether logical pixel (x, y) of a skin of `canvas` logical size lies outside
// the rounded frame `frame` (0,0 - frame.width x frame.height, corner radius
// `radius`). Only the four 20 x 20 corner blocks are ever cut.
bool OutsideFrame(int x, int y, QSize canvas, QSize frame, qreal radius)
{
    // PaintKeyCorners repeats this 20 in its skip tests, so both have to change together. A radius
    // much above 20 would leave part of the arc outside the blocks and so uncut.
    constexpr int margin = 20;
    const bool leftBlock = x<margin, rightBlock = x> canvas.width() - margin - 1;
    const bool topBlock = y<margin, bottomBlock = y> canvas.height() - margin - 1;
    if (!(leftBlock || rightBlock) || !(topBlock || bottomBlock))
        return false;
    // The frame may be smaller than the canvas. Inside the corner blocks whatever lies beyond it
    // is cut, before the arc is looked at.
    if (x >= frame.width() || y >= frame.height())
        return true;
    const qreal cx = leftBlock ? radius : frame.width() - radius;
    const qreal cy = topBlock ? radius : frame.height() - radius;
    // Tested at the centre of the pixel. With a radius of 20, pixel (5, 5) is 14.5 from the arc's
    // centre on both axes and 2 * 210.25 = 420.5 exceeds 400, so it is cut; pixel (6, 6) gives
    // 364.5 and stays.
    const qreal px = x + 0.5, py = y + 0.5;
    const bool inCornerX = leftBlock ? px < cx : px > cx;
    const bool inCornerY = topBlock ? py < cy : py > cy;
    // Between the arc's centre and the middle of the frame the edge is straight, so there is
    // nothing to cut.
    if (!inCornerX || !inCornerY)
        return false;
    return (px - cx) * (px - cx) + (py - cy) * (py - cy) > radius * radius;
}

// Paints the key colour over every device pixel whose logical pixel is cut,
// so that every ratio agrees with the outline computed at 1.0.
void PaintKeyCorners(QImage &img, QSize logical, QSize frame, qreal radius)
{
    const qreal dpr = img.devicePixelRatio();
    // Written as a raw pixel value. The colour is opaque, so its premultiplied form is the same
    // number.
    const QRgb key = kMagenta.rgba();
    for (int dy = 0; dy < img.height(); ++dy) {
        // Truncation maps a device row to its logical row: at ratio 2, rows 0 and 1 both give 0.
        // The cut is therefore the same staircase at each ratio, only finer or coarser in pixels.
        const int ly = qMin(logical.height() - 1, int(dy / dpr));
        // Rows between the upper and lower corner blocks hold nothing to cut.
        if (ly >= 20 && ly <= logical.height() - 21)
            continue;
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(dy));
        for (int dx = 0; dx < img.width(); ++dx) {
            const int lx = qMin(logical.width() - 1, int(dx / dpr));
            if (lx >= 20 && lx <= logical.width() - 21) {
                // Jumps over the middle of the row to just before the right-hand block, and the
                // loop's own increment does the last step. For a width of 400 at ratio 1.5, 380 *
                // 1.5 = 570 sets dx to 569, and the next column, 570, is logical 380. qMax keeps
                // dx from moving backwards, which could repeat the same columns for ever.
                dx = qMax(dx, int(std::ceil((logical.width() - 20) * dpr)) - 1);
                continue;
            }
            if (OutsideFrame(lx, ly, logical, frame, radius))
                line[dx] = key;
        }
    }
}

// Horizontal streaks of brushed metal between two greys.
void BrushedMetal(QImage &img, const QColor &top, const QColor &bottom, quint32 seed)
{
    // A fixed seed gives the same streaks each time for the same image size. The numbers are drawn
    // per device pixel, so the pattern differs between ratios.
    QRandomGenerator rng(seed);
    const int h = img.height(), w = img.width();
    for (int y = 0; y < h; ++y) {
        // Runs from 0 at the first row to 1 at the last; the test avoids dividing by zero in an
        // image one row high.
        const qreal t = h > 1 ? qreal(y) / (h - 1) : 0;
        // A soft sheen a third of the way down.
        const qreal sheen = 14 * std::exp(-std::pow((t - 0.32) / 0.18, 2));
        // Only the red channel is read, so both colours have to be greys. From 236 to 196, the
        // base a third of the way down is 236 - 40 * 0.32 = 223.2, and the sheen of 14 lifts it to
        // 237.2.
        const qreal base = top.red() + (bottom.red() - top.red()) * t + sheen;
        // One offset for the whole row, which is what makes the streaks horizontal.
        const qreal row = (rng.generateDouble() * 2 - 1) * 5.5;
        qreal walk = 0;
        QRgb *line = reinterpret_cast<QRgb *>(img.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Each step keeps 97 % of the last value, so neighbouring pixels stay close in tone
            // while the sum can't drift beyond 1.1 / 0.03, about 37.
            walk = walk * 0.97 + (rng.generateDouble() * 2 - 1) * 1.1;
            const qreal grain = (rng.generateDouble() * 2 - 1) * 1.6;
            const int v = qBound(0, int(std::lround(base + row + walk + grain)), 255);
            // A faint cool tint, as on anodised aluminium.
            line[x] = qRgb(v, qBound(0, v + 1, 255), qBound(0, v + 4, 255));
        }
    }
}

// The radius shrinks with the inset, so paths of different insets run parallel around the corners.
// A one-pixel pen covers the outermost pixel of the frame at an inset of 0.5 and the next one in
// at 1.5.
QPainterPath FramePath(QSize frame, qreal radius, qreal inset)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(inset, inset, frame.width() - 2 * inset, frame.height() - 2 * inset), radius - inset,
                        radius - inset);
    return path;
}

// Paints one display area from back to front: shadow, body, optional watermark, header strip,
// orange rule, outline. `header` is the height of the light strip at the top of `r`. Shadow and
// outline reach outside `r`, so the areas need a few pixels between them.
void PaintPanel(QPainter &p, const QRectF &r, qreal header, bool watermark)
{
    const qreal rad = 6;
    // Soft outer shadow.
    p.setPen(Qt::NoPen);
    // Three faint layers add up, so the shadow is darkest next to the panel. The widest, for i =
    // 3, reaches 2 px to each side, 1 px above and 3 px below; the narrowest is just the panel
    // moved down by 1 px.
    for (int i = 3; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 22));
        p.drawRoundedRect(r.adjusted(-i + 1, -i + 2, i - 1, i), rad + i, rad + i);
    }
    QPainterPath outline;
    outline.addRoundedRect(r, rad, rad);

    // Body: graphite, on which white pages and panels stand out.
    QLinearGradient body(r.topLeft(), r.bottomLeft());
    body.setColorAt(0, QColor(86, 90, 96));
    body.setColorAt(1, QColor(68, 71, 76));
    p.setBrush(body);
    p.drawPath(outline);

    if (watermark) {
        const QRectF bodyRect = r.adjusted(0, header, 0, 0);
        // For the result column, 449 x 324 with a header of 29, the body is 295 high and the mark
        // 0.42 * 295, about 124 px.
        const qreal side = qMin(bodyRect.width(), bodyRect.height()) * 0.42;
        const QRectF mark(bodyRect.center().x() - side / 2, bodyRect.center().y() - side / 2, side, side);
        // Opacity applies to whatever the painter draws from here on, so it has to go back to 1
        // before the header.
        p.setOpacity(0.06);
        DrawSvgTinted(p, QStringLiteral("emblem"), mark, Qt::white);
        p.setOpacity(1);
    }

    // Header strip: light, with an orange rule under it.
    QPainterPath head;
    // Made taller by one radius and then trimmed back to `header`, so that the upper corners are
    // round and the lower edge is straight. The trimming rectangle is a pixel taller than the
    // excess, so no sliver remains.
    head.addRoundedRect(QRectF(r.left(), r.top(), r.width(), header + rad), rad, rad);
    QPainterPath cut;
    cut.addRect(QRectF(r.left(), r.top() + header, r.width(), rad + 1));
    head = head.subtracted(cut);
    QLinearGradient hg(r.topLeft(), QPointF(r.left(), r.top() + header));
    hg.setColorAt(0, QColor(255, 255, 255));
    hg.setColorAt(0.55, QColor(242, 243, 245));
    hg.setColorAt(1, QColor(224, 226, 229));
    p.setBrush(hg);
    p.drawPath(head);
    QLinearGradient rule(r.topLeft(), r.topRight());
    rule.setColorAt(0, kOrange);
    rule.setColorAt(0.7, QColor(240, 140, 50));
    rule.setColorAt(1, kOrange);
    p.fillRect(QRectF(r.left(), r.top() + header, r.width(), 2), rule);
    // Inner shadow at the top of the body.
    QLinearGradient inner(QPointF(0, r.top() + header + 2), QPointF(0, r.top() + header + 8));
    inner.setColorAt(0, QColor(0, 0, 0, 60));
    inner.setColorAt(1, QColor(0, 0, 0, 0));
    // Starts right under the two-pixel orange rule and fades out over 6 px, so the header seems to
    // stand above the body.
    p.fillRect(QRectF(r.left() + 1, r.top() + header + 2, r.width() - 2, 6), inner);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(22, 23, 25), 1));
    // Half a pixel outside `r`, so the line falls on the pixels just around the panel and covers
    // none of its content.
    p.drawRoundedRect(r.adjusted(-0.5, -0.5, 0.5, 0.5), rad + 0.5, rad + 0.5);
}

// `origin` is the left end of the text's baseline, not a top corner. The pill is placed after the
// measured width of the name and takes its height from the capitals, so it follows the font
// actually found.
void PaintWordmark(QPainter &p, QPointF origin, qreal scale, const QColor &text, const QColor &pillFill,
                   const QColor &pillText, const QColor &shadow)
{
    QFont big = SkinFont(25 * scale, true);
    big.setLetterSpacing(QFont::PercentageSpacing, 98);
    QFontMetricsF fm(big);
    const QString olmero = QStringLiteral("Olmero");
    p.setFont(big);
    if (shadow.alpha()) {
        p.setPen(shadow);
        p.drawText(origin + QPointF(0, 1), olmero);
    }
    p.setPen(text);
    p.drawText(origin, olmero);
    const qreal w = fm.horizontalAdvance(olmero);
    QFont small = SkinFont(11 * scale, true);
    small.setLetterSpacing(QFont::AbsoluteSpacing, 1.2 * scale);
    QFontMetricsF sm(small);
    const QString pro = QStringLiteral("PRO");
    const QRectF pill(origin.x() + w + 5 * scale, origin.y() - fm.capHeight() - 0.5,
                      sm.horizontalAdvance(pro) + 9 * scale, fm.capHeight() + 1);
    p.setPen(Qt::NoPen);
    p.setBrush(pillFill);
    p.drawRoundedRect(pill, 3 * scale, 3 * scale);
    p.setFont(small);
    p.setPen(pillText);
    // Letter spacing also adds 1.2 units after the last letter, which would make the text sit 0.6
    // too far left. Moving the left edge by 1.2 shifts the centre by 0.6 and evens that out.
    p.drawText(pill.adjusted(1.2 * scale, 0, 0, 0), Qt::AlignCenter, pro);
}

// Paints from back to front in fixed logical coordinates, so bar, band, panels and the controls
// laid over them depend on the same numbers. Moving one part means checking its neighbours.
QImage RenderMainSkin(qreal dpr)
{
    const QSize canvas = MainSkinSize;
    const QSize frame = MainWindowSize;
    const qreal radius = 20;
    QImage img = NewCanvas(canvas, dpr);
    QPainter p(&img);
    Prepare(p);

    // Window body: dark graphite.
    QLinearGradient bodyG(0, 0, 0, frame.height());
    bodyG.setColorAt(0, QColor(52, 55, 59));
    bodyG.setColorAt(1, QColor(36, 38, 41));
    // Covers the whole canvas and not just the frame, so that no pixel of the skin stays
    // transparent.
    p.fillRect(QRect(QPoint(0, 0), canvas), bodyG);

    // Orange top bar.
    const QRectF bar(0, 0, frame.width(), 58);
    QLinearGradient barG(bar.topLeft(), bar.bottomLeft());
    barG.setColorAt(0, QColor(246, 146, 58));
    barG.setColorAt(0.5, kOrange);
    barG.setColorAt(1, QColor(212, 100, 14));
    p.fillRect(bar, barG);
    {
        // Broad light sweep over the bar, and a gloss on its upper part.
        QRadialGradient sweep(QPointF(640, -160), 430);
        // The centre lies 160 above the window, so only the lower part of the circle touches the
        // bar. At y = 0 it reaches sqrt(430² - 160²), about 399 px, to either side of x = 640.
        sweep.setColorAt(0, QColor(255, 255, 255, 60));
        sweep.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(bar, sweep);
        QLinearGradient gloss(bar.topLeft(), QPointF(0, 26));
        gloss.setColorAt(0, QColor(255, 255, 255, 70));
        gloss.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(QRectF(0, 0, frame.width(), 26), gloss);
        // Fine diagonal hatching, barely visible, gives the bar some texture.
        p.save();
        // The clip keeps the hatching inside the bar. The restore below lifts it again; without
        // that, the rest of the skin would be clipped to the bar as well.
        p.setClipRect(bar);
        p.setPen(QPen(QColor(255, 255, 255, 9), 1));
        // Each line rises 58 px over 58 px, so starting at -60 lets the slanted lines fill the
        // lower left corner too.
        for (int x = -60; x < frame.width() + 60; x += 6)
            p.drawLine(QPointF(x, 58), QPointF(x + 58, 0));
        p.restore();
    }

    // Logo area.
    DrawSvg(p, QStringLiteral("appicon"), QRectF(14, 8, 42, 42));
    PaintWordmark(p, QPointF(64, 31), 1.0, Qt::white, Qt::white, kOrange, QColor(120, 50, 0, 110));
    p.setFont(SkinFont(11, false));
    // The line is drawn twice, the dark copy one pixel lower, to give the same engraved look as
    // the wordmark.
    p.setPen(QColor(120, 50, 0, 90));
    p.drawText(QPointF(65, 47), QStringLiteral("Trivane \u00B7 annuaire invers\u00E9"));
    p.setPen(QColor(255, 255, 255, 235));
    p.drawText(QPointF(65, 46), QStringLiteral("Trivane \u00B7 annuaire invers\u00E9"));
    // Groove between the logo and the banner lines.
    p.setPen(QPen(QColor(140, 62, 4, 110), 1));
    p.drawLine(QPointF(236.5, 8), QPointF(236.5, 50));
    p.setPen(QPen(QColor(255, 255, 255, 80), 1));
    p.drawLine(QPointF(237.5, 8), QPointF(237.5, 50));
    // Foot of the bar, except under the tab strip (551 to 914), where a
    // highlighted tab runs straight into the light band.
    p.setPen(QPen(QColor(168, 76, 6), 1));
    p.drawLine(QPointF(0, 56.5), QPointF(551, 56.5));
    p.drawLine(QPointF(914, 56.5), QPointF(frame.width(), 56.5));

    // Light band of the number row and the account area.
    const QRectF band(0, 57, frame.width(), 51);
    QLinearGradient bandG(band.topLeft(), band.bottomLeft());
    bandG.setColorAt(0, QColor(251, 251, 252));
    bandG.setColorAt(1, QColor(228, 229, 232));
    p.fillRect(band, bandG);
    p.setPen(QPen(QColor(255, 255, 255), 1));
    // The band covers rows 57 to 107; this highlight is its first row and the grey line below its
    // last. The shade that follows starts at 108, on the window body.
    p.drawLine(QPointF(0, 57.5), QPointF(frame.width(), 57.5));
    p.setPen(QPen(QColor(170, 173, 178), 1));
    p.drawLine(QPointF(0, 107.5), QPointF(frame.width(), 107.5));
    {
        QLinearGradient shade(QPointF(0, 108), QPointF(0, 113));
        shade.setColorAt(0, QColor(0, 0, 0, 90));
        shade.setColorAt(1, QColor(0, 0, 0, 0));
        p.fillRect(QRectF(0, 108, frame.width(), 5), shade);
    }

    // Well around the number box and the batch button.
    {
        const QRectF well(146.5, 64.5, 152, 30);
        p.setPen(QPen(QColor(190, 193, 198), 1));
        QLinearGradient wg(well.topLeft(), well.bottomLeft());
        wg.setColorAt(0, QColor(226, 228, 231));
        wg.setColorAt(1, QColor(246, 247, 248));
        p.setBrush(wg);
        p.drawRoundedRect(well, 5, 5);
        p.setPen(QPen(QColor(255, 255, 255), 1));
        p.setBrush(Qt::NoBrush);
        p.drawLine(QPointF(151, 95.5), QPointF(294, 95.5));
    }

    // Account area: a white card with an orange accent.
    {
        const QRectF card(466.5, 63.5, 443, 38);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 18));
        p.drawRoundedRect(card.translated(0, 1), 6, 6);
        QLinearGradient cg(card.topLeft(), card.bottomLeft());
        cg.setColorAt(0, QColor(255, 255, 255));
        cg.setColorAt(1, QColor(241, 242, 244));
        p.setBrush(cg);
        p.setPen(QPen(QColor(200, 203, 207), 1));
        p.drawRoundedRect(card, 6, 6);
        p.setPen(Qt::NoPen);
        p.setBrush(kOrange);
        p.drawRoundedRect(QRectF(470, 69, 3, 27), 1.5, 1.5);
        p.setPen(QPen(QColor(214, 216, 220), 1));
        p.drawLine(QPointF(699.5, 69), QPointF(699.5, 96));
    }

    // The three display areas.
    PaintPanel(p, QRectF(10, 112, 449, 324), 29, true);   // result column
    // The arguments after the rectangle are the header height and whether the emblem is drawn
    // behind the content.
    PaintPanel(p, QRectF(466, 112, 443, 324), 29, false); // right pane
    PaintPanel(p, QRectF(10, 442, 899, 298), 28, false);  // bottom strip

    // Outline of the window.
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 40), 1));
    p.drawPath(FramePath(frame, radius, 1.5));
    p.setPen(QPen(QColor(20, 21, 23), 1));
    p.drawPath(FramePath(frame, radius, 0.5));
    // The painter has to be finished before PaintKeyCorners writes into the rows directly. That
    // step comes last, so nothing drawn later can tint the key colour.
    p.end();

    PaintKeyCorners(img, canvas, frame, radius);
    return img;
}

QImage RenderMsgBoxSkin(qreal dpr)
{
    const QSize canvas = MsgBoxSkinSize;
    const QSize frame(400, 161); // the last column never belongs to the window
    const qreal radius = 14;
    QImage img = NewCanvas(canvas, dpr);
    // Overwrites every pixel of the canvas, so it has to come before any painting and before the
    // painter is opened.
    BrushedMetal(img, QColor(236, 236, 236), QColor(196, 196, 196), 0x7417);
    QPainter p(&img);
    Prepare(p);

    // Orange edge along the top.
    QPainterPath shape = FramePath(frame, radius, 0);
    QPainterPath top;
    top.addRect(QRectF(0, 0, frame.width(), 5));
    QLinearGradient tg(0, 0, 0, 5);
    tg.setColorAt(0, QColor(248, 158, 80));
    tg.setColorAt(1, QColor(214, 102, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(tg);
    // Intersecting the strip with the frame makes its ends follow the rounded corners.
    p.drawPath(shape.intersected(top));
    p.setPen(QPen(QColor(255, 255, 255, 170), 1));
    p.drawLine(QPointF(8, 5.5), QPointF(frame.width() - 8, 5.5));

    // Information sign beside the title.
    DrawSvg(p, QStringLiteral("info"), QRectF(19, 12, 36, 36));

    // Recessed plate behind the text.
    const QRectF plate(57.5, 35.5, 333, 89);
    p.setPen(Qt::NoPen);
    // Both fills are translucent, so the brushed metal stays visible through the plate. The light
    // copy one pixel lower gives the sunken look.
    p.setBrush(QColor(255, 255, 255, 70));
    p.drawRoundedRect(plate.translated(0, 1), 5, 5);
    p.setBrush(QColor(255, 255, 255, 95));
    p.setPen(QPen(QColor(120, 124, 130, 110), 1));
    p.drawRoundedRect(plate, 5, 5);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 150), 1));
    p.drawPath(FramePath(frame, radius, 1.5));
    p.setPen(QPen(QColor(104, 108, 114), 1));
    p.drawPath(FramePath(frame, radius, 0.5));
    p.end();
    PaintKeyCorners(img, canvas, frame, radius);
    return img;
}

QImage RenderSplashSkin(qreal dpr)
{
    const QSize canvas = SplashSkinSize;
    const QSize frame(400, 161);
    const qreal radius = 14;
    QImage img = NewCanvas(canvas, dpr);
    QPainter p(&img);
    Prepare(p);

    // Light right-hand side.
    QLinearGradient lg(0, 0, 0, frame.height());
    lg.setColorAt(0, QColor(255, 255, 255));
    lg.setColorAt(1, QColor(232, 233, 236));
    p.fillRect(QRect(QPoint(0, 0), canvas), lg);

    // Orange left-hand side with a curved edge.
    QPainterPath orange;
    orange.moveTo(0, 0);
    orange.lineTo(128, 0);
    // The white edge drawn further down repeats this start point and curve; change both or the
    // line leaves the boundary.
    orange.cubicTo(150, 50, 112, 110, 138, frame.height());
    orange.lineTo(0, frame.height());
    orange.closeSubpath();
    QLinearGradient og(0, 0, 140, frame.height());
    og.setColorAt(0, QColor(250, 160, 76));
    og.setColorAt(0.6, kOrange);
    og.setColorAt(1, QColor(200, 92, 10));
    p.setPen(Qt::NoPen);
    p.setBrush(og);
    p.drawPath(orange);
    p.save();
    // Glow and hatching are drawn wider than needed and trimmed to the curved area here. The
    // restore removes the clip before the edge line, half of which lies outside it.
    p.setClipPath(orange);
    QRadialGradient glow(QPointF(60, 30), 110);
    glow.setColorAt(0, QColor(255, 255, 255, 70));
    glow.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillRect(QRectF(0, 0, 160, frame.height()), glow);
    p.setPen(QPen(QColor(255, 255, 255, 12), 1));
    for (int x = -170; x < 170; x += 6)
        p.drawLine(QPointF(x, frame.height()), QPointF(x + frame.height(), 0));
    p.restore();
    p.setPen(QPen(QColor(255, 255, 255, 200), 1.5));
    p.setBrush(Qt::NoBrush);
    QPainterPath edge;
    edge.moveTo(128, 0);
    edge.cubicTo(150, 50, 112, 110, 138, frame.height());
    p.drawPath(edge);

    // Mobile telephone, slightly tilted, with its shadow.
    p.save();
    // Moves the origin to the middle of the telephone before turning, so the picture tilts about
    // that point by 9 degrees counter-clockwise. The rectangles below are relative to it, and the
    // shadow, sharing the same tilt, lies a little to the right and lower.
    p.translate(64, 82);
    p.rotate(-9);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(90, 38, 0, 60));
    p.drawRoundedRect(QRectF(-25, -50, 56, 106), 9, 9);
    DrawSvg(p, QStringLiteral("phone"), QRectF(-32, -58, 64, 112));
    p.restore();

    // Logo and product name.
    DrawSvg(p, QStringLiteral("appicon"), QRectF(164, 20, 38, 38));
    PaintWordmark(p, QPointF(210, 47), 1.04, QColor(52, 55, 60), kOrange, Qt::white, QColor(0, 0, 0, 0));
    p.setFont(SkinFont(14, true));
    p.setPen(QColor(58, 61, 66));
    p.drawText(QPointF(166, 82), QStringLiteral("Trivane"));
    p.setFont(SkinFont(11, false));
    p.setPen(QColor(112, 116, 122));
    p.drawText(QPointF(166, 98),
               QStringLiteral("Annuaire invers\u00E9 professionnel \u00B7 version %1.%2.%3")
                   .arg(TRIVANE_VERSION_MAJOR)
                   .arg(TRIVANE_VERSION_MINOR)
                   .arg(TRIVANE_VERSION_REVISION));

    // Loading notice and a slim progress track.
    p.setFont(SkinFont(12, true));
    p.setPen(QColor(176, 84, 8));
    p.drawText(QPointF(166, 128), QStringLiteral("Chargement en cours..."));
    const QRectF track(166, 136, 214, 5);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(210, 212, 216));
    p.drawRoundedRect(track, 2.5, 2.5);
    QLinearGradient fill(track.topLeft(), track.topRight());
    fill.setColorAt(0, QColor(232, 119, 22, 0));
    fill.setColorAt(0.35, kOrange);
    fill.setColorAt(0.7, QColor(248, 158, 80));
    fill.setColorAt(1, QColor(248, 158, 80, 0));
    p.setBrush(fill);
    // A still picture, not a measure of progress. The gradient spans the whole track, 166 to 380,
    // but the bar only 196 to 316, so it begins at 30 / 214 = 0.14 of the gradient, still faint,
    // and ends at 0.70 in full colour.
    p.drawRoundedRect(QRectF(track.left() + 30, track.top(), 120, track.height()), 2.5, 2.5);

    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(255, 255, 255, 120), 1));
    p.drawPath(FramePath(frame, radius, 1.5));
    p.setPen(QPen(QColor(96, 100, 106), 1));
    p.drawPath(FramePath(frame, radius, 0.5));
    p.end();
    PaintKeyCorners(img, canvas, frame, radius);
    return img;
}

QString CacheKey(const char *what, int index, qreal dpr)
{
    return QStringLiteral("trivane-skin/%1/%2@%3").arg(QLatin1String(what)).arg(index).arg(dpr);
}

// The skins are large and drawn once per ratio; keep them.
QImage CachedSkin(int which, qreal dpr, QImage (*render)(qreal))
{
    static QMutex mutex;
    static QHash<QString, QImage> cache;
    const QString key = CacheKey("window", which, dpr);
    // Held during the rendering too, so a second thread asking for the same skin waits for the
    // first and finds it stored. `render` must not call back into this function, as the mutex is
    // not recursive.
    QMutexLocker lock(&mutex);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // The key holds `which` but not the function, so each renderer needs a number of its own.
    // Entries stay until the program ends, one per skin and ratio.
    QImage img = render(dpr);
    cache.insert(key, img);
    return img;
}

// Zero, negative, NaN and infinite ratios become 1.0, and the rest are held between 0.25 and 8,
// which bounds the size of the images. Callers apply it before building a cache key, so a ratio of
// 10 shares the entry of 8.
qreal SaneRatio(qreal dpr)
{
    return dpr > 0 && std::isfinite(dpr) ? qBound(0.25, dpr, 8.0) : 1.0;
}

} // namespace

QList<int> SkinImageIndexes()
{
    QList<int> all;
    // Tries each number and keeps those with a caption pointer, so the gaps drop out. The limit
    // has to follow the highest index in InfoOf.
    for (int i = 1; i <= 50; ++i)
        if (InfoOf(i).caption)
            all.append(i);
    return all;
}

QSize SkinImageSize(int index)
{
    // An index without a picture gives a default QSize, which is invalid (-1 x -1).
    return InfoOf(index).size;
}

QString SkinImageCaption(int index)
{
    const char *caption = InfoOf(index).caption;
    // The captions hold accented letters as UTF-8 bytes. A picture without caption text gives an
    // empty string, an unknown index a null one.
    return caption ? QString::fromUtf8(caption) : QString();
}

QPixmap SkinImage(int index, qreal dpr)
{
    if (!InfoOf(index).caption)
        return QPixmap();
    dpr = SaneRatio(dpr);
    const QString key = CacheKey("list", index, dpr);
    QPixmap pm;
    // QPixmapCache may drop entries when it is full; the picture is then simply drawn again.
    // Pixmaps and this cache belong to the GUI thread, unlike the QImage skins behind CachedSkin.
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap::fromImage(RenderPicture(index, dpr));
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

QIcon SkinIcon(int index)
{
    QIcon icon;
    if (!InfoOf(index).caption)
        return icon;
    // Two renderings let the icon choose a sharp one on both normal and double-density screens.
    icon.addPixmap(SkinImage(index, 1.0));
    icon.addPixmap(SkinImage(index, 2.0));
    return icon;
}

QCursor HandCursor()
{
    // Rounded up to a whole ratio, so a screen at 1.25 gets the picture drawn at 2. Without an
    // application object there is no ratio to ask for and 1 is used.
    const qreal dpr = qGuiApp ? qMax<qreal>(1.0, std::ceil(qGuiApp->devicePixelRatio())) : 1.0;
    return QCursor(SkinImage(FaceMain, dpr), HandCursorHotSpot.x(), HandCursorHotSpot.y());
}

QImage MainSkinImage(qreal dpr)
{
    // The numbers 0, 1 and 2 passed here and in the next two functions are the skins' only
    // identity in the cache, so they must stay different.
    return CachedSkin(0, SaneRatio(dpr), &RenderMainSkin);
}

QImage MsgBoxSkinImage(qreal dpr)
{
    return CachedSkin(1, SaneRatio(dpr), &RenderMsgBoxSkin);
}

QImage SplashSkinImage(qreal dpr)
{
    return CachedSkin(2, SaneRatio(dpr), &RenderSplashSkin);
}

QPixmap MsgBoxImage(int index, qreal dpr)
{
    // Just these two faces exist; any other index gives a null pixmap and leaves the cache
    // untouched.
    if (index != MsgBoxFace && index != MsgBoxFaceSurvol)
        return QPixmap();
    dpr = SaneRatio(dpr);
    const QString key = CacheKey("msgbox", index, dpr);
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    pm = QPixmap::fromImage(Button(QSize(84, 24), dpr, index == MsgBoxFaceSurvol ? Tone::Green : Tone::Orange,
                                   QStringLiteral("Fermer"), 12, Glyph::Cross, 4, 9));
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

QPixmap MsgBoxChoiceImage(const QString &caption, bool hover, qreal dpr)
{
    dpr = SaneRatio(dpr);
    // The caption is part of the key, since each text gives a different picture; 2 and 1 keep the
    // highlighted and the normal face apart.
    const QString key = CacheKey("msgchoice", hover ? 2 : 1, dpr) + caption;
    QPixmap pm;
    if (QPixmapCache::find(key, &pm))
        return pm;
    // Without a glyph the text has the full width inside the margins, and DrawCaption shrinks a
    // long caption down to 8 px to fit.
    pm = QPixmap::fromImage(Button(MsgBoxChoiceSize, dpr, hover ? Tone::Green : Tone::Orange, caption, 12));
    pm.setDevicePixelRatio(dpr);
    QPixmapCache::insert(key, pm);
    return pm;
}

QPixmap BatchButtonImage(qreal dpr)
{
    dpr = SaneRatio(dpr);
    // Drawn anew on each call, without a cache, so a caller that needs it often should keep the
    // result.
    QPixmap pm = QPixmap::fromImage(SvgPicture(BatchButtonSize, dpr, QStringLiteral("document")));
    pm.setDevicePixelRatio(dpr);
    return pm;
}

QIcon ProgramIcon()
{
    QIcon icon;
    // Each size is rendered from the picture itself instead of being scaled from a larger one, so
    // the small icons stay sharp.
    for (int side : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(QPixmap::fromImage(SvgPicture(QSize(side, side), 1.0, QStringLiteral("appicon"))));
    return icon;
}
