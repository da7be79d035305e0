// What the result column shows for a result list, a page index and the record
// asked for, decided without a window: which view, the panels' captions, ticks
// and tooltips, the paging line, the map place and the marker. The window
// suites check that the window applies it.
#include "results/Records.h"
#include "results/ResultColumn.h"

#include <QTest>

namespace {

// Fields: kind, name, street, postcode, town, number, fax, activity, the nine
// restricted flags (8 to 16), the price of the details (17), opposed to
// direct marketing (18).
const QString kRestreint = QStringLiteral(
    "TROUVE;Pâtisserie Lefèvre;12 rue de la Roquette;75011;Paris;01 23 45 67 89;01 23 45 67 88;"
    "Boulangerie;1;0;1;0;0;0;0;0;1;3;0");
// Fields 8 to 15 are the values themselves, 16 and 17 unused, 18 opposed to
// direct marketing; former holders, when any, follow as 19 and 20.
const QString kComplet = QStringLiteral(
    "TROUVE;Pâtisserie Lefèvre;12 rue de la Roquette;75011;Paris;01 23 45 67 89;;Boulangerie;"
    "contact@lefevre.fr;45208963200017;158C;Orange;15/03/2021;SARL;Ligne analogique;143;;0;1");
const QString kAncien1 = QStringLiteral("DURAND Michel\r\n12 rue de la Roquette\r\n75011 Paris");
const QString kAncien2 = QStringLiteral("Librairie Vasseur\r\n12 rue de la Roquette\r\nBoutique 2\r\n75011 Paris");

// A list block of records named NOM 0, NOM 1... of the given kind, each with
// its own street, ready for ResultList (the empty tail included).
QStringList Liste(int count, const QString &kind = QStringLiteral("PROCHE"))
{
    QString block;
    for (int i = 0; i < count; ++i)
        block += QStringLiteral("%1;NOM %2;%2 rue A;75001;PARIS;01 23 45 67 %3;;;\r\n").arg(kind).arg(i).arg(10 + i);
    return BuildResultList(block);
}

QStringList Single(const QString &record)
{
    return {record, QString()};
}

// Nine ticks as a string of 0 and 1, in field order.
QString Ticks(const ResultDetail &d)
{
    QString s;
    for (bool on : d.coches)
        s += on ? QLatin1Char('1') : QLatin1Char('0');
    return s;
}

} // namespace

class TestResultColumn : public QObject {
    Q_OBJECT

private slots:
    void whatIsShown_data();
    void whatIsShown();
    void paging_data();
    void paging();
    void restrictedPanel_data();
    void restrictedPanel();
    void fullPanel_data();
    void fullPanel();
    void head_data();
    void head();
};

// ---------------------------------------------------------------------------
// Which view, which record, which place on the map

