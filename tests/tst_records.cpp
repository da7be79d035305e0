/*
 * Checks how reply text from the service becomes subscriber records. BuildResultList cuts a block
 * into lines at CR LF, ReadRecord reads one line of fields separated by semicolons, and
 * MergeDetail puts a detail reply in place of a list entry, with former holders appended through
 * FormerHolderField. Two builders produce sound lines and take overrides by field index, so that a
 * row states only what it changes. The last test drives the same functions with random text and
 * checks rules that must hold for any input.
 */
#include "results/Records.h"

#include <QRandomGenerator>
#include <QtTest>

namespace {

// Separates the lines of a reply, but also the lines inside a former-holder field. A merged entry
// must therefore not go through BuildResultList again, which would cut it in the middle.
const QString kCrLf = QStringLiteral("\r\n");

// A subscriber record of 19 fields; overrides replace fields by index.
QString Record(const QString &kind, const QMap<int, QString> &overrides = {})
{
    // Field order: 0 kind, 1 name, 2 street, 3 postcode, 4 town, 5 number, 6 fax, 7 activity, 8 to
    // 16 nine flags, 17 cost, 18 marketing opposition. The flags alternate between 1 and 0, so a
    // reader that is off by one field gives a different pattern.
    QStringList f = {kind,        QStringLiteral("DUPONT JEAN"), QStringLiteral("12 RUE DES LILAS"),
                     QStringLiteral("75011"), QStringLiteral("PARIS"), QStringLiteral("01 23 45 67 89"),
                     QString(),   QStringLiteral("Plomberie"), QStringLiteral("1"),
                     QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("0"),
                     QStringLiteral("1"), QStringLiteral("0"), QStringLiteral("1"),
                     QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("3"),
                     QStringLiteral("0")};
    // The map runs in rising key order, so fields past the 19th are added from left to right.
    for (auto it = overrides.cbegin(); it != overrides.cend(); ++it) {
        // Pads with empty fields up to the key: an override for 20 alone would also create an
        // empty field 19, which counts as a place for a former holder.
        while (f.size() <= it.key())
            f.append(QString());
        f[it.key()] = it.value();
    }
    // Nothing is escaped, so a semicolon inside an override would shift every field after it.
    return f.join(QLatin1Char(';'));
}

// The full form has eight values in fields 8 to 15 where the restricted one has flags. The date in
// field 12 is what marks it as full, since it is neither "0" nor "1"; an override that put one of
// those there would change the form.
QString FullRecord(const QString &kind, const QString &name = QStringLiteral("DUPONT JEAN"))
{
    return Record(kind, {{1, name},
                         {8, QStringLiteral("jean@exemple.fr")},
                         {9, QStringLiteral("12345678900012")},
                         {10, QStringLiteral("721Z")},
                         {11, QStringLiteral("Orange")},
                         {12, QStringLiteral("12/03/2011")},
                         {13, QStringLiteral("SA")},
                         {14, QStringLiteral("Professionnel")},
                         {15, QStringLiteral("4")},
                         {16, QString()},
                         {17, QString()},
                         {18, QStringLiteral("1")}});
}

} // namespace

// Holds no state between tests: each builds its own text, so any of them can run alone or in
// another order.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    void readRecord_data();
    void readRecord();
    void wholeNumbers_data();
    void wholeNumbers();
    void kindAndForm_data();
    void kindAndForm();
    void flags_data();
    void flags();
    void resultList_data();
    void resultList();
    void formerHolderField_data();
    void formerHolderField();
    void mergeDetail_data();
    void mergeDetail();
    void mergeWithTwoFormerHolders();
    void addressBlock_data();
    void addressBlock();
    void activityLine_data();
    void activityLine();
    void faxCaption_data();
    void faxCaption();
    void mapAddressText_data();
    void mapAddressText();
    void robustAgainstArbitraryBlocks();
};

