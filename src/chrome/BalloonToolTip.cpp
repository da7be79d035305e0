/*
 * Builds a tooltip as a separate masked window and decides when it appears. CBalloonToolTip keeps
 * the wanted properties and creates a BalloonPopup from them in CreateToolTip, which must come
 * before Show. From there the popup appears either through Show at a given point, or through
 * eventFilter, the delay timer and ShowAutomatic. In the popup, text and title changes go through
 * relayout, which sizes the window, places it again if it already had a target, and rebuilds the
 * outline. That outline serves as both window mask and painted shape, so size, pointer position
 * and mask have to change together.
 */
#include "BalloonToolTip.h"

#include "Accessibilite.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QToolTip>

#include <cmath>

namespace {

constexpr int kPadX = 9;
constexpr int kPadY = 6;
constexpr int kStem = 14;      // height of the balloon's pointer
constexpr int kStemBase = 15;  // width of its base
constexpr int kStemOffset = 18; // preferred distance of the tip from the left edge
constexpr int kIconSize = 16;
// Limits the wrapped text; the title is measured on one line and can make the balloon wider than
// this.
constexpr int kMaxTextWidth = 380;
constexpr qreal kRadius = 7;

// Both relayout and paintEvent take their fonts from here, so the measured size matches what is
// drawn.
QFont BalloonFont(bool bold)
{
    QFont f;
    f.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    f.setPixelSize(12);
    f.setBold(bold);
    return f;
}

// The pair is replaced before the lone carriage return; the other way round, one "\r\n" would
// become two line breaks.
QString Lines(const QString &text)
{
    QString s = text;
    s.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    s.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return s;
}

QColor SystemText()
{
    return QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipText);
}

QColor SystemBack()
{
    return QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase);
}

