/*
 * Checks how the account status reply is read, displayed and counted. EtatCompteFromReply turns
 * the reply into a list of lines such as "COMMANDE;1500"; AfficheCredit shows one line per call
 * and moves an index owned by the caller, while BatchUnits adds up the units a batch can use.
 * Other tests cover the request addresses and the grouping of digits. Most cases are tables of
 * literal input and expected output, and a last test feeds random replies through the whole chain
 * and checks what must hold for any of them.
 */
#include "account/EtatCompte.h"

#include <QRandomGenerator>
#include <QtTest>

#include <limits>

namespace {

// Ends with a slash because the page name is appended to it directly.
const QString kBase = QStringLiteral("http://127.0.0.1:8080/");

// One call of the display as a single comparable text: caption|units|end date,
// the end date written "-" while its label is hidden.
QString Shown(const CreditLabels &l)
{
    // The hidden date becomes "-", so that a hidden label and a visible empty one compare as
    // different.
    return l.credit + QLatin1Char('|') + l.units + QLatin1Char('|') + (l.finAboVisible ? l.finAbo : QStringLiteral("-"));
}

// What Shown gives for no caption, no units and a hidden date.
const QString kBlank = QStringLiteral("||-");

} // namespace

class TestEtatCompte : public QObject
{
    Q_OBJECT

private slots:
    void statusReply_data();
    void statusReply();
    void verifUserAddress_data();
    void verifUserAddress();
    void confirmationAddress_data();
    void confirmationAddress();
    void rotation_data();
    void rotation();
    void rotationIndex_data();
    void rotationIndex();
    void formatUnits_data();
    void formatUnits();
    void batchUnits_data();
    void batchUnits();
    void robustAgainstArbitraryReplies();
};

// Kind words for units are looked for anywhere in the reply and win over the rest; COMPTE and
// CONFIRMATION count only as the whole reply with its CR LF. What is left is unusable and gives
// the single line ";", so the list is never empty.
void TestEtatCompte::statusReply_data()
{
    QTest::addColumn<QString>("reply");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QStringList>("lines");

    const int units = int(StatusReplyKind::Units);
    const int compte = int(StatusReplyKind::Compte);
    const int confirmation = int(StatusReplyKind::Confirmation);
    const int unusable = int(StatusReplyKind::Unusable);

    // One CR LF is removed from the end before the split, so the blank line survives as an empty
    // last element. The rotation below depends on that extra element.
    QTest::newRow("two unit lines and a blank line")
        << "COMMANDE;1500\r\nABONNEMENT;30;31/12/2011\r\n\r\n" << units
        << QStringList{"COMMANDE;1500", "ABONNEMENT;30;31/12/2011", ""};
    // Without a blank line in the reply there is no empty last element, and the list has exactly
    // two lines.
    QTest::newRow("one final CR LF removed") << "ESSAI;10\r\nCOMMANDE;5\r\n" << units
                                             << QStringList{"ESSAI;10", "COMMANDE;5"};
    QTest::newRow("no final CR LF") << "GRATUIT;3" << units << QStringList{"GRATUIT;3"};
    QTest::newRow("kind word anywhere") << "<p>ABONNEMENT</p>" << units << QStringList{"<p>ABONNEMENT</p>"};
    QTest::newRow("kind word beats CONFIRMATION") << "CONFIRMATION\r\nCOMMANDE;1\r\n" << units
                                                  << QStringList{"CONFIRMATION", "COMMANDE;1"};
    // The split is made at CR LF pairs only, so this stays one line with a line feed inside.
    QTest::newRow("lone LF is no separator") << "COMMANDE;5\nESSAI;1\r\n" << units
                                             << QStringList{"COMMANDE;5\nESSAI;1"};
    // The answer is a fixed line and not the text received; BatchUnits recognises "COMPTE;0" as
    // the sign of no account.
    QTest::newRow("COMPTE CR LF") << "COMPTE\r\n" << compte << QStringList{"COMPTE;0"};
    QTest::newRow("COMPTE without CR LF") << "COMPTE" << unusable << QStringList{";"};
    // Even one more CR LF makes it a different reply.
    QTest::newRow("COMPTE with two CR LF") << "COMPTE\r\n\r\n" << unusable << QStringList{";"};
    QTest::newRow("COMPTE with a space") << " COMPTE\r\n" << unusable << QStringList{";"};
    QTest::newRow("compte lower case") << "compte\r\n" << unusable << QStringList{";"};
    QTest::newRow("CONFIRMATION CR LF") << "CONFIRMATION\r\n" << confirmation << QStringList{"CONFIRMATION;0"};
    QTest::newRow("CONFIRMATION without CR LF") << "CONFIRMATION" << unusable << QStringList{";"};
    QTest::newRow("kind words are case-sensitive") << "commande;5\r\n" << unusable << QStringList{";"};
    QTest::newRow("empty reply") << "" << unusable << QStringList{";"};
    QTest::newRow("error page") << "<html>500</html>" << unusable << QStringList{";"};
}

