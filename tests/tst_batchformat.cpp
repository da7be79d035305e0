// Output names, line classes, rows and report lines of a batch run.
#include "batch/BatchFormat.h"

#include <QTest>

// Pins down the text side of a batch run: the names derived from a source path, the class of each
// input line, the output rows and the report. Qt Test runs the private slots in declaration order,
// and a slot with a "_data" twin runs once per row of that twin's table, fetching its columns by
// name. Everything checked is computed from strings and counters passed in, so the paths need not
// exist. The tests share no member state, so any of them can run alone.
class TestBatchFormat : public QObject {
    Q_OBJECT

private slots:
    void outputNames_data();
    void outputNames();
    void classifyLine_data();
    void classifyLine();
    void header();
    void isRowRecord_data();
    void isRowRecord();
    void row_data();
    void row();
    void noneRow();
    void reportLines();
    void reportLinesBeyond16Bits();
    void progressName_data();
    void progressName();
};

void TestBatchFormat::outputNames_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("report");

    QTest::newRow("plain") << "D:\\listes\\numeros.txt"
                           << "D:\\listes\\numeros_dest.txt"
                           << "D:\\listes\\numeros_rapport.txt";
    // The suffix goes before the last dot of the file name, so "liste.clients" stays whole and the
    // dot in "j.dupont" is passed over.
    QTest::newRow("dots in folder and name") << "D:\\j.dupont\\liste.clients.txt"
                                             << "D:\\j.dupont\\liste.clients_dest.txt"
                                             << "D:\\j.dupont\\liste.clients_rapport.txt";
    QTest::newRow("unix dots in folder and name") << "/home/j.dupont/liste.clients.txt"
                                                  << "/home/j.dupont/liste.clients_dest.txt"
                                                  << "/home/j.dupont/liste.clients_rapport.txt";
    // No "." in the file name: the suffix goes at the end, never into a folder name.
    QTest::newRow("no dot in name, dot in folder") << "/home/j.dupont/numeros"
                                                   << "/home/j.dupont/numeros_dest"
                                                   << "/home/j.dupont/numeros_rapport";
    // Backslashes must count as separators on every platform, since this table is not split by
    // system.
    QTest::newRow("windows no dot in name") << "C:\\a.b\\c.d\\numeros"
                                            << "C:\\a.b\\c.d\\numeros_dest"
                                            << "C:\\a.b\\c.d\\numeros_rapport";
    QTest::newRow("no dot at all") << "numeros" << "numeros_dest" << "numeros_rapport";
    QTest::newRow("bare name with extension") << "numeros.csv" << "numeros_dest.csv" << "numeros_rapport.csv";
    // The last separator of either kind starts the file name. Looking for "/" alone would take
    // "j.dupont\liste" as the name and give "D:/j_dest.dupont\liste".
    QTest::newRow("mixed separators") << "D:/j.dupont\\liste" << "D:/j.dupont\\liste_dest" << "D:/j.dupont\\liste_rapport";
    QTest::newRow("trailing dot") << "/tmp/liste." << "/tmp/liste_dest." << "/tmp/liste_rapport.";
    // A leading dot counts as the extension dot like any other, so the part before it is empty and
    // the name begins with the suffix.
    QTest::newRow("hidden file") << "/tmp/.numeros" << "/tmp/_dest.numeros" << "/tmp/_rapport.numeros";
}

void TestBatchFormat::outputNames()
{
    QFETCH(QString, source);
    QFETCH(QString, result);
    QFETCH(QString, report);
    QCOMPARE(BatchResultName(source), result);
    QCOMPARE(BatchReportName(source), report);
    // The same rule must hold for an arbitrary suffix. The expected name is made from a copy of
    // the result column, because replace() edits its string in place and changes every match; a
    // source containing "_dest" itself would break this check.
    QCOMPARE(BatchOutputName(source, QStringLiteral("_x")), QString(result).replace(QStringLiteral("_dest"), QStringLiteral("_x")));
}