// What a record line reads as, field by field, for the forms the service
// sends and for lines cut short or damaged on the way.
void TestRecords::readRecord_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("address"); // the address block, lines joined by "|"
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("fax");
    QTest::addColumn<QString>("activity");
    QTest::addColumn<bool>("restricted");
    QTest::addColumn<QString>("details"); // restricted: the nine flags as 0/1; full: the eight values joined by "|"
    QTest::addColumn<int>("cost");        // -1: the record carries no cost field
    QTest::addColumn<int>("optOut");
    QTest::addColumn<QStringList>("holders");

    // Field 6 holds the fax and field 18 the opposition, here 2, which shows that the number is
    // kept and not reduced to yes or no.
    QTest::newRow("restricted") << Record("TROUVE", {{6, "01 23 45 67 90"}, {18, "2"}}) << "TROUVE"
                                << "DUPONT JEAN"
                                << "12 RUE DES LILAS|75011 PARIS"
                                << "01 23 45 67 89"
                                << "01 23 45 67 90"
                                << "Plomberie" << true << "101010101" << 3 << 2 << QStringList();
    // Ends at field 12, whose "1" makes it restricted. Fields 8 to 12 are oui, 1, empty, 0, 1 and
    // give 01001; the four flags past the end read 0. With no field 17 there is no cost at all.
    QTest::newRow("restricted, flags not numbers, cost absent")
        << QStringLiteral("PROCHE;A;B;C;D;E;F;G;oui;1;;0;1") << "PROCHE"
        << "A"
        << "B|C D"
        << "E"
        << "F"
        << "G" << true << "010010000" << -1 << 0 << QStringList();
    QTest::newRow("full, no former holder")
        << FullRecord("TROUVE") << "TROUVE"
        << "DUPONT JEAN"
        << "12 RUE DES LILAS|75011 PARIS"
        << "01 23 45 67 89"
        << ""
        << "Plomberie" << false << "jean@exemple.fr|12345678900012|721Z|Orange|12/03/2011|SA|Professionnel|4" << -1 << 1
        << QStringList();
    // The former holder is field 19, directly after the opposition, and keeps its inner CR LF
    // breaks.
    QTest::newRow("full, one former holder")
        << FullRecord("PROCHE") + QStringLiteral(";MARTIN\r\n3 RUE HAUTE\r\n69001 LYON") << "PROCHE"
        << "DUPONT JEAN"
        << "12 RUE DES LILAS|75011 PARIS"
        << "01 23 45 67 89"
        << ""
        << "Plomberie" << false << "jean@exemple.fr|12345678900012|721Z|Orange|12/03/2011|SA|Professionnel|4" << -1 << 1
        << QStringList{QStringLiteral("MARTIN\r\n3 RUE HAUTE\r\n69001 LYON")};
    // Field 12 is empty, so the record is full although every detail is blank. Eight empty values
    // joined by "|" give seven bars, and keys 19 and 20 add two former holders.
    QTest::newRow("full, two former holders, empty details")
        << Record("TROUVE",
                  {{8, ""},
                   {9, ""},
                   {10, ""},
                   {11, ""},
                   {12, ""},
                   {13, ""},
                   {14, ""},
                   {15, ""},
                   {19, "A\r\n1 T"},
                   {20, "B\r\nBAT C\r\n2 U"}})
        << "TROUVE"
        << "DUPONT JEAN"
        << "12 RUE DES LILAS|75011 PARIS"
        << "01 23 45 67 89"
        << ""
        << "Plomberie" << false << "|||||||" << -1 << 0
        << QStringList{QStringLiteral("A\r\n1 T"), QStringLiteral("B\r\nBAT C\r\n2 U")};
    // The break tag in the street becomes a line of its own, before the line with postcode and
    // town.
    QTest::newRow("street of two lines") << Record("TROUVE", {{2, "BAT B<br />12 RUE X"}}) << "TROUVE"
                                         << "DUPONT JEAN"
                                         << "BAT B|12 RUE X|75011 PARIS"
                                         << "01 23 45 67 89"
                                         << ""
                                         << "Plomberie" << true << "101010101" << 3 << 0 << QStringList();
    // Short lines: every missing field reads empty, never another record's.
    QTest::newRow("kind and name only") << QStringLiteral("TROUVE;X") << "TROUVE"
                                        << "X"
                                        << "| "
                                        << ""
                                        << ""
                                        << "" << false << "|||||||" << -1 << 0 << QStringList();
    // The address reads "| " because an empty street still gives one line, and the second keeps
    // the space between an empty postcode and an empty town.
    QTest::newRow("empty line") << QString() << ""
                                << ""
                                << "| "
                                << ""
                                << ""
                                << "" << false << "|||||||" << -1 << 0 << QStringList();
    // A status word reads as a record with only a kind. ReadRecord reports no error, so callers
    // tell it apart by isSubscriber().
    QTest::newRow("status word") << QStringLiteral("NONE") << "NONE"
                                 << ""
                                 << "| "
                                 << ""
                                 << ""
                                 << "" << false << "|||||||" << -1 << 0 << QStringList();
    // A cost that is present but unreadable is 0 and still counts as present, unlike the absent
    // one marked by -1.
    QTest::newRow("damaged whole numbers") << Record("TROUVE", {{17, "3a"}, {18, "x"}}) << "TROUVE"
                                           << "DUPONT JEAN"
                                           << "12 RUE DES LILAS|75011 PARIS"
                                           << "01 23 45 67 89"
                                           << ""
                                           << "Plomberie" << true << "101010101" << 0 << 0 << QStringList();
}

