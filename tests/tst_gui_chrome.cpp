// The window chrome: artwork of the image list and skins, the image button,
// the message box and its seam, the splash, the balloon tooltip and the window
// drag.
#include "chrome/BalloonToolTip.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/FrmSplash.h"
#include "chrome/ImageButton.h"
#include "chrome/SkinImages.h"
#include "chrome/WindowDrag.h"
#include "chrome/core/DecoupeForm.h"

#include <QAccessible>
#include <QApplication>
#include <QFontInfo>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QSignalSpy>
#include <QTimer>
#include <QToolTip>
#include <QWindow>
#include <QtTest>

#include <optional>

namespace {

// Along an edge of a balloon's body, this far from a corner is past its rounding.
constexpr int kNearCorner = 7;

// Shows the window a balloon points into; returns the point in its client
// area, where a negative coordinate counts from the screen's far edge.
QPoint ShowBalloonHost(QWidget &host, QPoint point)
{
    // Frameless, as the window the balloons stand on: its position is its client area's.
    host.setWindowFlag(Qt::FramelessWindowHint);
    // Placed away from the screen's origin, so client and global coordinates differ: client 0,0 is
    // global 140,120, and a balloon placed with the two mixed up lands visibly wrong.
    host.setGeometry(140, 120, 300, 200);
    host.show();
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Turns a distance from the far edge into a client coordinate. On a screen whose right() is
    // 1919, x = -30 becomes 1919 - 30 - 140 = 1749, which maps back to global 1889. The point then
    // lies outside the 300 pixel wide host; only its mapping matters. host.x() is read after
    // show(), once the window has its place.
    if (point.x() < 0)
        point.setX(screen.right() + point.x() - host.x());
    // The axes are resolved separately, so a point can count from the far edge on one axis only:
    // (40, -20) keeps its x of 40.
    if (point.y() < 0)
        point.setY(screen.bottom() + point.y() - host.y());
    return point;
}

// Tells whether a pixel has the skins' key colour. Alpha is masked off, so 0xFFFF00FF and
// 0x00FF00FF both count, while a colour that is one step off in any channel does not.
bool IsKey(QRgb c)
{
    return (c & 0x00FFFFFF) == 0x00FF00FF;
}

// Mean colour of the clearly opaque pixels of a picture.
QColor MeanOpaque(const QImage &src)
{
    // A fixed format with straight alpha, so the alpha test and the channel sums mean the same
    // whatever format the picture came in.
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    qint64 r = 0, g = 0, b = 0, n = 0;
    // Every pixel is visited rather than a sample, so the mean stands for the whole face with its
    // caption.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            // Pixels with an alpha below 200 of 255, such as smoothed edges, are left out: their
            // colour would weigh as much as that of the solid face.
            if (qAlpha(c) < 200)
                continue;
            r += qRed(c);
            g += qGreen(c);
            b += qBlue(c);
            ++n;
        }
    // Without a single opaque pixel there is nothing to divide by, and the invalid colour returned
    // makes the caller's isValid() check fail. Otherwise the means round down: a red sum of 509
    // over 2 pixels gives 254.
    return n ? QColor(int(r / n), int(g / n), int(b / n)) : QColor();
}

// Counts the pixels that have any alpha at all. This is looser than MeanOpaque, which starts at
// 200: here a pixel with alpha 1 counts too, so the result says how much is drawn, not how solid
// it is.
int OpaquePixels(const QImage &src)
{
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qAlpha(img.pixel(x, y)) > 0;
    return n;
}

// Counts dark (text) pixels in a band of rows of a grabbed widget.
int DarkPixelsInRows(const QImage &src, int top, int bottom)
{
    // The widget is grabbed with its own background, so a count of zero needs a background lighter
    // than the grey limit below.
    const QImage img = src.convertToFormat(QImage::Format_ARGB32);
    int n = 0;
    // The band is half open and is clipped to the picture: top 72 and bottom 85 cover rows 72 to
    // 84, and a band wholly outside gives 0. The message text colour 0x404040 has a grey value of
    // 64 and so counts as dark.
    for (int y = qMax(0, top); y < qMin(img.height(), bottom); ++y)
        for (int x = 0; x < img.width(); ++x)
            n += qGray(img.pixel(x, y)) < 120 && qAlpha(img.pixel(x, y)) > 128;
    return n;
}

// Collects what a shown message box looked like, then closes it.
struct BoxSnapshot {
    QString objectName, windowTitle, title, body;
    QSize size;
    QRect geometry, titleGeometry, textGeometry, buttonGeometry;
    // No picture has the number -1, so a snapshot that was never filled cannot pass for one that
    // was.
    int buttonPicture = -1;
    // Each flag starts at the opposite of what messageBoxLayout expects, which is why titleWraps
    // alone starts true. If Snapshot returns early, the checks fail instead of passing on
    // defaults.
    bool visible = false, frameless = false, modal = false, textWraps = false, titleWraps = true;
    QFont titleFont, textFont;
    QString titleFamily;
    QColor textColour;
    QRegion mask;
};

// Closes the box when a hook returns, also when a check in it failed, so a
// failing test never leaves AfficheMessage waiting.
struct CloseOnExit {
    // Borrowed, not owned. The destructor reads it, so the box must still exist when the hook
    // returns, even if a key has closed it in the meantime.
    FrmMsgBox *box;
    ~CloseOnExit()
    {
        // A box the hook already closed is left alone, so close() is not run a second time.
        if (!box->IsClosed())
            box->close();
    }
};

// Copies everything a test wants to compare into plain values. It has to run inside the hook,
// while the box is alive: by the time AfficheMessage returns the box is destroyed, and a pointer
// to its labels would dangle.
BoxSnapshot Snapshot(FrmMsgBox *box)
{
    BoxSnapshot s;
    s.objectName = box->objectName();
    s.windowTitle = box->windowTitle();
    // The children are looked up by object name, so these three names are part of what is tested.
    // Renaming one leaves the snapshot with its defaults from title onwards.
    auto *titre = box->findChild<QLabel *>(QStringLiteral("lblTitre"));
    auto *texte = box->findChild<QLabel *>(QStringLiteral("lblTexte"));
    auto *bouton = box->findChild<ImageButton *>(QStringLiteral("btQuitter"));
    if (!titre || !texte || !bouton)
        return s;
    s.title = titre->text();
    s.body = texte->text();
    s.size = box->size();
    s.geometry = box->geometry();
    s.titleGeometry = titre->geometry();
    s.textGeometry = texte->geometry();
    s.buttonGeometry = bouton->geometry();
    s.buttonPicture = bouton->picture();
    s.visible = box->isVisible();
    s.frameless = box->windowFlags().testFlag(Qt::FramelessWindowHint);
    s.modal = box->windowModality() == Qt::ApplicationModal;
    s.textWraps = texte->wordWrap();
    s.titleWraps = titre->wordWrap();
    // font() holds what was asked for, while fontInfo() holds what the system resolved it to. The
    // family is taken from the latter because the two differ when a font is substituted.
    s.titleFont = titre->font();
    s.titleFamily = titre->fontInfo().family();
    s.textFont = texte->font();
    s.textColour = texte->palette().color(QPalette::WindowText);
    s.mask = box->mask();
    return s;
}

} // namespace

// Qt Test runs the private slots as tests, calling init() and cleanup() around each data row. A
// slot named like a test with _data at the end supplies that test's rows. The tests share no state
// but m_realBoxes and the global record of shown messages, so they can run alone or in any order.
class TestGuiChrome : public QObject {
    Q_OBJECT

    // No hook: the boxes stay up for the tests to drive (the record starts afresh).
    std::optional<MessageBoxSeam> m_realBoxes;

private slots:
    void init();
    void cleanup();

    // Artwork
    void pictureSizes_data();
    void pictureSizes();
    void picturesThatMustDiffer_data();
    void picturesThatMustDiffer();
    void pictureColours_data();
    void pictureColours();
    void indexesWithoutPicture();
    void handPointer();
    void windowSkins_data();
    void windowSkins();
    void smallArtwork();

    // Image button
    void buttonClick_data();
    void buttonClick();
    void buttonPicture();
    void buttonKeyboard_data();
    void buttonKeyboard();
    void buttonNamesFollowTheFace();
    void buttonAccessibleAction();
    void buttonMouseMoveAndPointer();

    // Message box
    void messageBoxLayout();
    void messageBoxLongTexts();
    void messageBoxIsFreshEveryTime();
    void messageBoxHover();
    void messageBoxKeys_data();
    void messageBoxKeys();
    void messageBoxClickEndsTheWait();
    void messageBoxLetsEventsRun();
    void messageBoxCentring_data();
    void messageBoxCentring();
    void messageBoxSeam();

    // Splash
    void splash();

    // Balloon
    void balloonDefaults_data();
    void balloonDefaults();
    void balloonReadsBackWrites_data();
    void balloonReadsBackWrites();
    void balloonDestroy();
    void balloonShowPointsAtThePoint_data();
    void balloonShowPointsAtThePoint();
    void balloonIsANonActivatingPopup();
    void balloonWritesBeforeCreation();
    void balloonLiveTitle_data();
    void balloonLiveTitle();
    void balloonLiveTextAndColours();
    void balloonOutline_data();
    void balloonOutline();
    void balloonTrackedStaysUp();
    void balloonAutomatic();
    void balloonOwnerDestroyed();

    // Window drag
    void dragFromBackground_data();
    void dragFromBackground();
    void dragNotFromControls();
    void dragFollowsTheMouseWithoutWindowSystemMove();
};

void TestGuiChrome::init()
{
    // The empty hook is passed on purpose: a seam built without an argument closes every box at
    // once, while this one leaves them open. A test that declares its own seam puts it on top of
    // this one until its scope ends.
    m_realBoxes.emplace(MessageBoxHook());
}

void TestGuiChrome::cleanup()
{
    // topLevelWidgets() returns a list of its own, so deleting boxes inside the loop does not
    // disturb the iteration.
    const auto tops = QApplication::topLevelWidgets();
    // Removes boxes that a failed test left behind; otherwise an application-modal one would block
    // input to the windows of the tests that follow.
    for (QWidget *w : tops)
        if (qobject_cast<FrmMsgBox *>(w))
            delete w;
    // The seam goes after the boxes, so no box outlives the hook set-up it was shown under.
    m_realBoxes.reset();
}

// ---------------------------------------------------------------------------
// Artwork

void TestGuiChrome::pictureSizes_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QSize>("size"); // from the layout; invalid: the artwork's own

    // The gaps at 9, 10, 23 and 34 are deliberate and match the list in indexesWithoutPicture: a
    // new picture has to be entered in both places. An empty pair of braces is a default QSize,
    // which is invalid and leaves the size free.
    const QList<std::pair<int, QSize>> rows = {
        {1, {94, 26}},   {2, {94, 26}},   {3, {}},         {4, {}},         {5, {94, 26}},  {6, {94, 26}},
        {7, {54, 21}},   {8, {54, 21}},   {11, {139, 43}}, {12, {139, 43}}, {13, {15, 15}}, {14, {15, 15}},
        {15, {15, 15}},  {16, {15, 15}},  {17, {20, 21}},  {18, {20, 21}},  {19, {84, 24}}, {20, {84, 24}},
        {21, {84, 24}},  {22, {84, 24}},  {24, {32, 32}},  {25, {24, 21}},  {26, {}},       {27, {}},
        {28, {}},        {29, {}},        {30, {}},        {31, {}},        {32, {24, 21}}, {33, {}},
        {35, {140, 24}}, {36, {140, 24}}, {37, {24, 21}},  {38, {}},        {39, {23, 21}}, {40, {23, 21}},
        {41, {140, 24}}, {42, {140, 24}}, {43, {84, 24}},  {44, {84, 24}},  {45, {98, 21}}, {46, {98, 21}},
        {47, {60, 21}},  {48, {60, 21}},  {49, {108, 21}}, {50, {108, 21}},
    };
    for (const auto &[index, size] : rows)
        QTest::addRow("picture %d", index) << index << size;
}

