/*
 * Checks DecoupeRegion, which turns a skin image into the region of a window by cutting out the
 * pixels in the key colour. It reads just four blocks of 20 by 20 pixels, one in each corner, and
 * carries the result of a row's left block across its middle; the last column is never part of the
 * region. The tests paint small skins with the helpers below, compare whole regions or single
 * rows, and use the callback form to count which pixels are read.
 */
#include "chrome/core/DecoupeForm.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

const QRgb kMagenta = qRgb(255, 0, 255);
const QRgb kWhite = qRgb(255, 255, 255);

QImage Skin(int w, int h, QRgb fill = kWhite)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(fill);
    return img;
}

// For a width of 400 the blocks cover columns 0 to 19 and 380 to 399. Below 40 the two ranges
// overlap and cover the full width, and the same goes for the height.
bool InCornerBlock(int x, int y, int w, int h)
{
    return (x < 20 || x > w - 21) && (y < 20 || y > h - 21);
}

// Magenta outside a quarter circle of radius 20 in each corner (pixel centres tested).
QImage RoundedSkin(int w, int h)
{
    QImage img = Skin(w, h);
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            // In row 0, column 16 gives 3.5² + 19.5² = 392.5 and stays white, while column 15
            // gives 4.5² + 19.5² = 400.5 and is painted.
            const double dx = 20 - (x + 0.5);
            const double dy = 20 - (y + 0.5);
            if (dx * dx + dy * dy > 400) {
                // One corner is computed and mirrored into the other three. The sides must be at
                // least 40, or the corners would paint over each other.
                img.setPixel(x, y, kMagenta);
                img.setPixel(w - 1 - x, y, kMagenta);
                img.setPixel(x, h - 1 - y, kMagenta);
                img.setPixel(w - 1 - x, h - 1 - y, kMagenta);
            }
        }
    }
    return img;
}

// Cuts out one row of a region, so that a test can compare it without regard to the rows around
// it.
QRegion RowOf(const QRegion &r, int y, int w) { return r.intersected(QRect(0, y, w, 1)); }

} // namespace

class TestDecoupeRegion : public QObject
{
    Q_OBJECT

private slots:
    void plainSkin_data();
    void plainSkin();
    void roundedCorners();
    void keyPixel_data();
    void keyPixel();
    void column19DecidesTheMiddle();
    void rowKeyedInBothBlocksAddsNothing();
    void widestRowsOf401WideSkin();
    void readsOnlyTheCornerBlocks_data();
    void readsOnlyTheCornerBlocks();
    void pixelsOutsideTheBlocksDoNotMatter();
    void keyColourLayout();
    void emptySkins();
};

void TestDecoupeRegion::plainSkin_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::newRow("400 x 300") << 400 << 300;
    // With 41 pixels exactly one row and one column, number 20, lie between the blocks.
    QTest::newRow("41 x 41, one middle row and column") << 41 << 41;
    QTest::newRow("40 x 40, all edge") << 40 << 40;
    QTest::newRow("30 x 100, narrow") << 30 << 100;
    QTest::newRow("100 x 30, low") << 100 << 30;
    QTest::newRow("2 x 2") << 2 << 2;
}

void TestDecoupeRegion::plainSkin()
{
    QFETCH(int, w);
    QFETCH(int, h);
    // With no key colour the window is the whole skin but its last column.
    QCOMPARE(DecoupeRegion(Skin(w, h)), QRegion(0, 0, w - 1, h));
}