void TestRecords::readRecord()
{
    QFETCH(QString, line);
    QFETCH(QString, kind);
    QFETCH(QString, name);
    QFETCH(QString, address);
    QFETCH(QString, number);
    QFETCH(QString, fax);
    QFETCH(QString, activity);
    QFETCH(bool, restricted);
    QFETCH(QString, details);
    QFETCH(int, cost);
    QFETCH(int, optOut);
    QFETCH(QStringList, holders);

    const SubscriberRecord r = ReadRecord(line);
    QCOMPARE(r.kind, kind);
    QCOMPARE(r.name, name);
    QCOMPARE(r.addressLines().join(QLatin1Char('|')), address);
    QCOMPARE(r.number, number);
    QCOMPARE(r.fax, fax);
    QCOMPARE(r.activity, activity);
    QCOMPARE(r.restricted, restricted);
    if (restricted) {
        QString flags;
        for (bool held : r.held)
            flags += held ? QLatin1Char('1') : QLatin1Char('0');
        QCOMPARE(flags, details);
        // The -1 of the table exists only in the test: the record itself says so through
        // hasDetailCost and leaves detailCost at 0, hence the qMax.
        QCOMPARE(r.hasDetailCost, cost >= 0);
        QCOMPARE(r.detailCost, qMax(cost, 0));
    } else {
        QStringList values;
        for (const QString &v : r.values)
            values << v;
        QCOMPARE(values.join(QLatin1Char('|')), details);
        // A full record holds a detail exactly when it gives it.
        for (int i = 0; i < kRecordValueCount; ++i)
            QCOMPARE(r.held[size_t(i)], !r.values[size_t(i)].isEmpty());
        // This detail has no text in values, so its flag follows the list of former holders: one
        // or more gives true, none gives false.
        QCOMPARE(r.held[DetailAncienProprio], !holders.isEmpty());
    }
    QCOMPARE(r.marketingOptOut, optOut);
    QStringList read;
    for (const FormerHolder &h : r.formerHolders)
        read << h.text;
    QCOMPARE(read, holders);
}

void TestRecords::wholeNumbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected");
    // 16-bit reads clamp to the range instead of wrapping, so a huge count stays positive.
    QTest::newRow("zero") << "0" << 0;
    QTest::newRow("three") << "3" << 3;
    QTest::newRow("negative") << "-2" << -2;
    QTest::newRow("plus sign") << "+7" << 7;
    // Spaces around a number are accepted, while one between digits, as in "1 2" below, makes the
    // whole text unreadable and gives 0.
    QTest::newRow("surrounding spaces") << " 5 " << 5;
    QTest::newRow("leading zeros") << "0012" << 12;
    QTest::newRow("max") << "32767" << 32767;
    QTest::newRow("min") << "-32768" << -32768;
    // Wrapped to 16 bits, 32768 would become -32768, and a subscriber opposed to marketing would
    // then read as not opposed.
    QTest::newRow("just above max clamps") << "32768" << 32767;
    // Far longer than any built-in integer type holds, so the clamp has to work before or during
    // the conversion, not on its result.
    QTest::newRow("huge clamps") << "123456789012345678901234567890" << 32767;
    QTest::newRow("huge negative clamps") << "-99999999999999999999" << -32768;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("spaces only") << "   " << 0;
    QTest::newRow("letters") << "abc" << 0;
    // One stray character voids the number: the result is 0, not the 3 read so far.
    QTest::newRow("trailing letter") << "3a" << 0;
    QTest::newRow("decimal") << "1.5" << 0;
    QTest::newRow("sign alone") << "-" << 0;
    QTest::newRow("inner space") << "1 2" << 0;
    // U+0663 is a digit three to Unicode, but only 0 to 9 count here.
    QTest::newRow("arabic-indic digit") << QString(QChar(0x0663)) << 0;
}

void TestRecords::wholeNumbers()
{
    QFETCH(QString, text);
    QFETCH(int, expected);
    // The two whole numbers of a record, the cost of its details and the
    // opposition to marketing, read alike.
    const SubscriberRecord r = ReadRecord(Record("TROUVE", {{17, text}, {18, text}}));
    // The builder's field 12 is "1", so the record is restricted and field 17 is read as its cost.
    QCOMPARE(r.detailCost, expected);
    QCOMPARE(r.marketingOptOut, expected);
    // Any number above 0 is an opposition, so 2 counts as one, while 0, negative and unreadable
    // values do not.
    QCOMPARE(r.opposedToMarketing(), expected > 0);
    // The cost is shown as sent.
    QCOMPARE(r.detailCostText, text);
}