// Checks a picture against its declared size at two scales, then that the larger one is a real
// drawing. SkinImageSize gives the size at 1x, from which the expected device pixels are derived.
void TestGuiChrome::pictureSizes()
{
    QFETCH(int, index);
    QFETCH(QSize, size);
    const QSize own = SkinImageSize(index);
    // Both tests are needed: a QSize of 0 by 0 is valid yet empty, and the default one of -1 by -1
    // is not valid.
    QVERIFY(own.isValid() && !own.isEmpty());
    if (size.isValid())
        QCOMPARE(own, size);
    // Ties the size to the index list, so a picture that can be drawn but is not listed is
    // noticed.
    QVERIFY(SkinImageIndexes().contains(index));

    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap pm = SkinImage(index, dpr);
        QVERIFY(!pm.isNull());
        // A pixmap's size() is in device pixels: a button of 84 by 24 must give 168 by 48 at 2x,
        // with the ratio set so that it still paints at 84 by 24.
        QCOMPARE(pm.size(), own * dpr);
        QCOMPARE(pm.devicePixelRatio(), dpr);
        // Something is drawn: at least a tenth of the area for every picture.
        const int area = pm.width() * pm.height();
        // Multiplying avoids a rounded division. For 84 by 24 the area is 2016, so at least 202
        // pixels must have some alpha. On failure the message names the index.
        QVERIFY2(OpaquePixels(pm.toImage()) * 10 >= area, qPrintable(QString::number(index)));
    }
    // The 2x drawing is drawn afresh, not the 1x one blown up: its pixel
    // pairs are not all equal.
    const QImage one = SkinImage(index, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // Both drawings get the same format because images of different formats compare as unequal,
    // which would let the check below pass without proving anything.
    const QImage two = SkinImage(index, 2.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // The fast transformation repeats pixels without smoothing, so this is exactly what a plain
    // enlargement of the 1x picture would look like.
    const QImage blown = one.scaled(two.size(), Qt::IgnoreAspectRatio, Qt::FastTransformation);
    QVERIFY(two != blown);
}

void TestGuiChrome::picturesThatMustDiffer_data()
{
    // Each row names two pictures that must not look alike. In the list below n is the normal look
    // and n + 1 its highlight, so 7 stands for the pair 7/8.
    QTest::addColumn<int>("a");
    QTest::addColumn<int>("b");
    // Every normal look and its highlight...
    for (int n : {1, 5, 7, 11, 13, 15, 17, 19, 21, 35, 39, 41, 43, 45, 47, 49})
        QTest::addRow("%d/%d", n, n + 1) << n << n + 1;
    QTest::newRow("Infos + 30/31") << 30 << 31;
    // ... and the pictures a reader tells apart.
    QTest::newRow("Bt_Valider faces 19/21") << 19 << 21;
    // The two highlighted faces are compared as well: telling 19 from 21 does not show that they
    // still differ under the mouse.
    QTest::newRow("Bt_Valider faces under the mouse 20/22") << 20 << 22;
    QTest::newRow("previous/next 3/4") << 3 << 4;
    QTest::newRow("markers 27/28") << 27 << 28;
    QTest::newRow("close/minimise 13/15") << 13 << 15;
    QTest::newRow("magnifier/back arrow 26/33") << 26 << 33;
}

// Any single differing pixel is enough to pass. Both scales are compared because each is drawn
// separately and either could lose the difference.
void TestGuiChrome::picturesThatMustDiffer()
{
    QFETCH(int, a);
    QFETCH(int, b);
    for (qreal dpr : {1.0, 2.0})
        QVERIFY(SkinImage(a, dpr).toImage() != SkinImage(b, dpr).toImage());
}

void TestGuiChrome::pictureColours_data()
{
    QTest::addColumn<int>("index");
    // The expected family of the mean colour. pictureColours treats whatever is not "orange" or
    // "green" as grey, so a misspelt family is silently tested as grey.
    QTest::addColumn<QString>("family");
    QTest::newRow("35 Accéder au résultat") << 35 << "orange";
    QTest::newRow("36 under the mouse") << 36 << "green";
    // Same size as 35 but grey at rest; only the highlight, 42, shares its colour family with 36.
    QTest::newRow("41 Arrêter le traitement") << 41 << "grey";
    QTest::newRow("42 under the mouse") << 42 << "green";
    QTest::newRow("43 X Fermer (batch)") << 43 << "grey";
    QTest::newRow("44 under the mouse") << 44 << "green";
    QTest::newRow("11 Rechercher") << 11 << "orange";
    QTest::newRow("19 X Fermer") << 19 << "orange";
    QTest::newRow("21 Valider") << 21 << "orange";
    QTest::newRow("27 marker 1") << 27 << "orange";
    QTest::newRow("30 Infos +") << 30 << "orange";
}

void TestGuiChrome::pictureColours()
{
    QFETCH(int, index);
    QFETCH(QString, family);
    const QColor c = MeanOpaque(SkinImage(index, 1.0).toImage());
    // Rejects a picture without opaque pixels first: the channels of an invalid colour read as
    // zero and would count as a perfect grey.
    QVERIFY(c.isValid());
    const QString what = QStringLiteral("%1: %2,%3,%4").arg(index).arg(c.red()).arg(c.green()).arg(c.blue());
    // The margins describe the order of the channels, not one exact shade. A mean of 230,150,60 is
    // orange, since 230 > 190 and 150 > 90; 90,160,70 is green, since 160 beats both others by
    // over 30; 150,155,160 is grey, with neighbouring channels less than 20 apart.
    if (family == QLatin1String("orange"))
        QVERIFY2(c.red() > c.green() + 40 && c.green() > c.blue() + 30, qPrintable(what));
    else if (family == QLatin1String("green"))
        QVERIFY2(c.green() > c.red() + 30 && c.green() > c.blue() + 30, qPrintable(what));
    else
        QVERIFY2(qAbs(c.red() - c.green()) < 20 && qAbs(c.green() - c.blue()) < 20, qPrintable(what));
}

void TestGuiChrome::indexesWithoutPicture()
{
    const QList<int> expected = {1,  2,  3,  4,  5,  6,  7,  8,  11, 12, 13, 14, 15, 16, 17, 18,
                                 19, 20, 21, 22, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 35, 36,
                                 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50};
    // List equality includes the order, so the function must return the indexes ascending and
    // without duplicates.
    QCOMPARE(SkinImageIndexes(), expected);
    // Covers a negative index, zero, the gaps inside the range, the first index past the end and
    // one far beyond it.
    for (int index : {-1, 0, 9, 10, 23, 34, 51, 1000}) {
        // The four lookups have to agree: an unknown index gives a null, invalid or empty answer
        // in each of them, which callers can test for.
        QVERIFY(SkinImage(index).isNull());
        QVERIFY(!SkinImageSize(index).isValid());
        QVERIFY(SkinIcon(index).isNull());
        QVERIFY(SkinImageCaption(index).isEmpty());
    }
}

void TestGuiChrome::handPointer()
{
    const QCursor cursor = HandCursor();
    // A bitmap shape proves that the cursor comes from a picture and is not one of the system's
    // standard shapes.
    QCOMPARE(cursor.shape(), Qt::BitmapCursor);
    QCOMPARE(cursor.hotSpot(), HandCursorHotSpot);

    // The hot spot is the finger tip: the topmost drawn pixels of the pointer
    // sit right at it.
    const QImage img = SkinImage(FaceMain, 1.0).toImage().convertToFormat(QImage::Format_ARGB32);
    // Stays at -1 until a row with a drawn pixel is found. The outer loop tests it too, because
    // the break leaves only the inner loop.
    int top = -1;
    for (int y = 0; y < img.height() && top < 0; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (qAlpha(img.pixel(x, y)) > 128) {
                top = y;
                break;
            }
    // A picture with nothing drawn would leave -1, which could pass the tolerance below if the hot
    // spot were at row 0.
    QVERIFY(top >= 0);
    QVERIFY2(qAbs(top - HandCursorHotSpot.y()) <= 1, qPrintable(QString::number(top)));
    // Every drawn pixel of the top row has to be within two columns of the hot spot, so the tip is
    // at most five pixels wide. With a broader top the click would not clearly belong to the
    // finger.
    for (int x = 0; x < img.width(); ++x)
        if (qAlpha(img.pixel(x, top)) > 128)
            QVERIFY2(qAbs(x - HandCursorHotSpot.x()) <= 2, qPrintable(QString::number(x)));
    // The pixel just below the hot spot must be drawn, so that the clicked point touches the
    // finger and does not float beside it.
    QVERIFY(qAlpha(img.pixel(HandCursorHotSpot.x(), HandCursorHotSpot.y() + 1)) > 128);
}

void TestGuiChrome::windowSkins_data()
{
    QTest::addColumn<int>("which");
    // The canvas is the size of the skin picture, the frame the part of it that is visible window.
    // For the main window they differ by two columns and three rows, for the other two by a single
    // column at the right.
    QTest::addColumn<QSize>("canvas");
    QTest::addColumn<QSize>("frame");
    QTest::newRow("main window 921x753, window 919x750") << 0 << QSize(921, 753) << QSize(919, 750);
    QTest::newRow("message box 401x161") << 1 << QSize(401, 161) << QSize(400, 161);
    QTest::newRow("splash 401x161") << 2 << QSize(401, 161) << QSize(400, 161);
}

// Checks a skin in three steps: where its key pixels are at 1x, that the 2x drawing has them in
// matching places, and that the region cut from the 1x picture has the shape of the frame. The
// order matters for reading a failure, since the region is derived from the key pixels.
void TestGuiChrome::windowSkins()
{
    QFETCH(int, which);
    QFETCH(QSize, canvas);
    QFETCH(QSize, frame);
    // Picks the skin by number; 0 and 1 are tested, and any other value gives the splash.
    auto render = [which](qreal dpr) {
        return which == 0 ? MainSkinImage(dpr) : which == 1 ? MsgBoxSkinImage(dpr) : SplashSkinImage(dpr);
    };
    const QImage one = render(1.0).convertToFormat(QImage::Format_ARGB32);
    const QImage two = render(2.0).convertToFormat(QImage::Format_ARGB32);
    QCOMPARE(one.size(), canvas);
    QCOMPARE(two.size(), canvas * 2);
    // The ratio is asked of the rendered image itself, not of the converted copy.
    QCOMPARE(render(2.0).devicePixelRatio(), 2.0);

    const int w = canvas.width(), h = canvas.height();
    // The four corner pixels are the key colour...
    for (QPoint p : {QPoint(0, 0), QPoint(w - 1, 0), QPoint(0, h - 1), QPoint(w - 1, h - 1)})
        QVERIFY2(IsKey(one.pixel(p)), qPrintable(QStringLiteral("%1,%2").arg(p.x()).arg(p.y())));
    // ... and no pixel outside the corner blocks is, since it would show.
    int strayKey = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The blocks are 20 by 20 pixels in each corner. With w = 401 the right-hand ones
            // start at x = 381, since x must exceed 380, and end at 400.
            const bool block = (x < 20 || x > w - 21) && (y < 20 || y > h - 21);
            if (!block && IsKey(one.pixel(x, y)))
                ++strayKey;
        }
    QCOMPARE(strayKey, 0);
    // At 2x the key pixels are exactly the 1x ones scaled up, so the outline
    // computed at 1x fits the drawing.
    int mismatches = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // The pixels between the blocks hold no key colour at 1x, as just counted, so only the
            // corners are compared.
            if (!((x < 20 || x > w - 21) && (y < 20 || y > h - 21)))
                continue;
            const bool key = IsKey(one.pixel(x, y));
            // One 1x pixel covers a square of four at 2x: (3,2) becomes (6,4), (7,4), (6,5) and
            // (7,5). All four must agree with it, or the outline would cut into the drawing or
            // leave key colour showing.
            for (int dy = 0; dy < 2; ++dy)
                for (int dx = 0; dx < 2; ++dx)
                    mismatches += IsKey(two.pixel(2 * x + dx, 2 * y + dy)) != key;
        }
    QCOMPARE(mismatches, 0);

    // The outline: corners rounded, straight edges and inside whole.
    const QRegion region = DecoupeRegion(one, SkinKeyColour);
    // The points below are measured from the frame, not from the canvas, because the columns and
    // rows beyond the frame do not belong to the window.
    const int fw = frame.width(), fh = frame.height();
    QVERIFY(region.contains(QPoint(fw / 2, fh / 2)));
    // The middle of each edge, on its outermost row or column: an outline one pixel short on any
    // side fails here.
    QVERIFY(region.contains(QPoint(fw / 2, 0)));
    QVERIFY(region.contains(QPoint(0, fh / 2)));
    QVERIFY(region.contains(QPoint(fw - 1, fh / 2)));
    QVERIFY(region.contains(QPoint(fw / 2, fh - 1)));
    // Each pair has a point two pixels in from a corner, which must be cut away, and one ten
    // pixels in, which must remain. With fw = 400 the right-hand points are at x = 397 and 389,
    // counted from the last column, 399.
    const QList<std::pair<QPoint, QPoint>> corners = {
        {QPoint(2, 2), QPoint(10, 10)},
        {QPoint(fw - 3, 2), QPoint(fw - 11, 10)},
        {QPoint(2, fh - 3), QPoint(10, fh - 11)},
        {QPoint(fw - 3, fh - 3), QPoint(fw - 11, fh - 11)},
    };
    // Testing both points of a pair brackets the rounding: the first fails if the corner is left
    // square, the second if too much is cut.
    for (const auto &[out, in] : corners) {
        QVERIFY2(!region.contains(out), qPrintable(QStringLiteral("%1,%2").arg(out.x()).arg(out.y())));
        QVERIFY2(region.contains(in), qPrintable(QStringLiteral("%1,%2").arg(in.x()).arg(in.y())));
    }
    // Nothing of the window lies beyond its visible frame in the edge rows.
    QVERIFY(!region.contains(QPoint(fw, 0)));
    // The first and the last row are both taken in the column just past the frame. The points lie
    // in corner blocks, where key pixels are allowed.
    QVERIFY(!region.contains(QPoint(fw, h - 1)));
}

