// The result actions of the main window -- copy, print, send by e-mail --
// against a real olmero-service: what reaches the clipboard, the address the
// print page is opened with, and what the e-mail page receives.
#include "account/Cryptage.h"
#include "account/Options.h"
#include "actions/gui/FrmMainActions.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "results/Records.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/Config.h"
#include "shell/Internet.h"
#include "shell/desktop/OuvrirLien.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/PictureBox.h"
#include "support/ScopedHooks.h"
#include "support/SearchWindow.h"
#include "support/ServiceProcess.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"
#include "support/WindowTestEnv.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <memory>

namespace {

// The shared bounded waits on embedded pages and their scripts.
using searchwindow::SubmitPageForm;
using searchwindow::WaitLoaded;

// The copy tests read this title as the mark of success, since a refused copy raises a box under
// another title.
const QString kCopieTitre = QStringLiteral("Copie effectuée");
const QString kCopieCorps = QStringLiteral(
    "Les informations de cet abonné ont bien été copiées dans le presse-papier.\r\n\r\n"
    "Vous pouvez les récupérer en utilisant la fonction coller de votre application (ou Ctrl + V).");
const QString kImpressionCorps = QStringLiteral(
    "L'impression n'est pas encore pris en charge pour ce type de résultat.\r\n"
    "Veuillez attendre une mise à jour ou signaler nous un problème.");

// A value as the service's request log writes it.
QString LogSafe(const QString &text)
{
    // Only CR, LF and tab are rewritten, so a value holding CR LF comes out as the four visible
    // characters \r\n and stays on one log line. Accents, "&", "+" and "#" pass unchanged, which
    // lets the e-mail test compare them literally.
    QString out;
    for (const QChar c : text) {
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else
            out += c;
    }
    return out;
}

// A subscriber record line, restricted (the availability flags) or full
// (an e-mail, a designation and a date of update).
QString Ligne(bool full, const QString &name, const QString &num)
{
    // The head ends with a semicolon, so whichever tail follows starts a new field. A semicolon
    // inside the name or number would shift every field after it.
    const QString head = QStringLiteral("TROUVE;") + name + QStringLiteral(";1 rue X;75001;Paris;") + num
        + QStringLiteral(";;Menuiserie;");
    // Both tails hold eleven fields, so the two kinds of record have the same length and differ
    // only in content. The full one puts the e-mail first, the date fifth and the designation
    // sixth; the restricted one has only digits there.
    return head + (full ? QStringLiteral("a@b.fr;;;;01/01/2020;SA;;;;;0") : QStringLiteral("1;0;1;0;1;0;1;0;1;3;0"));
}

} // namespace

// Drives the main window's copy, print and e-mail buttons and checks their effects from outside:
// the clipboard, the message boxes, the opened addresses and the service's request log. One
// service process serves the whole run, while each data row gets a new scope from init() and loads
// its own window. Tests fill the result list through a real search or by hand, clear what the
// setup recorded, then trigger one action and compare. The handlers are called directly where no
// record is shown.
class TestGuiActions : public QObject {
    Q_OBJECT

private:
    // Started once in initTestCase() and kept until the test object goes, so its request log grows
    // across tests. This is why log checks work from a mark.
    std::unique_ptr<ServiceProcess> m_service;
    // Replaced for each data row. The windows are locals of the test functions, so they are
    // destroyed before cleanup() releases the scope they were loaded from.
    std::unique_ptr<WindowTestScope> m_scope;

    // The defaults are the demo account used by all tests except some e-mail rows. If
    // identification fails, the result is a null pointer, hence the QVERIFY(w) after each call.
    // The caller owns the window.
    std::unique_ptr<FrmMain> Load(const QString &mode = QStringLiteral("2"),
                                  const QString &login = QStringLiteral("DEMO"),
                                  const QString &password = QStringLiteral("demo"))
    {
        if (!m_scope->Identify(mode, login, password))
            return {};
        return m_scope->Load();
    }