void TestRecords::kindAndForm_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("subscriber");
    QTest::addColumn<bool>("restricted");

    // The form depends on field 12 alone: exactly "0" or "1" means flags, so restricted; anything
    // else, empty or absent included, means full.
    QTest::newRow("TROUVE field 12 '1'") << Record("TROUVE", {{12, "1"}}) << true << true;
    QTest::newRow("TROUVE field 12 '0'") << Record("TROUVE", {{12, "0"}}) << true << true;
    QTest::newRow("PROCHE field 12 '0'") << Record("PROCHE", {{12, "0"}}) << true << true;
    QTest::newRow("field 12 empty is full") << Record("TROUVE", {{12, ""}}) << true << false;
    QTest::newRow("field 12 date is full") << Record("TROUVE", {{12, "12/03/2011"}}) << true << false;
    // Compared as text, not as a number: "01" equals 1 in value but is no flag. The next row shows
    // that spaces are not trimmed either.
    QTest::newRow("field 12 '01' is full") << Record("TROUVE", {{12, "01"}}) << true << false;
    QTest::newRow("field 12 ' 1' is full") << Record("TROUVE", {{12, " 1"}}) << true << false;
    QTest::newRow("missing field 12 is full") << QStringLiteral("TROUVE;A;B") << true << false;
    // A former holder's line belongs to a subscriber's record and is none itself.
    QTest::newRow("ANCIEN is no subscriber") << QStringLiteral("ANCIEN;A;B;C;D") << false << false;
    // Kinds match exactly, in case and in spaces, while the form is still worked out from field
    // 12. The two answers are independent of each other.
    QTest::newRow("lower-case kind") << Record("trouve") << false << true;
    QTest::newRow("kind with space") << Record("TROUVE ") << false << true;
    QTest::newRow("status word") << QStringLiteral("NONE") << false << false;
    QTest::newRow("empty line") << QString() << false << false;
}

void TestRecords::kindAndForm()
{
    QFETCH(QString, record);
    QFETCH(bool, subscriber);
    QFETCH(bool, restricted);
    const SubscriberRecord r = ReadRecord(record);
    QCOMPARE(r.isSubscriber(), subscriber);
    QCOMPARE(r.restricted, restricted);
}

void TestRecords::flags_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("expected");
    QTest::newRow("1") << "1" << true;
    QTest::newRow("0") << "0" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("not a number") << "oui" << false;
    // A flag is true for a whole number other than 0, which is why "oui", unreadable and so 0, is
    // false.
    QTest::newRow("other whole number") << "2" << true;
}

void TestRecords::flags()
{
    QFETCH(QString, value);
    QFETCH(bool, expected);
    // Field 8 is the first flag. Field 12 keeps its default "1", so the record stays restricted
    // and the value is read as a flag and not as text.
    QCOMPARE(ReadRecord(Record("TROUVE", {{8, value}})).held[DetailMail], expected);
    // A flag past the end of a short record reads false, never another field.
    QCOMPARE(ReadRecord(QStringLiteral("TROUVE;1;1;1;1;1;1;1;1;1;1;1;1")).held[DetailAncienProprio], false);
}

void TestRecords::resultList_data()
{
    QTest::addColumn<QString>("block");
    QTest::addColumn<int>("elements");
    // One less than the elements, since what follows the last CR LF is an element but no complete
    // record: a single ended line gives the record and an empty string, so 2 and 1.
    QTest::addColumn<int>("records");
    QTest::addColumn<QString>("lastElement");

    QTest::newRow("one TROUVE record") << Record("TROUVE") + kCrLf << 2 << 1 << QString();
    QTest::newRow("three PROCHE records")
        << Record("PROCHE") + kCrLf + Record("PROCHE") + kCrLf + Record("PROCHE") + kCrLf << 4 << 3 << QString();
    // No elements at all, where a plain split would give one empty string.
    QTest::newRow("empty reply is no list") << QString() << 0 << 0 << QString();
    // The empty line before the CR LF counts as a record, so a count above 0 does not prove that
    // there is a subscriber.
    QTest::newRow("bare CR LF") << kCrLf << 2 << 1 << QString();
    QTest::newRow("single line without final CR LF") << QStringLiteral("TROUVE;A") << 1 << 0 << "TROUVE;A";
    // An unended last line may have been cut on the way. It stays in the list but out of the
    // count.
    QTest::newRow("last line without CR LF is not counted")
        << Record("TROUVE") + kCrLf + QStringLiteral("TROUVE;B") << 2 << 1 << "TROUVE;B";
    // Only the full pair separates records, so the LF stays inside the first one.
    QTest::newRow("lone LF is not a separator") << QStringLiteral("TROUVE;A\nTROUVE;B\r\n") << 2 << 1 << QString();
    // Counts as one record like any ended line; its kind, not the count, shows that nothing was
    // found.
    QTest::newRow("status word with CR LF") << QStringLiteral("NONE\r\n") << 2 << 1 << QString();
}