void TestEtatCompte::statusReply()
{
    QFETCH(QString, reply);
    QFETCH(int, kind);
    QFETCH(QStringList, lines);
    QCOMPARE(int(ClassifyStatusReply(reply)), kind);
    // The kind and the list are checked on the same reply, as the two functions must agree on it.
    QCOMPARE(EtatCompteFromReply(reply), lines);
}

// The mode is text: empty means no request, "2" sends the login, and the other values tried ask
// for the page without a query.
void TestEtatCompte::verifUserAddress_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no mode: no request") << "" << "DUPONT" << "";
    QTest::newRow("IP mode: no query") << "1" << "DUPONT" << kBase + "verifuser.asp";
    QTest::newRow("other mode: no query") << "3" << "DUPONT" << kBase + "verifuser.asp";
    QTest::newRow("login mode") << "2" << "DUPONT" << kBase + "verifuser.asp?Login=DUPONT";
    // A space becomes "+", so a real plus must become %2B; "&", "#" and "%" are escaped as they
    // have a meaning of their own in an address.
    QTest::newRow("login encoded") << "2" << "A&B C#1+%" << kBase + "verifuser.asp?Login=A%26B+C%231%2B%25";
    // "É" is sent as its single code page byte C9, not as the two bytes of UTF-8.
    QTest::newRow("accented login") << "2" << QStringLiteral("ÉTÉ") << kBase + "verifuser.asp?Login=%C9T%C9";
    // An empty login still sends the parameter, with no value.
    QTest::newRow("empty login") << "2" << "" << kBase + "verifuser.asp?Login=";
}

void TestEtatCompte::verifUserAddress()
{
    QFETCH(QString, mode);
    QFETCH(QString, login);
    QFETCH(QString, expected);
    QCOMPARE(VerifUserAddress(kBase, mode, login), expected);
}

void TestEtatCompte::confirmationAddress_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain login") << "DUPONT" << kBase + "confirmation.asp?login=DUPONT";
    // A raw "&", "#" or "+" would cut or change the address.
    QTest::newRow("login with query characters") << "A&B#C+D%" << kBase + "confirmation.asp?login=A%26B%23C%2BD%25";
    QTest::newRow("login with a space") << "JEAN DUPONT" << kBase + "confirmation.asp?login=JEAN+DUPONT";
}

void TestEtatCompte::confirmationAddress()
{
    QFETCH(QString, login);
    QFETCH(QString, expected);
    const QString address = ConfirmationAddress(kBase, login);
    QCOMPARE(address, expected);
    // The page receives the login whole: decoding the value as a form does gives it back.
    QString value = address.section(QStringLiteral("?login="), 1);
    // The "+" signs must become %20 before decoding: at this point a real plus is still %2B, and
    // after decoding the two could not be told apart. The decoding reads UTF-8, which suits these
    // ASCII logins.
    value.replace(QLatin1Char('+'), QStringLiteral("%20"));
    QCOMPARE(QUrl::fromPercentEncoding(value.toLatin1()), login);
}

