#pragma once
// CBalloonToolTip: a balloon (or plain rectangular) tooltip with an optional
// bold title and icon, pointing at a spot of a window. It is a top-level popup
// that never takes the focus.
//
// Two ways of showing it, chosen at CreateToolTip by PopupOnDemand:
//  - tracked (PopupOnDemand true): Show() puts it at a point, where it stays
//    until Destroy();
//  - automatic (false): it appears after DelayTime ms of the mouse resting over
//    the tool widget and goes after VisibleTime ms, or when the mouse leaves.
// Property writes reach a live balloon only as the table of the class says
// (Title/Icon, colours, TipText); the others wait for the next CreateToolTip.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QRegion>
#include <QString>
#include <QTimer>
#include <QWidget>

class BalloonPopup;

class CBalloonToolTip : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int VisibleTime READ VisibleTime WRITE SetVisibleTime)
    Q_PROPERTY(int DelayTime READ DelayTime WRITE SetDelayTime)
    Q_PROPERTY(int Icon READ Icon WRITE SetIcon)
    Q_PROPERTY(quint32 ForeColor READ ForeColor WRITE SetForeColor)
    Q_PROPERTY(quint32 BackColor READ BackColor WRITE SetBackColor)
    Q_PROPERTY(QString Title READ Title WRITE SetTitle)
    Q_PROPERTY(QString TipText READ TipText WRITE SetTipText)
    Q_PROPERTY(int Style READ Style WRITE SetStyle)
    Q_PROPERTY(bool Centered READ Centered WRITE SetCentered)
    Q_PROPERTY(bool PopupOnDemand READ PopupOnDemand WRITE SetPopupOnDemand)

public:
    // Icon codes of the title line.
    enum IconCode { IconNone = 0, IconInfo = 1, IconWarning = 2, IconError = 3 };

    explicit CBalloonToolTip(QObject *parent = nullptr);
    ~CBalloonToolTip() override;

    int VisibleTime() const { return m_visibleTime; }
    void SetVisibleTime(int ms) { m_visibleTime = ms; }
    int DelayTime() const { return m_delayTime; }
    void SetDelayTime(int ms) { m_delayTime = ms; }
    int Icon() const { return m_icon; }
    void SetIcon(int icon);
    // Colours in the 0x00BBGGRR layout; 0 keeps the system's tooltip colour.
    quint32 ForeColor() const { return m_foreColor; }
    void SetForeColor(quint32 colour);
    quint32 BackColor() const { return m_backColor; }
    void SetBackColor(quint32 colour);
    QString Title() const { return m_title; }
    void SetTitle(const QString &title);
    // "\r\n" inside the text breaks the line.
    QString TipText() const { return m_tipText; }
    void SetTipText(const QString &text);
    // 1: balloon with a pointer; anything else: plain rectangle.
    int Style() const { return m_style; }
    void SetStyle(int style) { m_style = style; }
    bool Centered() const { return m_centered; }
    void SetCentered(bool on) { m_centered = on; }
    bool PopupOnDemand() const { return m_popupOnDemand; }
    void SetPopupOnDemand(bool on) { m_popupOnDemand = on; }

    // Builds the (hidden) balloon for `parent`, the window it belongs to and
    // points at, replacing any balloon this object had.
    void CreateToolTip(QWidget *parent);
    // Shows the balloon with its pointer at x, y of `parent`'s client area.
    // Needs a prior CreateToolTip; does nothing otherwise.
    void Show(QWidget *parent, int x, int y);
    // Removes the balloon, if any; the properties keep their values.
    void Destroy();

    // The balloon window (objectName "CBalloonToolTip"), or null when none.
    BalloonPopup *Popup() const;

    // 0x00BBGGRR to QColor.
    static QColor FromBgr(quint32 colour);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void ShowAutomatic();

    int m_visibleTime = 5000;
    int m_delayTime = 500;
    int m_icon = 0;
    quint32 m_foreColor = 0;
    quint32 m_backColor = 0;
    QString m_title;
    QString m_tipText;
    int m_style = 0;
    bool m_centered = false;
    bool m_popupOnDemand = false;

    // What CreateToolTip fixed for the live balloon.
    QPointer<BalloonPopup> m_popup;
    QPointer<QWidget> m_tool;
    bool m_tracked = false;
    bool m_liveCentered = false;
    int m_liveDelay = 500;
    int m_liveVisible = 5000;
    QTimer m_delayTimer;
    QTimer m_visibleTimer;
};

// The balloon window itself: what it shows is readable, for tests and for
// accessibility.
//
// The window is opaque and cut to its outline by a window mask, the way the
// skinned windows are cut: a translucent window would stand in a black
// rectangle on a desktop without a compositor. A mask is one bit per pixel
// and counts in logical pixels whatever the screen's scale, so the outline is
// drawn from the mask itself, a one-pixel border on its inner edge; at 200 %
// it is the same outline twice as large, never cut through by the mask.
class BalloonPopup : public QWidget
{
    Q_OBJECT

public:
    explicit BalloonPopup(QWidget *owner, bool balloonShape);

    QString title() const { return m_title; }
    int icon() const { return m_icon; }
    // The lines shown, "\r\n" already turned into line breaks.
    QString text() const { return m_text; }
    QColor textColour() const;
    QColor backColour() const;
    bool isBalloon() const { return m_balloon; }
    // Where the pointer's tip is, in global coordinates.
    QPoint tipPoint() const;
    // True when the pointer is drawn on the top edge (the balloon hangs below
    // its point), false when it stands above its point.
    bool pointsUp() const { return m_pointsUp; }
    // The body without the pointer, and the whole outline (body and pointer)
    // that the window is cut to, in the window's coordinates.
    QRect body() const;
    QRegion outline() const { return m_outline; }
    // The colour of the outline's border, the text's blended into the
    // background's.
    QColor borderColour() const;

    void setTitle(const QString &title, int icon);
    void setText(const QString &text);
    void setColours(const QColor &text, const QColor &back);
    // Places the balloon so that its pointer touches `globalTip`.
    void placeAt(const QPoint &globalTip);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void relayout();
    void updateOutline();

    bool m_balloon;
    QString m_title;
    int m_icon = 0;
    QString m_text;
    QColor m_fore;
    QColor m_back;
    bool m_placed = false;
    QPoint m_target;
    bool m_pointsUp = true;
    int m_stemX = 0; // x of the tip, in the popup's coordinates
    QRegion m_outline;
};
