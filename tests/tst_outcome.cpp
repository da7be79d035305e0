// What a lookup reply means: the status words, the page and title for each,
// and the "plus" value of a detail lookup.
#include "lookup/Outcome.h"

#include <QtTest>

// Table-driven checks of two functions that take all their input as arguments, so there is no
// init() and the rows can run in any order.
class TstOutcome : public QObject {
    Q_OBJECT

private slots:
    void classify_data();
    void classify();
    void detailPlusValue_data();
    void detailPlusValue();
};

void TstOutcome::classify_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("num");
    QTest::addColumn<bool>("bProche");
    QTest::addColumn<int>("idx");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("isStatus");
    QTest::addColumn<QString>("word");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");

    const QString n = QStringLiteral("01 23 45 67 89");
    const QString login = QStringLiteral("DUPONT");
    const QString pw = QStringLiteral("secret");
    // Adds a row for a reply that is a status word. The values must follow the order of the
    // columns above: QtTest checks the type of each one, but two strings swapped, such as page and
    // word, would pass unnoticed until the comparison.
    const auto status = [](const char *tag, const char *reply, const QString &num, bool bProche, int idx,
                           const QString &login, const QString &password, const char *word, const QString &page,
                           const char *title) {
        QTest::newRow(tag) << QString::fromUtf8(reply) << num << bProche << idx << login << password << true
                           << QString::fromUtf8(word) << page << QString::fromUtf8(title);
    };
    const auto qs = [](const char *text) { return QString::fromUtf8(text); };
    // The tail of the CREDIT pages. DUPONT and secret have no character to encode, so they appear
    // as they are.
    const QString acct = qs("&login=DUPONT&mdp=secret");
    const char *unlisted = "Numéro non repertorié";
    const char *locatable = "Numéro non répertorié - Abonné localisable !";

    status("COMPTE", "COMPTE", n, false, -1, login, pw, "COMPTE", qs("err_compte_inexistant.asp?num=01 23 45 67 89"),
           "Compte inexistant");
    // For CREDIT the page is chosen in this order: bProche first, then an idx above 0, then the
    // plain page. Unlike the other status words, CREDIT carries the login and password in its
    // page.
    status("CREDIT, nearest numbers", "CREDIT", n, true, -1, login, pw, "CREDIT",
           qs("err_compte_epuise_proche.asp?num=01 23 45 67 89") + acct, "Compte épuisé - Abonné localisé !");
    status("CREDIT, new search", "CREDIT", n, false, -1, login, pw, "CREDIT",
           qs("err_compte_epuise.asp?num=01 23 45 67 89") + acct, "Compte épuisé - Abonné identifié !");
    // 0 counts as no entry, just like -1; an entry number starts at 1.
    status("CREDIT, idx 0", "CREDIT", n, false, 0, login, pw, "CREDIT",
           qs("err_compte_epuise.asp?num=01 23 45 67 89") + acct, "Compte épuisé - Abonné identifié !");
    status("CREDIT, details", "CREDIT", n, false, 2, login, pw, "CREDIT",
           qs("commande.asp?type=plus&idx=2&num=01 23 45 67 89") + acct, "Crédit insuffisant");
    status("CREDIT, details of entry 14", "CREDIT", n, false, 14, login, pw, "CREDIT",
           qs("commande.asp?type=plus&idx=14&num=01 23 45 67 89") + acct, "Crédit insuffisant");
    // With both given, bProche decides, and the idx of 3 does not appear in the page.
    status("CREDIT, nearest numbers wins over idx", "CREDIT", n, true, 3, login, pw, "CREDIT",
           qs("err_compte_epuise_proche.asp?num=01 23 45 67 89") + acct, "Compte épuisé - Abonné localisé !");
    status("credit in lower case", "credit", n, false, -1, login, pw, "CREDIT",
           qs("err_compte_epuise.asp?num=01 23 45 67 89") + acct, "Compte épuisé - Abonné identifié !");
    // Only the account values are encoded; the spaces of the number stay. A space becomes +, so a
    // real + must become %2B. The é is the single byte E9, as in Latin-1, where UTF-8 would give
    // %C3%A9.
    status("CREDIT, values encoded", "Credit", n, false, -1, qs("A&B C"), qs("50%+1 é#"), "CREDIT",
           qs("err_compte_epuise.asp?num=01 23 45 67 89&login=A%26B+C&mdp=50%25%2B1+%E9%23"),
           "Compte épuisé - Abonné identifié !");
    // Without a login and password both parameters stay in the page, with nothing after the equals
    // sign.
    status("CREDIT, IP mode", "CREDIT", n, false, -1, QString(), QString(), "CREDIT",
           qs("err_compte_epuise.asp?num=01 23 45 67 89&login=&mdp="), "Compte épuisé - Abonné identifié !");
    status("IP", "IP", n, false, -1, login, pw, "IP", qs("err_compte_ip.asp?num=01 23 45 67 89"),
           "Erreur d'identification de compte");
    // bProche and idx are set here to show that they change nothing for IP, whereas for CREDIT
    // they choose the page.
    status("ip in lower case", "ip", n, true, 2, login, pw, "IP", qs("err_compte_ip.asp?num=01 23 45 67 89"),
           "Erreur d'identification de compte");
    // For NONE the first two digits of the number choose the page: 06 and 07 give the mobile one,
    // 08 and 09 the landline one, and the rest err_proche.asp with the other title.
    status("NONE, 06", "NONE", qs("06 12 34 56 78"), false, -1, login, pw, "NONE",
           qs("err_portable_introuvable.asp?num=06 12 34 56 78"), unlisted);
    status("NONE, 07", "NONE", qs("07 12 34 56 78"), false, -1, login, pw, "NONE",
           qs("err_portable_introuvable.asp?num=07 12 34 56 78"), unlisted);
    status("NONE, 08", "NONE", qs("08 90 12 34 56"), false, -1, login, pw, "NONE",
           qs("err_fixe_introuvable.asp?num=08 90 12 34 56"), unlisted);
    status("NONE, 09", "NONE", qs("09 51 23 45 67"), false, -1, login, pw, "NONE",
           qs("err_fixe_introuvable.asp?num=09 51 23 45 67"), unlisted);
    status("NONE, 01", "NONE", n, false, -1, login, pw, "NONE", qs("err_proche.asp?num=01 23 45 67 89"), locatable);
    status("NONE, 05", "NONE", qs("05 56 00 00 00"), false, -1, login, pw, "NONE",
           qs("err_proche.asp?num=05 56 00 00 00"), locatable);
    status("NONE, short number 36 15", "NONE", qs("36 15"), false, -1, login, pw, "NONE",
           qs("err_proche.asp?num=36 15"), locatable);
    status("none, six digits 118 218", "none", qs("118 218"), false, -1, login, pw, "NONE",
           qs("err_proche.asp?num=118 218"), locatable);
    // The same two digits in reverse order: the prefix is compared in order, as text.
    status("NONE, 60 is not 06", "NONE", qs("60 12"), false, -1, login, pw, "NONE", qs("err_proche.asp?num=60 12"),
           locatable);

    // Not status words: handled as records.
    const auto records = [&](const char *tag, const QString &reply) {
        // A reply that is no status word leaves word, page and title empty, whatever the number
        // and account are.
        QTest::newRow(tag) << reply << n << false << -1 << login << pw << false << QString() << QString()
                           << QString();
    };
    // The whole reply must be the word, in capitals or small letters. Nothing is trimmed, so one
    // space or line break is enough to make it a record.
    records("space before", qs(" NONE"));
    records("space after", qs("NONE "));
    records("line break after", qs("CREDIT\r\n"));
    records("line break before", qs("\nCOMPTE"));
    records("longer word", qs("COMPTES"));
    records("two words", qs("NONE NONE"));
    records("empty reply", QString());
    records("a record", qs("TROUVE;DUPONT;Jean;1 rue;75001;01 23 45 67 89"));
    // The first field alone does not decide: text after the semicolon makes this a record.
    records("a record whose kind is a status word", qs("NONE;x"));
}