// Each row gives a list, the starting index and what successive calls show. A call first moves the
// index on, then wraps to 0 on reaching the last element, which is not displayed in lists of two
// or more. That is why a start of 0 shows the second line first.
void TestEtatCompte::rotation_data()
{
    QTest::addColumn<QStringList>("etat");
    QTest::addColumn<int>("start");
    QTest::addColumn<QStringList>("shown");

    const QString abo30 = QStringLiteral("Unités \"Jour\" Abonnement :|30|(Fin abonnement : 31/12/2011)");
    const QString cmd1500 = QStringLiteral("Unités Compte :|1 500|-");
    const QString cmd5 = QStringLiteral("Unités Compte :|5|-");
    const QString cmd0 = QStringLiteral("Unités Compte :|0|-");
    const QString essai10 = QStringLiteral("Unités \"Jour\" Gratuites :|10|-");
    const QString gratuit20 = QStringLiteral("Unités Compte Offertes :|20|-");

    // With three elements the index goes 1, 0, 1, 0: the step to 2 meets the empty last element
    // and wraps.
    QTest::newRow("subscription and account units alternate")
        << QStringList{"COMMANDE;1500", "ABONNEMENT;30;31/12/2011", ""} << 0
        << QStringList{abo30, cmd1500, abo30, cmd1500, abo30};
    // From index 1 the next step wraps to the trial line, which is passed over because COMMANDE
    // still has 5 units, and the index lands on 1 again.
    QTest::newRow("trial units passed over while account units remain")
        << QStringList{"ESSAI;10", "COMMANDE;5", ""} << 0 << QStringList{cmd5, cmd5, cmd5, cmd5};
    // The account line itself is shown even at 0; its 0 units are what lets the trial line take
    // its turn.
    QTest::newRow("trial units shown when account units are 0")
        << QStringList{"ESSAI;10", "COMMANDE;0", ""} << 0 << QStringList{cmd0, essai10, cmd0, essai10};
    QTest::newRow("offered units shown when the subscription is spent")
        << QStringList{"GRATUIT;20", "ABONNEMENT;0;01/01/2012", ""} << 0
        << QStringList{QStringLiteral("Unités \"Jour\" Abonnement :|0|(Fin abonnement : 01/01/2012)"), gratuit20,
                       QStringLiteral("Unités \"Jour\" Abonnement :|0|(Fin abonnement : 01/01/2012)"), gratuit20};
    QTest::newRow("three lines A, B, empty show B, A, B, A")
        << QStringList{"COMMANDE;1500", "ABONNEMENT;30;31/12/2011", ""} << 0
        << QStringList{abo30, cmd1500, abo30, cmd1500};
    // Two elements leave only index 0, so the index never reaches the second line.
    QTest::newRow("two lines always show the first")
        << QStringList{"COMMANDE;5", "ABONNEMENT;30;31/12/2011"} << 0 << QStringList{cmd5, cmd5, cmd5};
    // The check for remaining paid units does not apply to a list this short, so the trial line is
    // shown although COMMANDE has 5.
    QTest::newRow("trial units shown in a list too short for the test")
        << QStringList{"ESSAI;10", "COMMANDE;5"} << 0 << QStringList{essai10, essai10};
    QTest::newRow("one line") << QStringList{"COMMANDE;5"} << 0 << QStringList{cmd5, cmd5};
    QTest::newRow("empty line passed over")
        << QStringList{"COMMANDE;1500", "", "ABONNEMENT;30;31/12/2011", ""} << 0
        << QStringList{abo30, cmd1500, abo30, cmd1500};
    // An index left over from a longer list is accepted: it wraps to 0 and shows the first line,
    // and the rotation goes on from there.
    QTest::newRow("index beyond a shorter list starts again")
        << QStringList{"COMMANDE;1500", "ABONNEMENT;30;31/12/2011", ""} << 9 << QStringList{cmd1500, abo30};
    // A negative index goes straight to 0; it is not counted up step by step.
    QTest::newRow("negative index starts again")
        << QStringList{"COMMANDE;1500", "ABONNEMENT;30;31/12/2011", ""} << -4 << QStringList{cmd1500, abo30};
    QTest::newRow("no usable status") << QStringList{";"} << 0 << QStringList{kBlank, kBlank};
    QTest::newRow("no account") << QStringList{"COMPTE;0"} << 0 << QStringList{kBlank};
    QTest::newRow("awaiting confirmation") << QStringList{"CONFIRMATION;0"} << 0 << QStringList{kBlank};
    QTest::newRow("empty list") << QStringList{} << 0 << QStringList{kBlank, kBlank};
    // The search for a line that is not empty must end even when there is none.
    QTest::newRow("only empty lines") << QStringList{"", "", ""} << 0 << QStringList{kBlank, kBlank};
    // An unreadable number blanks the caption as well as the units, and the line keeps its turn in
    // the rotation.
    QTest::newRow("units not a whole number: blank, never half set")
        << QStringList{"COMMANDE;abc", "ABONNEMENT;30;31/12/2011", ""} << 0 << QStringList{abo30, kBlank, abo30};
    QTest::newRow("units missing") << QStringList{"COMMANDE"} << 0 << QStringList{kBlank};
    QTest::newRow("units with decimals") << QStringList{"ABONNEMENT;1.5;31/12/2011"} << 0 << QStringList{kBlank};
    QTest::newRow("subscription without end date hides the date")
        << QStringList{"ABONNEMENT;30"} << 0 << QStringList{QStringLiteral("Unités \"Jour\" Abonnement :|30|-")};
    // The field is present but empty, so the label shows with no date; in the case above the field
    // is absent and the label is hidden.
    QTest::newRow("subscription with an empty end date")
        << QStringList{"ABONNEMENT;30;"} << 0
        << QStringList{QStringLiteral("Unités \"Jour\" Abonnement :|30|(Fin abonnement : )")};
    // An unknown kind takes its turn with blank labels, unlike an empty line, which is passed
    // over.
    QTest::newRow("other kind shows blank labels")
        << QStringList{"COMMANDE;7", "BONUS;4", "ABONNEMENT;2;d", ""} << 0
        << QStringList{kBlank, QStringLiteral("Unités \"Jour\" Abonnement :|2|(Fin abonnement : d)"),
                       QStringLiteral("Unités Compte :|7|-"), kBlank};
    // Free-unit lines that also name another kind would be passed over forever.
    QTest::newRow("free-unit lines naming other kinds end on blank labels")
        << QStringList{"ESSAI;10;COMMANDE", "GRATUIT;5;ABONNEMENT", ""} << 0 << QStringList{kBlank, kBlank, kBlank};
    // The first line names COMMANDE and has 10 units, so free lines are passed over although the
    // subscription is at 0. From 0 the index passes 1 and stops at 2; the next call wraps to 0,
    // passes 0 and 1 and stops at 2 again.
    QTest::newRow("a free-unit line naming COMMANDE passes to a real line")
        << QStringList{"ESSAI;10;COMMANDE", "GRATUIT;5", "ABONNEMENT;0;d", ""} << 0
        << QStringList{QStringLiteral("Unités \"Jour\" Abonnement :|0|(Fin abonnement : d)"),
                       QStringLiteral("Unités \"Jour\" Abonnement :|0|(Fin abonnement : d)")};
}