    // A search as the user makes it: the number typed, the search button.
    static void Search(FrmMain *w, const QString &digits)
    {
        // Emptied first, so that a number already in the field is not extended by the new keys.
        Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->clear();
        QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), digits);
        // Callers look at the panels as soon as this returns, so they rely on the search having
        // finished and displayed its result within click().
        Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    }

    // The current end of the request log, to be taken before the action under test. A mark taken
    // afterwards could already lie past the request being looked for.
    int LogMark() { return searchwindow::LogMark(*m_service); }

    // The first request of the log after mark that starts with prefix ("" after the bound).
    QString WaitRequest(int mark, const QString &prefix) { return searchwindow::WaitRequest(*m_service, prefix, mark); }

private slots:
    void initTestCase();
    void init();
    void cleanup();

    // Qt Test pairs each slot with the one of the same name ending in _data and runs it once per
    // row, with init() and cleanup() around every row. Renaming one of a pair without the other
    // breaks the link.
    void copyShownRecord_data();
    void copyShownRecord();
    void copyAfterLookup_data();
    void copyAfterLookup();
    void copyNothingShown_data();
    void copyNothingShown();
    void copyRefusedByClipboard_data();
    void copyRefusedByClipboard();

    void print_data();
    void print();
    void printAfterLookup_data();
    void printAfterLookup();
    void printNoPanel();
    void printFreshKeyEachTime();

    void email_data();
    void email();
    void emailNothingShown();
};

void TestGuiActions::initTestCase()
{
    // A failure here makes Qt Test fail the class without running its tests, so none of them has
    // to check that the service is up.
    m_service = std::make_unique<ServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    // Needs the started service, and must come before any window is loaded, because the windows
    // find the service through the configuration.
    PointConfigAtService(*m_service);
}

void TestGuiActions::init()
{
    m_scope = std::make_unique<WindowTestScope>();
    QVERIFY(m_scope->isValid());
    // The system clipboard outlives each test. Resetting it to a known text keeps a copy left by
    // the previous row from passing for a new one, and gives the refusal test its "unchanged"
    // value.
    QGuiApplication::clipboard()->setText(QStringLiteral("avant la copie"));
}

void TestGuiActions::cleanup()
{
    m_scope.reset();
}

// ---------------------------------------------------------------------------
// Copy

// The copy takes the record the panel shows, not its labels: a name the
// panel shortens with "..." is copied whole.
void TestGuiActions::copyShownRecord_data()
{
    QTest::addColumn<QStringList>("records");
    QTest::addColumn<int>("index");      // shown in detail; -1: the only record
    QTest::addColumn<bool>("shortened"); // the panel cuts the name with "..."
    QTest::addColumn<QString>("expected");

    // Long enough for both panels to cut it, which is what the "shortened" column demands of the
    // two rows using it.
    const QString longName = QStringLiteral(
        "Établissements Bernard et Fils, Menuiserie Charpente Couverture Zinguerie");
    QTest::newRow("long name, full panel")
        << QStringList{Ligne(true, longName, QStringLiteral("01 00 00 00 01"))} << -1 << true
        << longName
            + QStringLiteral("\r\nSA\r\n1 rue X\r\n75001 Paris\r\n\r\nTel : 01 00 00 00 01\r\na@b.fr\r\n"
                             "Activité : Menuiserie\r\nDernière MAJ : 01/01/2020\r\n");
    // A restricted record has no designation line and no update line, and an empty line stands
    // where the full record has its e-mail.
    QTest::newRow("long name, restricted panel")
        << QStringList{Ligne(false, longName, QStringLiteral("01 00 00 00 01"))} << -1 << true
        << longName
            + QStringLiteral("\r\n1 rue X\r\n75001 Paris\r\n\r\nTel : 01 00 00 00 01\r\n\r\nActivité : Menuiserie\r\n");
    // The second record of a page, opened from the list: that one, not the first.
    QTest::newRow("second record of a page")
        << QStringList{Ligne(false, QStringLiteral("Premier"), QStringLiteral("01 00 00 00 01")),
                       Ligne(false, QStringLiteral("Second"), QStringLiteral("01 00 00 00 02"))}
        << 1 << false
        << QStringLiteral(
               "Second\r\n1 rue X\r\n75001 Paris\r\n\r\nTel : 01 00 00 00 02\r\n\r\nActivité : Menuiserie\r\n");
}