void TestDecoupeRegion::roundedCorners()
{
    const int w = 400, h = 300;
    const QImage skin = RoundedSkin(w, h);
    const QRegion r = DecoupeRegion(skin);

    QRegion expected(0, 20, w - 1, h - 40); // straight edges between the corners
    for (int y = 0; y < 20; ++y) {
        int a = 0; // first column of the row inside the circle
        while (a < 20 && skin.pixel(a, y) == kMagenta)
            ++a;
        // The last key pixel on the left is a - 1, mirrored to w - 1 - (a - 1) = w - a, where the
        // span ends. Row 0 has a = 16 and runs from 16 to 383; row 19 has no key pixel and runs to
        // the last column, which is left out.
        const int right = a == 0 ? w - 1 : w - a; // the mirrored key pixel, or the last column
        expected += QRect(a, y, right - a, 1);
        expected += QRect(a, h - 1 - y, right - a, 1);
    }
    QCOMPARE(r, expected);

    // Spot checks that do not depend on the loop above.
    QVERIFY(!r.contains(QPoint(0, 0)));
    QVERIFY(!r.contains(QPoint(w - 2, h - 1)));
    QVERIFY(!r.contains(QPoint(3, 3)));
    QVERIFY(r.contains(QPoint(16, 0))); // the top row starts 4 pixels short of the radius
    QVERIFY(!r.contains(QPoint(15, 0)));
    // Column 383 is the mirror image of column 16, and column 384 that of column 15.
    QVERIFY(r.contains(QPoint(w - 17, 0)));
    QVERIFY(!r.contains(QPoint(w - 16, 0)));
    QVERIFY(r.contains(QPoint(200, 0)));
    QVERIFY(r.contains(QPoint(0, 20)));
    QVERIFY(r.contains(QPoint(w - 2, 150)));
    // The last column stays out in the middle rows as well, where no pixel is read.
    QVERIFY(!r.contains(QPoint(w - 1, 150)));
    QVERIFY(r.contains(QPoint(10, 10)));
}

// Each row paints one key pixel and says whether it is cut, which depends on its lying in a corner
// block. Column 19 is absent on purpose of the row check below: in a wide skin it would affect the
// middle columns too.
void TestDecoupeRegion::keyPixel_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<bool>("cut");
    QTest::newRow("400 wide, column 10 of row 5: cut") << 400 << 300 << 10 << 5 << true;
    QTest::newRow("400 wide, column 25 of row 5: shows") << 400 << 300 << 25 << 5 << false;
    QTest::newRow("400 wide, column 10 of row 20: shows") << 400 << 300 << 10 << 20 << false;
    QTest::newRow("400 wide, column 10 of row H-21: shows") << 400 << 300 << 10 << 279 << false;
    // With a height of 300 the lower blocks start at row 280.
    QTest::newRow("400 wide, column 10 of row H-20: cut") << 400 << 300 << 10 << 280 << true;
    QTest::newRow("400 wide, column W-20 of row 5: cut") << 400 << 300 << 380 << 5 << true;
    QTest::newRow("400 wide, column W-21 of row 5: shows") << 400 << 300 << 379 << 5 << false;
    QTest::newRow("400 wide, column 0 of row 0: cut") << 400 << 300 << 0 << 0 << true;
    QTest::newRow("400 wide, middle of the skin: shows") << 400 << 300 << 200 << 150 << false;
    // At 40 by 40 the blocks touch, so column 25 and row 30 fall in the lower right one.
    QTest::newRow("40 x 40 is read across: cut") << 40 << 40 << 25 << 30 << true;
    QTest::newRow("41 x 41, middle column 20 not read") << 41 << 41 << 20 << 5 << false;
    // The right block of a 41 pixel skin starts at column 21, just after the unread column 20.
    QTest::newRow("41 x 41, column 21 read") << 41 << 41 << 21 << 5 << true;
    QTest::newRow("41 x 41, middle row 20 not read") << 41 << 41 << 5 << 20 << false;
    QTest::newRow("30 wide, middle row not read") << 30 << 100 << 15 << 50 << false;
    // Column 15 is in the left block and row 90 is past 100 - 21 = 79, so it is read.
    QTest::newRow("30 wide, edge row read across") << 30 << 100 << 15 << 90 << true;
    QTest::newRow("30 high, middle column not read") << 100 << 30 << 50 << 15 << false;
    QTest::newRow("30 high, every row an edge row") << 100 << 30 << 85 << 15 << true;
}

