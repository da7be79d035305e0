/*
 * Checks the banner functions: ParseTextes(), which picks up to three texts out of a page,
 * VersionIsNewer(), which compares a page's version with three numbers, and the wording of the
 * version notice. The first two are driven by tables, where a row is one input with its expected
 * result. A last test feeds them random and cut input to show that they cope with it.
 */
#include "shell/Banner.h"
#include "shell/Cp1252.h"

#include <QRandomGenerator>
#include <QtTest>

class TestBanner : public QObject {
    Q_OBJECT
private slots:
    // Qt Test pairs a _data function with its test by name and runs the test once per row, so the
    // two names must change together.
    void parseTextes_data();
    void parseTextes();
    void versionIsNewer_data();
    void versionIsNewer();
    void noticeTexts();
    void robustAgainstRandomInput();
};

namespace {
// The line keeps its built-in text.
const QString kUnset = QStringLiteral("<unset>");
}

void TestBanner::parseTextes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("line1");
    QTest::addColumn<QString>("line2");
    QTest::addColumn<QString>("line3");

    // Three results are told apart here: a text, an empty text, and kUnset for a line the page
    // does not mention.
    QTest::newRow("empty page") << QString() << kUnset << kUnset << kUnset;
    QTest::newRow("three lines") << QStringLiteral("topligne1=Un\r\ntopligne2=Deux\r\ntopligne3=Trois\r\n")
                                 << QStringLiteral("Un") << QStringLiteral("Deux") << QStringLiteral("Trois");
    QTest::newRow("key case does not matter") << QStringLiteral("TopLigne2=Nouveau texte\r\n") << kUnset
                                              << QStringLiteral("Nouveau texte") << kUnset;
    QTest::newRow("upper-case key") << QStringLiteral("TOPLIGNE3=Été\r\n") << kUnset << kUnset << QStringLiteral("Été");
    QTest::newRow("space before = is another key") << QStringLiteral("topligne1 = Texte\r\n") << kUnset << kUnset
                                                   << kUnset;
    // Keys are matched whole apart from letter case, so neither " topligne1" nor "topligne1 "
    // counts as the key.
    QTest::newRow("space before key is another key") << QStringLiteral(" topligne1=Texte\r\n") << kUnset << kUnset
                                                     << kUnset;
    QTest::newRow("value keeps its leading space") << QStringLiteral("topligne1= Texte\r\n") << QStringLiteral(" Texte")
                                                   << kUnset << kUnset;
    // The first = splits key from value; the later one and the two trailing spaces belong to the
    // value.
    QTest::newRow("value keeps trailing spaces and further =")
        << QStringLiteral("topligne3=a=b = c  \r\n") << kUnset << kUnset << QStringLiteral("a=b = c  ");
    // An empty value is still a value: the line becomes empty, where kUnset would keep the
    // built-in text.
    QTest::newRow("empty value clears the line") << QStringLiteral("topligne2=\r\n") << kUnset << QString()
                                                 << kUnset;
    // Lines end with CR LF. With bare LFs no line is ever completed, so nothing is set.
    QTest::newRow("LF only changes nothing") << QStringLiteral("topligne1=A\ntopligne2=B\ntopligne3=C\n") << kUnset
                                             << kUnset << kUnset;
    // The first line is closed by CR LF and counts; the second is not, as in a page cut off in
    // transfer.
    QTest::newRow("last line without line break is lost")
        << QStringLiteral("topligne1=A\r\ntopligne2=B") << QStringLiteral("A") << kUnset << kUnset;
    QTest::newRow("later line wins") << QStringLiteral("topligne1=A\r\nTOPLIGNE1=B\r\n") << QStringLiteral("B")
                                     << kUnset << kUnset;
    // Blank lines, foreign keys, the key without a digit and topligne4 are passed over, and the
    // valid line after them is still found.
    QTest::newRow("other lines ignored")
        << QStringLiteral("\r\n   \r\n<html>\r\nfoo=bar\r\ntopligne\r\ntopligne4=x\r\ntopligne3=C\r\n\r\n") << kUnset
        << kUnset << QStringLiteral("C");
    QTest::newRow("line without =") << QStringLiteral("topligne1\r\n") << kUnset << kUnset << kUnset;
    QTest::newRow("lone LF stays inside the value")
        << QStringLiteral("topligne1=A\nB\r\n") << QStringLiteral("A\nB") << kUnset << kUnset;
    // The second CR and the LF make the line break, so the first CR stays in the value.
    QTest::newRow("lone CR stays inside the value")
        << QStringLiteral("topligne2=A\r\r\n") << kUnset << QStringLiteral("A\r") << kUnset;
}