void TestGuiActions::copyShownRecord()
{
    QFETCH(QStringList, records);
    QFETCH(int, index);
    QFETCH(bool, shortened);
    QFETCH(QString, expected);
    auto w = Load();
    QVERIFY(w);
    // The hand-made lists end with an empty entry after the last record, so the list is always one
    // longer than the number of records.
    w->ResultList = records + QStringList{QString()};
    w->ResultIndex = 0;
    w->AfficheResultat(index);
    // An index of -1 stands for the only record, so qMax turns it into place 0. The record itself
    // decides which of the two panels is expected.
    const bool full = !ReadRecord(records.value(qMax(index, 0))).restricted;
    QLabel *name = Ctl<QLabel>(w, full ? QStringLiteral("lbl_1P_Nom") : QStringLiteral("lbl_1R_Nom"));
    // isHidden() tells whether the control itself was hidden, whereas isVisible() would also
    // depend on its parents being shown.
    QVERIFY(!Ctl<PictureBox>(w, full ? QStringLiteral("PIC_1P") : QStringLiteral("Pic_1R"))->isHidden());
    // Compared both ways: a long name that is not cut fails, and so does a short one that is.
    QVERIFY2(name->text().endsWith(QLatin1String("...")) == shortened, qPrintable(name->text()));
    // Drops the messages recorded so far, so the title list below can only hold what the click
    // produced.
    m_scope->FreshSeam();

    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Copie")), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), expected);
    // Comparing the whole list also proves that there is exactly one message, which makes the
    // first() on the next line valid.
    QCOMPARE(m_scope->seam().Titles(), QStringList{kCopieTitre});
    QCOMPARE(m_scope->seam().Messages().first().second, kCopieCorps);
}

void TestGuiActions::copyAfterLookup_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("details"); // "Infos +" bought before the copy
    QTest::addColumn<QString>("expected");

    QTest::newRow("restricted record of a search")
        << QStringLiteral("0123456789") << false
        << QStringLiteral("Pâtisserie Lefèvre\r\n12 rue de la Roquette\r\n75011 Paris\r\n\r\nTel : 01 23 45 67 89\r\n"
                          "Fax : 01 23 45 67 88\r\n\r\nActivité : Boulangerie, pâtisserie\r\n");
    // A former holder without a second address line gets no gap for it, while one with it
    // ("Boutique 2") has it between street and town. Two empty lines separate the holders.
    QTest::newRow("full record with two former holders")
        << QStringLiteral("0123456789") << true
        << QStringLiteral("Pâtisserie Lefèvre\r\nSARL\r\n12 rue de la Roquette\r\n75011 Paris\r\n\r\n"
                          "Tel : 01 23 45 67 89\r\nFax : 01 23 45 67 88\r\ncontact@patisserie-lefevre.fr\r\n"
                          "Activité : Boulangerie, pâtisserie\r\nSIRET : 45208963200017\r\nCode NAF : 158C\r\n"
                          "Opérateur : Orange\r\nType d'abonnement : Ligne analogique\r\n"
                          "Nombre de recherche : 143 (Depuis le 01/01/2010)\r\nDernière MAJ : 15/03/2021\r\n"
                          "\r\nAncien(s) propriétaire(s) :\r\nDURAND Michel\r\n12 rue de la Roquette\r\n75011 Paris\r\n"
                          "\r\n\r\nLibrairie Vasseur\r\n12 rue de la Roquette\r\nBoutique 2\r\n75011 Paris\r\n");
    QTest::newRow("two-line address, one former holder")
        << QStringLiteral("0491234567") << true
        << QStringLiteral("Ricard & Fils\r\nSARL\r\nZone Artisanale & Commerciale\r\n3 bis #2 avenue des Paluds\r\n"
                          "13011 Marseille\r\n\r\nTel : 04 91 23 45 67\r\nFax : 04 91 23 45 60\r\n"
                          "contact@ricard-et-fils.fr\r\nActivité : Transports routiers de marchandises\r\n"
                          "SIRET : 40123987600028\r\nCode NAF : 602M\r\nOpérateur : Bouygues Telecom\r\n"
                          "Type d'abonnement : Ligne numérique RNIS\r\n"
                          "Nombre de recherche : 318 (Depuis le 01/01/2010)\r\nDernière MAJ : 19/06/2018\r\n"
                          "\r\nAncien(s) propriétaire(s) :\r\nTransports Giraud\r\nZA des Paluds\r\n13400 Aubagne\r\n");
}

