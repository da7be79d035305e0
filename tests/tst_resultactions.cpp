// The texts and addresses of the result actions, built from the record shown.
#include "account/Cryptage.h"
#include "actions/ResultActions.h"

#include <QUrl>
#include <QUrlQuery>
#include <QtTest>

namespace {

// A subscriber record: kind, name, street, postcode, town, number, fax,
// activity, then the details (the nine availability flags of the restricted
// form, or the eight values of the full form and its unread flag), the cost,
// the opposition, then the former holders.
QString Record(const QStringList &head, const QStringList &details, const QStringList &holders = {})
{
    // Fields 0 to 7 come from the head and the details start at field 8. Both forms must fill 8 to
    // 16, because the cost stands at 17, the opposition at 18 and the former holders from 19 on.
    QStringList fields = head + details;
    // Eight values end at field 15, so one empty field takes place 16, where the restricted form
    // has its ninth flag. The number of details alone tells the two forms apart here.
    if (details.size() == 8)
        fields << QString();
    fields << QString() << QStringLiteral("0");
    return (fields + holders).join(QLatin1Char(';'));
}

// By default the fax is empty, so the copy has no Fax line. The street carries a "<br />", which
// the expected texts show as a line end between "5 rue Haute" and "Bât. C".
QStringList Head(const QString &name = QStringLiteral("Garage Martin"), const QString &fax = QString(),
                 const QString &activity = QStringLiteral("Garages"))
{
    return {QStringLiteral("TROUVE"),
            name,
            QStringLiteral("5 rue Haute<br />Bât. C"),
            QStringLiteral("69001"),
            QStringLiteral("Lyon"),
            QStringLiteral("04 78 00 00 01"),
            fax,
            activity};
}

// The eight values of a full record, by their names.
QStringList Values(const QMap<QString, QString> &v)
{
    // The order of the keys sets fields 8 to 15 of the record. A key that is not given yields an
    // empty string, so eight values come out even for an empty map, which is the size Record()
    // takes for the full form.
    QStringList out;
    for (const char *key : {"mail", "siret", "naf", "operateur", "maj", "designation", "typeAbo", "nbRecherche"})
        out << v.value(QLatin1String(key));
    return out;
}

// Shared opening of the expected texts, for the default name without a designation. A designation
// goes between the name and the street, so that row spells its text out in full.
const QString kTel = QStringLiteral(
    "Garage Martin\r\n5 rue Haute\r\nBât. C\r\n69001 Lyon\r\n\r\nTel : 04 78 00 00 01\r\n");

} // namespace

class TestResultActions : public QObject {
    Q_OBJECT

private slots:
    void copy_data();
    void copy();
    void printDatas_data();
    void printDatas();
    void emailAddress();
};

void TestResultActions::copy_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");

    QTest::newRow("full: fax, e-mail, activity, SIRET and NAF")
        << Record(Head(QStringLiteral("Garage Martin"), QStringLiteral("04 78 00 00 02")),
                  Values({{"mail", "contact@garage.fr"}, {"siret", "12345678900011"}, {"naf", "452Z"}}))
        << kTel
            + QStringLiteral("Fax : 04 78 00 00 02\r\ncontact@garage.fr\r\nActivité : Garages\r\n"
                             "SIRET : 12345678900011\r\nCode NAF : 452Z\r\n");
    QTest::newRow("full without e-mail: an empty line before the activity")
        << Record(Head(QStringLiteral("Garage Martin"), QStringLiteral("04 78 00 00 02")), Values({}))
        << kTel + QStringLiteral("Fax : 04 78 00 00 02\r\n\r\nActivité : Garages\r\n");
    QTest::newRow("full: designation right after the name")
        << Record(Head(), Values({{"designation", "Atelier du centre"}}))
        << QStringLiteral("Garage Martin\r\nAtelier du centre\r\n5 rue Haute\r\nBât. C\r\n69001 Lyon\r\n\r\n"
                          "Tel : 04 78 00 00 01\r\n\r\nActivité : Garages\r\n");
    // The date "maj" is the fifth value of the record but the last line copied: the text follows
    // its own order, not the record's.
    QTest::newRow("full: every detail line, in order") << Record(Head(),
                                                                 Values({{"mail", "a@b.fr"},
                                                                         {"siret", "1"},
                                                                         {"naf", "2"},
                                                                         {"operateur", "Orange"},
                                                                         {"typeAbo", "Ligne analogique"},
                                                                         {"nbRecherche", "12"},
                                                                         {"maj", "01/02/2023"}}))
                                                       << kTel
            + QStringLiteral("a@b.fr\r\nActivité : Garages\r\nSIRET : 1\r\nCode NAF : 2\r\nOpérateur : Orange\r\n"
                             "Type d'abonnement : Ligne analogique\r\n"
                             "Nombre de recherche : 12 (Depuis le 01/01/2010)\r\nDernière MAJ : 01/02/2023\r\n");
    QTest::newRow("full, no activity to show: two line ends in a row")
        << Record(Head(QStringLiteral("Garage Martin"), QString(), QStringLiteral("Personne morale ou physique")),
                  Values({{"mail", "a@b.fr"}, {"maj", "01/02/2023"}}))
        << kTel + QStringLiteral("a@b.fr\r\n\r\nDernière MAJ : 01/02/2023\r\n");
    // The holders are fields 19, 20 and 21 of the record. The line ends inside each are kept, and
    // two empty lines part the first holder from the second.
    QTest::newRow("full: two former holders, a third not copied") << Record(
        Head(), Values({}),
        {QStringLiteral("DURAND\r\n1 rue A\r\n75011 Paris"), QStringLiteral("VASSEUR\r\n2 rue B\r\n75012 Paris"),
         QStringLiteral("TROISIEME\r\n3 rue C\r\n75013 Paris")})
                                                                  << kTel
            + QStringLiteral("\r\nActivité : Garages\r\n\r\nAncien(s) propriétaire(s) :\r\nDURAND\r\n1 rue A\r\n"
                             "75011 Paris\r\n\r\n\r\nVASSEUR\r\n2 rue B\r\n75012 Paris\r\n");
    // The screen may shorten a name with "..." to fit its label: the copy
    // takes the whole name, which is what the user pastes somewhere else.
    QTest::newRow("long name copied whole")
        << Record(Head(QStringLiteral("Établissements Bernard et Fils, Menuiserie Charpente Couverture")), Values({}))
        << QStringLiteral("Établissements Bernard et Fils, Menuiserie Charpente Couverture\r\n5 rue Haute\r\nBât. C\r\n"
                          "69001 Lyon\r\n\r\nTel : 04 78 00 00 01\r\n\r\nActivité : Garages\r\n");
    // Nine flags put a "1" in field 12, where the full form has a date or nothing. The record is
    // then read as restricted and none of its flags reaches the copy.
    QTest::newRow("restricted: fax and activity, no details")
        << Record(Head(QStringLiteral("Garage Martin"), QStringLiteral("04 78 00 00 02")),
                  QStringList(9, QStringLiteral("1")))
        << kTel + QStringLiteral("Fax : 04 78 00 00 02\r\n\r\nActivité : Garages\r\n");
    QTest::newRow("restricted: no fax, empty activity: the Tel line and two line ends")
        << Record(Head(QStringLiteral("Garage Martin"), QString(), QString()), QStringList(9, QStringLiteral("0")))
        << kTel + QStringLiteral("\r\n\r\n");
    // The result column hides its fax caption for such a number, while the copy still writes the
    // line, with the two spaces after "Fax : ".
    QTest::newRow("a fax of spaces is copied as it is")
        << Record(Head(QStringLiteral("Garage Martin"), QStringLiteral("  ")), QStringList(9, QStringLiteral("0")))
        << kTel + QStringLiteral("Fax :   \r\n\r\nActivité : Garages\r\n");
}