void TestBatchFormat::classifyLine_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("expected");
    QTest::addColumn<QString>("num");

    // The column is declared as int, so the enum values are cast here and again at the comparison.
    const int valid = int(LineClass::Valid), invalid = int(LineClass::Invalid), ignored = int(LineClass::Ignored);
    QTest::newRow("grouped") << "01 02 03 04 05" << valid << "01 02 03 04 05";
    QTest::newRow("digits only") << "0102030405" << valid << "01 02 03 04 05";
    QTest::newRow("dotted with words") << "tel: 01.23.45.67.89 (bureau)" << valid << "01 23 45 67 89";
    QTest::newRow("four digits") << "1234" << valid << "12 34";
    // Six digits are grouped by three, while the four-digit and ten-digit rows are grouped in
    // pairs.
    QTest::newRow("six digits") << "118218" << valid << "118 218";
    // The digits read 330123456789 once the punctuation is gone; the first ten, 3301234567, are
    // kept and the last two dropped. The country prefix gets no special treatment.
    QTest::newRow("international, first ten digits") << "+33 (0)1-23.45.67.89" << valid << "33 01 23 45 67";
    QTest::newRow("more than ten digits") << "0102030405060708" << valid << "01 02 03 04 05";
    QTest::newRow("trailing CR kept by a reader") << "0102030405\r" << valid << "01 02 03 04 05";
    // A line with some digits but an unusable count is Invalid; a line with none is Ignored.
    QTest::newRow("five digits") << "12345" << invalid << "";
    QTest::newRow("one digit in words") << "Bureau 7" << invalid << "";
    QTest::newRow("nine digits") << "012345678" << invalid << "";
    QTest::newRow("word") << QStringLiteral("Téléphone") << ignored << "";
    QTest::newRow("empty") << "" << ignored << "";
    QTest::newRow("blanks") << " \t " << ignored << "";
    // These are Arabic-Indic digits, which QChar::isDigit() accepts, so the classification has to
    // test for '0' to '9' instead.
    QTest::newRow("other scripts' digits are not digits") << QStringLiteral("\u0661\u0662\u0663\u0664") << ignored << "";
}

void TestBatchFormat::classifyLine()
{
    QFETCH(QString, line);
    QFETCH(int, expected);
    QFETCH(QString, num);
    // A non-empty start value proves that the output is written in every case: Invalid and Ignored
    // lines must clear it rather than leave the previous number there.
    QString got = QStringLiteral("unchanged");
    QCOMPARE(int(ClassifyLine(line, &got)), expected);
    QCOMPARE(got, num);
    // The number is optional: a null pointer must give the same class.
    QCOMPARE(int(ClassifyLine(line, nullptr)), expected);
}

void TestBatchFormat::header()
{
    QCOMPARE(BatchHeader(), QStringLiteral("NOM;ADRESSE;CODE POSTAL VILLE;TEL;FAX;ACTIVITE"));
}

void TestBatchFormat::isRowRecord_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("row");
    QTest::newRow("19 fields") << "TROUVE;a;b;c;d;e;f;g;1;0;1;0;1;0;1;0;1;3;0" << true;
    // Twelve fields is the smallest count accepted; the next row, one field shorter, is refused.
    // The first field's text plays no part.
    QTest::newRow("12 fields") << "X;1;2;3;4;5;6;7;8;9;10;11" << true;
    QTest::newRow("11 fields") << "X;1;2;3;4;5;6;7;8;9;10" << false;
    QTest::newRow("former holder") << "ANCIEN;Dupont;1 rue A;75001;PARIS" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("status word") << "NONE" << false;
}

void TestBatchFormat::isRowRecord()
{
    QFETCH(QString, line);
    QFETCH(bool, row);
    QCOMPARE(IsRowRecord(line), row);
}