// Code 5 gives kind 2, the triangle; a code outside 1 to 6 falls back to kind 1. The callers leave
// out the icon for code 0, so it doesn't get here from them.
void PaintIcon(QPainter &p, const QRectF &r, int code)
{
    // Codes 4 to 6 are the large variants of 1 to 3.
    const int kind = code > 3 && code <= 6 ? code - 3 : (code >= 1 && code <= 3 ? code : 1);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (kind == 2) {
        QPainterPath tri;
        tri.moveTo(r.center().x(), r.top() + 0.5);
        tri.lineTo(r.right() - 0.5, r.bottom() - 1);
        tri.lineTo(r.left() + 0.5, r.bottom() - 1);
        tri.closeSubpath();
        p.setPen(QPen(QColor(176, 120, 0), 1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(QColor(255, 196, 30));
        p.drawPath(tri);
        p.setPen(QPen(QColor(30, 30, 30), 2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x(), r.top() + 5.5), QPointF(r.center().x(), r.bottom() - 6));
        p.drawPoint(QPointF(r.center().x(), r.bottom() - 3.2));
    } else {
        const QColor disc = kind == 3 ? QColor(212, 40, 34) : QColor(232, 119, 22);
        p.setPen(QPen(disc.darker(130), 1));
        p.setBrush(disc);
        p.drawEllipse(r.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
        if (kind == 3) {
            const QRectF c = r.adjusted(5, 5, -5, -5);
            p.drawLine(c.topLeft(), c.bottomRight());
            p.drawLine(c.topRight(), c.bottomLeft());
        } else {
            p.drawLine(QPointF(r.center().x(), r.top() + 7), QPointF(r.center().x(), r.bottom() - 4));
            p.drawPoint(QPointF(r.center().x(), r.top() + 4));
        }
    }
    p.restore();
}

// The balloon's outline in whole pixels: a pixel belongs to it when its
// centre lies inside the rounded body or inside the pointer. The pointer
// stands on the body's top edge (pointsUp) or under its bottom edge, with its
// tip in column stemX and one straight side above or below that column; it
// leans right or left from there.
QRegion BalloonOutline(const QRect &body, int stemX, bool pointsUp, bool leanRight)
{
    QRegion outline;
    const int w = body.width(), h = body.height();
    // Adds one row of pixels, clipped to the body's columns so that a wide pointer row can't stick
    // out sideways; an empty row adds nothing.
    const auto span = [&](int y, int from, int to) { // columns from to to - 1
        from = qMax(from, body.left());
        to = qMin(to, body.left() + w);
        if (to > from)
            outline += QRect(from, y, to - from, 1);
    };
    for (int j = 0; j < h; ++j) {
        const int fromEdge = qMin(j, h - 1 - j);
        int inset = 0;
        if (fromEdge < kRadius) {
            // Measured from the pixel's centre to the corner circle's centre. In row 0, dy is 6.5
            // and the half chord about 2.6, so ceil(7 - 2.6 - 0.5) leaves out 4 pixels at each
            // end; in row 6 the result is no longer positive and the inset is 0.
            const qreal dy = kRadius - (fromEdge + 0.5);
            inset = qMax(0, int(std::ceil(kRadius - std::sqrt(kRadius * kRadius - dy * dy) - 0.5)));
        }
        span(body.top() + j, body.left() + inset, body.left() + w - inset);
    }
    for (int k = 0; k < kStem; ++k) { // k: rows from the tip
        // Row 0 is the tip, the farthest from the body. With the body starting at 14, the upward
        // pointer fills rows 0 to 13; the downward one ends 14 rows below the body's last row, on
        // the window's last row.
        const int y = pointsUp ? body.top() - 1 - (kStem - 1 - k) : body.bottom() + kStem - k;
        // The width grows from 1 pixel at the tip (0.54 rounded) to 14 in the row touching the
        // body (14.46 rounded).
        const int width = qMax(1, int(std::lround((k + 0.5) * kStemBase / kStem)));
        if (leanRight)
            span(y, stemX, stemX + width);
        else
            span(y, stemX + 1 - width, stemX + 1);
    }
    return outline;
}

// The pixels of a region whose four neighbours all belong to it.
QRegion Inside(const QRegion &region)
{
    // Intersecting the region with its four shifted copies drops each pixel that lacks a
    // neighbour; what is dropped is the one-pixel border painted by paintEvent.
    return region & region.translated(1, 0) & region.translated(-1, 0) & region.translated(0, 1)
           & region.translated(0, -1);
}

} // namespace

// ---------------------------------------------------------------------------
// BalloonPopup

BalloonPopup::BalloonPopup(QWidget *owner, bool balloonShape)
    : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                         Qt::WindowDoesNotAcceptFocus),
      m_balloon(balloonShape), m_fore(SystemText()), m_back(SystemBack())
{
    setObjectName(QStringLiteral("CBalloonToolTip"));
    InstallAccessibleInterfaces();
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Gives even an empty balloon a valid size and mask before any text arrives.
    relayout();
}

QColor BalloonPopup::textColour() const
{
    return m_fore;
}

QColor BalloonPopup::backColour() const
{
    return m_back;
}

void BalloonPopup::setTitle(const QString &title, int icon)
{
    m_title = title;
    m_icon = icon;
    setAccessibleName(title);
    relayout();
}

void BalloonPopup::setText(const QString &text)
{
    m_text = Lines(text);
    setAccessibleDescription(m_text);
    relayout();
}

// Colours don't affect the size, so a repaint is enough and the mask stays.
void BalloonPopup::setColours(const QColor &text, const QColor &back)
{
    m_fore = text;
    m_back = back;
    update();
}

// Black text on white gives 255 - 140 = 115 per channel, a mid grey.
QColor BalloonPopup::borderColour() const
{
    // The text colour at a little over half strength over the background.
    const auto mix = [](int text, int back) { return back + (text - back) * 140 / 255; };
    return QColor(mix(m_fore.red(), m_back.red()), mix(m_fore.green(), m_back.green()),
                  mix(m_fore.blue(), m_back.blue()));
}

QRect BalloonPopup::body() const
{
    if (!m_balloon)
        return rect();
    return QRect(0, m_pointsUp ? kStem : 0, width(), height() - kStem);
}

void BalloonPopup::updateOutline()
{
    const QRect b = body();
    QRegion outline = b;
    if (m_balloon) {
        // The pointer leans away from the nearer edge, as on Windows balloons.
        const bool leanRight = m_stemX + kStemBase + kRadius < b.right();
        outline = BalloonOutline(b, m_stemX, m_pointsUp, leanRight);
    }
    // The mask is set again only when it differs, but the repaint below is unconditional, because
    // new text can leave the outline unchanged.
    if (outline != m_outline || mask() != outline) {
        m_outline = outline;
        setMask(m_outline);
    }
    update();
}

void BalloonPopup::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    updateOutline();
}