void TestResultActions::copy()
{
    QFETCH(QString, record);
    QFETCH(QString, expected);
    const QString text = CopieTexte(ReadRecord(record));
    QCOMPARE(text, expected);
    // Every line ends with CR LF, never a bare LF.
    QCOMPARE(text.count(QLatin1Char('\n')), text.count(QLatin1String("\r\n")));
}

// The plain value joins the digits of the number, a position counted from 1, and P for the full
// form or S for the restricted one. Marker 2 adds one to the position: index 4 with marker 2 gives
// 4 + 1 + 1 = 6.
void TestResultActions::printDatas_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<int>("resultIndex");
    QTest::addColumn<bool>("marker2");
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("plain");
    QTest::newRow("full alone") << QStringLiteral("01 23 45 67 89") << 0 << false << true
                                << QStringLiteral("0123456789_1_P");
    QTest::newRow("restricted, second of the third page")
        << QStringLiteral("01 23 45 67 83") << 4 << true << false << QStringLiteral("0123456783_6_S");
    QTest::newRow("six digits") << QStringLiteral("118 218") << 0 << false << false << QStringLiteral("118218_1_S");
}

void TestResultActions::printDatas()
{
    QFETCH(QString, number);
    QFETCH(int, resultIndex);
    QFETCH(bool, marker2);
    QFETCH(bool, full);
    QFETCH(QString, plain);
    const QString datas = ImpressionDatas(number, PositionAffichee(resultIndex, marker2), full);
    QCOMPARE(datas, plain);
    const QString address = ImpressionAddress(QStringLiteral("http://127.0.0.1/"), datas);
    QVERIFY(address.startsWith(QStringLiteral("http://127.0.0.1/print.asp?DATAS=")));
    // The token is unscrambled before it is compared, as the key may differ from one call to the
    // next. Everything after the first "=" is the token.
    QCOMPARE(DecrypteXor(address.section(QLatin1Char('='), 1)), plain);
}

void TestResultActions::emailAddress()
{
    // The whole record as one value: "&", "+", "#" and line breaks survive.
    const QString record = QStringLiteral("TROUVE;Ricard & Fils;3 bis #2;13011;Marseille;04 91 23 45 67;+;A\r\nB");
    const QString address = EnvoyerMailAddress(QStringLiteral("http://127.0.0.1/"), QStringLiteral("DEMO"), record);
    // Parsing the address again is what proves the escaping: a bare "&" would end the value early
    // and a bare "#" would end the query, so the record read back would be shorter.
    const QUrlQuery query(QUrl(address).query());
    QCOMPARE(query.queryItemValue(QStringLiteral("login"), QUrl::FullyDecoded), QStringLiteral("DEMO"));
    QCOMPARE(query.queryItemValue(QStringLiteral("resultat"), QUrl::FullyDecoded), record);
}

// The guiless main gives a QCoreApplication, so these tests run without a display.
QTEST_GUILESS_MAIN(TestResultActions)
#include "tst_resultactions.moc"