void TestGuiActions::copyAfterLookup()
{
    QFETCH(QString, number);
    QFETCH(bool, details);
    QFETCH(QString, expected);
    auto w = Load();
    QVERIFY(w);
    Search(w.get(), number);
    // A lookup of a single number first gives the restricted panel, even in the rows that go on to
    // "Infos +". The button clicked next belongs to that panel.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    if (details) {
        Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->click();
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    }
    m_scope->FreshSeam();
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Copie")), Qt::LeftButton);
    const QString copied = QGuiApplication::clipboard()->text();
    QCOMPARE(copied, expected);
    QCOMPARE(m_scope->seam().Titles(), QStringList{kCopieTitre});
    // Every line ends with CR LF, never a bare LF.
    QCOMPARE(copied.count(QLatin1Char('\n')), copied.count(QLatin1String("\r\n")));
}

void TestGuiActions::copyNothingShown_data()
{
    QTest::addColumn<QString>("number"); // "" : nothing searched

    // Three ways to have no record in detail: no search at all, several records in a list, and a
    // number the service does not list. Each must leave both panels hidden.
    QTest::newRow("empty result column") << QString();
    QTest::newRow("list page of three records") << QStringLiteral("0140000003");
    QTest::newRow("page of an unlisted number") << QStringLiteral("0612345678");
}

void TestGuiActions::copyNothingShown()
{
    QFETCH(QString, number);
    auto w = Load();
    QVERIFY(w);
    if (!number.isEmpty())
        Search(w.get(), number);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    m_scope->FreshSeam();
    // Set again just before the call, so that whatever loading or searching did to the clipboard
    // cannot affect the comparison.
    QGuiApplication::clipboard()->setText(QStringLiteral("avant la copie"));

    // Calling the handler directly runs it whatever the state of the button, which a simulated
    // click would depend on.
    w->Img_Copie_Click();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("avant la copie"));
    QVERIFY(m_scope->seam().Messages().isEmpty());
}

void TestGuiActions::copyRefusedByClipboard_data()
{
    QTest::addColumn<QString>("written"); // what the refusing clipboard holds afterwards

    QTest::newRow("held by another application") << QStringLiteral("avant la copie");
    // The cut text is the true beginning of the expected copy, and the clipboard has changed. Only
    // a comparison with the whole text tells this case from a success.
    QTest::newRow("text cut on the way") << QStringLiteral("Garage Martin\r\n");
}