void TestEtatCompte::rotation()
{
    QFETCH(QStringList, etat);
    QFETCH(int, start);
    QFETCH(QStringList, shown);
    // The index lives outside the loop because AfficheCredit updates it and the next call
    // continues from there.
    int index = start;
    for (int call = 0; call < shown.size(); ++call)
        QCOMPARE(Shown(AfficheCredit(etat, index)), shown.at(call));
}

// Follows the index itself, since equal labels could hide a wrong position. The index after a call
// is that of the line just shown.
void TestEtatCompte::rotationIndex_data()
{
    QTest::addColumn<QStringList>("etat");
    QTest::addColumn<QList<int>>("indexes");
    QTest::newRow("A, B, empty") << QStringList{"COMMANDE;1", "ABONNEMENT;2;d", ""} << QList<int>{1, 0, 1, 0};
    QTest::newRow("two lines") << QStringList{"COMMANDE;1", "ABONNEMENT;2;d"} << QList<int>{0, 0, 0};
    // The first call steps from 0 to 1, finds the line empty and goes on to 2; the second wraps
    // from 3 to 0.
    QTest::newRow("empty line takes a second step")
        << QStringList{"COMMANDE;1", "", "ABONNEMENT;2;d", ""} << QList<int>{2, 0, 2, 0};
    QTest::newRow("trial line passed over") << QStringList{"ESSAI;1", "COMMANDE;1", ""} << QList<int>{1, 1, 1};
}