void TestBatchFormat::row_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("row");

    // Field 0 is dropped, fields 3 and 4 are joined by a space, and the row stops after field 7:
    // "75001" and "PARIS" become "75001 PARIS".
    QTest::newRow("plain") << "TROUVE;DUPONT Jean;12 rue X;75001;PARIS;01 23 45 67 89;01 23 45 67 90;Plombier;1;0;1;0;1;0;1;0;1;3;0"
                           << "DUPONT Jean;12 rue X;75001 PARIS;01 23 45 67 89;01 23 45 67 90;Plombier";
    QTest::newRow("kind word not looked at") << "PROCHE;A;B;C;D;E;F;G;H;I;J;K"
                                             << "A;B;C D;E;F;G";
    QTest::newRow("line break") << "TROUVE;N;12 rue X<br />Bât. B;75001;PARIS;T;;A;;;;;;;;;;;"
                                << "N;12 rue X - Bât. B;75001 PARIS;T;;A";
    QTest::newRow("line break any case") << "TROUVE;N;a<BR />b<Br />c<bR />d;1;V;T;F;A;;;;"
                                         << "N;a - b - c - d;1 V;T;F;A";
    QTest::newRow("line break without its space is text") << "TROUVE;N;a<br/>b;1;V;T;F;A;;;;"
                                                          << "N;a<br/>b;1 V;T;F;A";
    QTest::newRow("angle brackets that are no break") << "TROUVE;<<N>>;a<b <br;1;V;T;F;<br /A;;;;"
                                                      << "<<N>>;a<b <br;1 V;T;F;<br /A";
    // The first "<" starts no break, but the second does, so a failed match must resume at the
    // very next character.
    QTest::newRow("break right after an angle bracket") << "TROUVE;N;a<<br />b;1;V;T;F;A;;;;"
                                                        << "N;a< - b;1 V;T;F;A";
    // The break becomes " - " first, giving two spaces on each side, which are then reduced to
    // one. Reducing spaces before replacing breaks would leave the doubles.
    QTest::newRow("spaces around a line break") << "TROUVE;N;12 rue X <br /> Bât. B;1;V;T;F;A;;;;"
                                                << "N;12 rue X - Bât. B;1 V;T;F;A";
    QTest::newRow("double space") << "TROUVE;DUPONT  Jean;a;1;V;T;F;A;;;;"
                                  << "DUPONT Jean;a;1 V;T;F;A";
    // Pairs of spaces are replaced in a single pass without rescanning: three spaces are one pair
    // plus one, hence two; four are two pairs, hence also two.
    QTest::newRow("triple space becomes two") << "TROUVE;DUPONT   Jean;a;1;V;T;F;A;;;;"
                                              << "DUPONT  Jean;a;1 V;T;F;A";
    QTest::newRow("four spaces become two") << "TROUVE;A    B;a;1;V;T;F;A;;;;"
                                            << "A  B;a;1 V;T;F;A";
    // The padding and the joining space form a pair, so the reduction has to come after the join.
    QTest::newRow("padded postcode joins the town") << "TROUVE;N;a;75001 ;PARIS;T;F;A;;;;"
                                                    << "N;a;75001 PARIS;T;F;A";
    // The lone space is the one that joins an empty postcode to an empty town; rows are not
    // trimmed.
    QTest::newRow("empty fields") << "TROUVE;;;;;;;;;;;" << ";; ;;;";
    QTest::newRow("details not written") << "TROUVE;N;a;1;V;T;F;A;mail@x.fr;123;721Z;OP;01/01/2010;SA;Pro;4;;0;1"
                                         << "N;a;1 V;T;F;A";
}

void TestBatchFormat::row()
{
    QFETCH(QString, record);
    QFETCH(QString, row);
    QCOMPARE(BatchRow(record), row);
}

void TestBatchFormat::noneRow()
{
    QCOMPARE(BatchNoneRow(QStringLiteral("01 02 03 04 05")), QStringLiteral(";;;01 02 03 04 05"));
    // Three separators put the number in the fourth column, TEL; the columns after it are left
    // out.
    QCOMPARE(BatchNoneRow(QStringLiteral("12 34")).count(QLatin1Char(';')), 3);
}