void TestGuiActions::copyRefusedByClipboard()
{
    QFETCH(QString, written);
    auto w = Load();
    QVERIFY(w);
    w->ResultList = QStringList{Ligne(false, QStringLiteral("Garage Martin"), QStringLiteral("04 78 00 00 01")),
                                QString()};
    w->AfficheResultat(-1);
    {
        // The replacement ignores the text it is given and writes the row's own instead. It holds
        // only until the end of this block; the retry after it needs the normal writer back.
        ScopedClipboardWriter refusing([written](const QString &) { QGuiApplication::clipboard()->setText(written); });
        m_scope->FreshSeam();

        QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Copie")), Qt::LeftButton);
        QCOMPARE(QGuiApplication::clipboard()->text(), written);
        QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Copie impossible")});
        QCOMPARE(
            m_scope->seam().Messages().first().second,
            QStringLiteral("Les informations de cet abonné n'ont pas pu être copiées dans le presse-papier : il est "
                           "peut-être utilisé par une autre application.\r\n\r\n"
                           "Veuillez réessayer dans quelques instants."));
    }

    // Once the clipboard takes it again, the copy succeeds.
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Copie")), Qt::LeftButton);
    // The same window and record are used again, which shows that a refusal leaves nothing behind
    // that blocks the next copy.
    QVERIFY(QGuiApplication::clipboard()->text().startsWith(QLatin1String("Garage Martin\r\n1 rue X\r\n")));
    // The messages were not cleared after the refusal, so the list still begins with the failure
    // title and only the last entry concerns this click.
    QCOMPARE(m_scope->seam().Titles().last(), kCopieTitre);
}

// ---------------------------------------------------------------------------
// Print

void TestGuiActions::print_data()
{
    QTest::addColumn<bool>("full");
    QTest::addColumn<QString>("num");
    QTest::addColumn<int>("resultIndex");
    QTest::addColumn<int>("index"); // shown in detail; -1: the only record
    // The decrypted value: the number without spaces, the place in the whole list counted from 1,
    // then P for a full record or S for a restricted one.
    QTest::addColumn<QString>("plain");

    QTest::newRow("full record alone") << true << QStringLiteral("01 23 45 67 89") << 0 << -1
                                       << QStringLiteral("0123456789_1_P");
    // The index counts from the start of the list, not of the page: with two records a page, the
    // third page starts at 4, its second record is 5, and the address carries 6.
    QTest::newRow("restricted, second of the third page")
        << false << QStringLiteral("01 23 45 67 83") << 4 << 5 << QStringLiteral("0123456783_6_S");
    QTest::newRow("full, second of a page")
        << true << QStringLiteral("01 40 00 00 03") << 2 << 3 << QStringLiteral("0140000003_4_P");
    QTest::newRow("restricted, first of the second page")
        << false << QStringLiteral("04 91 23 45 67") << 2 << 2 << QStringLiteral("0491234567_3_S");
    // The spaces are removed without padding, so "118 218" gives 118218 and not a ten-digit
    // number.
    QTest::newRow("six digits") << false << QStringLiteral("118 218") << 0 << -1 << QStringLiteral("118218_1_S");
}

void TestGuiActions::print()
{
    QFETCH(bool, full);
    QFETCH(QString, num);
    QFETCH(int, resultIndex);
    QFETCH(int, index);
    QFETCH(QString, plain);
    auto w = Load();
    QVERIFY(w);
    // A list of six, or the one record, with the number asked at its place.
    QStringList list;
    // The fillers have numbers different from the one asked for, so printing the wrong place shows
    // up in the decrypted value.
    for (int i = 0; i < (index < 0 ? 1 : 6); ++i)
        list << Ligne(full, QStringLiteral("Abonné %1").arg(i + 1), QStringLiteral("01 00 00 00 0%1").arg(i + 1));
    // Replaces the filler at the place shown, or the only record when the index is -1.
    list[qMax(index, 0)] = Ligne(full, QStringLiteral("Imprimé"), num);
    w->ResultList = list + QStringList{QString()};
    w->ResultIndex = resultIndex;
    w->AfficheResultat(index);
    QVERIFY(!Ctl<PictureBox>(w, full ? QStringLiteral("PIC_1P") : QStringLiteral("Pic_1R"))->isHidden());
    // Addresses opened while the window was loading and the record displayed would otherwise count
    // in the size check below.
    m_scope->opened().clear();
    m_scope->FreshSeam();

    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Impr")), Qt::LeftButton);
    QCOMPARE(m_scope->opened().size(), 1);
    const QString prefix = m_service->baseUrl() + QStringLiteral("print.asp?DATAS=");
    QVERIFY2(m_scope->opened().first().startsWith(prefix), qPrintable(m_scope->opened().first()));
    const QString datas = m_scope->opened().first().mid(prefix.size());
    // Digits need no escaping in a query, so the value can be cut straight from the address and
    // decrypted without decoding it first.
    QVERIFY2(QRegularExpression(QStringLiteral("^[0-9]+$")).match(datas).hasMatch(), qPrintable(datas));
    // The key is random and is not passed here: DecrypteXor works from the text alone. The
    // comparison is therefore made on the decrypted value, never on the address itself.
    QCOMPARE(DecrypteXor(datas), plain);
    // A successful print is silent; the "Impression" box belongs to the case with no panel shown.
    QVERIFY(m_scope->seam().Messages().isEmpty());
}