void TestBanner::parseTextes()
{
    QFETCH(QString, body);
    QFETCH(QString, line1);
    QFETCH(QString, line2);
    QFETCH(QString, line3);
    const BannerLines lines = ParseTextes(body);
    // The order must match that of the expected columns, since the loop pairs them by index.
    const std::optional<QString> got[3] = {lines.line1, lines.line2, lines.line3};
    const QString want[3] = {line1, line2, line3};
    for (int i = 0; i < 3; ++i) {
        // Presence is compared first, so that an unset line and an empty one cannot pass for each
        // other.
        QCOMPARE(got[i].has_value(), want[i] != kUnset);
        if (got[i])
            QCOMPARE(*got[i], want[i]);
    }
}

void TestBanner::versionIsNewer_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("major");
    QTest::addColumn<int>("minor");
    QTest::addColumn<int>("revision");
    QTest::addColumn<bool>("newer");

    // The worked comparisons for a program at 3, 0, 6.
    QTest::newRow("3.00.0007") << QStringLiteral("3.00.0007") << 3 << 0 << 6 << true;
    QTest::newRow("3.00.0006 own version") << QStringLiteral("3.00.0006") << 3 << 0 << 6 << false;
    // The page gives no revision, but 1 against 0 in the minor already decides.
    QTest::newRow("3.1") << QStringLiteral("3.1") << 3 << 0 << 6 << true;
    QTest::newRow("4") << QStringLiteral("4") << 3 << 0 << 6 << true;
    // The major decides first: 2 is below 3, however large the parts after it.
    QTest::newRow("2.99.9999") << QStringLiteral("2.99.9999") << 3 << 0 << 6 << false;
    // Parts compare as numbers: 10 is above 6, though as text "10" sorts before "6".
    QTest::newRow("3.0.10") << QStringLiteral("3.0.10") << 3 << 0 << 6 << true;

    QTest::newRow("empty page") << QString() << 3 << 0 << 6 << false;
    QTest::newRow("older major") << QStringLiteral("2") << 3 << 0 << 6 << false;
    QTest::newRow("3.0.5") << QStringLiteral("3.0.5") << 3 << 0 << 6 << false;
    QTest::newRow("two-digit major") << QStringLiteral("10") << 3 << 0 << 6 << true;
    // The first three parts equal the program's own 3, 0, 6, and the 99 after them must not tip
    // the balance.
    QTest::newRow("parts past the third ignored") << QStringLiteral("3.00.0006.99") << 3 << 0 << 6 << false;
    QTest::newRow("fourth part ignored, third newer") << QStringLiteral("3.0.7.0") << 3 << 0 << 6 << true;
    // Read as a decimal, 3.9 would be above 3.10, but as parts 9 is below 10, so it is not newer.
    QTest::newRow("shorter local minor padded") << QStringLiteral("3.9") << 3 << 10 << 0 << false;
    // From here on come pages that are not plain dotted numbers; they must give false, even where
    // the digits alone would be newer, as in "+4".
    QTest::newRow("letters") << QStringLiteral("abc") << 3 << 0 << 6 << false;
    QTest::newRow("letter in a part") << QStringLiteral("3.x") << 3 << 0 << 6 << false;
    QTest::newRow("sign") << QStringLiteral("+4") << 3 << 0 << 6 << false;
    QTest::newRow("negative") << QStringLiteral("-4") << 3 << 0 << 6 << false;
    QTest::newRow("space") << QStringLiteral("4 ") << 3 << 0 << 6 << false;
    // Without the line break this page is newer, as the first row shows; the page is not trimmed
    // before it is read.
    QTest::newRow("line break after the number") << QStringLiteral("3.00.0007\r\n") << 3 << 0 << 6 << false;
    QTest::newRow("past 32 bits") << QStringLiteral("99999999999") << 3 << 0 << 6 << false;
    // 2147483648 is one more than a signed 32-bit number can hold, so the page is refused although
    // its revision is far above 6.
    QTest::newRow("past 32 bits once joined") << QStringLiteral("3.0.2147483648") << 3 << 0 << 6 << false;
    QTest::newRow("largest 32-bit number") << QStringLiteral("2147483647") << 3 << 0 << 6 << true;
    QTest::newRow("leading zeros") << QStringLiteral("0000000004") << 3 << 0 << 6 << true;
    QTest::newRow("dot alone") << QStringLiteral(".") << 3 << 0 << 6 << false;
    // Read as 3.0.0, which is below 3.0.6.
    QTest::newRow("empty minor read as zeros") << QStringLiteral("3.") << 3 << 0 << 6 << false;
}