void TestBatchFormat::reportLines()
{
    // The errors counter is not set here, and the first comparison relies on it starting at zero,
    // which gives no error line.
    BatchCounts c;
    c.valid = 10;
    c.invalid = 2;
    c.processed = 3;
    c.answered = 2;
    // More subscribers than answered requests is a legal state, so found must be printed as it is
    // and not capped by answered.
    c.found = 4;
    c.unanswered = 1;
    const QStringList lines = BatchReportLines(QStringLiteral("D:\\j.dupont\\liste.clients.txt"),
                                               QStringLiteral("D:\\j.dupont\\liste.clients_dest.txt"), c);
    const QStringList expected = {
        QStringLiteral("Fichier source : D:\\j.dupont\\liste.clients.txt"),
        QStringLiteral("Fichier résultat : D:\\j.dupont\\liste.clients_dest.txt"),
        QStringLiteral("- Numéros valides à traiter : 10"),
        QStringLiteral("- Numéros invalides (non traités) : 2"),
        QStringLiteral("- Numéros traités : 3"),
        QStringLiteral("  - Requêtes abouties : 2"),
        QStringLiteral("  - Abonnés identifiés : 4"),
        QStringLiteral("  - Requêtes non abouties : 1"),
        QStringLiteral("- Numéros restants à traiter : 7"),
    };
    QCOMPARE(lines, expected);

    // Numbers in error: one more line, right after the "NONE" count; they
    // are still among the remaining ones.
    c.errors = 2;
    // Index 8 held the remaining count, which moves down to 9 and still reads 10 - 3 = 7.
    QStringList withErrors = expected;
    withErrors.insert(8, QStringLiteral("  - Requêtes en erreur : 2"));
    QCOMPARE(BatchReportLines(QStringLiteral("D:\\j.dupont\\liste.clients.txt"),
                              QStringLiteral("D:\\j.dupont\\liste.clients_dest.txt"), c),
             withErrors);
}

void TestBatchFormat::progressName_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("progress");
    // The ending is added after the whole result name, extension included, unlike the suffixes
    // that go before the dot.
    QTest::newRow("beside the result file") << "D:\\listes\\numeros.txt" << "D:\\listes\\numeros_dest.txt.reprise";
    QTest::newRow("several dots") << "/home/j.dupont/liste.clients.txt" << "/home/j.dupont/liste.clients_dest.txt.reprise";
    QTest::newRow("no dot") << "/data/numeros" << "/data/numeros_dest.reprise";
}

void TestBatchFormat::progressName()
{
    QFETCH(QString, source);
    QFETCH(QString, progress);
    QCOMPARE(BatchProgressName(source), progress);
}

void TestBatchFormat::reportLinesBeyond16Bits()
{
    BatchCounts c;
    c.valid = 1000000;
    // 40000 is past the signed 16-bit limit of 32767, and the 70000 below is past the unsigned one
    // of 65535, where it would wrap to 4464.
    c.processed = 40000;
    c.answered = 39999;
    c.found = 70000;
    c.unanswered = 1;
    const QStringList lines = BatchReportLines(QStringLiteral("a.txt"), QStringLiteral("a_dest.txt"), c);
    QCOMPARE(lines.at(2), QStringLiteral("- Numéros valides à traiter : 1000000"));
    QCOMPARE(lines.at(4), QStringLiteral("- Numéros traités : 40000"));
    QCOMPARE(lines.at(6), QStringLiteral("  - Abonnés identifiés : 70000"));
    // 1000000 - 40000, printed without any thousands separator.
    QCOMPARE(lines.at(8), QStringLiteral("- Numéros restants à traiter : 960000"));
}

QTEST_GUILESS_MAIN(TestBatchFormat)
#include "tst_batchformat.moc"
