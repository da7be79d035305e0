/*
 * Checks the two scrambled text forms of the account code. The three-digit form holds a key, then
 * the text reversed between two "$", each byte XORed with the key and written as three digits; the
 * shift form adds a constant to each byte. Decrypte tries the first and falls back to the second,
 * so the tests pin down which inputs count as three-digit form and that others come back or are
 * shifted. Text passes through the Windows code page on its way, which is why the code page
 * functions are used to build and compare data.
 */
#include "account/Cryptage.h"
#include "shell/Cp1252.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Position b of the result holds the character of byte b; the shift test relies on that order.
QString EveryCodePage()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    return FromCp1252(all);
}

// Reads the key back from the first three characters. Text that does not start with a number gives
// -1, which equals none of the keys under test.
int KeyOf(const QString &scrambled)
{
    bool ok = false;
    const int key = scrambled.left(3).toInt(&ok);
    return ok ? key : -1;
}

// isDigit also accepts the digits of other scripts, so the limit of 127 keeps this to "0" to "9".
// An empty text passes, which is why the caller checks the size first.
bool AllDigits(const QString &s)
{
    for (QChar c : s)
        if (!c.isDigit() || c.unicode() > 127)
            return false;
    return true;
}

} // namespace

class TestCryptage : public QObject {
    Q_OBJECT
private slots:
    void roundTripEveryKey();
    void threeDigitLayout_data();
    void threeDigitLayout();
    void decrypteXorEdgeCases_data();
    void decrypteXorEdgeCases();
    void decrypteFallsBackToShift_data();
    void decrypteFallsBackToShift();
    void decrypteReadsStoredPassword();
    void decaleTexte();
    void randomKeysStayInRange();
    void missingCharacterBecomesQuestionMark();
    void byteFormsRoundTrip();
    void robustAgainstRandomAndTruncatedInput();
};

void TestCryptage::roundTripEveryKey()
{
    // The texts with "$" at their ends or inside show that the delimiters are recognised by
    // position, not by searching for the sign. The last text holds every byte value.
    const QStringList texts = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("$"),
        QStringLiteral("$$"),
        QStringLiteral("a$b"),
        QStringLiteral("$début$"),
        QStringLiteral("Mot de passe: 10 € à l'été, çà et là"),
        QStringLiteral("TROUVE;DUPONT;1 RUE DE L'ÉGLISE<br />BÂT. B;75001;PARIS\r\nPROCHE;x"),
        EveryCodePage(),
    };
    for (int key = 0; key <= 255; ++key) {
        for (const QString &text : texts) {
            const QString scrambled = CrypteXor(text, key);
            // Three digits for the key, three for each "$" and three per character: "a" gives 3 *
            // (1 + 3) = 12.
            QCOMPARE(scrambled.size(), 3 * (text.size() + 3));
            QVERIFY(AllDigits(scrambled));
            QCOMPARE(KeyOf(scrambled), key);
            QCOMPARE(DecrypteXor(scrambled), text);
            QCOMPARE(Crypte(text, key), scrambled);
            // The key travels inside the text, so the shift passed here plays no part as long as
            // the three-digit form can be read.
            QCOMPARE(Decrypte(scrambled, ScrambleKey()), text);
        }
    }
}

void TestCryptage::threeDigitLayout_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("scrambled");
    // key, closing "$", b, a, opening "$"
    QTest::newRow("ab key 0") << QStringLiteral("ab") << 0 << QStringLiteral("000036098097036");
    // "$" is 36, "b" 98 and "a" 97; XORed with 5 they give 33, 103 and 100, padded to three
    // digits.
    QTest::newRow("ab key 5") << QStringLiteral("ab") << 5 << QStringLiteral("005033103100033");
    QTest::newRow("empty key 13") << QString() << 13 << QStringLiteral("013041041");
    // Key 255 flips all eight bits: 36 becomes 219 and 65 becomes 190.
    QTest::newRow("one char") << QStringLiteral("A") << 255 << QStringLiteral("255219190219");
    // The XOR works on the code page byte, 128 ^ 1 = 129, not on the Unicode number of the sign.
    QTest::newRow("euro is byte 128") << QStringLiteral("€") << 1 << QStringLiteral("001037129037");
}