void TestRecords::resultList()
{
    QFETCH(QString, block);
    QFETCH(int, elements);
    QFETCH(int, records);
    QFETCH(QString, lastElement);
    const QStringList list = BuildResultList(block);
    QCOMPARE(list.size(), elements);
    QCOMPARE(RecordCount(list), records);
    if (!list.isEmpty())
        QCOMPARE(list.last(), lastElement);
    // The list keeps the lines' text exactly.
    QCOMPARE(list.join(kCrLf), block);
}

void TestRecords::formerHolderField_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");
    // Fields 1 to 4 are name, street, postcode and town, and the result is the text stored as
    // field 19 or later of a merged record.
    QTest::newRow("plain") << "ANCIEN;MARTIN PAUL;3 RUE HAUTE;69001;LYON"
                           << "MARTIN PAUL\r\n3 RUE HAUTE\r\n69001 LYON";
    QTest::newRow("two street lines") << "ANCIEN;MARTIN;BAT A<br />3 RUE HAUTE;69001;LYON"
                                      << "MARTIN\r\nBAT A\r\n3 RUE HAUTE\r\n69001 LYON";
    QTest::newRow("extra fields ignored") << "ANCIEN;N;S;1;T;extra;more" << "N\r\nS\r\n1 T";
    // Five fields are present, so the block is built even though they are blank: an empty name
    // line, an empty street line and the space of the last line.
    QTest::newRow("empty fields") << "ANCIEN;;;;" << "\r\n\r\n ";
    // The town is absent, so no block is made at all rather than one with a gap.
    QTest::newRow("four fields give nothing") << "ANCIEN;N;S;1" << "";
    QTest::newRow("kind alone gives nothing") << "ANCIEN" << "";
}

void TestRecords::formerHolderField()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(FormerHolderField(line), expected);
}