void TestResultColumn::whatIsShown_data()
{
    QTest::addColumn<QStringList>("list");
    QTest::addColumn<int>("resultIndex");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("vue");
    QTest::addColumn<int>("resultIndexAfter");
    QTest::addColumn<QStringList>("names"); // the panels' names: a page's one or two, or the detail's
    QTest::addColumn<int>("place");         // the map's place number, 0 for no map
    QTest::addColumn<int>("marker");        // the detail's marker (list pages: always 1 then 2)
    QTest::addColumn<bool>("back");         // the detail's back arrow

    const QStringList none;
    QTest::newRow("no list yet") << QStringList() << 0 << -1 << int(VueResultatVide) << 0 << none << 0 << 0 << false;
    QTest::newRow("a block without its final CR LF") << BuildResultList(QStringLiteral("TROUVE;X;1 rue;75001;Paris"))
                                                     << 0 << -1 << int(VueResultatVide) << 0 << none << 0 << 0 << false;
    QTest::newRow("single restricted record") << Single(kRestreint) << 0 << -1 << int(VueFicheRestreinte) << 0
                                              << QStringList{"Pâtisserie Lefèvre"} << 1 << int(FaceMarqueur1) << false;
    QTest::newRow("single full record") << Single(kComplet) << 0 << -1 << int(VueFicheComplete) << 0
                                        << QStringList{"Pâtisserie Lefèvre"} << 1 << int(FaceMarqueur1) << false;
    // After "Infos +" on the only record, the dispatcher shows entry 0.
    QTest::newRow("single record asked by its index")
        << Single(kComplet) << 0 << 0 << int(VueFicheComplete) << 0 << QStringList{"Pâtisserie Lefèvre"} << 1
        << int(FaceMarqueur1) << false;
    QTest::newRow("a former holder's kind shows nothing") << Single(QStringLiteral("ANCIEN;X;1 rue;75001;Paris")) << 0
                                                          << -1 << int(VueResultatVide) << 0 << none << 0 << 0 << false;
    QTest::newRow("found numbers, first page") << Liste(3, QStringLiteral("TROUVE")) << 0 << -1 << int(VueListe) << 0
                                               << QStringList{"NOM 0", "NOM 1"} << 1 << 0 << false;
    QTest::newRow("nearest numbers, first page")
        << Liste(5) << 0 << -1 << int(VueListeProches) << 0 << QStringList{"NOM 0", "NOM 1"} << 1 << 0 << false;
    QTest::newRow("nearest numbers, last page alone")
        << Liste(5) << 4 << -1 << int(VueListeProches) << 4 << QStringList{"NOM 4"} << 1 << 0 << false;
    QTest::newRow("page past the end: the last record")
        << Liste(5) << 6 << -1 << int(VueListeProches) << 4 << QStringList{"NOM 4"} << 1 << 0 << false;
    // Brought to N - 1, which for an even N starts a page on an odd record.
    QTest::newRow("page past the end of an even list")
        << Liste(4) << 6 << -1 << int(VueListeProches) << 3 << QStringList{"NOM 3"} << 1 << 0 << false;
    QTest::newRow("page before the first")
        << Liste(5) << -2 << -1 << int(VueListeProches) << 0 << QStringList{"NOM 0", "NOM 1"} << 1 << 0 << false;
    // The page's first record decides the title, the second is not looked at.
    QStringList mixed = Liste(2, QStringLiteral("TROUVE"));
    mixed[1] = QStringLiteral("PROCHE;NOM 1;1 rue B;75001;PARIS;01 23 45 67 11;;;");
    QTest::newRow("found first, nearest second")
        << mixed << 0 << -1 << int(VueListe) << 0 << QStringList{"NOM 0", "NOM 1"} << 1 << 0 << false;
    mixed[1] = QStringLiteral("ANCIEN;NOM 1;1 rue B;75001;PARIS");
    QTest::newRow("the second record's kind is not tested")
        << mixed << 0 << -1 << int(VueListe) << 0 << QStringList{"NOM 0", "NOM 1"} << 1 << 0 << false;
    QTest::newRow("first of a page in detail")
        << Liste(5) << 2 << 2 << int(VueFicheComplete) << 2 << QStringList{"NOM 2"} << 1 << int(FaceMarqueur1) << true;
    QTest::newRow("second of a page in detail")
        << Liste(5) << 2 << 3 << int(VueFicheComplete) << 2 << QStringList{"NOM 3"} << 2 << int(FaceMarqueur2) << true;
    // A payment page may carry any entry: an odd one wears marker 2, but
    // only the second record of the current page is place 2 on the map.
    QTest::newRow("odd record of another page")
        << Liste(5) << 0 << 3 << int(VueFicheComplete) << 0 << QStringList{"NOM 3"} << 1 << int(FaceMarqueur2) << true;
    QTest::newRow("index past the list") << Liste(3) << 0 << 7 << int(VueResultatVide) << 0 << none << 0 << 0 << false;
    // The list's empty tail is an element, but no record.
    QTest::newRow("index on the empty tail")
        << Liste(3) << 0 << 3 << int(VueResultatVide) << 0 << none << 0 << 0 << false;
}