void TestCryptage::threeDigitLayout()
{
    QFETCH(QString, text);
    QFETCH(int, key);
    QFETCH(QString, scrambled);
    QCOMPARE(CrypteXor(text, key), scrambled);
    QCOMPARE(DecrypteXor(scrambled), text);
}

// An input counts as scrambled when it starts with a numeric key and its groups decode to a "$" at
// both ends. Otherwise it must come back unchanged, so that a plain reply can be passed through
// the same call.
void TestCryptage::decrypteXorEdgeCases_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("nine digits of the empty text") << QStringLiteral("013041041") << QString();
    // The digits are read as a key, but nothing is left for the two "$".
    QTest::newRow("three digits alone") << QStringLiteral("123") << QStringLiteral("123");
    QTest::newRow("six letters") << QStringLiteral("abcdef") << QStringLiteral("abcdef");
    QTest::newRow("key not a number") << QStringLiteral("x00036097036") << QStringLiteral("x00036097036");
    QTest::newRow("short") << QStringLiteral("12") << QStringLiteral("12");
    // With key 0 the group stays 999, which is no byte, so it is dropped and the groups around it
    // still decode.
    QTest::newRow("group 999 inside adds nothing") << QStringLiteral("000036999097036") << QStringLiteral("a");
    // Here the bad group stands where the closing "$" should be, so the whole input is returned.
    QTest::newRow("group 999 breaks the pair") << QStringLiteral("000999097036") << QStringLiteral("000999097036");
    QTest::newRow("only a dollar pair missing the end")
        << QStringLiteral("000097036") << QStringLiteral("000097036");
    QTest::newRow("non-digit group is skipped") << QStringLiteral("000036 x 097036") << QStringLiteral("a");
    QTest::newRow("non-digit group breaks the pair")
        << QStringLiteral("000036097 x ") << QStringLiteral("000036097 x ");
    // The body's first one or two characters belong to no group.
    QTest::newRow("unaligned body start ignored") << QStringLiteral("00079036097036") << QStringLiteral("a");
    QTest::newRow("plain reply stays as it came")
        << QStringLiteral("TROUVE;DUPONT;1 RUE X") << QStringLiteral("TROUVE;DUPONT;1 RUE X");
    QTest::newRow("status word") << QStringLiteral("NONE") << QStringLiteral("NONE");
    // The key itself may exceed 255 as long as the results are bytes. The input is 999 963 925
    // 963, and 925 ^ 999 = 122, the letter "z".
    QTest::newRow("key above 255") << QStringLiteral("999") + QString::number(999 ^ '$') + QString::number(999 ^ 'z')
                                          + QString::number(999 ^ '$')
                                   << QStringLiteral("z");
}

void TestCryptage::decrypteXorEdgeCases()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(DecrypteXor(input), expected);
}

// Inputs that are not in the three-digit form, for which Decrypte must give exactly what
// DecaleTexte gives.
void TestCryptage::decrypteFallsBackToShift_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<int>("shift");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << 77 << QString();
    // 49+77=126 "~", 50+77=127, 51+77=128 (the euro sign's byte)
    QTest::newRow("three digits alone") << QStringLiteral("123") << 77
                                        << QStringLiteral("~") + QChar(char16_t(0x7F)) + QStringLiteral("€");
    QTest::newRow("six letters") << QStringLiteral("abcdef") << 1 << QStringLiteral("bcdefg");
    // 255 + 2 = 257 wraps to 1.
    QTest::newRow("wraps past 255") << QStringLiteral("ÿÿÿ") << 2 << QString(3, QChar(char16_t(1)));
    // A valid three-digit form with one character inserted after its key:
    // DecrypteXor would still read it, but its length rules the shift form.
    QTest::newRow("length not multiple of 3 with digits") << QStringLiteral("0007036097036") << 1
                                                          << QStringLiteral("11181471:8147");
}