void TestGuiChrome::smallArtwork()
{
    // The message box's own pictures: "X Fermer" orange, green under the mouse.
    for (qreal dpr : {1.0, 2.0}) {
        const QPixmap normal = MsgBoxImage(1, dpr), hover = MsgBoxImage(2, dpr);
        // These pictures have fixed sizes in both states; if the highlight were larger or smaller,
        // the button would seem to jump under the mouse.
        QCOMPARE(normal.size(), QSize(84, 24) * dpr);
        QCOMPARE(hover.size(), QSize(84, 24) * dpr);
        QVERIFY(normal.toImage() != hover.toImage());
    }
    // The mean of the opaque pixels is used as in pictureColours, here with the one comparison
    // that separates the two states.
    const QColor orange = MeanOpaque(MsgBoxImage(1).toImage()), green = MeanOpaque(MsgBoxImage(2).toImage());
    QVERIFY(orange.red() > orange.green() + 40);
    QVERIFY(green.green() > green.red() + 30);
    // This list has its own numbering, which starts at 1 and ends at 2, so the neighbours on
    // either side are null.
    QVERIFY(MsgBoxImage(0).isNull());
    QVERIFY(MsgBoxImage(3).isNull());

    QCOMPARE(BatchButtonImage(1.0).size(), QSize(17, 20));
    QCOMPARE(BatchButtonImage(2.0).size(), QSize(34, 40));
    // More than half of the area must be drawn: 17 * 20 / 2 is 170, so at least 171 pixels.
    QVERIFY(OpaquePixels(BatchButtonImage(1.0).toImage()) > 17 * 20 / 2);

    const QIcon icon = ProgramIcon();
    QVERIFY(!icon.isNull());
    // The sizes are looked up in the list the icon holds. Asking for a pixmap instead could return
    // a larger one scaled down and hide a missing size.
    for (int side : {16, 32, 48, 256})
        QVERIFY(icon.availableSizes().contains(QSize(side, side)));
}

// ---------------------------------------------------------------------------
// Image button

void TestGuiChrome::buttonClick_data()
{
    QTest::addColumn<int>("button");
    // Where the mouse button is let go. The press is at 10,10 in every row, so only the release
    // decides between the left-button rows.
    QTest::addColumn<QPoint>("releaseAt");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left, released inside") << int(Qt::LeftButton) << QPoint(10, 10) << 1;
    QTest::newRow("left, released outside") << int(Qt::LeftButton) << QPoint(200, 10) << 0;
    // The button is 84 pixels wide, with columns 0 to 83, so x = 84 is the first position outside.
    // A hit test with <= instead of < would click here.
    QTest::newRow("left, released just past the edge") << int(Qt::LeftButton) << QPoint(84, 5) << 0;
    QTest::newRow("right") << int(Qt::RightButton) << QPoint(10, 10) << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << QPoint(10, 10) << 0;
}

void TestGuiChrome::buttonClick()
{
    QFETCH(int, button);
    QFETCH(QPoint, releaseAt);
    QFETCH(int, clicks);
    ImageButton b(nullptr, FaceValider);
    // Without a frame, as on the skin: a framed window is never that narrow on Windows.
    b.setWindowFlag(Qt::FramelessWindowHint);
    // No size was set: it comes from the picture given to the constructor.
    QCOMPARE(b.size(), QSize(84, 24));
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    // Asked again once the window is on screen, as the window system may change the size of a
    // top-level window when showing it.
    QCOMPARE(b.size(), QSize(84, 24));
    QSignalSpy clicked(&b, &ImageButton::clicked);
    QSignalSpy pressed(&b, &ImageButton::mousePressed);
    // The press and the release are sent separately so that they can happen at different places,
    // which mouseClick() does not allow.
    QTest::mousePress(&b, Qt::MouseButton(button), {}, QPoint(10, 10));
    QTest::mouseRelease(&b, Qt::MouseButton(button), {}, releaseAt);
    QCOMPARE(clicked.count(), clicks);
    // Any button reports its press, also those that never click, so mousePressed counts 1 in every
    // row while clicked depends on the row.
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(pressed.at(0).at(0).value<Qt::MouseButton>(), Qt::MouseButton(button));

    // A disabled button does not click (nor take the event).
    b.setEnabled(false);
    // The expected warnings have to be announced before the events are sent. Qt Test fails a test
    // whose announced message never comes, so these lines also prove that the disabled button
    // leaves both events unaccepted.
    QTest::ignoreMessage(QtWarningMsg, "Mouse event \"MousePress\" not accepted by receiving widget");
    QTest::ignoreMessage(QtWarningMsg, "Mouse event \"MouseRelease\" not accepted by receiving widget");
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(10, 10));
    // Compared with the count from before and not with zero, since the first row has already
    // clicked once.
    QCOMPARE(clicked.count(), clicks);
}

void TestGuiChrome::buttonPicture()
{
    ImageButton b(nullptr, FaceFermer);
    // A fixed size keeps the grabs below comparable: images of different sizes are unequal
    // whatever they show.
    b.resize(84, 24);
    QSignalSpy changed(&b, &ImageButton::pictureChanged);
    QCOMPARE(b.picture(), FaceFermer);
    const QImage closeFace = b.grab().toImage();
    b.setPicture(FaceValider);
    QCOMPARE(b.picture(), FaceValider);
    QCOMPARE(changed.count(), 1);
    // The signal carries the new picture's number, so a listener need not ask the button for it.
    QCOMPARE(changed.at(0).at(0).toInt(), FaceValider);
    // Looks at what is painted, not just at the stored number: a button that did not redraw with
    // its new picture would fail.
    QVERIFY(b.grab().toImage() != closeFace);
    b.setPicture(FaceValider); // the same picture again: no change reported
    QCOMPARE(changed.count(), 1);
    b.setPicture(FaceFermer);
    // Going back gives the very same image, so what is painted depends on the current picture and
    // not on the ones before it.
    QCOMPARE(b.grab().toImage(), closeFace);
    b.setPicture(FaceAucune);
    // This value stands for no picture: the button holds a null pixmap and does not keep the last
    // one.
    QVERIFY(b.currentPixmap().isNull());

    // Pictures from another list (the message box's).
    b.setPictureSource(&MsgBoxImage);
    b.setPicture(MsgBoxFaceSurvol);
    // The comparison picture is requested at the button's own pixel ratio; on a scaled screen a 1x
    // picture would be a different image.
    QCOMPARE(b.currentPixmap().toImage(), MsgBoxImage(MsgBoxFaceSurvol, b.devicePixelRatioF()).toImage());
}

void TestGuiChrome::buttonKeyboard_data()
{
    QTest::addColumn<bool>("focusable");
    // Limits the activation keys to Space by a call to setActivationKeys; otherwise the button
    // keeps its default keys.
    QTest::addColumn<bool>("spaceOnly");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("clicks");
    QTest::newRow("focusable, Space") << true << false << int(Qt::Key_Space) << 1;
    QTest::newRow("focusable, Return") << true << false << int(Qt::Key_Return) << 1;
    QTest::newRow("focusable, keypad Enter") << true << false << int(Qt::Key_Enter) << 1;
    QTest::newRow("focusable, Escape") << true << false << int(Qt::Key_Escape) << 0;
    QTest::newRow("focusable, a letter") << true << false << int(Qt::Key_A) << 0;
    // The key that works in the first row must do nothing here, which ties keyboard use to
    // setFocusable.
    QTest::newRow("not focusable, Space") << false << false << int(Qt::Key_Space) << 0;
    QTest::newRow("Space only, Return") << true << true << int(Qt::Key_Return) << 0;
    QTest::newRow("Space only, Space") << true << true << int(Qt::Key_Space) << 1;
}

void TestGuiChrome::buttonKeyboard()
{
    QFETCH(bool, focusable);
    QFETCH(bool, spaceOnly);
    QFETCH(int, key);
    QFETCH(int, clicks);
    ImageButton b(nullptr, FaceRechercher);
    // A button takes no focus unless told to, so it does not pull the focus away from a field when
    // clicked.
    QCOMPARE(b.focusPolicy(), Qt::NoFocus);
    b.setFocusable(focusable);
    // Tab focus and not strong focus: the keyboard reaches the button, but a mouse click does not
    // move the focus to it.
    if (focusable)
        QCOMPARE(b.focusPolicy(), Qt::TabFocus);
    if (spaceOnly)
        b.setActivationKeys({Qt::Key_Space});
    QSignalSpy clicked(&b, &ImageButton::clicked);
    // The key is delivered to the button directly, whether it has the focus or not. In the row
    // that is not focusable it is therefore the button itself that declines the key.
    QTest::keyClick(&b, Qt::Key(key));
    QCOMPARE(clicked.count(), clicks);
}

