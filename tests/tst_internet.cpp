/*
 * Checks the URL and UTF-8 encoders, the on-line test and the loopback test. The encoder and
 * loopback checks are table driven: Qt Test runs the function ending in _data first, then calls
 * its partner once per row, and QFETCH picks the columns by name. The connexion checks change
 * process-wide state, the forced connexion value and the configuration, so they do it through
 * scoped guards that put the old state back even when a check returns early.
 */
#include "shell/Internet.h"
#include "support/ScopedHooks.h"

#include <QNetworkInformation>
#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

#include "settings/Config.h"

class TestInternet : public QObject {
    Q_OBJECT
private slots:
    void encodeUrl_data();
    void encodeUrl();
    void encodeUtf8_data();
    void encodeUtf8();
    void encodeQueryUtf8_data();
    void encodeQueryUtf8();
    void connexionOverride();
    void connexionFollowsSystem();
    void loopbackAddress_data();
    void loopbackAddress();
};

void TestInternet::encodeUrl_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    QTest::newRow("letters and digits") << QStringLiteral("ABC123xyz") << QStringLiteral("ABC123xyz");
    QTest::newRow("space") << QStringLiteral("JEAN DUPONT") << QStringLiteral("JEAN+DUPONT");
    // Even characters that URLs normally leave alone are escaped here, unlike in EncodeQueryUtf8,
    // whose table expects a-b.c_d~9 unchanged.
    QTest::newRow("no punctuation spared") << QStringLiteral("a-b.c_d") << QStringLiteral("a%2Db%2Ec%5Fd");
    // A literal plus has to become %2B because this form writes a space as a bare plus; left
    // alone, it would read back as a space.
    QTest::newRow("percent and plus") << QStringLiteral("50%+1") << QStringLiteral("50%25%2B1");
    QTest::newRow("ampersand and equals") << QStringLiteral("x&y=z") << QStringLiteral("x%26y%3Dz");
    QTest::newRow("accents in Windows-1252") << QStringLiteral("été") << QStringLiteral("%E9t%E9");
    // Windows-1252 puts the euro at byte 80, while Latin-1 has no euro at all, so this row tells
    // the two code pages apart.
    QTest::newRow("euro is 80") << QStringLiteral("€") << QStringLiteral("%80");
    QTest::newRow("tab") << QStringLiteral("a\tb") << QStringLiteral("a%09b");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("a%0Ab");
    QTest::newRow("carriage return") << QStringLiteral("\r") << QStringLiteral("%0D");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("not trimmed") << QStringLiteral(" a ") << QStringLiteral("+a+");
    // Input is taken as plain text: the percent sign becomes %25 and the 41 after it stays, giving
    // a%2541. Calling the function twice therefore escapes twice.
    QTest::newRow("already encoded is encoded again") << QStringLiteral("a%41") << QStringLiteral("a%2541");
    QTest::newRow("tilde, hash, question mark") << QStringLiteral("~#?") << QStringLiteral("%7E%23%3F");
    // A character the code page lacks turns into a question mark, which is then escaped like a
    // typed one, so the loss can't be undone by decoding.
    QTest::newRow("missing from the code page") << QStringLiteral("中") << QStringLiteral("%3F");
    // The emoji takes two UTF-16 units in the QString; replacing unit by unit would give %3F%3F.
    QTest::newRow("non-BMP is one ?") << QStringLiteral("a😀b") << QStringLiteral("a%3Fb");
    QTest::newRow("last byte") << QStringLiteral("ÿ") << QStringLiteral("%FF");
    // A one-character string, not an empty one: NUL must be encoded and not taken as the end of
    // the text.
    QTest::newRow("NUL") << QString(QChar(char16_t(0))) << QStringLiteral("%00");
    QTest::newRow("upper-case hex") << QStringLiteral("Œ") << QStringLiteral("%8C");
}

void TestInternet::encodeUrl()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    QCOMPARE(EncodeURL(text), encoded);
}

void TestInternet::encodeUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << QStringLiteral("abc") << QByteArray("abc");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("capital E acute") << QStringLiteral("É") << QByteArray("\xC3\x89");
    QTest::newRow("euro") << QStringLiteral("€") << QByteArray("\xE2\x82\xAC");
    // U+07FF fills all 11 payload bits of a two-byte sequence: 110 11111 and 10 111111, that is DF
    // BF. The next row is one code point further and needs three bytes.
    QTest::newRow("last two-byte") << QString(QChar(char16_t(0x7FF))) << QByteArray("\xDF\xBF");
    QTest::newRow("first three-byte") << QString(QChar(char16_t(0x800))) << QByteArray("\xE0\xA0\x80");
    QTest::newRow("last BMP") << QString(QChar(char16_t(0xFFFF))) << QByteArray("\xEF\xBF\xBF");
    QTest::newRow("DEL stays one byte") << QString(QChar(char16_t(0x7F))) << QByteArray("\x7F");
    QTest::newRow("beyond the basic plane is four bytes") << QStringLiteral("😀") << QByteArray("\xF0\x9F\x98\x80");
    // A surrogate without its partner has no UTF-8 form, so it becomes a question mark, and the
    // letter after it must survive.
    QTest::newRow("lone surrogate") << QString(QChar(char16_t(0xD800))) + QLatin1Char('a') << QByteArray("?a");
    // The markup passes through untouched; only the accented letters grow to two bytes. In the
    // expected literal, each hex escape ends because G and T aren't hex digits; a letter from A to
    // F there would be absorbed into the escape.
    QTest::newRow("map address") << QStringLiteral("12 RUE DE L'ÉGLISE<br />BÂT B,75001 PARIS,France")
                                 << QByteArray("12 RUE DE L'\xC3\x89GLISE<br />B\xC3\x82T B,75001 PARIS,France");
}