void TestGuiActions::printAfterLookup_data()
{
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("details");
    QTest::addColumn<QString>("plain");
    QTest::addColumn<QString>("printed"); // a text the print page shows for it

    QTest::newRow("restricted record") << QStringLiteral("3615") << false << QStringLiteral("3615_1_S")
                                       << QStringLiteral("Télé-Annuaire Services");
    QTest::newRow("full record") << QStringLiteral("0123456789") << true << QStringLiteral("0123456789_1_P")
                                 << QStringLiteral("Pâtisserie Lefèvre");
}

void TestGuiActions::printAfterLookup()
{
    QFETCH(QString, number);
    QFETCH(bool, details);
    QFETCH(QString, plain);
    QFETCH(QString, printed);
    auto w = Load();
    QVERIFY(w);
    Search(w.get(), number);
    if (details)
        Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->click();
    QVERIFY(!(details ? Ctl<PictureBox>(w, QStringLiteral("PIC_1P")) : Ctl<PictureBox>(w, QStringLiteral("Pic_1R")))
                 ->isHidden());
    m_scope->opened().clear();

    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Impr")), Qt::LeftButton);
    QCOMPARE(m_scope->opened().size(), 1);
    const QUrl url(m_scope->opened().first());
    // The value is taken through the URL parser this time, the way a page receives it, rather than
    // by cutting off a prefix.
    QCOMPARE(DecrypteXor(QUrlQuery(url).queryItemValue(QStringLiteral("DATAS"))), plain);
    // The print page reads the same value back.
    const ServiceReply page = ServiceProcess::Fetch(url);
    // Fetching the opened address checks the service's side too: the value must decrypt there to
    // the right record, whose name then appears in the page.
    QCOMPARE(page.status, 200);
    QVERIFY(QString::fromUtf8(page.body).contains(printed));
}

void TestGuiActions::printNoPanel()
{
    auto w = Load();
    QVERIFY(w);
    Search(w.get(), QStringLiteral("0140000003")); // a list page
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden()
            && Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    m_scope->opened().clear();
    m_scope->FreshSeam();

    w->Img_Impr_Click();
    QVERIFY(m_scope->opened().isEmpty());
    // The count is checked before first() is used, and it also rules out a second box.
    QCOMPARE(m_scope->seam().Messages().size(), 1);
    QCOMPARE(m_scope->seam().Messages().first().first, QStringLiteral("Impression"));
    QCOMPARE(m_scope->seam().Messages().first().second, kImpressionCorps);
}

void TestGuiActions::printFreshKeyEachTime()
{
    auto w = Load();
    QVERIFY(w);
    w->ResultList = QStringList{Ligne(false, QStringLiteral("Dupont"), QStringLiteral("01 23 45 67 89")), QString()};
    w->AfficheResultat(-1);
    m_scope->opened().clear();
    for (int i = 0; i < 6; ++i)
        QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Impr")), Qt::LeftButton);
    // One address per click. Without this count, missing addresses would go unnoticed, since the
    // loop below only checks those that are there.
    QCOMPARE(m_scope->opened().size(), 6);
    QSet<QString> distinct;
    for (const QString &address : std::as_const(m_scope->opened())) {
        QCOMPARE(DecrypteXor(QUrlQuery(QUrl(address)).queryItemValue(QStringLiteral("DATAS"))),
                 QStringLiteral("0123456789_1_S"));
        // The plain value is the same six times, so the addresses can differ only through the key.
        // With 98 equally likely keys, six equal draws have about one chance in nine billion (98
        // to the fifth power), so a chance failure is negligible.
        distinct.insert(address);
    }
    // A random key from 98 for each: six equal addresses would mean one fixed key.
    QVERIFY(distinct.size() > 1);
}