void TestGuiChrome::buttonNamesFollowTheFace()
{
    ImageButton b(nullptr, FaceValider);
    QCOMPARE(b.accessibleName(), QStringLiteral("Valider"));
    QCOMPARE(b.toolTip(), QStringLiteral("Valider"));
    // The highlighted face has the same name as the normal one, so moving the mouse over a button
    // does not change what a screen reader announces.
    b.setPicture(FaceFermerSurvol);
    QCOMPARE(b.accessibleName(), QStringLiteral("Fermer"));
    // A caption set by hand takes precedence over the picture's and drives both the accessible
    // name and the tooltip.
    b.setCaption(QStringLiteral("Traitement automatique de fichier"));
    QCOMPARE(b.accessibleName(), QStringLiteral("Traitement automatique de fichier"));
    QCOMPARE(b.toolTip(), QStringLiteral("Traitement automatique de fichier"));
    // The picture changes underneath, but the caption set by hand remains.
    b.setPicture(FaceRechercher);
    QCOMPARE(b.toolTip(), QStringLiteral("Traitement automatique de fichier"));
    // An empty caption hands the naming back to the picture. The current one is used, set two
    // steps earlier, not the one shown when the caption was written.
    b.setCaption(QString());
    QCOMPARE(b.toolTip(), QStringLiteral("Rechercher"));

    // Every button carries its French caption, the same under the mouse.
    const QList<std::tuple<int, int, const char *>> captions = {
        {FaceCredits, FaceCreditsSurvol, "Créditer"},
        {FaceCompte, FaceCompteSurvol, "Mon compte"},
        {FaceOptions, FaceOptionsSurvol, "Options"},
        {FaceRechercher, FaceRechercherSurvol, "Rechercher"},
        {FaceQuitter, FaceQuitterSurvol, "Fermer"},
        {FaceReduire, FaceReduireSurvol, "Réduire"},
        {FaceApropos, FaceAproposSurvol, "A propos"},
        {FaceFermer, FaceFermerSurvol, "Fermer"},
        {FaceValider, FaceValiderSurvol, "Valider"},
        {FaceInfoPlus, FaceInfoPlusSurvol, "Infos +"},
        {FaceAccederResultat, FaceAccederResultatSurvol, "Accéder au résultat"},
        {FaceAccueil, FaceAccueilSurvol, "Accueil"},
        {FaceStopperTraitement, FaceStopperTraitementSurvol, "Arrêter le traitement"},
        {FaceTraitFermer, FaceTraitFermerSurvol, "Fermer"},
        {FaceMentions, FaceMentionsSurvol, "Mentions légales"},
        {FacePartager, FacePartagerSurvol, "Partager"},
        {FaceSignaler, FaceSignalerSurvol, "Signaler - Suggérer"},
    };
    // The expected texts are UTF-8 literals and are decoded as such for the accents. Three of the
    // pairs share the caption "Fermer", so a caption does not identify a picture.
    for (const auto &[normal, hover, caption] : captions) {
        QCOMPARE(SkinImageCaption(normal), QString::fromUtf8(caption));
        QCOMPARE(SkinImageCaption(hover), QString::fromUtf8(caption));
    }
}

// Follows the path an assistive tool takes: it finds the button by role and name and presses it by
// an action name, without any mouse or key event.
void TestGuiChrome::buttonAccessibleAction()
{
    ImageButton b(nullptr, FaceCompte);
    b.show();
    QVERIFY(QTest::qWaitForWindowExposed(&b));
    // The interface is owned by Qt's accessibility cache and must not be deleted here.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(&b);
    QVERIFY(iface);
    QCOMPARE(iface->role(), QAccessible::Button);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Mon compte"));
    QAccessibleActionInterface *actions = iface->actionInterface();
    QVERIFY(actions);
    // The action is looked up before it is used, because doAction() reports nothing when it is
    // given a name it does not know.
    QVERIFY(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    QSignalSpy clicked(&b, &ImageButton::clicked);
    actions->doAction(QAccessibleActionInterface::pressAction());
    // The action ends in the same clicked signal as the mouse and the keyboard, so the windows
    // need no separate handling for it.
    QCOMPARE(clicked.count(), 1);
}

void TestGuiChrome::buttonMouseMoveAndPointer()
{
    QWidget host;
    host.resize(200, 100);
    // Starts with the highlighted face, so a button that reset its own picture on a mouse move
    // would be caught below.
    ImageButton b(&host, FaceRechercherSurvol);
    b.move(20, 20);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy moved(&b, &ImageButton::mouseMoved);
    QTest::mouseMove(&b, QPoint(30, 10));
    // The move can arrive through the window system and the event loop, so the test waits for it
    // rather than looking at once.
    QTRY_VERIFY_WITH_TIMEOUT(!moved.isEmpty(), 2000);
    // The last report is taken, since more than one move may have come in. The position is
    // relative to the button, not to the host, in which the button stands at 20,20.
    QCOMPARE(moved.last().at(0).toPoint(), QPoint(30, 10));
    // The button keeps its picture: highlighting is the window's business.
    QCOMPARE(b.picture(), FaceRechercherSurvol);

    QCOMPARE(b.cursor().shape(), Qt::ArrowCursor);
    b.setHandPointer(true);
    QCOMPARE(b.cursor().shape(), Qt::BitmapCursor);
    // The hot spot travels with the bitmap; without it the click point would be somewhere other
    // than the finger tip.
    QCOMPARE(b.cursor().hotSpot(), HandCursorHotSpot);
    // Switching the hand off restores the arrow, so the setting works both ways.
    b.setHandPointer(false);
    QCOMPARE(b.cursor().shape(), Qt::ArrowCursor);
}

// ---------------------------------------------------------------------------
// Message box

void TestGuiChrome::messageBoxLayout()
{
    // The variables the hook writes to are declared before the seam, so they are destroyed after
    // it and the hook never holds dangling references.
    BoxSnapshot seen;
    QPointer<FrmMsgBox> box;
    // AfficheMessage returns only when the box has closed, so the hook is the one place where the
    // box can be examined.
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        box = b;
        seen = Snapshot(b);
        // Without this call AfficheMessage would keep waiting and the test would hang.
        b->close();
    });
    const QString body = QStringLiteral("Première phrase.\r\n\r\nSeconde phrase.");
    AfficheMessage(QStringLiteral("Copie effectuée"), body);

    QVERIFY(box.isNull()); // closed means destroyed
    QCOMPARE(seen.objectName, QStringLiteral("frmMsgBox"));
    QCOMPARE(seen.windowTitle, QStringLiteral("Compteur personnalisé"));
    QCOMPARE(seen.title, QStringLiteral("Copie effectuée"));
    // The label keeps the text as passed, with its CR LF pairs, unlike the balloon, which turns
    // them into plain line feeds.
    QCOMPARE(seen.body, body);
    QVERIFY(seen.visible);
    QVERIFY(seen.frameless);
    QVERIFY(seen.modal);
    QCOMPARE(seen.size, QSize(401, 161));
    // Only the title's position is fixed. Its size follows from the text and the font, which
    // messageBoxLongTexts covers.
    QCOMPARE(seen.titleGeometry.topLeft(), QPoint(63, 15));
    QCOMPARE(seen.textGeometry, QRect(63, 39, 322, 85));
    QCOMPARE(seen.buttonGeometry, QRect(157, 128, 84, 24));
    QCOMPARE(seen.buttonPicture, 1);
    QVERIFY(seen.textWraps);
    QVERIFY(!seen.titleWraps);
    QVERIFY(seen.titleFont.bold());
    // A point is 1/72 of an inch, so 12 * 96 / 72 gives 16 pixels. The size is compared in pixels
    // so that the screen's own resolution plays no part.
    QCOMPARE(seen.titleFont.pixelSize(), 16); // Arial 12 pt at 96 dpi
    // This is the family actually in use, so the test depends on which fonts are installed.
    QCOMPARE(seen.titleFamily, QStringLiteral("Liberation Sans"));
    QVERIFY(seen.textFont.bold());
    // 8.25 * 96 / 72 gives 11 pixels.
    QCOMPARE(seen.textFont.pixelSize(), 11); // Arial 8.25 pt
    QCOMPARE(seen.textColour, QColor(0x40, 0x40, 0x40));
    // Shaped from its skin.
    QVERIFY(!seen.mask.isEmpty());
    QVERIFY(!seen.mask.contains(QPoint(0, 0)));
    // Column 400 is the last of the 401 pixel wide skin and lies beyond its 400 pixel frame, so it
    // is not part of the window even half way down.
    QVERIFY(!seen.mask.contains(QPoint(400, 80)));
    QVERIFY(seen.mask.contains(QPoint(200, 80)));
    // The record keeps the title and the body exactly as given. The outer parentheses are needed
    // because the preprocessor would otherwise split the list at its commas.
    QCOMPARE(RecentMessages(), (QList<QPair<QString, QString>>{{QStringLiteral("Copie effectuée"), body}}));
}

void TestGuiChrome::messageBoxLongTexts()
{
    // shortBottomInk starts at -1, so the 0 expected at the end can only come from the second
    // box's hook and not from a hook that never ran.
    int lineHeight = 0, neededHeight = 0, titleWidth = 0, titleNeeded = 0, bottomInk = 0, shortBottomInk = -1;
    QSize textSize, boxSize;
    QString longTitle = QStringLiteral("Compte épuisé durant le traitement");
    QString longBody;
    // Twelve repetitions make a text that needs far more lines than the label has room for; the
    // check on neededHeight proves it for the font in use.
    for (int i = 0; i < 12; ++i)
        longBody += QStringLiteral("Votre compte ne dispose plus d'unités suffisantes pour poursuivre. ");
    // One hook serves both messages and tells them apart by their title.
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        QLabel *texte = b->lblTexte();
        QLabel *titre = b->lblTitre();
        if (b->Titre() == longTitle) {
            lineHeight = texte->fontMetrics().height();
            // The height the label would need for the whole text when wrapped to its width of 322.
            // It is compared with the 85 pixels available, since size() alone does not tell
            // whether anything was cut.
            neededHeight = texte->heightForWidth(322);
            textSize = texte->size();
            boxSize = b->size();
            titleWidth = titre->width();
            titleNeeded = titre->fontMetrics().horizontalAdvance(longTitle);
            // The last rows of the label carry text: it runs to the edge and is cut there.
            bottomInk = DarkPixelsInRows(texte->grab().toImage(), 85 - lineHeight, 85);
        } else {
            // The control case: a single word leaves the bottom rows blank. This shows that the
            // dark pixels counted for the long text are text and not part of the background.
            shortBottomInk = DarkPixelsInRows(texte->grab().toImage(), 85 - lineHeight, 85);
        }
        b->close();
    });
    AfficheMessage(longTitle, longBody);
    AfficheMessage(QStringLiteral("Impression"), QStringLiteral("Court."));
    QVERIFY(neededHeight > 85);         // wraps inside the 322 pixels, onto more lines than fit
    // The long text is cut off by the label's fixed height, so the button below it always stays
    // reachable.
    QCOMPARE(textSize, QSize(322, 85)); // the label does not grow
    QCOMPARE(boxSize, QSize(401, 161)); // nor does the box
    QVERIFY(bottomInk > 0);
    QCOMPARE(shortBottomInk, 0);
    QVERIFY(titleWidth >= titleNeeded); // the title is never shortened
}

void TestGuiChrome::messageBoxIsFreshEveryTime()
{
    QList<QPointer<FrmMsgBox>> boxes;
    QList<int> picturesAtShow;
    QList<bool> earlierGone;
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        // Looked up before the new box is added, otherwise the box just shown would itself count
        // as one that is still alive. On the first call the list is empty and all_of gives true.
        earlierGone.append(
            std::all_of(boxes.begin(), boxes.end(), [](const QPointer<FrmMsgBox> &p) { return p.isNull(); }));
        boxes.append(b);
        // The picture is read before the next line changes it, so it shows the state in which the
        // box opened.
        picturesAtShow.append(b->btQuitter()->picture());
        b->btQuitter()->setPicture(MsgBoxFaceSurvol); // left highlighted when it closes
        b->close();
    });
    AfficheMessage(QStringLiteral("Perte de connexion"), QStringLiteral("Un"));
    AfficheMessage(QStringLiteral("Perte de connexion"), QStringLiteral("Deux"));
    QCOMPARE(boxes.size(), 2);
    // If one box were reused, the second entry would be the highlighted face that the first call
    // left behind.
    QCOMPARE(picturesAtShow, (QList<int>{MsgBoxFace, MsgBoxFace}));
    // The second value is the one that matters: the first box is already destroyed when the second
    // one is shown.
    QCOMPARE(earlierGone, (QList<bool>{true, true}));
    QVERIFY(boxes.at(0).isNull() && boxes.at(1).isNull());
}