void TestResultColumn::whatIsShown()
{
    QFETCH(QStringList, list);
    QFETCH(int, resultIndex);
    QFETCH(int, index);
    QFETCH(int, vue);
    QFETCH(int, resultIndexAfter);
    QFETCH(QStringList, names);
    QFETCH(int, place);
    QFETCH(int, marker);
    QFETCH(bool, back);

    const ResultColumnState s = ResultColumnFor(list, resultIndex, index);
    QCOMPARE(s.vue, vue);
    QCOMPARE(s.resultIndex, resultIndexAfter);
    QCOMPARE(s.plan, place != 0);
    if (place)
        QCOMPARE(s.planNumero, place);

    const bool page = vue == VueListe || vue == VueListeProches;
    const bool detail = vue == VueFicheRestreinte || vue == VueFicheComplete;
    QStringList shown;
    for (const ResultHead &row : s.lignes)
        if (row.shown)
            shown << row.nom;
    if (s.detail.head.shown)
        shown << s.detail.head.nom;
    QCOMPARE(shown, names);
    QVERIFY(!(page && s.detail.head.shown));
    QVERIFY(!(detail && s.lignes[0].shown));

    if (page) {
        // The map shows the page's first record, with place marker 1; the
        // second panel wears marker 2.
        QCOMPARE(s.planAdresse, ReadRecord(list.at(resultIndexAfter)).mapAddress());
        QCOMPARE(s.detailIndex, -1);
        QCOMPARE(s.lignes[0].marqueur, int(FaceMarqueur1));
        if (s.lignes[1].shown)
            QCOMPARE(s.lignes[1].marqueur, int(FaceMarqueur2));
    }
    if (detail) {
        QCOMPARE(s.planAdresse, ReadRecord(list.at(index >= 0 ? index : resultIndex)).mapAddress());
        // The entry the actions then copy, print and send.
        QCOMPARE(s.detailIndex, index >= 0 ? index : resultIndex);
        QCOMPARE(s.detail.head.marqueur, marker);
        QCOMPARE(s.detail.retourVisible, back);
    }
}

// ---------------------------------------------------------------------------
// The paging line of a list page

void TestResultColumn::paging_data()
{
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("resultIndex");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("count");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("second"); // the second panel shown

    QTest::newRow("2 records: one page exactly full")
        << 2 << 0 << false << false << true << QStringLiteral("2 Résultats") << true;
    QTest::newRow("3 records, first page") << 3 << 0 << false << true << true << QStringLiteral("3 Résultats") << true;
    QTest::newRow("3 records, last page alone")
        << 3 << 2 << true << false << true << QStringLiteral("3 Résultats") << false;
    QTest::newRow("4 records, last page exactly full")
        << 4 << 2 << true << false << true << QStringLiteral("4 Résultats") << true;
    QTest::newRow("5 records, page 1") << 5 << 0 << false << true << true << QStringLiteral("5 Résultats") << true;
    QTest::newRow("5 records, page 2") << 5 << 2 << true << true << true << QStringLiteral("5 Résultats") << true;
    QTest::newRow("5 records, page 3") << 5 << 4 << true << false << true << QStringLiteral("5 Résultats") << false;
    QTest::newRow("5 records, past the end")
        << 5 << 8 << true << false << true << QStringLiteral("5 Résultats") << false;
    QTest::newRow("5 records, before the first")
        << 5 << -2 << false << true << true << QStringLiteral("5 Résultats") << true;
}

void TestResultColumn::paging()
{
    QFETCH(int, records);
    QFETCH(int, resultIndex);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    QFETCH(bool, count);
    QFETCH(QString, caption);
    QFETCH(bool, second);

    const QStringList list = Liste(records);
    const ResultColumnState s = ResultColumnFor(list, resultIndex, -1);
    QCOMPARE(s.paging.precedentVisible, previous);
    QCOMPARE(s.paging.suivantVisible, next);
    QCOMPARE(s.paging.separateurVisible, previous && next);
    QCOMPARE(s.paging.nbResultatsVisible, count);
    QCOMPARE(s.paging.nbResultats, caption);
    QVERIFY(s.lignes[0].shown);
    QCOMPARE(s.lignes[1].shown, second);
    // The view asked for reads the same line from the page it shows.
    QVERIFY(ResultPagingFor(list, s.resultIndex) == s.paging);
}