// ---------------------------------------------------------------------------
// E-mail

void TestGuiActions::email_data()
{
    // clang-format off
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("number");
    // Applied after the search and before "Infos +". Only the row on a list page needs it, to
    // bring one of its records into detail.
    QTest::addColumn<int>("detail"); // -1: as the search shows it; k: AfficheResultat(k) first
    QTest::addColumn<bool>("buy");   // "Infos +" before sending
    QTest::addColumn<int>("sent");   // index in ResultList of the record sent
    QTest::addColumn<QString>("email"); // what the user types in the page
    // The query the page loads to report its outcome: OK=OK for a valid address, KO=KO for the
    // malformed one. The window must return to the record in both cases.
    QTest::addColumn<QString>("back");  // the page's answer
    QTest::addColumn<QString>("record"); // "": the search's; else shown as the only record

    QTest::newRow("& in name and address") << "2" << "DEMO" << "demo" << "0491234567" << -1 << false << 0
                                           << "dupont@exemple.fr" << "OK=OK" << "";
    QTest::newRow("+ in the name") << "2" << "DEMO" << "demo" << "0556123456" << -1 << false << 0
                                   << "dupont@exemple.fr" << "OK=OK" << "";
    QTest::newRow("full record: accents, line breaks") << "2" << "DEMO" << "demo" << "0123456789" << -1 << true << 0
                                                       << "dupont@exemple.fr" << "OK=OK" << "";
    // With no login, the request must still carry the parameter, as "login=&resultat=".
    QTest::newRow("IP mode: empty login") << "1" << "" << "" << "0556123456" << -1 << false << 0
                                          << "dupont@exemple.fr" << "OK=OK" << "";
    // The record sent (place 1) differs from the one shown on return (the first of the page), so
    // this row tells the two apart.
    QTest::newRow("second record of a page") << "2" << "DEMO" << "demo" << "0140000003" << 1 << false << 1
                                             << "pas-une-adresse" << "KO=KO" << "";
    // No search is made here: the record is supplied directly so that name and login can hold the
    // characters with a meaning in a URL. An unescaped "&" or "#" would cut the value, and a bare
    // "+" could be read as a space.
    QTest::newRow("&, +, % and # in the login and the record")
        << "2" << "A&B+C%#D" << "p&ss+w%rd #1" << "" << -1 << false << 0 << "dupont@exemple.fr" << "OK=OK"
        << "TROUVE;Bio & Co + 100% #1;2 rue du 8 mai 1945;13001;Marseille;04 91 00 00 01;;Épicerie;"
           "1;1;1;1;1;1;1;1;0;2;0";
    // clang-format on
}

