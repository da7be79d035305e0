/*
 * Checks the conversion between Unicode text and one-byte code page text, character by character
 * with Cp1252Char and Cp1252Code and for whole strings with FromCp1252 and ToCp1252. Tables hold
 * the irregular bytes 0x80 to 0x9F and the characters that have no byte, while loops run through
 * all 256 byte values. The tests share no state and need no application object.
 */
#include "shell/Cp1252.h"

#include <QtTest>

class TestCp1252 : public QObject {
    Q_OBJECT
private slots:
    void highRange_data();
    void highRange();
    void everyByteRoundTrips();
    void latinRangeIsIdentity();
    void missingCharacters_data();
    void missingCharacters();
    void mixedText();
};

void TestCp1252::highRange_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("unicode");
    // Bytes 0x81, 0x8D, 0x8F, 0x90 and 0x9D have no printable character and map to the control
    // character of the same number. Without that, two bytes could share a character and the round
    // trip would lose one.
    const int table[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                           0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                           0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                           0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
    // Entry i belongs to byte 0x80 + i: i = 5 checks byte 0x85 against U+2026.
    for (int i = 0; i < 32; ++i)
        QTest::addRow("0x%02X", 0x80 + i) << 0x80 + i << table[i];
}

void TestCp1252::highRange()
{
    QFETCH(int, byte);
    QFETCH(int, unicode);
    QCOMPARE(int(Cp1252Char(uchar(byte)).unicode()), unicode);
    QCOMPARE(Cp1252Code(QChar(char16_t(unicode))), byte);
    QCOMPARE(ToCp1252(QString(QChar(char16_t(unicode)))), QByteArray(1, char(byte)));
}

void TestCp1252::everyByteRoundTrips()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromCp1252(all);
    // One character per byte, the zero byte included, since it must not end the text.
    QCOMPARE(text.size(), 256);
    QCOMPARE(ToCp1252(text), all);
    for (int b = 0; b < 256; ++b)
        QCOMPARE(Cp1252Code(Cp1252Char(uchar(b))), b);
}

void TestCp1252::latinRangeIsIdentity()
{
    for (int b = 0; b < 256; ++b) {
        if (b >= 0x80 && b <= 0x9F)
            continue;
        QCOMPARE(int(Cp1252Char(uchar(b)).unicode()), b);
    }
    QCOMPARE(ToCp1252(QStringLiteral("été à Noël")), QByteArray("\xE9t\xE9 \xE0 No\xEBl"));
}

void TestCp1252::missingCharacters_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("greek omega") << QStringLiteral("Ω") << QByteArray("?");
    QTest::newRow("chinese") << QStringLiteral("中") << QByteArray("?");
    // U+0080 is not the character of byte 0x80 (that is the euro sign).
    QTest::newRow("C1 control U+0080") << QString(QChar(char16_t(0x80))) << QByteArray("?");
    QTest::newRow("C1 control U+009F") << QString(QChar(char16_t(0x9F))) << QByteArray("?");
    // The emoji is two UTF-16 units, yet the pair must give a single "?".
    QTest::newRow("non-BMP is one ?") << QStringLiteral("😀") << QByteArray("?");
    QTest::newRow("non-BMP inside text") << QStringLiteral("a😀b") << QByteArray("a?b");
    QTest::newRow("two non-BMP") << QStringLiteral("😀😀") << QByteArray("??");
    QTest::newRow("lone high surrogate") << QString(QChar(char16_t(0xD83D))) << QByteArray("?");
    QTest::newRow("lone low surrogate then letter")
        << QString(QChar(char16_t(0xDE00))) + QLatin1Char('x') << QByteArray("?x");
    QTest::newRow("high surrogate then letter")
        << QString(QChar(char16_t(0xD83D))) + QLatin1Char('x') << QByteArray("?x");
}

void TestCp1252::missingCharacters()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToCp1252(text), bytes);
}

void TestCp1252::mixedText()
{
    const QString text = QStringLiteral("Œuvre “née” 10 € – ½");
    const QByteArray bytes = ToCp1252(text);
    // The literal is split after \xE9 because the "e" that follows is a hexadecimal digit and
    // would be read as part of the escape.
    QCOMPARE(bytes, QByteArray("\x8Cuvre \x93n\xE9" "e\x94 10 \x80 \x96 \xBD"));
    QCOMPARE(FromCp1252(bytes), text);
    QCOMPARE(FromCp1252(QByteArray()), QString());
    QCOMPARE(ToCp1252(QString()), QByteArray());
}

QTEST_APPLESS_MAIN(TestCp1252)
#include "tst_cp1252.moc"