// ---------------------------------------------------------------------------
// The restricted panel: availability ticks and the "Infos +" offer

void TestResultColumn::restrictedPanel_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<bool>("infoPlus");
    QTest::addColumn<QString>("debit"); // "" when no offer
    QTest::addColumn<bool>("anti");

    const QString end = QStringLiteral(" unités. (Unités \"Jour\" Gratuites non acceptées)");
    const QString text = QStringLiteral(
        "Pour consulter ces informations complémentaires, cliquez  sur  le bouton  “Infos +”. Débit  : ");
    QTest::newRow("details for 3 units") << kRestreint << "101000001" << true << (text + "3" + end) << false;
    QString r = kRestreint;
    r.replace(QLatin1String(";1;3;0"), QLatin1String(";1;0;0"));
    QTest::newRow("nothing to buy") << r << "101000001" << false << "" << false;
    r = kRestreint;
    r.replace(QLatin1String(";1;3;0"), QLatin1String(";1;12;2"));
    QTest::newRow("opposed to marketing") << r << "101000001" << true << (text + "12" + end) << true;
    // A record of 17 fields has no price: no offer.
    r = kRestreint.section(QLatin1Char(';'), 0, 16);
    QTest::newRow("no price field") << r << "101000001" << false << "" << false;
    r = kRestreint;
    r.replace(QLatin1String(";1;0;1;0;0;0;0;0;1;"), QLatin1String(";0;1;x;0;0;1;1;0;0;"));
    QTest::newRow("flags: a word reads as false, restricted by a 0 date")
        << r << "010001100" << true << (text + "3" + end) << false;
}

void TestResultColumn::restrictedPanel()
{
    QFETCH(QString, record);
    QFETCH(QString, ticks);
    QFETCH(bool, infoPlus);
    QFETCH(QString, debit);
    QFETCH(bool, anti);

    const ResultColumnState s = ResultColumnFor(Single(record), 0, -1);
    QCOMPARE(s.vue, int(VueFicheRestreinte));
    QCOMPARE(Ticks(s.detail), ticks);
    QCOMPARE(s.detail.infoPlusVisible, infoPlus);
    QCOMPARE(s.detail.nbCreditPlus, debit);
    QCOMPARE(s.detail.antiProspectionVisible, anti);
}

// ---------------------------------------------------------------------------
// The full panel: values, their tooltips, ticks and former holders

void TestResultColumn::fullPanel_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("ticks");
    QTest::addColumn<QStringList>("tips");         // of the eight value labels
    QTest::addColumn<QStringList>("anciens");      // captions of the two labels
    QTest::addColumn<QStringList>("anciensTexte"); // their associated texts
    QTest::addColumn<bool>("anti");                // the anti-marketing sign

    const QStringList tips = {"contact@lefevre.fr", "", "", "Orange", "", "SARL", "Ligne analogique", ""};
    const QString voir = QStringLiteral("\nVoir l'adresse...");
    QTest::newRow("no former holder") << kComplet << "111111110" << tips << QStringList{"", ""} << QStringList{"", ""}
                                      << true;
    QTest::newRow("not opposed to marketing")
        << (kComplet.chopped(1) + "0") << "111111110" << tips << QStringList{"", ""} << QStringList{"", ""} << false;
    QTest::newRow("one former holder") << (kComplet + ";" + kAncien1) << "111111111" << tips
                                       << QStringList{"DURAND Michel" + voir, ""} << QStringList{kAncien1, ""} << true;
    QTest::newRow("two former holders") << (kComplet + ";" + kAncien1 + ";" + kAncien2) << "111111111" << tips
                                        << QStringList{"DURAND Michel" + voir, "Librairie Vasseur" + voir}
                                        << QStringList{kAncien1, kAncien2} << true;
    // An empty date is not a restricted flag: the full panel, nothing held.
    QTest::newRow("nothing held") << QStringLiteral("TROUVE;X;1 rue;75001;Paris;01;;;;;;;;;;;;0") << "000000000"
                                  << QStringList(8, QString()) << QStringList{"", ""} << QStringList{"", ""} << false;
    QTest::newRow("a record cut short") << QStringLiteral("TROUVE;COURT;1 rue Y;69001;Lyon") << "000000000"
                                        << QStringList(8, QString()) << QStringList{"", ""} << QStringList{"", ""}
                                        << false;
}