void TstOutcome::classify()
{
    QFETCH(QString, reply);
    QFETCH(QString, num);
    QFETCH(bool, bProche);
    QFETCH(int, idx);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, isStatus);
    QFETCH(QString, word);
    QFETCH(QString, page);
    QFETCH(QString, title);

    // The number goes in with its spaces, as the expected pages show it.
    const LookupOutcome o = ClassifyLookupReply(reply, num, bProche, idx, login, password);
    QCOMPARE(o.isStatus, isStatus);
    QCOMPARE(o.word, word);
    QCOMPARE(o.page, page);
    QCOMPARE(o.title, title);
}

void TstOutcome::detailPlusValue_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("idx");
    QTest::addColumn<int>("plus");

    // Entries are counted from 1, so idx 2 means the second string here, the PROCHE one.
    const QStringList mixed = {QStringLiteral("TROUVE;DUPONT;Jean;;;01 23 45 67 89"),
                               QStringLiteral("PROCHE;MARTIN;Luc;;;01 23 45 67 88"),
                               QStringLiteral("TROUVE;DURAND;Marc;;;01 23 45 67 87")};
    // Without an entry number, that is for -1 or 0, the result is -1 and the list plays no part.
    QTest::newRow("new search") << mixed << -1 << -1;
    QTest::newRow("idx 0") << mixed << 0 << -1;
    QTest::newRow("first entry, listed") << mixed << 1 << 1;
    // A PROCHE entry gives 1 in place of its own position, while the listed third entry below
    // keeps its 3.
    QTest::newRow("second entry, nearest number") << mixed << 2 << 1;
    QTest::newRow("third entry, listed") << mixed << 3 << 3;
    // Past the end there is no kind to read, so idx comes back unchanged; the list must not be
    // indexed here. The empty list follows the same rule.
    QTest::newRow("past the end") << mixed << 7 << 7;
    QTest::newRow("empty list") << QStringList() << 2 << 2;
    // The kind is the text before the first semicolon, or the whole entry when there is none. It
    // must equal PROCHE in full, so PROCHES in the next row keeps its 2.
    QTest::newRow("PROCHE without any other field") << QStringList{QStringLiteral("X"), QStringLiteral("PROCHE")} << 2
                                                    << 1;
    QTest::newRow("kind only starts with PROCHE") << QStringList{QStringLiteral("X"), QStringLiteral("PROCHES;A")}
                                                  << 2 << 2;
    // PROCHE stands in the second field here, which is not the kind, so the result stays 2.
    QTest::newRow("PROCHE in another field, later entry")
        << QStringList{QStringLiteral("X"), QStringLiteral("TROUVE;PROCHE;A")} << 2 << 2;
}

void TstOutcome::detailPlusValue()
{
    QFETCH(QStringList, list);
    QFETCH(int, idx);
    QFETCH(int, plus);
    QCOMPARE(DetailPlusValue(list, idx), plus);
}

QTEST_GUILESS_MAIN(TstOutcome)
#include "tst_outcome.moc"