void TestEtatCompte::rotationIndex()
{
    QFETCH(QStringList, etat);
    QFETCH(QList<int>, indexes);
    int index = 0;
    for (int expected : indexes) {
        AfficheCredit(etat, index);
        QCOMPARE(index, expected);
    }
}

// A field is accepted if it is a whole number with an optional sign and spaces around it; anything
// else gives an empty text, which AfficheCredit shows as blank labels.
void TestEtatCompte::formatUnits_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("expected");
    QTest::newRow("1500") << "1500" << "1 500";
    QTest::newRow("999999") << "999999" << "999 999";
    QTest::newRow("1000") << "1000" << "1 000";
    QTest::newRow("1234567") << "1234567" << "1 234 567";
    QTest::newRow("100") << "100" << "100";
    QTest::newRow("12") << "12" << "12";
    QTest::newRow("0") << "0" << "0";
    // Leading zeros are dropped before grouping, or they would form groups of their own.
    QTest::newRow("leading zeros") << "0001500" << "1 500";
    QTest::newRow("negative") << "-1500" << "-1 500";
    // Zero loses its sign.
    QTest::newRow("minus zero") << "-0" << "0";
    QTest::newRow("plus sign") << "+42" << "42";
    QTest::newRow("surrounding spaces") << " 42 " << "42";
    // 24 digits do not fit a 64-bit integer, whose largest value has 19, so the number must not be
    // cut or rejected on its way.
    QTest::newRow("beyond 64 bits") << "123456789012345678901234" << "123 456 789 012 345 678 901 234";
    QTest::newRow("empty") << "" << "";
    QTest::newRow("letters") << "abc" << "";
    QTest::newRow("decimal") << "1.5" << "";
    // The output is not valid input: formatting a grouped number again gives an empty text.
    QTest::newRow("already grouped") << "1 500" << "";
    QTest::newRow("sign alone") << "-" << "";
}

void TestEtatCompte::formatUnits()
{
    QFETCH(QString, field);
    QFETCH(QString, expected);
    QCOMPARE(FormatUnits(field), expected);
}

// Counts COMMANDE and ABONNEMENT lines only. The flag reports a list that says there is no
// account, which a sum of 0 alone would not tell.
void TestEtatCompte::batchUnits_data()
{
    QTest::addColumn<QStringList>("etat");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<bool>("missing");
    // 1500 + 30 = 1530; the empty last element adds nothing.
    QTest::newRow("account and subscription added")
        << QStringList{"COMMANDE;1500", "ABONNEMENT;30;31/12/2011", ""} << qint64(1530) << false;
    QTest::newRow("trial and offered units not counted")
        << QStringList{"ESSAI;10", "GRATUIT;7", "COMMANDE;5", ""} << qint64(5) << false;
    QTest::newRow("no account") << QStringList{"COMPTE;0"} << qint64(0) << true;
    // An unusable status also gives 0 units, but it does not claim that the account is missing.
    QTest::newRow("no usable status") << QStringList{";"} << qint64(0) << false;
    QTest::newRow("empty list") << QStringList{} << qint64(0) << false;
    QTest::newRow("empty lines skipped") << QStringList{"", "COMMANDE;3", "", "COMMANDE;4"} << qint64(7) << false;
    // Text, an empty field and an absent field all count as 0 and do not stop the sum.
    QTest::newRow("non-number reads 0") << QStringList{"COMMANDE;abc", "ABONNEMENT;", "COMMANDE"} << qint64(0) << false;
    // The total of 6,000,000,000 is beyond even an unsigned 32-bit number, so both the fields and
    // the sum need 64 bits.
    QTest::newRow("beyond 32 bits") << QStringList{"COMMANDE;3000000000", "COMMANDE;3000000000"}
                                    << qint64(6000000000) << false;
    // The first line is already the largest qint64; adding 5 must stay there instead of wrapping
    // to a negative total.
    QTest::newRow("sum saturates") << QStringList{"COMMANDE;9223372036854775807", "ABONNEMENT;5;d"}
                                   << std::numeric_limits<qint64>::max() << false;
    // The marker is compared exactly: the trailing space makes this an ordinary line that adds
    // nothing.
    QTest::newRow("COMPTE;0 with spaces is not the marker") << QStringList{"COMPTE;0 "} << qint64(0) << false;
}