void TestRecords::mergeDetail_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("reply");
    QTest::addColumn<QString>("expected");

    const QString restrictedT = Record("TROUVE");
    const QString restrictedP = Record("PROCHE");
    const QString fullT = FullRecord("TROUVE");
    const QString fullP = FullRecord("PROCHE");
    // holder1 is what FormerHolderField makes of this line, and the expected results below append
    // it after a semicolon.
    const QString ancien1 = QStringLiteral("ANCIEN;MARTIN PAUL;BAT A<br />3 RUE HAUTE;69001;LYON");
    const QString holder1 = QStringLiteral("MARTIN PAUL\r\nBAT A\r\n3 RUE HAUTE\r\n69001 LYON");

    // The entry is replaced as a whole by the first line of the reply, not filled in field by
    // field.
    QTest::newRow("TROUVE entry takes the full record") << restrictedT << fullT + kCrLf << fullT;
    // The reply says TROUVE, but the entry's kind wins, so that a near match is not turned into an
    // exact one by fetching its details.
    QTest::newRow("PROCHE entry keeps its kind") << restrictedP << fullT + kCrLf << fullP;
    QTest::newRow("PROCHE entry, reply already PROCHE") << restrictedP << fullP + kCrLf << fullP;
    // The full record ends at field 18, so the added semicolon makes the former holder field 19,
    // where ReadRecord looks for it.
    QTest::newRow("one former holder") << restrictedT << fullT + kCrLf + ancien1 + kCrLf
                                       << fullT + QLatin1Char(';') + holder1;
    // Unlike RecordCount, the merge does use a last line that has no CR LF.
    QTest::newRow("former holder on the last line without CR LF")
        << restrictedT << fullT + kCrLf + ancien1 << fullT + QLatin1Char(';') + holder1;
    // Only the first line can replace the entry. A later TROUVE line is passed over without ending
    // the search for former holders.
    QTest::newRow("second TROUVE line ignored")
        << restrictedT << fullT + kCrLf + FullRecord("TROUVE", "AUTRE") + kCrLf + ancien1 + kCrLf
        << fullT + QLatin1Char(';') + holder1;
    QTest::newRow("ANCIEN with four fields adds nothing")
        << restrictedT << fullT + kCrLf + QStringLiteral("ANCIEN;X;Y;Z") + kCrLf << fullT;
    QTest::newRow("lower-case ancien is another kind")
        << restrictedT << fullT + kCrLf + QStringLiteral("ancien;X;Y;1;Z") + kCrLf << fullT;
    QTest::newRow("empty lines skipped")
        << restrictedT << fullT + kCrLf + kCrLf + ancien1 + kCrLf + kCrLf << fullT + QLatin1Char(';') + holder1;
    // The first line decides for the whole reply: when it has no semicolon, the former holder
    // after it is dropped as well.
    QTest::newRow("first line without ';' leaves a PROCHE entry")
        << restrictedP << QStringLiteral("ERREUR\r\n") + ancien1 + kCrLf << restrictedP;
    // A failed fetch reads as an empty reply: the entry must survive it.
    QTest::newRow("empty reply leaves a TROUVE entry") << restrictedT << QString() << restrictedT;
    QTest::newRow("empty reply leaves a PROCHE entry") << restrictedP << QString() << restrictedP;
    // The first line is empty here, so it has no semicolon and is treated like a failed reply.
    QTest::newRow("bare CR LF leaves the entry") << restrictedT << kCrLf << restrictedT;
    QTest::newRow("first line without ';' leaves a TROUVE entry")
        << restrictedT << QStringLiteral("CREDIT\r\n") << restrictedT;
    // The kind is the entry's first field; "PROCHE;" at the end of a name is no kind.
    QTest::newRow("name ending in PROCHE stays TROUVE")
        << Record("TROUVE", {{1, "SARL APPROCHE"}}) << fullT + kCrLf << fullT;
    // The old former holder goes with the replaced entry before the new one is added, so fetching
    // details twice does not list the holder twice.
    QTest::newRow("merged PROCHE entry merged again stays PROCHE")
        << fullP + QLatin1Char(';') + holder1 << fullT + kCrLf + ancien1 + kCrLf
        << fullP + QLatin1Char(';') + holder1;
    // One semicolon is enough for the line to take the entry's place; the result is as short as
    // the reply, with the entry's kind put in.
    QTest::newRow("PROCHE entry, first line is only a kind and ';'")
        << restrictedP << QStringLiteral("TROUVE;\r\n") << QStringLiteral("PROCHE;");
}

void TestRecords::mergeDetail()
{
    QFETCH(QString, entry);
    QFETCH(QString, reply);
    QFETCH(QString, expected);
    QCOMPARE(MergeDetail(entry, reply), expected);
}

void TestRecords::mergeWithTwoFormerHolders()
{
    // The second former holder has a street of two lines and a field too many, "99", which must
    // not show up in the text.
    const QString reply = FullRecord("TROUVE") + kCrLf + QStringLiteral("ANCIEN;PREMIER;1 RUE A;10000;TROYES") + kCrLf
        + QStringLiteral("ANCIEN;SECOND;2 RUE B<br />ESC C;20000;AJACCIO;99") + kCrLf;
    // Goes through both functions, so it also proves that MergeDetail writes the form ReadRecord
    // expects.
    const SubscriberRecord r = ReadRecord(MergeDetail(Record("TROUVE"), reply));
    QVERIFY(!r.restricted);
    // Both are kept, in the order of the reply.
    QCOMPARE(r.formerHolders.size(), 2);
    QCOMPARE(r.formerHolders.at(0).text, QStringLiteral("PREMIER\r\n1 RUE A\r\n10000 TROYES"));
    QCOMPARE(r.formerHolders.at(1).text, QStringLiteral("SECOND\r\n2 RUE B\r\nESC C\r\n20000 AJACCIO"));
    // The first line of a former-holder field is the name, the others its address.
    QCOMPARE(r.formerHolders.at(1).name(), QStringLiteral("SECOND"));
    // Everything after the first line is address, so the street of two lines gives three lines in
    // all.
    QCOMPARE(r.formerHolders.at(1).addressLines(),
             (QStringList{QStringLiteral("2 RUE B"), QStringLiteral("ESC C"), QStringLiteral("20000 AJACCIO")}));
}