void TestBanner::versionIsNewer()
{
    QFETCH(QString, page);
    QFETCH(int, major);
    QFETCH(int, minor);
    QFETCH(int, revision);
    QFETCH(bool, newer);
    QCOMPARE(VersionIsNewer(page, major, minor, revision), newer);
}

// The notice is compared word for word, CR LF included, so a change of wording has to be made here
// as well.
void TestBanner::noticeTexts()
{
    QCOMPARE(VersionNoticeTitle(), QStringLiteral("Nouvelle version disponible"));
    QCOMPARE(VersionNoticeBody(QStringLiteral("3.00.0007")),
             QStringLiteral("Une nouvelle version 3.00.0007 de Trivane est désormais disponible. Nous vous invitons "
                            "à la télécharger sur votre espace Compte.\r\nIl vous suffit pour cela de cliquer sur le "
                            "bouton 'Mon compte' dans l'application Trivane puis une fois connecté dans votre espace "
                            "sur le lien 'téléchargement'"));
    // The page goes in exactly as received.
    QVERIFY(VersionNoticeBody(QStringLiteral(" 4.1 ")).startsWith(QStringLiteral("Une nouvelle version  4.1  de")));
}

// Mostly shows that the functions return at all on odd input; what can be checked of the results
// is that a text found comes from the page.
void TestBanner::robustAgainstRandomInput()
{
    // The fixed seed gives the same inputs on each run, so a failure can be repeated.
    QRandomGenerator rng(71);
    const char alphabet[] = "0123456789.=\r\ntopligne123TOPLIGNE ";
    for (int round = 0; round < 5000; ++round) {
        // Lengths run from 0 to 79, so empty pages are among them.
        const int length = int(rng.bounded(80));
        QByteArray bytes(length, Qt::Uninitialized);
        // Odd rounds draw from all 256 byte values, even ones from characters that often form
        // keys, versions and line breaks. The - 1 leaves out the string's closing zero.
        for (int i = 0; i < length; ++i)
            bytes[i] = round % 2 ? char(rng.bounded(256)) : alphabet[rng.bounded(int(sizeof alphabet - 1))];
        const QString body = FromCp1252(bytes);
        const BannerLines lines = ParseTextes(body);
        // A value must be an unbroken piece of the page, so nothing may be added or altered in it.
        for (const auto &line : {lines.line1, lines.line2, lines.line3})
            if (line)
                QVERIFY(body.contains(*line));
        // The result is ignored, as random digits may well form a newer version.
        VersionIsNewer(body, 3, 0, 6);
        VersionIsNewer(body, 0, 0, 0);
        // Truncations of the body, as a broken transfer would leave it.
        ParseTextes(body.left(length / 2));
        VersionIsNewer(body.left(length / 3), 3, 0, 6);
    }
    // Random UTF-16 units can include unpaired surrogates and characters that no Cp1252 page could
    // produce.
    QString wide(200, Qt::Uninitialized);
    for (int i = 0; i < wide.size(); ++i)
        wide[i] = QChar(char16_t(rng.bounded(0x10000)));
    ParseTextes(wide);
    QVERIFY(!VersionIsNewer(wide, 3, 0, 6));
}

// No application object is made, as these tests need no event loop. The moc file is included below
// because the Q_OBJECT class is declared in a .cpp file.
QTEST_APPLESS_MAIN(TestBanner)
#include "tst_banner.moc"
