/*
 * Checks the string functions behind the phone number box: taking the digits out of a text,
 * grouping them by their count, judging a finished number and placing the caret after a rewrite.
 * No widget is involved. Box stands for the control as a text and a caret; Type inserts keys at
 * that caret and hands the result to Rewrite, which strips, regroups and moves the caret. A test
 * can thus chain keystrokes by feeding each Box back into Type. The table-driven tests run once
 * per row of the method of the same name ending in _data.
 */
#include "lookup/GesNum.h"

#include <QtTest>

namespace {

struct Box {
    QString text;
    int caret = 0;
};

// What the number box does on every change: digits only, grouped, and the
// caret put back where the user expects it.
Box Rewrite(const QString &typed, int caret)
{
    const QString grouped = EspaceNumero(ChiffresSeuls(typed, 10));
    // Both the caret and the first length count the text before regrouping. Typing 5 after "01 23
    // 4" gives 8 characters with the caret at 8; the regrouped "012 345" has 7, and the caret must
    // come out at 7.
    return {grouped, CaretAfterRewrite(caret, int(typed.size()), int(grouped.size()))};
}

Box Type(const Box &box, const QString &keys)
{
    const QString typed = box.text.left(box.caret) + keys + box.text.mid(box.caret);
    // The caret passed on stands after the inserted keys, so Rewrite sees the state an edit leaves
    // before any clean-up.
    return Rewrite(typed, box.caret + int(keys.size()));
}

} // namespace

class TestGesNum : public QObject {
    Q_OBJECT
private slots:
    void chiffresSeuls_data();
    void chiffresSeuls();
    void espaceNumero_data();
    void espaceNumero();
    void formateNumero_data();
    void formateNumero();
    void typingDigitsAtTheEnd();
    void eleventhDigitIsDropped();
    void pasteKeepsFirstTenDigits();
    void letterVanishesCaretKept_data();
    void letterVanishesCaretKept();
    void caretNeverNegative();
};

void TestGesNum::chiffresSeuls_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("max");
    QTest::addColumn<QString>("digits");
    QTest::newRow("mixed") << QStringLiteral("a1b2c3") << 10 << QStringLiteral("123");
    QTest::newRow("stops at max") << QStringLiteral("0123456789012") << 10 << QStringLiteral("0123456789");
    QTest::newRow("small max") << QStringLiteral("12a345") << 3 << QStringLiteral("123");
    QTest::newRow("max zero") << QStringLiteral("123") << 0 << QString();
    QTest::newRow("empty") << QString() << 10 << QString();
    QTest::newRow("no digit") << QStringLiteral("abc-+ ") << 10 << QString();
    QTest::newRow("grouped") << QStringLiteral("01 23 45 67 89") << 10 << QStringLiteral("0123456789");
    // These are digits to Unicode, so QChar::isDigit() would keep them; just the ASCII 4 may
    // remain.
    QTest::newRow("other scripts' digits dropped") << QStringLiteral("١٢３4") << 10 << QStringLiteral("4");
    QTest::newRow("superscript dropped") << QStringLiteral("²3") << 10 << QStringLiteral("3");
}

void TestGesNum::chiffresSeuls()
{
    QFETCH(QString, text);
    QFETCH(int, max);
    QFETCH(QString, digits);
    QCOMPARE(ChiffresSeuls(text, max), digits);
}

void TestGesNum::espaceNumero_data()
{
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QString>("grouped");
    QTest::addColumn<int>("length");
    const QString grouped[11] = {
        QString(),          QStringLiteral("0"),           QStringLiteral("01"),
        QStringLiteral("01 2"),   QStringLiteral("01 23"),       QStringLiteral("01 23 4"),
        QStringLiteral("012 345"), QStringLiteral("01 23 45 6"), QStringLiteral("01 23 45 67"),
        QStringLiteral("01 23 45 67 8"), QStringLiteral("01 23 45 67 89")};
    // Five and six digits both give 7 characters, since "01 23 4" has two spaces and "012 345" has
    // one. The length alone therefore does not tell how many digits are shown.
    const int lengths[11] = {0, 1, 2, 4, 5, 7, 7, 10, 11, 13, 14};
    // n is both the digit count and the index, so the two tables need an entry for each count from
    // 0 to 10.
    for (int n = 0; n <= 10; ++n)
        QTest::addRow("%d digits", n) << QStringLiteral("0123456789").left(n) << grouped[n] << lengths[n];
    QTest::newRow("past the tenth dropped") << QStringLiteral("012345678901") << QStringLiteral("01 23 45 67 89") << 14;
}

void TestGesNum::espaceNumero()
{
    QFETCH(QString, digits);
    QFETCH(QString, grouped);
    QFETCH(int, length);
    const QString result = EspaceNumero(digits);
    QCOMPARE(result, grouped);
    QCOMPARE(int(result.size()), length);
}