void TestRecords::addressBlock_data()
{
    QTest::addColumn<QString>("street");
    QTest::addColumn<QString>("postcode");
    QTest::addColumn<QString>("town");
    QTest::addColumn<QString>("expected");
    QTest::newRow("one line") << "12 RUE DES LILAS" << "75011" << "PARIS" << "12 RUE DES LILAS\r\n75011 PARIS";
    QTest::newRow("two street lines") << "BAT B<br />12 RUE DES LILAS" << "75011" << "PARIS"
                                      << "BAT B\r\n12 RUE DES LILAS\r\n75011 PARIS";
    QTest::newRow("three street lines") << "A<br />B<br />C" << "1" << "T" << "A\r\nB\r\nC\r\n1 T";
    // Only the exact text of the break tag, with its space and slash and in lower case, is turned
    // into a line break; other spellings stay in the text.
    QTest::newRow("other tag forms kept") << "A<br>B<BR />C" << "1" << "T" << "A<br>B<BR />C\r\n1 T";
    // The block keeps its two lines even when blank, so it is never an empty string and cannot
    // serve as a test for an absent address.
    QTest::newRow("empty fields") << "" << "" << "" << "\r\n ";
}

void TestRecords::addressBlock()
{
    QFETCH(QString, street);
    QFETCH(QString, postcode);
    QFETCH(QString, town);
    QFETCH(QString, expected);
    QCOMPARE(ReadRecord(Record("TROUVE", {{2, street}, {3, postcode}, {4, town}})).addressBlock(), expected);
}

void TestRecords::activityLine_data()
{
    QTest::addColumn<QString>("activity");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain activity") << "Plomberie" << QStringLiteral("Activité : Plomberie");
    // Spaces are trimmed only to decide whether there is an activity; the text itself is shown
    // untouched, which gives two spaces after the colon.
    QTest::newRow("surrounding spaces kept") << " Plomberie " << QStringLiteral("Activité :  Plomberie ");
    QTest::newRow("empty") << "" << "";
    QTest::newRow("spaces only") << "    " << "";
    // This phrase says nothing about the activity, so no line is shown.
    QTest::newRow("personne morale lower case") << "personne morale ou physique" << "";
    QTest::newRow("capital P") << "Personne morale ou physique" << "";
    // The phrase is searched for anywhere in the text and in any case, so the words around it are
    // dropped with it.
    QTest::newRow("upper case inside text") << "Statut : PERSONNE MORALE OU PHYSIQUE (inconnu)" << "";
    QTest::newRow("partial phrase is an activity")
        << "personne morale" << QStringLiteral("Activité : personne morale");
}

void TestRecords::activityLine()
{
    QFETCH(QString, activity);
    QFETCH(QString, expected);
    const SubscriberRecord r = ReadRecord(Record("TROUVE", {{7, activity}}));
    QCOMPARE(r.activityLine(), expected);
    // Both functions follow the same rule: where there is no line there is no shown activity, and
    // otherwise the field comes back as sent, without the caption.
    QCOMPARE(r.shownActivity(), expected.isEmpty() ? QString() : activity);
}

void TestRecords::faxCaption_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<bool>("shown");
    QTest::newRow("fax number") << Record("TROUVE", {{6, "01 23 45 67 90"}}) << true;
    QTest::newRow("empty") << Record("TROUVE", {{6, ""}}) << false;
    // A field of spaces counts as empty, so the caption does not appear with nothing beside it.
    QTest::newRow("spaces only") << Record("TROUVE", {{6, "     "}}) << false;
    // The line stops at field 5, one before the fax.
    QTest::newRow("missing field") << QStringLiteral("TROUVE;A;B;C;D;E") << false;
}

void TestRecords::faxCaption()
{
    QFETCH(QString, record);
    QFETCH(bool, shown);
    QCOMPARE(ReadRecord(record).faxShown(), shown);
}

void TestRecords::mapAddressText_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("expected");
    // The form is street, comma, postcode, space, town, comma, France.
    QTest::newRow("street postcode town")
        << Record("TROUVE", {{2, QStringLiteral("3 PLACE DE L'ÉGLISE")}, {3, "69001"}, {4, "LYON"}})
        << QStringLiteral("3 PLACE DE L'ÉGLISE,69001 LYON,France");
    // Here the break tag stays as it is, whereas addressBlock() turns it into a line break.
    QTest::newRow("line break tag kept") << Record("TROUVE", {{2, "BAT A<br />3 RUE X"}, {3, "1"}, {4, "T"}})
                                         << "BAT A<br />3 RUE X,1 T,France";
    QTest::newRow("nothing trimmed") << Record("TROUVE", {{2, " A "}, {3, " 1"}, {4, "T "}}) << " A , 1 T ,France";
    // The ampersand is not escaped at this stage, so code that puts this text in a URL has to
    // encode it.
    QTest::newRow("ampersand kept in the text")
        << Record("TROUVE", {{2, "Zone Artisanale & Commerciale"}, {3, "1"}, {4, "T"}})
        << "Zone Artisanale & Commerciale,1 T,France";
    // The separators stay when the fields are empty: nothing, a comma, the space between postcode
    // and town, then the country.
    QTest::newRow("missing fields") << QStringLiteral("TROUVE;A") << ", ,France";
}