void TestCryptage::decrypteFallsBackToShift()
{
    QFETCH(QString, input);
    QFETCH(int, shift);
    QFETCH(QString, expected);
    QCOMPARE(Decrypte(input, shift), expected);
    QCOMPARE(DecaleTexte(input, shift), expected);
}

void TestCryptage::decrypteReadsStoredPassword()
{
    // A password stored by an older release in the shift form still reads back.
    const QString password = QStringLiteral("Secret-é1"); // 9 characters: a multiple of 3
    // Shifting by 256 - k and then by k adds 256 in all, which is nothing modulo 256.
    const QString shifted = DecaleTexte(password, 256 - ScrambleKey());
    // The length alone does not rule out the three-digit form here, so this checks that the
    // content does.
    QCOMPARE(DecrypteXor(shifted), shifted);
    QCOMPARE(Decrypte(shifted, ScrambleKey()), password);
    // Five characters, so the length already leads to the shift.
    const QString odd = QStringLiteral("Pass€");
    QCOMPARE(Decrypte(DecaleTexte(odd, 256 - ScrambleKey()), ScrambleKey()), odd);
}

void TestCryptage::decaleTexte()
{
    const QString all = EveryCodePage();
    for (int shift : {0, 1, 77, 128, 255}) {
        const QString moved = DecaleTexte(all, shift);
        QCOMPARE(moved.size(), all.size());
        // The sum wraps at a byte: 200 + 77 = 277 gives 21.
        for (int b = 0; b < 256; ++b)
            QCOMPARE(Cp1252Code(moved.at(b)), (b + shift) & 0xFF);
        // For shift 0 the way back is a shift of 256, which must therefore act as no shift at all.
        QCOMPARE(DecaleTexte(moved, 256 - shift), all);
    }
    QCOMPARE(DecaleTexte(QString(), 5), QString());
}

void TestCryptage::randomKeysStayInRange()
{
    // Both start outside the possible range, so the first key drawn replaces them.
    int lowest = 1000, highest = -1;
    const QString text = QStringLiteral("mot de passe $ é €");
    for (int i = 0; i < 5000; ++i) {
        // Key -1 asks for a random key, which is then read back from the output.
        const QString scrambled = CrypteXor(text, -1);
        const int key = KeyOf(scrambled);
        QVERIFY2(key >= 13 && key <= 110, qPrintable(scrambled.left(3)));
        lowest = qMin(lowest, key);
        highest = qMax(highest, key);
        QCOMPARE(DecrypteXor(scrambled), text);
    }
    // Both ends are drawn (each about once in 194 draws).
    QCOMPARE(lowest, 13);
    // With 5000 draws the chance of never meeting a given end is about e^-26, so a failure here
    // points at the range and not at bad luck.
    QCOMPARE(highest, 110);
}

void TestCryptage::missingCharacterBecomesQuestionMark()
{
    QCOMPARE(DecrypteXor(CrypteXor(QStringLiteral("中"), 42)), QStringLiteral("?"));
    QCOMPARE(DecrypteXor(CrypteXor(QStringLiteral("a😀b"), 42)), QStringLiteral("a?b"));
    // The replacement happens before the XOR: both texts give the same digits.
    QCOMPARE(CrypteXor(QStringLiteral("中"), 0), CrypteXor(QStringLiteral("?"), 0));
}