void TestGesNum::formateNumero_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("left");
    QTest::newRow("4 digits") << QStringLiteral("1234") << QStringLiteral("12 34") << QStringLiteral("1234");
    QTest::newRow("6 digits") << QStringLiteral("123456") << QStringLiteral("123 456") << QStringLiteral("123456");
    QTest::newRow("10 digits grouped") << QStringLiteral("01 23 45 67 89") << QStringLiteral("01 23 45 67 89")
                                       << QStringLiteral("0123456789");
    // A count other than 4, 6 or 10 gives an empty result, yet the argument is still reduced to
    // its bare digits.
    QTest::newRow("5 digits invalid") << QStringLiteral("12345") << QString() << QStringLiteral("12345");
    QTest::newRow("5 grouped invalid") << QStringLiteral("12 34 5") << QString() << QStringLiteral("12345");
    QTest::newRow("empty invalid") << QString() << QString() << QString();
    QTest::newRow("letters invalid") << QStringLiteral("abc") << QString() << QString();
    QTest::newRow("8 digits invalid") << QStringLiteral("01234567") << QString() << QStringLiteral("01234567");
    QTest::newRow("12 digits: first ten") << QStringLiteral("012345678901") << QStringLiteral("01 23 45 67 89")
                                         << QStringLiteral("0123456789");
    // The text holds twelve digits, 330123456789; the cut after ten leaves 3301234567, so the
    // final 89 is lost.
    QTest::newRow("international kept as typed") << QStringLiteral("+33 (0)1-23.45.67.89")
                                                << QStringLiteral("33 01 23 45 67") << QStringLiteral("3301234567");
}

void TestGesNum::formateNumero()
{
    QFETCH(QString, input);
    QFETCH(QString, result);
    QFETCH(QString, left);
    // FormateNumero changes its argument, so it works on a copy, and the test checks both what it
    // returns and what it leaves in the text.
    QString text = input;
    QCOMPARE(FormateNumero(text), result);
    QCOMPARE(text, left);
}

void TestGesNum::typingDigitsAtTheEnd()
{
    const QStringList shown = {
        QStringLiteral("0"),          QStringLiteral("01"),          QStringLiteral("01 2"),
        QStringLiteral("01 23"),      QStringLiteral("01 23 4"),     QStringLiteral("012 345"),
        QStringLiteral("01 23 45 6"), QStringLiteral("01 23 45 67"), QStringLiteral("01 23 45 67 8"),
        QStringLiteral("01 23 45 67 89")};
    Box box;
    for (int d = 0; d <= 9; ++d) {
        box = Type(box, QString::number(d));
        QCOMPARE(box.text, shown.at(d));
        QCOMPARE(box.caret, int(box.text.size()));
    }
}

void TestGesNum::eleventhDigitIsDropped()
{
    Box box{QStringLiteral("01 23 45 67 89"), 14};
    // The inserted digit makes 15 characters with the caret at 15. The rewrite cuts the text back
    // to 14, and the caret must follow instead of lying past the end.
    box = Type(box, QStringLiteral("5"));
    QCOMPARE(box.text, QStringLiteral("01 23 45 67 89"));
    QCOMPARE(box.caret, 14);
}

void TestGesNum::pasteKeepsFirstTenDigits()
{
    const Box box = Type(Box{}, QStringLiteral("+33 (0)1-23.45.67.89"));
    QCOMPARE(box.text, QStringLiteral("33 01 23 45 67"));
    QCOMPARE(box.caret, int(box.text.size()));
    QString sent = box.text;
    QCOMPARE(FormateNumero(sent), QStringLiteral("33 01 23 45 67"));
}

void TestGesNum::letterVanishesCaretKept_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("caret");
    const QStringList boxes = {QStringLiteral("01 23 45 67 89"), QStringLiteral("012 345"), QStringLiteral("01 23 4"),
                               QStringLiteral("01 23 45 67")};
    // The bound is inclusive because a caret can also stand after the last character: "012 345"
    // has 7 characters and gives 8 rows.
    for (const QString &text : boxes)
        for (int caret = 0; caret <= text.size(); ++caret)
            QTest::addRow("%s at %d", qPrintable(text), caret) << text << caret;
}

void TestGesNum::letterVanishesCaretKept()
{
    QFETCH(QString, text);
    QFETCH(int, caret);
    const Box box = Type(Box{text, caret}, QStringLiteral("x"));
    QCOMPARE(box.text, text);
    QCOMPARE(box.caret, caret);
}

void TestGesNum::caretNeverNegative()
{
    // A character removed before the caret at the very start would put it at -1.
    QCOMPARE(CaretAfterRewrite(0, 1, 0), 0);
    // The text shrinks by one while the caret is at 0, so a plain shift by the difference would
    // give 0 + 4 - 5 = -1.
    QCOMPARE(CaretAfterRewrite(0, 5, 4), 0);
}

// This main creates no application object, which is enough for functions that work on strings.
QTEST_APPLESS_MAIN(TestGesNum)
#include "tst_gesnum.moc"