void TestEtatCompte::batchUnits()
{
    QFETCH(QStringList, etat);
    QFETCH(qint64, units);
    QFETCH(bool, missing);
    bool accountMissing = !missing; // must be overwritten
    QCOMPARE(BatchUnits(etat, &accountMissing), units);
    QCOMPARE(accountMissing, missing);
    // The flag is optional, and leaving it out must not change the sum.
    QCOMPARE(BatchUnits(etat, nullptr), units);
}

void TestEtatCompte::robustAgainstArbitraryReplies()
{
    // Replies are assembled from the words and separators the parser looks for, because purely
    // random characters would hardly ever form a kind. One piece in five is still an arbitrary
    // UTF-16 unit.
    const QStringList pieces = {
        QStringLiteral("COMMANDE"), QStringLiteral("ABONNEMENT"), QStringLiteral("ESSAI"), QStringLiteral("GRATUIT"),
        QStringLiteral("COMPTE"),   QStringLiteral("CONFIRMATION"), QStringLiteral(";"), QStringLiteral(";0"),
        QStringLiteral("\r\n"),     QStringLiteral("\r"),         QStringLiteral("\n"),    QStringLiteral("1500"),
        QStringLiteral("-"),        QStringLiteral("99999999999999999999"), QStringLiteral(" "), QString(QChar(0)),
    };
    // The empty caption stands for blank labels; position 2 is the subscription, which the date
    // check below uses.
    const QStringList captions = {QString(), QStringLiteral("Unités Compte :"),
                                  QStringLiteral("Unités \"Jour\" Abonnement :"),
                                  QStringLiteral("Unités \"Jour\" Gratuites :"),
                                  QStringLiteral("Unités Compte Offertes :")};
    QRandomGenerator rng(4242);
    for (int round = 0; round < 2000; ++round) {
        QString reply;
        const int n = int(rng.bounded(40));
        for (int i = 0; i < n; ++i) {
            if (rng.bounded(5) == 0)
                reply.append(QChar(char16_t(rng.bounded(0x10000))));
            else
                reply.append(pieces.at(int(rng.bounded(qsizetype(pieces.size())))));
        }
        // Cuts the reply at ever shorter lengths, 1 to 5 characters less each time, so that fields
        // and CR LF pairs are broken at varying places.
        for (qsizetype cut = reply.size(); cut >= 0; cut -= 1 + qsizetype(rng.bounded(5))) {
            const QString part = reply.left(cut);
            const QStringList etat = EtatCompteFromReply(part);
            QVERIFY(!etat.isEmpty());
            // Gives -2 to 4, so the start may lie before, inside or after the list.
            int index = int(rng.bounded(7)) - 2;
            for (int call = 0; call < 6; ++call) {
                const CreditLabels l = AfficheCredit(etat, index);
                // After a call the index is one that can be shown: 0 to size - 2, or just 0 when
                // the list has a single line.
                QVERIFY(index >= 0 && index < qMax<qsizetype>(1, etat.size() - 1));
                // All set or all blank.
                QVERIFY(captions.contains(l.credit));
                // Caption and units are blank together or set together.
                QCOMPARE(l.credit.isEmpty(), l.units.isEmpty());
                // An end date may appear with the subscription caption alone.
                if (l.finAboVisible)
                    QCOMPARE(l.credit, captions.at(2));
            }
            // The results are not compared here; the calls must cope with any list and any field.
            BatchUnits(etat, nullptr);
            for (const QString &line : etat)
                FormatUnits(line.section(QLatin1Char(';'), 1, 1));
        }
    }
}

QTEST_GUILESS_MAIN(TestEtatCompte)
#include "tst_etatcompte.moc"