void TestGuiChrome::messageBoxHover()
{
    QList<int> pictures;
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        // The checks in this hook return from the lambda only, not from the test, so the guard is
        // what closes the box after a failure.
        CloseOnExit guard{b};
        // Mouse moves need a window that is on screen, so the moves wait for it to be exposed.
        QVERIFY(QTest::qWaitForWindowExposed(b));
        ImageButton *bt = b->btQuitter();
        auto record = [&] { pictures.append(bt->picture()); };
        QTest::mouseMove(bt, QPoint(40, 12)); // over the button
        // The highlight may follow the move only after the event loop has run, hence the repeated
        // comparison, with two seconds as the limit.
        QTRY_COMPARE_WITH_TIMEOUT(bt->picture(), MsgBoxFaceSurvol, 2000);
        record();
        // The point 30,110 is left of the text label, which starts at x = 63, and above the
        // button, which starts at y = 128, so the box itself gets the move.
        QTest::mouseMove(b, QPoint(30, 110)); // bare background
        QTRY_COMPARE_WITH_TIMEOUT(bt->picture(), MsgBoxFace, 2000);
        record();
        QTest::mouseMove(bt, QPoint(20, 12));
        QTRY_COMPARE_WITH_TIMEOUT(bt->picture(), MsgBoxFaceSurvol, 2000);
        // The point lies inside the text label, which covers x 63 to 384 and y 39 to 123. The
        // highlight must go out there too, although a child widget is under the mouse.
        QTest::mouseMove(b, QPoint(200, 80)); // over the body text: still the box
        QTRY_COMPARE_WITH_TIMEOUT(bt->picture(), MsgBoxFace, 2000);
        record();
        // Straight off the box: no event tells it, the highlight stays.
        QTest::mouseMove(bt, QPoint(20, 12));
        QTRY_COMPARE_WITH_TIMEOUT(bt->picture(), MsgBoxFaceSurvol, 2000);
        // The two Leave events are sent by hand, to the button and to the box, in place of a real
        // pointer that jumps to another window. No move over the box follows them.
        QEvent leaveButton(QEvent::Leave), leaveBox(QEvent::Leave);
        QApplication::sendEvent(bt, &leaveButton);
        QApplication::sendEvent(b, &leaveBox);
        // Leaves time for a delayed reaction, which would show up in the last record.
        QTest::qWait(20);
        record();
    });
    AfficheMessage(QStringLiteral("Impression"), QStringLiteral("Texte"));
    // 2 is the highlight and 1 the normal face. The return to the button between the second and
    // the third record is not recorded, which is why 1 stands twice in a row.
    QCOMPARE(pictures, (QList<int>{2, 1, 1, 2}));
}

void TestGuiChrome::messageBoxKeys_data()
{
    // Decides whether Tab is pressed first to take the focus to the button.
    QTest::addColumn<bool>("toButton");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("closes");
    // Return, Enter and Escape close a message like any dialog, wherever the focus stands.
    QTest::newRow("Return on the box") << false << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on the box") << false << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape on the box") << false << int(Qt::Key_Escape) << true;
    // Space belongs to the button: with the focus on the box it does nothing, and only the last
    // row, on the button, closes with it.
    QTest::newRow("Space on the box") << false << int(Qt::Key_Space) << false;
    QTest::newRow("Return on the button") << true << int(Qt::Key_Return) << true;
    QTest::newRow("Enter on the button") << true << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape on the button") << true << int(Qt::Key_Escape) << true;
    QTest::newRow("a letter on the box") << false << int(Qt::Key_A) << false;
    // Keyboard users reach the button with Tab and press it with Space too.
    QTest::newRow("Space on the button") << true << int(Qt::Key_Space) << true;
}

void TestGuiChrome::messageBoxKeys()
{
    QFETCH(bool, toButton);
    QFETCH(int, key);
    QFETCH(bool, closes);
    bool closedByKey = false;
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        CloseOnExit guard{b};
        // The focus is assigned only once the window is active; before that focusWidget() could
        // still be null.
        QVERIFY(QTest::qWaitForWindowActive(b));
        // The box opens with the focus on itself; Tab takes it to the button.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(b));
        // The way to the button is a real Tab key and not setFocus(), so the test also shows that
        // the keyboard can get there.
        if (toButton) {
            QTest::keyClick(b, Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(b->btQuitter()));
        }
        // The key goes to whichever widget has the focus, as a real one would, so rows for the
        // button also test keys it has to leave to the box.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
        QTest::qWait(20);
        // Read before the hook ends, as the guard then closes the box in any case and the result
        // would always be true.
        closedByKey = b->IsClosed();
        if (!closedByKey)
            QVERIFY(b->isVisible());
    });
    AfficheMessage(QStringLiteral("Nouvelle version disponible"), QStringLiteral("Texte"));
    // Compared here, outside the hook, where a failure ends the test itself.
    QCOMPARE(closedByKey, closes);
}

void TestGuiChrome::messageBoxClickEndsTheWait()
{
    // Records the order of events. If AfficheMessage did not wait, "returned" would come before
    // "click".
    QStringList steps;
    // This hook returns without closing the box, so the wait really begins; only the click ends
    // it.
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        steps << QStringLiteral("shown");
        // Clicked from inside the box's own wait, as a user would.
        QTimer::singleShot(0, b, [&steps, b] {
            steps << QStringLiteral("click");
            QTest::mouseClick(b->btQuitter(), Qt::LeftButton, {}, QPoint(40, 12));
        });
    });
    AfficheMessage(QStringLiteral("Crédit insuffisant !"), QStringLiteral("Texte"));
    steps << QStringLiteral("returned");
    QCOMPARE(steps, (QStringList{QStringLiteral("shown"), QStringLiteral("click"), QStringLiteral("returned")}));
}

void TestGuiChrome::messageBoxLetsEventsRun()
{
    int ticks = 0;
    // The timer belongs to the test and not to the box: it stands for the rest of the program,
    // whose events must go on while a message is open.
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&] { ++ticks; });
    ticker.start();
    QElapsedTimer clock;
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        clock.start();
        // Close once the ticker ran a few times inside the wait (or give up
        // after two seconds, which fails below).
        auto *poll = new QTimer(b);
        // The box pointer is captured by value: it is a parameter of the hook, which has returned
        // by the time the timer fires. The other variables belong to the test, which is still
        // waiting in AfficheMessage, so references to them stay valid.
        connect(poll, &QTimer::timeout, b, [&, b] {
            if (ticks >= 5 || clock.elapsed() > 2000)
                b->close();
        });
        // Ticks from before this point are discarded, so only those that happen during the wait
        // count.
        ticks = 0;
        poll->start(5);
    });
    AfficheMessage(QStringLiteral("Compte inexistant !"), QStringLiteral("Texte"));
    // The number of ticks decides. A wait that held events back would also hold back the poll
    // timer, so the two second limit covers only a ticker that runs too slowly.
    QVERIFY2(ticks >= 5, qPrintable(QString::number(ticks)));
}

void TestGuiChrome::messageBoxCentring_data()
{
    QTest::addColumn<QString>("owner");
    QTest::newRow("over the given owner") << "given";
    QTest::newRow("over frmMain when none given") << "frmMain";
    QTest::newRow("on the screen with no window") << "none";
    QTest::newRow("on the screen while the owner is hidden") << "hidden";
}

void TestGuiChrome::messageBoxCentring()
{
    QFETCH(QString, owner);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    // Placed off the centre of the screen, so the two expected positions cannot be confused: the
    // centre of this rectangle is at 309,259.
    window.setGeometry(60, 50, 500, 420);
    // The name is what makes this window the one to centre over when no owner is passed.
    if (owner == QLatin1String("frmMain"))
        window.setObjectName(QStringLiteral("frmMain"));
    // In the "hidden" row the window is passed as owner but is never shown; in the "none" row it
    // is neither shown nor passed.
    if (owner != QLatin1String("hidden") && owner != QLatin1String("none")) {
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
    }
    QRect where;
    MessageBoxSeam seam([&](FrmMsgBox *b) {
        where = b->geometry();
        b->close();
    });
    AfficheMessage(QStringLiteral("Titre"), QStringLiteral("Texte"),
                   owner == QLatin1String("given") || owner == QLatin1String("hidden") ? &window : nullptr);
    // A given owner or frmMain counts only while it is visible. Otherwise the centre of the
    // available screen area is used, which leaves out a task bar.
    const QPoint expected = owner == QLatin1String("given") || owner == QLatin1String("frmMain")
        ? window.frameGeometry().center()
        : QGuiApplication::primaryScreen()->availableGeometry().center();
    // Two pixels are allowed in total, x and y added together, because the centres of odd and even
    // sizes round differently; the box is 401 by 161.
    QVERIFY2((where.center() - expected).manhattanLength() <= 2,
             qPrintable(QStringLiteral("%1,%2 vs %3,%4")
                            .arg(where.center().x())
                            .arg(where.center().y())
                            .arg(expected.x())
                            .arg(expected.y())));
}

// Shows that seams nest like scopes: the innermost one handles the boxes, and its end brings back
// the one outside it. The record of recent messages is shared by all of them.
void TestGuiChrome::messageBoxSeam()
{
    QStringList outerSaw;
    {
        MessageBoxSeam outer([&](FrmMsgBox *b) {
            outerSaw << b->Titre();
            b->close();
        });
        {
            MessageBoxSeam inner; // closes every box at once
            AfficheMessage(QStringLiteral("Un"), QStringLiteral("1"));
            AfficheMessage(QStringLiteral("Deux"), QStringLiteral("2"));
            // A seam lists the messages shown while it is the active one, in the order they came.
            QCOMPARE(inner.Titles(), (QStringList{QStringLiteral("Un"), QStringLiteral("Deux")}));
            QCOMPARE(inner.Messages().at(1), qMakePair(QStringLiteral("Deux"), QStringLiteral("2")));
        }
        AfficheMessage(QStringLiteral("Trois"), QStringLiteral("3"));
        QCOMPARE(outerSaw, QStringList{QStringLiteral("Trois")}); // the outer hook is back
    }
    // The record still holds all three messages, including the two shown under the inner seam,
    // which no longer exists. The exact number relies on init() starting with an empty record.
    QCOMPARE(RecentMessages().size(), 3);
    ClearRecentMessages();
    QVERIFY(RecentMessages().isEmpty());
}

// ---------------------------------------------------------------------------
// Splash

void TestGuiChrome::splash()
{
    // Everything up to show() is checked on the hidden window, so it has its shape, size and place
    // before it first appears.
    FrmSplash s;
    QCOMPARE(s.objectName(), QStringLiteral("frmSplash"));
    QCOMPARE(s.windowTitle(), QStringLiteral("Démarrage de Trivane"));
    QCOMPARE(s.size(), QSize(401, 161));
    QVERIFY(s.windowFlags().testFlag(Qt::FramelessWindowHint));
    QCOMPARE(s.windowType(), Qt::Window); // a task-bar window, unlike the box's tool window
    QVERIFY(!s.windowIcon().isNull());
    QVERIFY(!s.mask().isEmpty());
    QVERIFY(!s.mask().contains(QPoint(0, 0)));
    QVERIFY(s.mask().contains(QPoint(200, 80)));
    // The splash must not take the keyboard away from another window during start-up.
    QCOMPARE(s.focusPolicy(), Qt::NoFocus);
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // The same tolerance as for the message box, for the rounding of an odd width and height.
    QVERIFY((s.geometry().center() - centre).manhattanLength() <= 2);

    s.show();
    QVERIFY(QTest::qWaitForWindowExposed(&s));
    // No input does anything to it.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(200, 80));
    // The keys are sent straight to the window, so it is the window that ignores them and not a
    // missing focus that keeps them away.
    QTest::keyClick(&s, Qt::Key_Escape);
    QTest::keyClick(&s, Qt::Key_F4, Qt::AltModifier);
    QVERIFY(s.isVisible());
    // Only the program itself takes the splash down.
    s.hide(); // the start-up's last step
    QVERIFY(!s.isVisible());
}