void TestDecoupeRegion::keyPixel()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(bool, cut);
    QImage skin = Skin(w, h);
    skin.setPixel(x, y, kMagenta);
    const QRegion r = DecoupeRegion(skin);
    // The pixel itself must be absent when cut and present otherwise; the row comparison then
    // covers its neighbours.
    QCOMPARE(r.contains(QPoint(x, y)), !cut);
    // A cut removes that one pixel and nothing else of its row (but never the last column).
    const QRegion expectedRow = QRegion(0, y, w - 1, 1).subtracted(cut ? QRegion(x, y, 1, 1) : QRegion());
    QCOMPARE(RowOf(r, y, w), expectedRow);
}

void TestDecoupeRegion::column19DecidesTheMiddle()
{
    const int w = 400;
    QImage skin = Skin(w, 300);
    // Column 19 is the last one read before the middle, so its colour decides for columns 20 to
    // 379.
    skin.setPixel(19, 5, kMagenta);
    const QRegion row = RowOf(DecoupeRegion(skin), 5, w);
    // The span closed at column 19 stays closed over the middle; the right block opens a new one.
    QCOMPARE(row, QRegion(0, 5, 19, 1) + QRegion(380, 5, 19, 1));
}

void TestDecoupeRegion::rowKeyedInBothBlocksAddsNothing()
{
    const int w = 400, y = 7;
    QImage skin = Skin(w, 300);
    for (int x = 0; x < 20; ++x) {
        skin.setPixel(x, y, kMagenta);
        skin.setPixel(w - 1 - x, y, kMagenta);
    }
    const QRegion r = DecoupeRegion(skin);
    // The row's left block ends on a key pixel, so no span is open when the middle is crossed, and
    // the right block opens none.
    QVERIFY(RowOf(r, y, w).isEmpty()); // the white middle columns are not read
    QCOMPARE(RowOf(r, y - 1, w), QRegion(0, y - 1, w - 1, 1));
    QCOMPARE(RowOf(r, y + 1, w), QRegion(0, y + 1, w - 1, 1));
}

// An odd width checks the right edge: 401 columns leave 0 to 399, a width of 400, and row 60 is a
// middle row that reaches all of it.
void TestDecoupeRegion::widestRowsOf401WideSkin()
{
    const QRegion r = DecoupeRegion(RoundedSkin(401, 120));
    QCOMPARE(r.boundingRect().width(), 400);
    QCOMPARE(RowOf(r, 60, 401), QRegion(0, 60, 400, 1));
    for (const QRect &rect : r)
        QVERIFY(rect.right() <= 399);
}

// The limits follow from the blocks: four times 20 * 20 is 1600, a 10 by 10 skin has 100 pixels in
// all, and a single row has 20 on each side. Reading a pixel twice in the small skins would exceed
// them.
void TestDecoupeRegion::readsOnlyTheCornerBlocks_data()
{
    QTest::addColumn<int>("w");
    QTest::addColumn<int>("h");
    QTest::addColumn<int>("maxReads");
    QTest::newRow("large skin") << 1200 << 900 << 1600;
    QTest::newRow("41 x 41") << 41 << 41 << 1600;
    QTest::newRow("40 x 40: every pixel is in a block") << 40 << 40 << 1600;
    QTest::newRow("10 x 10") << 10 << 10 << 100;
    QTest::newRow("one pixel high") << 500 << 1 << 40;
}

void TestDecoupeRegion::readsOnlyTheCornerBlocks()
{
    QFETCH(int, w);
    QFETCH(int, h);
    QFETCH(int, maxReads);
    // RoundedSkin needs sides of at least 40, so smaller skins are cropped from the top left of a
    // larger one.
    const QImage skin = RoundedSkin(qMax(w, 40), qMax(h, 40)).copy(0, 0, w, h);
    int reads = 0;
    bool outside = false;
    const QRegion r = DecoupeRegion(w, h, [&](int x, int y) -> quint32 {
        ++reads;
        // A stray read is noted and then clamped, so the test reports it instead of reading
        // outside the image.
        if (x < 0 || y < 0 || x >= w || y >= h || !InCornerBlock(x, y, w, h))
            outside = true;
        const QRgb c = skin.pixel(qBound(0, x, w - 1), qBound(0, y, h - 1));
        // The callback supplies red in the lowest byte, green above it and blue above that, unlike
        // QRgb, which has blue lowest.
        return quint32(qRed(c)) | quint32(qGreen(c)) << 8 | quint32(qBlue(c)) << 16;
    });
    QVERIFY(!outside);
    QVERIFY2(reads <= maxReads, qPrintable(QString::number(reads)));
    // Without this, a function that read nothing could pass the two limits above.
    QVERIFY(reads > 0);
    // The callback form and the image form agree.
    QCOMPARE(r, DecoupeRegion(skin));
}