void TestCryptage::byteFormsRoundTrip()
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    for (int key : {0, 13, 110, 255}) {
        const QByteArray scrambled = CrypteXorBytes(all, key);
        QCOMPARE(scrambled.size(), 3 * (all.size() + 3));
        QByteArray plain("untouched");
        QVERIFY(DecrypteXorBytes(scrambled, &plain));
        QCOMPARE(plain, all);
        // The byte form and the text form must produce the same digits for the same content.
        QCOMPARE(QString::fromLatin1(scrambled), CrypteXor(FromCp1252(all), key));
    }
    QByteArray plain("untouched");
    // On failure the byte form returns false and leaves the output alone, where DecrypteXor would
    // hand the input back.
    QVERIFY(!DecrypteXorBytes(QByteArray("NONE"), &plain));
    QVERIFY(!DecrypteXorBytes(QByteArray(), &plain));
    QCOMPARE(plain, QByteArray("untouched"));
    // An empty content is a success that clears the output; the return value is what tells it from
    // a failure.
    QVERIFY(DecrypteXorBytes(CrypteXorBytes(QByteArray(), 9), &plain));
    QCOMPARE(plain, QByteArray());
}

void TestCryptage::robustAgainstRandomAndTruncatedInput()
{
    // The fixed seed makes a failing round repeatable.
    QRandomGenerator rng(20240611);
    const QString valid = CrypteXor(QStringLiteral("TROUVE;MARTIN;12 AVENUE DE L'ÉTÉ;75001;PARIS $"), 57);
    const QString validPlain = QStringLiteral("TROUVE;MARTIN;12 AVENUE DE L'ÉTÉ;75001;PARIS $");

    // Every truncation of a valid form, from either end.
    for (qsizetype n = 0; n <= valid.size(); ++n) {
        for (const QString &piece : {valid.left(n), valid.right(n)}) {
            const QString d = DecrypteXor(piece);
            // A successful decoding drops the key and both "$" and turns three digits into at most
            // one character, so it is shorter than its input.
            QVERIFY(d == piece || d.size() < piece.size());
            // The result is ignored; the call just has to return for any piece.
            Decrypte(piece, 77);
            QByteArray plain;
            DecrypteXorBytes(piece.toLatin1(), &plain);
        }
    }

    const char alphabet[] = "0123456789$ -+;";
    for (int round = 0; round < 4000; ++round) {
        const int length = int(rng.bounded(64));
        QByteArray bytes(length, Qt::Uninitialized);
        // Even rounds draw mostly digits to get past the key and into the group parsing; odd
        // rounds draw any byte. The -1 below leaves out the literal's final zero.
        const bool digitsMostly = round % 2 == 0;
        for (int i = 0; i < length; ++i)
            bytes[i] = digitsMostly ? alphabet[rng.bounded(int(sizeof alphabet - 1))] : char(rng.bounded(256));
        const QString text = FromCp1252(bytes);
        const QString d = DecrypteXor(text);
        // Either the input back, or a decoding strictly shorter than it.
        QVERIFY(d == text || d.size() < text.size());
        // The shift keeps the length and the three-digit form shortens it, so neither may grow the
        // text.
        QCOMPARE(Decrypte(text, 77).size() <= text.size(), true);
        QByteArray plain;
        if (DecrypteXorBytes(bytes, &plain))
            QVERIFY(plain.size() < bytes.size());
        // Arbitrary UTF-16, surrogates included, through the text forms.
        QString wide(length, Qt::Uninitialized);
        for (int i = 0; i < length; ++i)
            wide[i] = QChar(char16_t(rng.bounded(0x10000)));
        DecrypteXor(wide);
        Decrypte(wide, 77);
    }

    // Valid inputs still decode after all that.
    QCOMPARE(DecrypteXor(valid), validPlain);
    QByteArray plain;
    QVERIFY(DecrypteXorBytes(valid.toLatin1(), &plain));
    QCOMPARE(FromCp1252(plain), validPlain);
}

QTEST_APPLESS_MAIN(TestCryptage)
#include "tst_cryptage.moc"