void TestRecords::mapAddressText()
{
    QFETCH(QString, record);
    QFETCH(QString, expected);
    QCOMPARE(ReadRecord(record).mapAddress(), expected);
}

// Passes random text through the reading functions. There are no expected results to compare with,
// so it checks rules instead: fields come from their own element, numbers stay in range, and a
// reply without a record leaves the entry alone.
void TestRecords::robustAgainstArbitraryBlocks()
{
    // Pieces that make the readers take their various paths, mixed with noise.
    const QStringList pieces = {
        QStringLiteral("TROUVE"), QStringLiteral("PROCHE"), QStringLiteral("ANCIEN"), QStringLiteral(";"),
        QStringLiteral(";;"),     QStringLiteral("\r\n"),   QStringLiteral("\r"),     QStringLiteral("\n"),
        QStringLiteral("<br />"), QStringLiteral("<br"),    QStringLiteral("1"),      QStringLiteral("0"),
        QStringLiteral("-"),      QStringLiteral("99999"),  QStringLiteral(" "),      QStringLiteral("PROCHE;"),
        QStringLiteral("personne morale ou physique"),      QString(QChar(0xD800)), // lone surrogate
        QString(QChar(0)),        QStringLiteral("é€"),
    };
    // The fixed seed gives the same blocks in every run, so a failure can be repeated. Adding or
    // removing a call to rng changes all the blocks after it.
    QRandomGenerator rng(20240611);
    for (int round = 0; round < 1500; ++round) {
        QString block;
        const int n = int(rng.bounded(60));
        for (int i = 0; i < n; ++i) {
            // About one piece in four is a random UTF-16 unit, which can be a lone surrogate or a
            // control character.
            if (rng.bounded(4) == 0)
                block.append(QChar(char16_t(rng.bounded(0x10000))));
            else
                block.append(pieces.at(int(rng.bounded(qsizetype(pieces.size())))));
        }
        // Every prefix: a truncated reply must be as harmless as a whole one.
        for (qsizetype cut = block.size(); cut >= 0; cut -= 1 + qsizetype(rng.bounded(7))) {
            // The cut starts at the whole block and falls by 1 to 7 units a turn, so it can land
            // between CR and LF or inside a break tag.
            const QString part = block.left(cut);
            const QStringList list = BuildResultList(part);
            // The empty list needs its own case, as size minus one would give -1.
            QCOMPARE(RecordCount(list), list.isEmpty() ? 0 : int(list.size()) - 1);
            for (const QString &element : list) {
                const SubscriberRecord r = ReadRecord(element);
                // Never another record's data: whatever is read comes from this element.
                for (const QString &field :
                     {r.kind, r.name, r.street, r.postcode, r.town, r.number, r.fax, r.activity, r.detailCostText})
                    QVERIFY(element.contains(field));
                // An empty value passes, since every string contains the empty one; only text that
                // comes from elsewhere fails.
                for (const QString &value : r.values)
                    QVERIFY(element.contains(value));
                // The text is kept exactly as it stands in the element, so it can be searched for
                // as one piece.
                for (const FormerHolder &holder : r.formerHolders)
                    QVERIFY(element.contains(holder.text));
                // The 16-bit limits hold even for long runs of digits, which the pieces can form
                // side by side.
                QVERIFY(r.detailCost >= -32768 && r.detailCost <= 32767);
                QVERIFY(r.marketingOptOut >= -32768 && r.marketingOptOut <= 32767);
                // The results of this call and the next are not compared; they only have to return
                // on damaged text.
                r.addressBlock();
                r.activityLine();
                QVERIFY(r.mapAddress().endsWith(QStringLiteral(",France")));
                FormerHolderField(element);
                // The entry is itself an arbitrary line, often with no kind or a single field, so
                // the merge cannot count on a sound record on either side.
                const QString merged = MergeDetail(element, part);
                if (!part.section(kCrLf, 0, 0).contains(QLatin1Char(';')))
                    QCOMPARE(merged, element);
            }
            // Here the entry may span several lines, which no list element does, and below it is
            // empty. Both calls only have to return.
            MergeDetail(part, block);
            MergeDetail(QString(), part);
        }
    }
}

// Everything tested works on strings, so an application object without a GUI is enough and no
// display is needed.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