void TestResultColumn::fullPanel()
{
    QFETCH(QString, record);
    QFETCH(QString, ticks);
    QFETCH(QStringList, tips);
    QFETCH(QStringList, anciens);
    QFETCH(QStringList, anciensTexte);
    QFETCH(bool, anti);

    const ResultColumnState s = ResultColumnFor(Single(record), 0, -1);
    QCOMPARE(s.vue, int(VueFicheComplete));
    const ResultDetail &d = s.detail;
    QCOMPARE(Ticks(d), ticks);
    const SubscriberRecord r = ReadRecord(record);
    for (int i = 0; i < 8; ++i) {
        QCOMPARE(d.valeurs[i], r.values[size_t(i)]);
        QCOMPARE(d.valeursTip[i], tips.at(i));
    }
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(d.anciens[i], anciens.at(i));
        QCOMPARE(d.anciensTexte[i], anciensTexte.at(i));
    }
    QCOMPARE(d.antiProspectionVisible, anti);
    // The full panel offers nothing to buy.
    QVERIFY(!d.infoPlusVisible);
}

// ---------------------------------------------------------------------------
// The head of every panel: address, fax caption, activity

void TestResultColumn::head_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("faxCaption");
    QTest::addColumn<QString>("activity");

    QTest::newRow("restricted record") << kRestreint << QStringLiteral("12 rue de la Roquette\n75011 Paris") << true
                                       << QStringLiteral("Activité : Boulangerie");
    QTest::newRow("address on two lines, fax of spaces")
        << QStringLiteral("TROUVE;X;Bâtiment B<br />4 allée des Tilleuls;75002;Paris;01;   ;Plombier;1")
        << QStringLiteral("Bâtiment B\n4 allée des Tilleuls\n75002 Paris") << false
        << QStringLiteral("Activité : Plombier");
    QTest::newRow("activity hidden by its words")
        << QStringLiteral("TROUVE;X;1 rue;75002;Paris;01;02;Personne Morale ou Physique;1")
        << QStringLiteral("1 rue\n75002 Paris") << true << QString();
}

void TestResultColumn::head()
{
    QFETCH(QString, record);
    QFETCH(QString, address);
    QFETCH(bool, faxCaption);
    QFETCH(QString, activity);

    const SubscriberRecord r = ReadRecord(record);
    // Alone, the record is shown in detail; in a list, on the page's first panel.
    const ResultColumnState detail = ResultColumnFor(Single(record), 0, -1);
    const ResultColumnState page = ResultColumnFor({record, record, QString()}, 0, -1);
    for (const ResultHead &h : {detail.detail.head, page.lignes[0], page.lignes[1]}) {
        QVERIFY(h.shown);
        QCOMPARE(h.nom, r.name);
        QCOMPARE(h.adresse, address);
        QCOMPARE(h.num, r.number);
        QCOMPARE(h.fax, r.fax);
        QCOMPARE(h.faxLibVisible, faxCaption);
    }
    QCOMPARE(detail.detail.activite, activity);
}

QTEST_APPLESS_MAIN(TestResultColumn)
#include "tst_resultcolumn.moc"