void TestInternet::encodeUtf8()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(EncodeUTF8(text), bytes);
}

void TestInternet::encodeQueryUtf8_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("encoded");
    // Spaces are %20 here, not the plus that EncodeURL writes.
    QTest::newRow("ampersand") << QStringLiteral("Zone Artisanale & Commerciale")
                               << QStringLiteral("Zone%20Artisanale%20%26%20Commerciale");
    QTest::newRow("hash") << QStringLiteral("3 bis #2") << QStringLiteral("3%20bis%20%232");
    QTest::newRow("plus") << QStringLiteral("C+ Conseil") << QStringLiteral("C%2B%20Conseil");
    QTest::newRow("percent") << QStringLiteral("50%") << QStringLiteral("50%25");
    QTest::newRow("accents as UTF-8") << QStringLiteral("É€") << QStringLiteral("%C3%89%E2%82%AC");
    QTest::newRow("unreserved kept") << QStringLiteral("a-b.c_d~9") << QStringLiteral("a-b.c_d~9");
    QTest::newRow("other delimiters") << QStringLiteral("a=b;c/d?e") << QStringLiteral("a%3Db%3Bc%2Fd%3Fe");
    QTest::newRow("record separator and break") << QStringLiteral("x;<br />y") << QStringLiteral("x%3B%3Cbr%20%2F%3Ey");
    QTest::newRow("empty") << QString() << QString();
}

void TestInternet::encodeQueryUtf8()
{
    QFETCH(QString, text);
    QFETCH(QString, encoded);
    const QString got = EncodeQueryUtf8(text);
    QCOMPARE(got, encoded);
    // The encoded text is pure ASCII, so toLatin1 loses nothing, and decoding must give back the
    // exact input.
    QCOMPARE(QUrl::fromPercentEncoding(got.toLatin1()), text);

    // Put into a query among other values, it comes back whole and cuts nothing.
    const QUrl url(QStringLiteral("http://127.0.0.1/gm.asp?ResultNum=1&adresse=") + got + QStringLiteral("&fin=1"));
    const QUrlQuery query(url);
    // FullyDecoded is needed to compare with the raw text, as the default form may leave some
    // characters escaped.
    QCOMPARE(query.queryItemValue(QStringLiteral("adresse"), QUrl::FullyDecoded), text);
    QCOMPARE(query.queryItemValue(QStringLiteral("fin")), QStringLiteral("1"));
    // With "3 bis #2", a bare hash would make "2&fin=1" the fragment, losing the fin value as
    // well.
    QCOMPARE(url.fragment(), QString());
}

void TestInternet::connexionOverride()
{
    {
        ScopedConnexionOverride offline(false);
        QVERIFY(!ConnexionActive());
        {
            // The inner guard hides the outer value until its scope ends, then restores false and
            // not the unforced state.
            ScopedConnexionOverride online(true);
            QVERIFY(ConnexionActive());
        }
        QVERIFY(!ConnexionActive()); // the override from before is back
        // Set changes the forced value inside the existing guard, which still restores the state
        // from before its construction.
        offline.Set(true);
        QVERIFY(ConnexionActive());
    }
    // Nothing is left forced once the guards are gone.
    QVERIFY(!SetConnexionOverride(std::nullopt).has_value());
}

void TestInternet::connexionFollowsSystem()
{
    ScopedConnexionOverride system(false);
    // Clearing the value lets the system decide, while the guard still restores any earlier
    // override at the end.
    system.Set(std::nullopt);
    // A distant service, so that the system's state is what decides (nothing is fetched).
    ScopedConfig restore;
    Config().serviceUrl = QStringLiteral("http://olmero.invalid/");
    // Called before instance(), which returns null as long as no backend has been loaded.
    const bool online = ConnexionActive();
    // Only an explicit "disconnected" from the system's backend means off line.
    const QNetworkInformation *info = QNetworkInformation::instance();
    if (!info) {
        QVERIFY(online);
        QSKIP("no network information backend here: on line by default (checked)");
    }
    // Unknown, local and site reachability thus all count as on line.
    QCOMPARE(online, info->reachability() != QNetworkInformation::Reachability::Disconnected);
}

void TestInternet::loopbackAddress_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "http://127.0.0.1:8080/" << true;
    QTest::newRow("127.x") << "http://127.3.2.1/" << true;
    // The host is matched whatever its case, and the scheme, port and path don't matter.
    QTest::newRow("localhost") << "https://LocalHost:9/x/" << true;
    QTest::newRow("ipv6") << "http://[::1]:80/" << true;
    QTest::newRow("distant name") << "http://olmero.invalid/" << false;
    // An address on the local network is still another machine, so it isn't loopback.
    QTest::newRow("private range") << "http://192.168.1.2/" << false;
    QTest::newRow("not an address") << "" << false;
}

void TestInternet::loopbackAddress()
{
    QFETCH(QString, address);
    QFETCH(bool, loopback);
    QCOMPARE(IsLoopbackAddress(address), loopback);
}

// Runs on a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestInternet)
#include "tst_internet.moc"