// ---------------------------------------------------------------------------
// Balloon

void TestGuiChrome::balloonDefaults_data()
{
    // The properties are read by name through the meta-object system, so these spellings are part
    // of the interface.
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("VisibleTime") << QByteArray("VisibleTime") << QVariant(5000);
    QTest::newRow("DelayTime") << QByteArray("DelayTime") << QVariant(500);
    QTest::newRow("Icon") << QByteArray("Icon") << QVariant(0);
    // Zero does not mean black here: as long as it stands, the popup uses the system's tooltip
    // colours.
    QTest::newRow("ForeColor") << QByteArray("ForeColor") << QVariant(quint32(0));
    QTest::newRow("BackColor") << QByteArray("BackColor") << QVariant(quint32(0));
    QTest::newRow("Title") << QByteArray("Title") << QVariant(QString());
    QTest::newRow("TipText") << QByteArray("TipText") << QVariant(QString());
    QTest::newRow("Style") << QByteArray("Style") << QVariant(0);
    QTest::newRow("Centered") << QByteArray("Centered") << QVariant(false);
    QTest::newRow("PopupOnDemand") << QByteArray("PopupOnDemand") << QVariant(false);
}

void TestGuiChrome::balloonDefaults()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    CBalloonToolTip tt;
    // An unknown name gives an invalid QVariant, which equals none of the values above, so a
    // renamed property fails here.
    QCOMPARE(tt.property(property.constData()), value);
    // Constructing the object makes no window; only CreateToolTip does.
    QVERIFY(!tt.Popup());
}

void TestGuiChrome::balloonReadsBackWrites_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("VisibleTime 4") << QByteArray("VisibleTime") << QVariant(4);
    // The value is kept as written and not clamped to zero.
    QTest::newRow("VisibleTime negative") << QByteArray("VisibleTime") << QVariant(-1);
    QTest::newRow("DelayTime 0") << QByteArray("DelayTime") << QVariant(0);
    QTest::newRow("Icon 3") << QByteArray("Icon") << QVariant(3);
    QTest::newRow("ForeColor") << QByteArray("ForeColor") << QVariant(quint32(0x00123456));
    QTest::newRow("BackColor white") << QByteArray("BackColor") << QVariant(quint32(0x00FFFFFF));
    QTest::newRow("Title") << QByteArray("Title") << QVariant(QStringLiteral("Mot de passe non renseigné"));
    // The property keeps the CR LF pair; only the popup's own text has it turned into a line feed.
    QTest::newRow("TipText with CR LF") << QByteArray("TipText") << QVariant(QStringLiteral("12 rue\r\n75002 PARIS"));
    QTest::newRow("Style 1") << QByteArray("Style") << QVariant(1);
    // Neither of the two styles used elsewhere in these tests, yet it is stored and read back
    // unchanged.
    QTest::newRow("Style 7") << QByteArray("Style") << QVariant(7);
    QTest::newRow("Centered") << QByteArray("Centered") << QVariant(true);
    QTest::newRow("PopupOnDemand") << QByteArray("PopupOnDemand") << QVariant(true);
}

void TestGuiChrome::balloonReadsBackWrites()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QWidget host;
    CBalloonToolTip tt;
    // setProperty() returns true only for a declared property, so a misspelt name cannot pass by
    // being added as a dynamic one.
    QVERIFY(tt.setProperty(property.constData(), value));
    QCOMPARE(tt.property(property.constData()), value);
    // The same on a live balloon, and after it is gone.
    tt.CreateToolTip(&host);
    QVERIFY(tt.setProperty(property.constData(), value));
    QCOMPARE(tt.property(property.constData()), value);
    // Destroy removes the window but not the settings, which belong to the object and serve for
    // the next creation.
    tt.Destroy();
    QCOMPARE(tt.property(property.constData()), value);
}

void TestGuiChrome::balloonDestroy()
{
    QWidget host;
    CBalloonToolTip tt;
    // With no window to remove, the call does nothing, and it can be repeated.
    tt.Destroy(); // never created
    tt.Destroy();
    QVERIFY(!tt.Popup());
    tt.SetTitle(QStringLiteral("Titre"));
    tt.SetPopupOnDemand(true);
    tt.CreateToolTip(&host);
    // A guarded pointer, since the test needs to see when the window is deleted without touching
    // it afterwards.
    QPointer<BalloonPopup> first = tt.Popup();
    QVERIFY(first);
    QVERIFY(!first->isVisible()); // created hidden
    tt.CreateToolTip(&host);      // replaces the first window
    // Checked right after the call: the old window is deleted at once and not left for the event
    // loop, so two popups never exist together.
    QVERIFY(first.isNull());
    QPointer<BalloonPopup> second = tt.Popup();
    QVERIFY(second);
    tt.Show(&host, 5, 5);
    tt.Destroy();
    QVERIFY(second.isNull());
    QVERIFY(!tt.Popup());
    tt.Destroy(); // twice in a row
    QVERIFY(!tt.Popup());
    // Show does not create a window by itself; after Destroy it needs a new CreateToolTip.
    tt.Show(&host, 5, 5); // without a window: nothing
    QVERIFY(!tt.Popup());
    QCOMPARE(tt.Title(), QStringLiteral("Titre"));
    tt.CreateToolTip(&host); // the same object can be created again
    // The title was written before the first creation and has outlived two windows.
    QCOMPARE(tt.Popup()->title(), QStringLiteral("Titre"));
}

void TestGuiChrome::balloonShowPointsAtThePoint_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QPoint>("point"); // in the host's client area; -1: that far from the screen's edge
    QTest::addColumn<bool>("below");   // the balloon hangs below its point
    QTest::newRow("balloon, number field 10,18") << 1 << QPoint(10, 18) << true;
    QTest::newRow("balloon, former holder label") << 1 << QPoint(125, 80) << true;
    // Thirty pixels leave no room for the text to the right of the point, so the body has to move
    // left while the tip stays in place.
    QTest::newRow("balloon near the right edge of the screen") << 1 << QPoint(-30, 40) << true;
    // There is no room below the point, so the balloon turns over and stands above it.
    QTest::newRow("balloon near the bottom of the screen") << 1 << QPoint(40, -20) << false;
    QTest::newRow("rectangle") << 0 << QPoint(10, 18) << true;
}

void TestGuiChrome::balloonShowPointsAtThePoint()
{
    QFETCH(int, style);
    QFETCH(QPoint, point);
    QFETCH(bool, below);
    QWidget host;
    point = ShowBalloonHost(host, point);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    CBalloonToolTip tt;
    // The settings come before CreateToolTip because some of them, the style among them, take
    // effect only at creation.
    tt.SetStyle(style);
    tt.SetIcon(0);
    tt.SetTitle(QStringLiteral("DURAND Pierre"));
    tt.SetTipText(QStringLiteral("3 avenue Victor Hugo\r\n69002 LYON"));
    tt.SetVisibleTime(4);
    tt.SetPopupOnDemand(true);
    tt.CreateToolTip(&host);
    // Show takes coordinates in the host's client area, while the popup reports its tip in global
    // ones; the comparison below maps between them.
    tt.Show(&host, point.x(), point.y());
    BalloonPopup *popup = tt.Popup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    const QPoint global = host.mapToGlobal(point);
    QCOMPARE(popup->tipPoint(), global);
    if (style == 1) {
        // A balloon that hangs below its point has its pointer on the upper side, so pointsUp()
        // and below mean the same.
        QCOMPARE(popup->pointsUp(), below);
        // When hanging, the popup's top row is the tip's row. When standing, its bottom must reach
        // at least to within four pixels of the point.
        QVERIFY(below ? popup->y() == global.y() : popup->geometry().bottom() >= global.y() - 4);
    } else {
        // The rectangle has no pointer: its top left corner itself stands on the point.
        QCOMPARE(popup->pos(), global);
    }
    // The whole balloon is on the screen.
    QVERIFY(screen.contains(popup->geometry()));
}