void TestDecoupeRegion::pixelsOutsideTheBlocksDoNotMatter()
{
    const int w = 300, h = 200;
    QRandomGenerator rng(77);
    for (int round = 0; round < 20; ++round) {
        // Noisy corners with plenty of key pixels.
        QImage a = Skin(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                a.setPixel(x, y, rng.bounded(3) == 0 ? kMagenta : qRgb(rng.bounded(256), 0, rng.bounded(256)));
        // The copy keeps the corner blocks identical, and the loop below changes other pixels
        // only. Painting b detaches it from a, so a keeps its noise.
        QImage b = a;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (!InCornerBlock(x, y, w, h))
                    b.setPixel(x, y, rng.bounded(2) == 0 ? kMagenta : kWhite);
        QCOMPARE(DecoupeRegion(b), DecoupeRegion(a));
    }
}

void TestDecoupeRegion::keyColourLayout()
{
    // The key is 0x00BBGGRR: 0x000000FF is pure red, not blue.
    QImage skin = Skin(100, 100);
    skin.setPixel(2, 2, qRgb(255, 0, 0));
    skin.setPixel(4, 2, qRgb(0, 0, 255));
    // The red pixel must be cut and the blue one kept; with the two channels swapped it would be
    // the other way round.
    const QRegion r = DecoupeRegion(skin, 0x000000FF);
    QVERIFY(!r.contains(QPoint(2, 2)));
    QVERIFY(r.contains(QPoint(4, 2)));
    // The default key is magenta; a near-magenta pixel is not the key.
    QImage near = Skin(100, 100);
    // Red 254 instead of 255 is enough to miss: the match is exact, with no tolerance.
    near.setPixel(2, 2, qRgb(254, 0, 255));
    near.setPixel(4, 2, kMagenta);
    const QRegion m = DecoupeRegion(near);
    QVERIFY(m.contains(QPoint(2, 2)));
    QVERIFY(!m.contains(QPoint(4, 2)));
    // An image with an alpha channel: the key is matched on its colour alone.
    QImage argb(100, 100, QImage::Format_ARGB32);
    argb.fill(qRgba(255, 255, 255, 255));
    argb.setPixel(2, 2, qRgba(255, 0, 255, 255));
    QVERIFY(!DecoupeRegion(argb).contains(QPoint(2, 2)));
}

void TestDecoupeRegion::emptySkins()
{
    QVERIFY(DecoupeRegion(QImage()).isEmpty());
    QVERIFY(DecoupeRegion(Skin(1, 50)).isEmpty()); // its only column is the last one
    // The callback returns 0, which is not the default key, so the region is empty because of the
    // size and not because of cuts.
    QVERIFY(DecoupeRegion(0, 10, [](int, int) { return 0u; }).isEmpty());
    QVERIFY(DecoupeRegion(10, 0, [](int, int) { return 0u; }).isEmpty());
    // A null callback gives an empty region even with a valid size.
    QVERIFY(DecoupeRegion(10, 10, nullptr).isEmpty());
    // The smallest skin that shows anything: two columns less the last one.
    QCOMPARE(DecoupeRegion(Skin(2, 1)), QRegion(0, 0, 1, 1));
}

QTEST_GUILESS_MAIN(TestDecoupeRegion)
#include "tst_decouperegion.moc"