void TestGuiActions::email()
{
    QFETCH(QString, mode);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, number);
    QFETCH(int, detail);
    QFETCH(bool, buy);
    QFETCH(int, sent);
    QFETCH(QString, email);
    QFETCH(QString, back);
    QFETCH(QString, record);
    auto w = Load(mode, login, password);
    QVERIFY(w);
    if (record.isEmpty()) {
        Search(w.get(), number);
    } else {
        // Goes through the window's own parsing of a service answer, which is why the line gets
        // its CR LF, unlike the lists assembled by hand in the other tests.
        w->ResultList = BuildResultList(record + QStringLiteral("\r\n"));
        w->ResultIndex = 0;
        w->AfficheResultat(-1);
    }
    if (detail >= 0)
        w->AfficheResultat(detail);
    if (buy)
        Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->click();
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Img_Envoyer"))->isVisible());
    // Read after "Infos +", so that it is the record as it stands when sent. value() gives an
    // empty string for a place outside the list, which the next check catches.
    const QString sentRecord = w->ResultList.value(sent);
    QVERIFY(!sentRecord.isEmpty());
    // Taken from the start of the page, not from the record sent, because that is the one
    // displayed once the e-mail page closes. It is kept now, before the return can change
    // anything.
    const QString firstName = ReadRecord(w->ResultList.value(w->ResultIndex)).name;

    const int mark = LogMark();
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("Img_Envoyer")), Qt::LeftButton);
    // View 9: the page in the right-hand pane under its title, no close button.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Envoyer le résultat par email"));
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());

    // The login and the whole record reach the page, "&", "+", "#" and line breaks included.
    const QString request = WaitRequest(mark, QStringLiteral("/envoyer_mail.asp?login="));
    // Equality, not a prefix: a record cut at a special character or followed by anything else
    // fails. LogSafe puts the expected record in the log's notation, where its line breaks are
    // visible escapes.
    QCOMPARE(request,
             QStringLiteral("/envoyer_mail.asp?login=") + login.toUpper() + QStringLiteral("&resultat=")
                 + LogSafe(sentRecord));
    // The request is logged before the page has finished loading, and the form can only be filled
    // in once it has.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("envoyer_mail.asp?login=")));

    // The user sends it from the page; the form carries the record on.
    const int mark2 = LogMark();
    // The submission starts with the same prefix as the opening request. Without the second mark
    // taken just before, the wait would find the opening one again.
    QVERIFY(SubmitPageForm(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), {{QStringLiteral("email"), email}}));
    const QString submitted = WaitRequest(mark2, QStringLiteral("/envoyer_mail.asp?login="));
    // "&email=" directly after the record shows that it came through the form complete, with
    // nothing cut from its end.
    QVERIFY2(submitted.contains(QStringLiteral("&resultat=") + LogSafe(sentRecord) + QStringLiteral("&email=")),
             qPrintable(submitted));
    // The page answers through the address it loads (the detail that comes
    // back then sends the pane on to the map, hence the log).
    QVERIFY(!WaitRequest(mark2, QStringLiteral("/envoyer_mail.asp?") + back).isEmpty());

    // The return shows the first record of the current page again in detail,
    // and its map in the pane the page leaves.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?ResultNum=1&")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Plan"));
    // Either panel will do, since the first record may be restricted or already full, depending on
    // the row.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden()
            || !Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    // The panel's fragment of the control names, so the marker and name checks below read the
    // panel actually on screen.
    const QString shown = Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden() ? QStringLiteral("1R")
                                                                                   : QStringLiteral("1P");
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_%1_Num").arg(shown))->picture(), FaceMarqueur1);
    QLabel *name = Ctl<QLabel>(w, QStringLiteral("lbl_%1_Nom").arg(shown));
    // The panel may have shortened the name, so what is left without the dots must begin the full
    // one. text() returns a copy, so remove() does not alter the label.
    QVERIFY2(firstName.startsWith(name->text().remove(QStringLiteral("..."))), qPrintable(name->text()));
}

void TestGuiActions::emailNothingShown()
{
    auto w = Load();
    QVERIFY(w);
    Search(w.get(), QStringLiteral("0140000003")); // a list page: no single record
    // Address and title are noted after the search, which may itself have changed the pane; only a
    // change made by the handler then counts.
    const QString before = Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL();
    const QString title = Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text();
    const int mark = LogMark();
    w->Img_Envoyer_Click();
    // There is no event to wait for when nothing should happen. The pause gives an unwanted page
    // load time to show in the address and the log before they are read.
    QTest::qWait(300);
    QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL(), before);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), title);
    // Only the part of the log after the mark is searched, as earlier e-mail tests left requests
    // for the same page in it.
    QVERIFY(!m_service->requestLog(50, 500).mid(mark).contains(QLatin1String("envoyer_mail.asp")));
}

// The .moc include that follows is required because the Q_OBJECT class is declared in a .cpp file;
// without it the class's meta-object code would be missing at link time.
WEBVIEW_TEST_MAIN(TestGuiActions)
#include "tst_gui_actions.moc"