void TestGuiChrome::balloonIsANonActivatingPopup()
{
    QWidget host;
    host.resize(200, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    CBalloonToolTip tt;
    tt.SetStyle(1);
    // With this set the popup appears through Show and not through the mouse entering the host.
    tt.SetPopupOnDemand(true);
    tt.SetTipText(QStringLiteral("Texte"));
    tt.CreateToolTip(&host);
    BalloonPopup *popup = tt.Popup();
    QCOMPARE(popup->objectName(), QStringLiteral("CBalloonToolTip"));
    QVERIFY(popup->isWindow());
    // The tooltip window type keeps the popup out of the task bar and above its host.
    QCOMPARE(popup->windowType(), Qt::ToolTip);
    QVERIFY(popup->windowFlags().testFlag(Qt::FramelessWindowHint));
    // Without this attribute, showing the balloon could take the activation from the window in
    // which the user is typing.
    QVERIFY(popup->testAttribute(Qt::WA_ShowWithoutActivating));
    tt.Show(&host, 10, 10);
    QVERIFY(popup->isVisible());
    QVERIFY(!popup->isActiveWindow());
    QVERIFY(QApplication::focusWidget() != popup);
}

void TestGuiChrome::balloonWritesBeforeCreation()
{
    QWidget host;
    CBalloonToolTip tt;
    tt.SetTipText(QStringLiteral("Avant"));
    tt.SetTitle(QStringLiteral("Login non renseigné"));
    tt.SetIcon(1);
    tt.SetForeColor(0x0000FF00); // green, 0x00BBGGRR
    QVERIFY(!tt.Popup());        // nothing exists yet to send them to
    tt.CreateToolTip(&host);
    BalloonPopup *popup = tt.Popup();
    QVERIFY(popup);
    // The values written beforehand are handed over in one go at creation.
    QCOMPARE(popup->text(), QStringLiteral("Avant"));
    QCOMPARE(popup->title(), QStringLiteral("Login non renseigné"));
    QCOMPARE(popup->icon(), 1);
    QCOMPARE(popup->textColour(), QColor(0, 255, 0));
    // BackColor was never written, so the system's colour applies although the text colour was
    // set: the two are independent.
    QCOMPARE(popup->backColour(), QToolTip::palette().color(QPalette::Inactive, QPalette::ToolTipBase));
}

void TestGuiChrome::balloonLiveTitle_data()
{
    // clang-format off
    QTest::addColumn<int>("iconAtCreation");
    QTest::addColumn<int>("iconWritten"); // -1: not written
    QTest::addColumn<QString>("titleWritten");
    // What the live popup must still show after the writes, which is not always what was written.
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<int>("shownIcon");
    // With icon 0 a title written on a live popup stays in the object and reaches the screen only
    // with the next creation.
    QTest::newRow("Icon 0: a new title waits") << 0 << -1 << "Nouveau" << "Ancien" << 0;
    QTest::newRow("Icon 1: a new title shows") << 1 << -1 << "Nouveau" << "Nouveau" << 1;
    QTest::newRow("Icon 1: an empty title is not sent") << 1 << -1 << "" << "Ancien" << 1;
    QTest::newRow("Icon written non-zero: sent with the title") << 0 << 2 << "" << "Ancien" << 2;
    // The popup keeps icon 1: writing 0 does not reach the live window, although the property now
    // holds 0.
    QTest::newRow("Icon written 0: nothing sent") << 1 << 0 << "" << "Ancien" << 1;
    // clang-format on
}

void TestGuiChrome::balloonLiveTitle()
{
    QFETCH(int, iconAtCreation);
    QFETCH(int, iconWritten);
    QFETCH(QString, titleWritten);
    QFETCH(QString, shownTitle);
    QFETCH(int, shownIcon);
    QWidget host;
    host.show();
    CBalloonToolTip tt;
    tt.SetStyle(1);
    tt.SetIcon(iconAtCreation);
    tt.SetTitle(QStringLiteral("Ancien"));
    tt.SetPopupOnDemand(true);
    tt.CreateToolTip(&host);
    tt.Show(&host, 10, 10);
    // Taken before any write, for the rows in which nothing may change.
    const QImage before = tt.Popup()->grab().toImage();
    if (iconWritten >= 0)
        tt.SetIcon(iconWritten);
    // In the rows that write an icon, an empty string means that no title is written. In the rows
    // without one it is written as it stands, which is how the empty title of the third row gets
    // tested.
    if (iconWritten < 0 || !titleWritten.isEmpty())
        tt.SetTitle(titleWritten);
    QCOMPARE(tt.Popup()->title(), shownTitle);
    QCOMPARE(tt.Popup()->icon(), shownIcon);
    // Applies when the expected title and icon are still those of the creation; the popup must
    // then be the same to the pixel, not only in what it reports.
    if (shownTitle == QLatin1String("Ancien") && shownIcon == iconAtCreation)
        QCOMPARE(tt.Popup()->grab().toImage(), before); // nothing changed on screen
    // The next CreateToolTip takes whatever was written.
    tt.CreateToolTip(&host);
    // This covers the first row too, where the live popup held "Ancien" back: the new one has
    // "Nouveau".
    QCOMPARE(tt.Popup()->title(), tt.Title());
}

void TestGuiChrome::balloonLiveTextAndColours()
{
    QWidget host;
    host.show();
    CBalloonToolTip tt;
    tt.SetStyle(1);
    tt.SetPopupOnDemand(true);
    tt.SetTipText(QStringLiteral("Une ligne"));
    tt.CreateToolTip(&host);
    tt.Show(&host, 10, 10);
    BalloonPopup *popup = tt.Popup();
    // The height for one line is the reference for the growth below, so no font-dependent number
    // is needed.
    const int oneLine = popup->height();
    const QPoint tip = popup->tipPoint();
    tt.SetTipText(QStringLiteral("Première ligne\r\nSeconde ligne"));
    // The popup holds a plain line feed although CR LF was written.
    QCOMPARE(popup->text(), QStringLiteral("Première ligne\nSeconde ligne"));
    QVERIFY(popup->height() > oneLine); // "\r\n" breaks the line
    QCOMPARE(popup->tipPoint(), tip);   // and the pointer stays on its spot

    const QPalette system = QToolTip::palette();
    // The inactive colour group is used because a balloon never becomes the active window.
    QCOMPARE(popup->textColour(), system.color(QPalette::Inactive, QPalette::ToolTipText));
    QCOMPARE(popup->backColour(), system.color(QPalette::Inactive, QPalette::ToolTipBase));
    // The lowest byte is red, the reverse of Qt's own 0xRRGGBB order: 0x000000FF gives 255,0,0.
    tt.SetForeColor(0x000000FF); // red
    QCOMPARE(popup->textColour(), QColor(255, 0, 0));
    // Blue is the third byte from the right, so 0x00FF0000 gives 0,0,255.
    tt.SetBackColor(0x00FF0000); // blue
    QCOMPARE(popup->backColour(), QColor(0, 0, 255));
    // Writing 0 on a live popup brings the system colour back at once; the background set above is
    // not touched by it.
    tt.SetForeColor(0);
    QCOMPARE(popup->textColour(), system.color(QPalette::Inactive, QPalette::ToolTipText));
    QCOMPARE(popup->backColour(), QColor(0, 0, 255));

    // Written while live, a delay or a style waits for the next creation.
    tt.SetStyle(0);
    // The popup still has the shape it was created with, although Style already reads 0.
    QVERIFY(popup->isBalloon());
    tt.CreateToolTip(&host);
    QVERIFY(!tt.Popup()->isBalloon());
}

void TestGuiChrome::balloonOutline_data()
{
    QTest::addColumn<int>("style");
    QTest::addColumn<QPoint>("point"); // in the host's client area; -1: that far from the screen's edge
    QTest::addColumn<qreal>("ratio");  // device pixels per pixel of the painting checked
    // Four shapes at two ratios make eight rows; the ratio is added to the name so that each row
    // can be told apart and run alone.
    for (const qreal ratio : {1.0, 2.0}) {
        const QByteArray at = " at " + QByteArray::number(ratio);
        QTest::newRow("hanging below its point" + at) << 1 << QPoint(20, 20) << ratio;
        QTest::newRow("standing above its point" + at) << 1 << QPoint(40, -20) << ratio;
        QTest::newRow("pointer leaning left, right edge of the screen" + at) << 1 << QPoint(-30, 40) << ratio;
        QTest::newRow("rectangle" + at) << 0 << QPoint(20, 20) << ratio;
    }
}

// The balloon is an opaque window cut to its outline: what lies outside the
// outline is not part of the window, so it never shows as a black rectangle
// on a desktop without a compositor; the painting fills the outline to its
// edge with a one-pixel border, at every scale.
void TestGuiChrome::balloonOutline()
{
    QFETCH(int, style);
    QFETCH(QPoint, point);
    QFETCH(qreal, ratio);
    QWidget host;
    point = ShowBalloonHost(host, point);
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    CBalloonToolTip tt;
    tt.SetStyle(style);
    tt.SetTitle(QStringLiteral("Le numéro saisi n'est pas correct !"));
    tt.SetTipText(QStringLiteral("Veuillez saisir un numéro à 4, 6 ou 10 chiffres."));
    tt.SetPopupOnDemand(true);
    tt.CreateToolTip(&host);
    tt.Show(&host, point.x(), point.y());
    BalloonPopup *popup = tt.Popup();
    QVERIFY(popup && popup->isVisible());
    // With a translucent window the mask would not be needed, but the corners would rely on a
    // compositor.
    QVERIFY(!popup->testAttribute(Qt::WA_TranslucentBackground));

    const QRegion mask = popup->mask();
    QVERIFY(!mask.isEmpty());
    QCOMPARE(mask, popup->outline());
    // The outline reaches all four sides of the window, so the window is no larger than what it
    // shows.
    QCOMPARE(mask.boundingRect(), popup->rect());
    // The balloon without its pointer. For the rectangle style only the whole popup is compared.
    const QRect body = popup->body();
    if (style != 1) {
        QCOMPARE(mask, QRegion(popup->rect()));
    } else {
        // The tip is given in global coordinates and the mask in the popup's own, so the popup's
        // position is taken off.
        const QPoint tip = popup->tipPoint() - popup->pos();
        // The tip is on the very first or the very last row: height 80 gives row 79 when it stands
        // above its point.
        QCOMPARE(tip.y(), popup->pointsUp() ? 0 : popup->height() - 1);
        QVERIFY(mask.contains(tip));
        // The pointer ends in a sharp tip: two columns to either side are already outside, so it
        // is at most three pixels wide there.
        QVERIFY(!mask.contains(tip + QPoint(-2, 0)));
        QVERIFY(!mask.contains(tip + QPoint(2, 0)));
        // The rounded corners of the body are cut away.
        for (const QPoint &corner : {body.topLeft(), body.topRight(), body.bottomLeft(), body.bottomRight()})
            QVERIFY2(!mask.contains(corner), qPrintable(QStringLiteral("%1,%2").arg(corner.x()).arg(corner.y())));
        // One pixel along the top edge is still cut away, while kNearCorner pixels along, in
        // either direction, is whole again; the rounding has to end between them.
        QVERIFY(!mask.contains(body.topLeft() + QPoint(1, 0)));
        QVERIFY(mask.contains(body.topLeft() + QPoint(kNearCorner, 0)));
        QVERIFY(mask.contains(body.topLeft() + QPoint(0, kNearCorner)));
        // The body is whole from edge to edge.
        for (const QPoint &p :
             {body.center(), QPoint(body.left(), body.center().y()), QPoint(body.right(), body.center().y()),
              QPoint(body.center().x(), body.top()), QPoint(body.center().x(), body.bottom())})
            QVERIFY(mask.contains(p));
        // Beside the pointer, between its tip and the body, nothing.
        const int besideRow = popup->pointsUp() ? body.top() - 1 : body.bottom() + 1;
        // In the row that touches the body the tip's own column is filled, so the pointer is
        // joined to the body without a gap.
        QVERIFY(mask.contains(QPoint(tip.x(), besideRow)));
        // A column on the far side of the body from the pointer, three pixels in from the edge.
        // With the tip left of the centre this is body.right() - 3.
        const int farColumn = tip.x() < body.center().x() ? body.right() - 3 : body.left() + 3;
        QVERIFY(!mask.contains(QPoint(farColumn, besideRow)));
        QVERIFY(!mask.contains(QPoint(farColumn, tip.y())));
    }

    // The painting at that scale, on a transparent page: every device pixel
    // of the outline is painted opaque; the outline's edge is the border
    // colour and the pixels just inside it are the background.
    QImage painted(popup->size() * ratio, QImage::Format_ARGB32);
    // With the ratio set, painting keeps using the popup's own coordinates while the image holds
    // more pixels for each of them.
    painted.setDevicePixelRatio(ratio);
    // A new QImage is not initialised. Starting from full transparency also makes each pixel the
    // painting misses show up as see-through.
    painted.fill(Qt::transparent);
    // Only DrawChildren is passed, without the flag that fills the window background first, so
    // every opaque pixel comes from the popup's own painting.
    popup->render(&painted, QPoint(), QRegion(), QWidget::DrawChildren);
    QCOMPARE(painted.width(), qRound(popup->width() * ratio));
    // A pixel is inside when it and its four direct neighbours all belong to the mask: each
    // shifted copy removes the pixels on one side. A plain rectangle of 10 by 6 shrinks to 8 by 4.
    const QRegion inside = mask & mask.translated(1, 0) & mask.translated(-1, 0) & mask.translated(0, 1)
        & mask.translated(0, -1);
    // The same step once more; the 8 by 4 rectangle becomes 6 by 2.
    const QRegion deeper = inside & inside.translated(1, 0) & inside.translated(-1, 0) & inside.translated(0, 1)
        & inside.translated(0, -1);
    // What the first step removed is the outermost ring, one pixel wide, which follows the pointer
    // and the rounded corners too: 60 - 32 = 28 pixels in the example.
    const QRegion edge = mask.subtracted(inside);
    // The ring just inside the border, 32 - 12 = 20 pixels in the example. It has to be pure
    // background, so a border that is too thick or smoothed inwards fails.
    const QRegion nextRing = inside.subtracted(deeper);
    // rgb() sets the alpha to 255, so these values can be compared directly with pixels that are
    // fully opaque.
    const QRgb border = popup->borderColour().rgb();
    const QRgb back = popup->backColour().rgb();
    QVERIFY(border != back);
    // Two different colours could still look alike, so a clear difference in grey is required as
    // well.
    QVERIFY(qAbs(qGray(border) - qGray(back)) > 60); // the border shows
    const int r = qRound(ratio);
    int edgeSeen = 0, ringSeen = 0, text = 0;
    // The loops run over the popup's own pixels, as the regions do; the inner two visit the device
    // pixels that each of them covers.
    for (int y = 0; y < popup->height(); ++y)
        for (int x = 0; x < popup->width(); ++x) {
            if (!mask.contains(QPoint(x, y)))
                continue;
            const bool onEdge = edge.contains(QPoint(x, y));
            const bool onRing = nextRing.contains(QPoint(x, y));
            for (int dy = 0; dy < r; ++dy)
                for (int dx = 0; dx < r; ++dx) {
                    // At ratio 2 the pixel x = 5 covers the device columns 10 and 11. A border
                    // drawn at half a pixel's offset would get only one of them right.
                    const QRgb c = painted.pixel(x * r + dx, y * r + dy);
                    // The test stops at the first wrong pixel and names it, rather than reporting
                    // thousands.
                    if (qAlpha(c) != 255)
                        QFAIL(qPrintable(QStringLiteral("see-through pixel at %1,%2").arg(x).arg(y)));
                    if (onEdge && c != border)
                        QFAIL(qPrintable(QStringLiteral("edge pixel %1,%2 is %3").arg(x).arg(y).arg(c, 8, 16)));
                    if (onRing && c != back)
                        QFAIL(qPrintable(
                            QStringLiteral("pixel %1,%2 inside the edge is %3").arg(x).arg(y).arg(c, 8, 16)));
                    // Counts what differs from the background away from the border, which is the
                    // title, the text and whatever else is drawn there.
                    text += !onEdge && c != back;
                }
            edgeSeen += onEdge;
            ringSeen += onRing;
        }
    // A plain rectangle has 2 * (w + h) - 4 edge pixels. The limit is 12 below that, for the
    // corners: with 200 by 60 the edge must have more than 504 of 516 pixels.
    QVERIFY(edgeSeen > 2 * (body.width() + body.height()) - 16);
    // Guards against an empty ring, for which the colour check above would pass without having
    // looked at anything.
    QVERIFY(ringSeen > 0);
    QVERIFY(text > 0); // and the title and text are drawn on the background

    // The window shows that painting, at its own scale, in the same colours.
    const QImage shown = popup->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // This is the scale of the real window, which is independent of the ratio in the data row.
    const int s = qRound(popup->devicePixelRatioF());
    // When the variable is set, the window must really use that factor; otherwise the checks below
    // would silently repeat the run at 1x.
    if (qEnvironmentVariableIsSet("QT_SCALE_FACTOR")) // the run on a scaled screen
        QCOMPARE(s, qEnvironmentVariableIntValue("QT_SCALE_FACTOR"));
    QCOMPARE(shown.width(), popup->width() * s);
    // Three places free of text: the row just above the body's last one, the middle of the left
    // edge and the row just below the top edge. With a height of 60 the first is at 29 + 30 - 1 =
    // 58, where the last row is 59.
    for (const QPoint &p : {body.center() + QPoint(0, body.height() / 2 - 1), QPoint(body.left(), body.center().y()),
                            QPoint(body.center().x(), body.top() + 1)}) {
        // The colour is chosen by looking the point up in the edge region, since the row below the
        // top can be either where the pointer joins the body.
        const QRgb expected = edge.contains(p) ? border : back;
        QCOMPARE(shown.pixel(p.x() * s, p.y() * s), expected);
        // The opposite corner of the same block of device pixels, so a block that is only partly
        // painted is noticed. At scale 1 both checks look at the same pixel.
        QCOMPARE(shown.pixel(p.x() * s + s - 1, p.y() * s + s - 1), expected);
    }
}

void TestGuiChrome::balloonTrackedStaysUp()
{
    QWidget host;
    host.show();
    CBalloonToolTip tt;
    tt.SetStyle(1);
    tt.SetVisibleTime(4); // as the former-holder balloon sets it
    // Shown on demand, the balloon ignores VisibleTime: the wait below is far longer than 4.
    tt.SetPopupOnDemand(true);
    tt.SetTipText(QStringLiteral("Texte"));
    tt.CreateToolTip(&host);
    tt.Show(&host, 10, 10);
    QTest::qWait(150);
    QVERIFY(tt.Popup() && tt.Popup()->isVisible());
    // Hovering its window does not take it down either.
    QEvent leave(QEvent::Leave);
    // The same event takes an automatic balloon down, as balloonAutomatic shows; here it must have
    // no effect.
    QApplication::sendEvent(&host, &leave);
    QVERIFY(tt.Popup()->isVisible());
    // Taking such a balloon down is up to whoever showed it.
    tt.Destroy();
    QVERIFY(!tt.Popup());
}

// Without PopupOnDemand the host's Enter and Leave events drive the balloon. They are sent by hand
// here, so the real mouse has no part in the timing.
void TestGuiChrome::balloonAutomatic()
{
    QWidget host;
    host.setGeometry(100, 100, 200, 100);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    CBalloonToolTip tt;
    tt.SetStyle(1);
    tt.SetTipText(QStringLiteral("Aide"));
    // Short enough for a quick test, but long enough to see that the balloon is not up yet right
    // after the Enter event.
    tt.SetDelayTime(60);
    tt.SetVisibleTime(250);
    tt.CreateToolTip(&host);
    // Times written on a live balloon wait for the next creation.
    tt.SetDelayTime(60000);
    // Had these writes reached the live balloon, the delay of 60000 would outlast the three
    // seconds allowed below and the test would fail.
    tt.SetVisibleTime(1);
    BalloonPopup *popup = tt.Popup();
    QVERIFY(popup && !popup->isVisible());

    QElapsedTimer clock;
    // Started before the event is sent, so the measured time cannot come out shorter than the real
    // delay.
    clock.start();
    QEnterEvent enter(QPointF(10, 10), QPointF(10, 10), host.mapToGlobal(QPointF(10, 10)));
    QApplication::sendEvent(&host, &enter);
    QVERIFY(!popup->isVisible()); // not before the delay
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 3000);
    // Ten less than the delay that was set, to leave room for a timer that fires slightly early.
    QVERIFY(clock.elapsed() >= 50);
    // The mouse has not left the host, so it is the time that takes the balloon down.
    QTRY_VERIFY_WITH_TIMEOUT(!popup->isVisible(), 3000); // gone after VisibleTime

    // Leaving the tool takes it down at once.
    QApplication::sendEvent(&host, &enter);
    QTRY_VERIFY_WITH_TIMEOUT(popup->isVisible(), 3000);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&host, &leave);
    // Checked without waiting: the balloon is hidden while the event is being handled.
    QVERIFY(!popup->isVisible());
    // And leaving before the delay means it never comes.
    QApplication::sendEvent(&host, &enter);
    QApplication::sendEvent(&host, &leave);
    // Well past the delay of 60, so a timer that was not stopped would have shown the balloon by
    // now.
    QTest::qWait(150);
    QVERIFY(!popup->isVisible());

    // Centred: below the middle of the tool window, whatever the mouse does.
    tt.SetCentered(true);
    tt.SetDelayTime(10);
    tt.SetVisibleTime(5000);
    // Creates the window anew with the settings just written. The old popup is deleted in the
    // process, so from here on tt.Popup() is used and no longer the local pointer.
    tt.CreateToolTip(&host);
    QApplication::sendEvent(&host, &enter);
    QTRY_VERIFY_WITH_TIMEOUT(tt.Popup()->isVisible(), 3000);
    // The host is 200 by 100, so the tip belongs at client 100,100: half way across and on the
    // first row below the window, although the Enter event was at 10,10.
    QCOMPARE(tt.Popup()->tipPoint(), host.mapToGlobal(QPoint(host.width() / 2, host.height())));
}