void BalloonPopup::relayout()
{
    const QFontMetricsF plain(BalloonFont(false));
    const QFontMetricsF bold(BalloonFont(true));
    qreal w = 0, h = 0;
    if (!m_title.isEmpty()) {
        const bool icon = m_icon != 0;
        w = bold.horizontalAdvance(m_title) + (icon ? kIconSize + 6 : 0);
        h = qMax<qreal>(bold.height(), icon ? kIconSize : 0);
    }
    if (!m_text.isEmpty()) {
        // The height of 10000 leaves the wrapped text practically unbounded downwards; the
        // returned rectangle holds the real size.
        const QRectF r = plain.boundingRect(QRectF(0, 0, kMaxTextWidth, 10000), Qt::TextWordWrap, m_text);
        w = qMax(w, r.width());
        h += (h > 0 ? 4 : 0) + r.height();
    }
    // A balloon is at least 18 + 15 + 12 = 45 pixels wide, to leave room for the pointer at its
    // preferred offset.
    const int bodyW = qMax(int(std::ceil(w)) + 2 * kPadX, m_balloon ? kStemOffset + kStemBase + 12 : 16);
    const int bodyH = int(std::ceil(h)) + 2 * kPadY;
    // The pointer's height is added to the window here and taken off again in body().
    resize(bodyW, bodyH + (m_balloon ? kStem : 0));
    // A new size moves the tip within the window, so the balloon is placed again to keep pointing
    // at the same target.
    if (m_placed)
        placeAt(m_target);
    // Needed besides resizeEvent: a hidden widget gets its resize event only when shown, and an
    // unchanged size brings none.
    updateOutline();
}

QPoint BalloonPopup::tipPoint() const
{
    if (!m_balloon)
        return pos();
    // The tip's pixel covers the point.
    const int y = m_pointsUp ? 0 : height() - 1;
    return pos() + QPoint(m_stemX, y);
}

// Remembers the target so that relayout can repeat the placement. The balloon goes above the point
// only if it doesn't fit below and does fit above; if neither side has room, it stays below.
void BalloonPopup::placeAt(const QPoint &globalTip)
{
    m_placed = true;
    m_target = globalTip;
    QScreen *screen = QGuiApplication::screenAt(globalTip);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect avail = screen ? screen->availableGeometry() : QRect(globalTip - QPoint(2000, 2000), QSize(4000, 4000));
    const int w = width(), h = height();

    if (!m_balloon) {
        QPoint tl = globalTip;
        // The inner qMax keeps the upper bound from falling under the lower one when the popup is
        // wider than the screen; the left edge then wins.
        tl.setX(qBound(avail.left(), tl.x(), qMax(avail.left(), avail.right() + 1 - w)));
        tl.setY(qBound(avail.top(), tl.y(), qMax(avail.top(), avail.bottom() + 1 - h)));
        move(tl);
        return;
    }
    // Hang below the point unless there is no room under it.
    m_pointsUp = !(globalTip.y() + h > avail.bottom() + 1 && globalTip.y() - h >= avail.top());
    int left = globalTip.x() - kStemOffset;
    left = qBound(avail.left(), left, qMax(avail.left(), avail.right() + 1 - w));
    // The pointer makes up for the shift that keeps the body on screen. On a screen of columns 0
    // to 1919, a 200-pixel balloon for x = 1900 is held at left = 1720, so the tip goes to column
    // 180. The bounds keep it off the rounded corners.
    m_stemX = qBound(int(kRadius) + 2, globalTip.x() - left, w - int(kRadius) - 3);
    const int tipY = m_pointsUp ? 0 : h - 1;
    move(left, globalTip.y() - tipY);
    // The pointer may have changed side or column without any resize, so the mask is rebuilt here.
    updateOutline();
}