void TestGuiChrome::balloonOwnerDestroyed()
{
    // On the heap, because the test deletes it while the balloon object still lives.
    auto *host = new QWidget;
    host->show();
    CBalloonToolTip tt;
    tt.SetStyle(1);
    tt.SetPopupOnDemand(true);
    tt.CreateToolTip(host);
    tt.Show(host, 5, 5);
    QVERIFY(tt.Popup());
    delete host; // the balloon belongs to its window and goes with it
    // The object notices that its window is gone and gives null, not a dangling pointer.
    QVERIFY(!tt.Popup());
    // Neither this call nor the write after it may reach for the deleted window: the text is just
    // stored.
    tt.Destroy();
    tt.SetTipText(QStringLiteral("après"));
    QVERIFY(!tt.Popup());
}

// ---------------------------------------------------------------------------
// Window drag

void TestGuiChrome::dragFromBackground_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestGuiChrome::dragFromBackground()
{
    QFETCH(int, button);
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 200);
    auto *label = new QLabel(QStringLiteral("transparent"), &window);
    // Mouse events pass through the label to the window beneath, as if the label were not there.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setGeometry(10, 150, 100, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    CBalloonToolTip balloon;
    // A balloon that does not depend on the mouse, so that only the callback can remove it.
    balloon.SetPopupOnDemand(true);
    balloon.CreateToolTip(&window);
    balloon.Show(&window, 10, 10);
    int before = 0;
    // The callback runs on each press that starts a drag, before the move is requested. Here it
    // removes the balloon, which would otherwise stay behind while its window moves away.
    WindowDrag drag(&window, [&] {
        ++before;
        balloon.Destroy();
    });
    QSignalSpy requested(&drag, &WindowDrag::moveRequested);
    // A place with no child widget under it: the label is at 10,150 and the balloon is a window of
    // its own.
    QTest::mousePress(&window, Qt::MouseButton(button), {}, QPoint(200, 60));
    QCOMPARE(before, 1);
    QVERIFY(!balloon.Popup()); // the balloon goes first
    QCOMPARE(requested.count(), 1);
    // Any of the three buttons can drag, and the signal passes on which one it was.
    QCOMPARE(requested.at(0).at(0).value<Qt::MouseButton>(), Qt::MouseButton(button));
    // The button is let go before the next press, so the second drag starts from a clean state.
    QTest::mouseRelease(&window, Qt::MouseButton(button), {}, QPoint(200, 60));

    // A label that lets the mouse through is background too.
    QTest::mousePress(&window, Qt::MouseButton(button), {}, QPoint(20, 160));
    // One more request than before: the point 20,160 is within the label's area.
    QCOMPARE(requested.count(), 2);
    QTest::mouseRelease(&window, Qt::MouseButton(button), {}, QPoint(20, 160));
}

void TestGuiChrome::dragNotFromControls()
{
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 200);
    // Unlike the label in dragFromBackground this one does not have the transparent attribute, so
    // it counts as a control.
    auto *label = new QLabel(QStringLiteral("Résultat"), &window);
    label->setGeometry(10, 10, 100, 20);
    auto *button = new ImageButton(&window, FaceFermer);
    button->move(150, 10);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    int before = 0;
    WindowDrag drag(&window, [&] { ++before; });
    QSignalSpy requested(&drag, &WindowDrag::moveRequested);
    QSignalSpy clicked(button, &ImageButton::clicked);
    QTest::mouseClick(label, Qt::LeftButton, {}, QPoint(5, 5)); // the label lets its press through to the window
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(5, 5));
    QCOMPARE(requested.count(), 0);
    // The callback must not run either, or a click on a control would already take down an open
    // balloon.
    QCOMPARE(before, 0);
    // The drag filter does not swallow the button's events: the click still arrives.
    QCOMPARE(clicked.count(), 1);
}

void TestGuiChrome::dragFollowsTheMouseWithoutWindowSystemMove()
{
    QWidget window;
    window.setWindowFlags(Qt::FramelessWindowHint);
    window.setGeometry(100, 100, 300, 200);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Where this call succeeds, the window system moves the window by itself and the manual path
    // is not used, so the test has nothing to look at.
    if (StartSystemMove(&window))
        QSKIP("the window system moves windows itself here");
    // Made without a callback, which is optional.
    WindowDrag drag(&window);
    const QPoint start = window.pos();
    QTest::mousePress(&window, Qt::LeftButton, {}, QPoint(50, 50));
    // Built by hand so that the state of the buttons is certain: a move has no button of its own,
    // hence NoButton, while the left one is given as held. The global position is passed as well,
    // because the window itself moves during a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(70, 65), window.mapToGlobal(QPointF(70, 65)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &move);
    // The window moves by as much as the mouse did: from the press at 50,50 to 70,65 is 20 to the
    // right and 15 down.
    QCOMPARE(window.pos(), start + QPoint(20, 15));
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(70, 65));
    // Without a button held the window stays put.
    QMouseEvent hover(QEvent::MouseMove, QPointF(10, 10), window.mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                      Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&window, &hover);
    // The hover event is far from the press, so a drag that had not ended with the release would
    // have moved the window.
    QCOMPARE(window.pos(), start + QPoint(20, 15));
}

// Provides main() with a QApplication, which widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestGuiChrome)
#include "tst_gui_chrome.moc"