void BalloonPopup::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Whole pixels of the outline, at any scale: an antialiased edge would
    // be cut by the mask, or stand in black without a compositor.
    const QRegion inside = Inside(m_outline);
    for (const QRect &r : m_outline.subtracted(inside))
        p.fillRect(r, borderColour());
    for (const QRect &r : inside)
        p.fillRect(r, m_back);

    // Turned on after the region fills, which must stay in whole pixels.
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRect b = body();
    qreal y = b.top() + kPadY;
    const qreal x = b.left() + kPadX;
    p.setPen(m_fore);
    if (!m_title.isEmpty()) {
        const QFont bold = BalloonFont(true);
        const QFontMetricsF fm(bold);
        qreal tx = x;
        const qreal lineH = qMax<qreal>(fm.height(), m_icon ? kIconSize : 0);
        if (m_icon != 0) {
            PaintIcon(p, QRectF(x, y + (lineH - kIconSize) / 2, kIconSize, kIconSize), m_icon);
            tx += kIconSize + 6;
        }
        p.setFont(bold);
        p.setPen(m_fore);
        p.drawText(QPointF(tx, std::round(y + (lineH - fm.height()) / 2 + fm.ascent())), m_title);
        // The 4-pixel gap matches the one relayout counts between title and text.
        y += lineH + 4;
    }
    if (!m_text.isEmpty()) {
        p.setFont(BalloonFont(false));
        // Same width and wrap flag as the measurement in relayout, so the lines break at the same
        // places.
        p.drawText(QRectF(x, y, kMaxTextWidth, 10000), Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, m_text);
    }
}

// ---------------------------------------------------------------------------
// CBalloonToolTip

CBalloonToolTip::CBalloonToolTip(QObject *parent) : QObject(parent)
{
    m_delayTimer.setSingleShot(true);
    m_visibleTimer.setSingleShot(true);
    connect(&m_delayTimer, &QTimer::timeout, this, &CBalloonToolTip::ShowAutomatic);
    // Hides the popup without deleting it, so the next Enter event can show it again.
    connect(&m_visibleTimer, &QTimer::timeout, this, [this] {
        if (m_popup)
            m_popup->hide();
    });
}

CBalloonToolTip::~CBalloonToolTip()
{
    // The popup is a child of the widget given to CreateToolTip, not of this object, so it has to
    // be deleted explicitly.
    Destroy();
}

// The lowest byte is red: 0x00FF8000 gives red 0, green 128, blue 255.
QColor CBalloonToolTip::FromBgr(quint32 colour)
{
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

void CBalloonToolTip::SetIcon(int icon)
{
    m_icon = icon;
    // Reaches a live balloon only with a nonzero icon and a title; setting the icon to 0 leaves
    // the shown one until the next CreateToolTip.
    if (m_popup && m_icon != 0 && !m_title.isEmpty())
        m_popup->setTitle(m_title, m_icon);
}

void CBalloonToolTip::SetTitle(const QString &title)
{
    m_title = title;
    if (m_popup && m_icon != 0 && !m_title.isEmpty())
        m_popup->setTitle(m_title, m_icon);
}

void CBalloonToolTip::SetTipText(const QString &text)
{
    m_tipText = text;
    if (m_popup)
        m_popup->setText(m_tipText);
}

// A colour of 0 would be black on black or black on the system colour; like
// at creation, it stands for the system's own tooltip colour.
void CBalloonToolTip::SetForeColor(quint32 colour)
{
    m_foreColor = colour;
    if (m_popup)
        m_popup->setColours(colour ? FromBgr(colour) : SystemText(), m_popup->backColour());
}

void CBalloonToolTip::SetBackColor(quint32 colour)
{
    m_backColor = colour;
    // Passes the popup's current text colour back, since setColours replaces both.
    if (m_popup)
        m_popup->setColours(m_popup->textColour(), colour ? FromBgr(colour) : SystemBack());
}

void CBalloonToolTip::CreateToolTip(QWidget *parent)
{
    // Also detaches the event filter from the previous tool widget and stops the timers, so
    // nothing of the old balloon acts on the new one.
    Destroy();
    auto *popup = new BalloonPopup(parent, m_style == 1);
    popup->setText(m_tipText);
    if (!m_title.isEmpty() || m_icon != 0)
        popup->setTitle(m_title, m_icon);
    popup->setColours(m_foreColor ? FromBgr(m_foreColor) : SystemText(),
                      m_backColor ? FromBgr(m_backColor) : SystemBack());
    m_popup = popup;
    // Copies the settings, so later property writes don't change the behaviour of a balloon
    // already created.
    m_tracked = m_popupOnDemand;
    m_liveCentered = m_centered;
    m_liveDelay = qMax(0, m_delayTime);
    m_liveVisible = m_visibleTime;
    if (!m_tracked && parent) {
        m_tool = parent;
        parent->installEventFilter(this);
    }
}

void CBalloonToolTip::Show(QWidget *parent, int x, int y)
{
    if (!m_popup)
        return;
    // Without a parent, x and y are taken as global coordinates.
    const QPoint global = parent ? parent->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
    // A pending delay would move the balloon to its automatic place, and a running visible timer
    // would hide it.
    m_delayTimer.stop();
    m_visibleTimer.stop();
    m_popup->placeAt(global);
    m_popup->show();
    m_popup->raise();
}

void CBalloonToolTip::Destroy()
{
    m_delayTimer.stop();
    m_visibleTimer.stop();
    if (m_tool)
        m_tool->removeEventFilter(this);
    m_tool = nullptr;
    // The pointer is already null if the owner widget was destroyed and took the popup with it,
    // which avoids a second delete.
    if (m_popup)
        delete m_popup.data();
    m_popup = nullptr;
}

BalloonPopup *CBalloonToolTip::Popup() const
{
    return m_popup.data();
}

void CBalloonToolTip::ShowAutomatic()
{
    // The tool can be hidden or destroyed while the delay runs.
    if (!m_popup || !m_tool || !m_tool->isVisible())
        return;
    QPoint tip;
    // Centred means the middle of the tool's bottom edge: (40, 24) for a tool of 80 by 24.
    if (m_liveCentered)
        tip = m_tool->mapToGlobal(QPoint(m_tool->width() / 2, m_tool->height()));
    else
        tip = QCursor::pos() + QPoint(0, 18); // below the mouse pointer
    m_popup->placeAt(tip);
    m_popup->show();
    m_popup->raise();
    // A visible time of 0 or less starts no timer; the balloon then stays until an event on the
    // tool hides it.
    if (m_liveVisible > 0)
        m_visibleTimer.start(m_liveVisible);
}

bool CBalloonToolTip::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_tool || m_tracked)
        return false;
    switch (event->type()) {
    case QEvent::Enter:
        // Entering again while the balloon is shown doesn't restart the delay.
        if (!m_popup || !m_popup->isVisible())
            m_delayTimer.start(m_liveDelay);
        break;
    case QEvent::Leave:
    case QEvent::MouseButtonPress:
    case QEvent::Wheel:
    case QEvent::Hide:
    case QEvent::WindowDeactivate:
        m_delayTimer.stop();
        m_visibleTimer.stop();
        if (m_popup)
            m_popup->hide();
        break;
    default:
        break;
    }
    // The events are only observed; returning false lets the tool handle them as usual.
    return false;
}
