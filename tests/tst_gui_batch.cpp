// The batch panel of the main window driving the batch engine against a real
// olmero-service: started from the service's form, followed live, stopped,
// closed, out of units, refused, and the failures the run reports itself.
#include "account/Options.h"
#include "batch/gui/FrmMainTraitement.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "lookup/GesNum.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/Config.h"
#include "shell/Cp1252.h"
#include "shell/Internet.h"
#include "shell/desktop/OuvrirLien.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/PictureBox.h"
#include "support/FakeHttpServer.h"
#include "support/Files.h"
#include "support/ProcessControl.h"
#include "support/ScopedHooks.h"
#include "support/ServiceInstance.h"
#include "support/SearchWindow.h"
#include "support/ServiceProcess.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"
#include "support/WindowTestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLockFile>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <climits>
#include <memory>

namespace {

// The shared bounded waits on embedded pages and their scripts.
using searchwindow::ClickPageLink;
using searchwindow::WaitLoaded;

// State text of a run that reached its last number and also of one the user stopped. The tests
// tell the two apart by BatchRunResult::stopped, so this text alone does not prove that the whole
// file was processed.
const QString kTermine = QStringLiteral("(Traitement terminé)");
// Shared by the refusal before the first lookup and the one in the middle of a run: both must show
// the same words, line ends included.
const QString kCompteInexistantCorps = QStringLiteral(
    "Votre compte n'a pas été trouvé.\r\n\r\n"
    "Veuillez vérifier vos données d'identification en cliquant sur le bouton 'Options'.");

// The panel as the run reports it at one moment (the controls follow a
// tenth of a second later at most), with the window's busy flag.
struct Vue {
    // Both texts are kept as the panel state gives them, so the counter is compared as a string
    // ("3") and converted only where a test does arithmetic.
    QString etat, traite;
    bool stop = false, fermer = false, acceder = false, busy = false;
};

// Copies the values out, since the state belongs to one moment of the run and the tests read the
// list once the run is over. The busy flag comes from the window itself, the rest from the
// reported state.
Vue Lire(const FrmMain &w, const BatchPanelState &s)
{
    return Vue{s.etat, s.traite, s.stopVisible, s.closeVisible, s.accederVisible, w.bTraitement};
}

// A file that does not exist reads as the text "<missing>" and not as an empty string. A test can
// thus tell "never created" from "created empty" with the same comparison.
QString ReadCp1252(const QString &path)
{
    return FromCp1252(ReadAll(path));
}

// Each line gets its own line end, the last one too: {a, b} gives "a\r\nb\r\n". Counting "\r\n" in
// a result file therefore counts its lines, header included, which is what the tests mean by 1 + 3
// or 1 + 10.
QString Crlf(const QStringList &lines)
{
    return lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n");
}

// First line of a result file, six columns wide. A number without a listing still gets a row, with
// only the fourth column filled: ";;;06 12 34 56 78".
const QString kHeader = QStringLiteral("NOM;ADRESSE;CODE POSTAL VILLE;TEL;FAX;ACTIVITE");
const QString kPatisserie = QStringLiteral(
    "Pâtisserie Lefèvre;12 rue de la Roquette;75011 Paris;01 23 45 67 89;01 23 45 67 88;Boulangerie, pâtisserie");
// First of the three records the service holds for 01 40 00 00 03. With the two below it, this
// number shows the difference between keeping the first record and keeping every one.
const QString kAccueil = QStringLiteral("Clinique Saint-Éloi - Accueil;40 rue Saint-Éloi;75012 Paris;01 40 00 00 03;"
                                        "01 40 00 00 04;Clinique, hôpital privé");
// The FAX column is empty here, so two separators follow one another. The row must keep all its
// separators or the activity would slide into the wrong column.
const QString kRadiologie = QStringLiteral(
    "Clinique Saint-Éloi - Radiologie;40 rue Saint-Éloi;75012 Paris;01 40 00 00 03;;Clinique, hôpital privé");
const QString kMaternite = QStringLiteral(
    "Clinique Saint-Éloi - Maternité;40 rue Saint-Éloi;75012 Paris;01 40 00 00 03;;Clinique, hôpital privé");

// Ten numbers, listed and unlisted, in every written form.
const QStringList kDix = {QStringLiteral("01 23 45 67 89"), QStringLiteral("0491234567"),
                          QStringLiteral("05 56 12 34 56"), QStringLiteral("06.12.34.56.78"),
                          QStringLiteral("06 98 76 54 32"), QStringLiteral("03 20 12 34 56"),
                          QStringLiteral("36 15"),          QStringLiteral("118 218"),
                          QStringLiteral("08 99 00 00 00"), QStringLiteral("01 23 45 67 76")};

} // namespace

// Runs the window against one service process shared by the suite, with a new scope, file chooser
// and panel observer for each test. A run asks the chooser for its source and gets m_choice; each
// panel change then goes to the observer, which records it in m_vues and calls m_onPanel. That
// hook is how a test acts in the middle of a run: TraitementFichier gives control back only once
// the run has ended, so the checks written after it see the final state.
class TestGuiBatch : public QObject {
    Q_OBJECT

private:
    // Lives for the whole suite, so its request log holds the lookups of earlier tests as well. A
    // test that counts requests takes a mark first and looks only at what follows it.
    std::unique_ptr<ServiceProcess> m_service;
    std::unique_ptr<WindowTestScope> m_scope;
    // The chooser and the observer hold lambdas that capture this fixture. They are created in
    // init() and dropped in cleanup(), so neither outlives the test it serves.
    std::unique_ptr<ScopedFichierSourceChooser> m_chooser;
    std::unique_ptr<ScopedBatchPanelObserver> m_observer;
    QString m_choice;                    // what the file dialog answers
    QList<FichierSourceDemande> m_asked; // every dialog asked for
    QList<Vue> m_vues;                   // the panel at every change of a run
    // Optional: left null, the observer only records. A hook often captures locals of its test by
    // reference, so it must not be called once those locals are gone.
    std::function<void(FrmMain &, const BatchPanelState &)> m_onPanel;

    // The suite's runs go one lookup at a time unless a test says otherwise.
    std::unique_ptr<FrmMain> Load(const QString &login = QStringLiteral("DEMO"),
                                  const QString &password = QStringLiteral("demo"), int lookupsInFlight = 1)
    {
        // A refused identification gives a null pointer instead of a window, which is why each
        // caller checks the result with QVERIFY before touching it.
        if (!m_scope->Identify(QStringLiteral("2"), login, password))
            return {};
        // Written to the settings before the window is created, so that the window starts with the
        // wanted number of lookups. With one in flight, the order and the count of requests are
        // exact, which the tests stopping at a given number rely on.
        WriteLookupsInFlight(m_scope->settings(), lookupsInFlight);
        auto w = m_scope->Load();
        // Renewed once the window is up, so that the tests which expect no message, or an exact
        // list of titles, look at what the run shows and not at the start-up.
        m_scope->FreshSeam();
        return w;
    }

    // Writes the lines as Windows-1252 text with CRLF ends and gives back the path, or an empty
    // string if the write fails. The same name gives the same path again, which resumeRefused uses
    // to change a source in place.
    QString Source(const QStringList &lines, const QString &name = QStringLiteral("liste.txt"))
    {
        const QString path = m_scope->dir().filePath(name);
        return WriteAll(path, ToCp1252(Crlf(lines))) ? path : QString();
    }

    int LogMark() { return searchwindow::LogMark(*m_service); }
    // Counts by prefix: page is matched right after " GET ", so "/ResultatBox.asp" takes in every
    // query while "/ResultatBox.asp?num=01 23 45 67 89&" takes in one number. The final '&' keeps
    // a longer number that begins alike from being counted.
    int CountSince(int mark, const QString &page)
    {
        return int(m_service->requestLog().mid(mark).count(QStringLiteral(" GET ") + page));
    }

    static QStringList ReportLines(const QString &source)
    {
        // The report lies beside its source: liste.txt gives liste_rapport.txt. The replacement
        // touches each ".txt" in the path, so the folder name must not contain one. In the
        // resulting list, index 4 is the number processed, 7 the unsuccessful lookups and 8 the
        // numbers left; a run with errors has one more line at index 8, which pushes the last
        // count down.
        QString text = ReadCp1252(QString(source).replace(QLatin1String(".txt"), QLatin1String("_rapport.txt")));
        return text.split(QLatin1String("\r\n"));
    }

    // A run over source in w, stopped with the Stop button once three
    // numbers are done.
    void StopAfterTheThird(FrmMain &w, const QString &source)
    {
        // m_choice stays set after the helper returns, so a test can call TraitementFichier again
        // and the same file is chosen once more.
        m_choice = source;
        bool clicked = false;
        m_onPanel = [&clicked](FrmMain &win, const BatchPanelState &s) {
            // The panel can report the same counter more than once, so the flag keeps the click to
            // a single one. The click happens inside the observer, while the third number is the
            // last one counted.
            if (!clicked && s.traite == QLatin1String("3")) {
                clicked = true;
                QTest::mouseClick(Ctl<ImageButton>(win, QStringLiteral("bt_StopperTraitement")), Qt::LeftButton);
            }
        };
        w.TraitementFichier(true);
        // The hook holds a reference to the local flag above. Left in place, the next run of the
        // test would call it with that reference dangling.
        m_onPanel = nullptr;
    }

    // Every state the panel went through, in order, without repeats.
    QStringList Etats() const
    {
        // Only neighbours are merged: A, A, B, A gives A, B, A. A state that came back later in
        // the run would therefore show up in the list and fail an exact comparison.
        QStringList etats;
        for (const Vue &v : m_vues)
            if (etats.isEmpty() || etats.last() != v.etat)
                etats << v.etat;
        return etats;
    }

private slots:
    // Called once by Qt Test before the first test, whereas init() and cleanup() surround each
    // test function and each of its data rows. A function ending in _data supplies the rows of the
    // test it is named after.
    void initTestCase();
    void init();
    void cleanup();

    void startedFromTheForm_data();
    void startedFromTheForm();
    void stopAfterTheThird();
    void countersFollowALongRun();
    void commandsInertDuringTheRun();
    void unitsRunOutMidRun();
    void accountCheckRefuses_data();
    void accountCheckRefuses();
    void accountRefusedMidRun();
    void unwritableResultFolder();
    void unreadableSource();
    void transferFailsMidRun();
    void resumeOrRestart_data();
    void resumeOrRestart();
    void resumeRefused();
    void alreadyProcessed_data();
    void alreadyProcessed();
    void fileHeldByAnotherRun();
    void reportMissing();
    void errorCountLabel();
    void batchButtonWaitsForConfirmation();
    void cancelledDialog();
    void realFileDialog();
    void stopWithoutRun();
    void closeAndOpenFolder();
    void parallelRunMatchesOneAtATime();
    void stopParallelRunThenResume();
    void progressScaling_data();
    void progressScaling();
};

void TestGuiBatch::initTestCase()
{
    m_service = std::make_unique<ServiceProcess>();
    // The window configuration is pointed at the service only after the start has succeeded:
    // QVERIFY2 leaves the function on failure, so no test goes on with the address of a process
    // that did not come up.
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    PointConfigAtService(*m_service);
}

void TestGuiBatch::init()
{
    m_scope = std::make_unique<WindowTestScope>();
    QVERIFY(m_scope->isValid());
    // What a previous test or data row left is cleared before the new hooks are installed, so the
    // first thing recorded belongs to the present test.
    m_asked.clear();
    m_vues.clear();
    m_choice.clear();
    m_onPanel = nullptr;
    // The answer is read when the dialog is asked for, not when the chooser is made, so a test may
    // set m_choice at any time before the run. Left empty, it stands for a cancelled dialog.
    m_chooser = std::make_unique<ScopedFichierSourceChooser>([this](const FichierSourceDemande &request) {
        m_asked << request;
        return m_choice;
    });
    // The state is recorded before the hook runs. A hook that clicks or processes events can cause
    // further changes, and these then follow the one that triggered them in m_vues.
    m_observer = std::make_unique<ScopedBatchPanelObserver>([this](FrmMain &w, const BatchPanelState &state) {
        m_vues << Lire(w, state);
        if (m_onPanel)
            m_onPanel(w, state);
    });
}

void TestGuiBatch::cleanup()
{
    // Taken down in the reverse order of init(). The window is a local of the test function, so it
    // is already gone when the observer, the chooser and the scope go.
    m_observer.reset();
    m_chooser.reset();
    m_scope.reset();
}

// ---------------------------------------------------------------------------

void TestGuiBatch::startedFromTheForm_data()
{
    QTest::addColumn<QString>("button"); // the link of the form the user clicks
    // The complete expected file, header first, compared as one text: an extra row, a missing row
    // or a changed order fails the test.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("trouve");

    // Three valid numbers give three rows: the clinic's first record, the pastry shop, and the
    // mobile number without a listing. Two subscribers are identified.
    QTest::newRow("first record only") << QStringLiteral(
        "traitement_auto.asp?OK=OK") << QStringList{kHeader, kAccueil, kPatisserie, QStringLiteral(";;;06 12 34 56 78")}
                                       << QStringLiteral("2");
    // The clinic now gives its three records and the pastry shop one, hence 4 identified. The
    // lookups stay at three and the successful ones at two, since these count numbers and not
    // records.
    QTest::newRow("every record (first=1)")
        << QStringLiteral("traitement_auto.asp?OK=OK&first=1")
        << QStringList{kHeader, kAccueil, kRadiologie, kMaternite, kPatisserie, QStringLiteral(";;;06 12 34 56 78")}
        << QStringLiteral("4");
}

void TestGuiBatch::startedFromTheForm()
{
    QFETCH(QString, button);
    QFETCH(QStringList, rows);
    QFETCH(QString, trouve);
    auto w = Load();
    QVERIFY(w);
    // Six lines of which three are valid numbers: one with spaces, one without, one mobile. Of the
    // title, "12345" and the empty line, just one counts as invalid, so ordinary text and blank
    // lines do not inflate that count.
    m_choice = Source({QStringLiteral("Liste des numéros"), QStringLiteral("01 40 00 00 03"),
                       QStringLiteral("0123456789"), QStringLiteral("12345"), QString(),
                       QStringLiteral("06 12 34 56 78")});

    // The batch button opens the service's form in the right-hand pane.
    Ctl<ImageButton>(w, QStringLiteral("btTexte"))->click();
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(),
             QStringLiteral("Traitement automatique d'un fichier"));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("traitement_auto.asp")));
    // Opening the form must not ask for a file yet: the dialog belongs to the confirmation inside
    // the page.
    QVERIFY(m_asked.isEmpty());

    // The user confirms in the page; the run follows in the panel.
    const int mark = LogMark();
    // The link is a navigation in an embedded page, so the click can return before the run is
    // over. The test polls until the last run has an outcome; the tests that call
    // TraitementFichier themselves need no such wait.
    QVERIFY(ClickPageLink(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), button));
    QTRY_VERIFY_WITH_TIMEOUT(DernierTraitement(*w).end != BatchEnd::NotStarted, kWait);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);

    // The dialog, as asked for.
    QCOMPARE(m_asked.size(), 1);
    QCOMPARE(m_asked.first().owner, w.get());
    QCOMPARE(m_asked.first().title, QStringLiteral("Sélectionnez le fichier source"));
    QCOMPARE(m_asked.first().filters, (QStringList{QStringLiteral("Fichier TXT(*.txt)"), QStringLiteral("Tous (*)")}));
    QCOMPARE(m_asked.first().selectedFilter, 0);
    // "All files" offers a name without a dot too, which the run reads as well.
    const QString all = m_asked.first().filters.last();
    // Takes the patterns out of the filter text: "Tous (*)" becomes "*)" after the parenthesis,
    // then "*" with the last character dropped. A pattern such as "*.*" would not match "numeros",
    // which is what the next check guards against.
    const QStringList patterns = all.mid(all.indexOf(QLatin1Char('(')) + 1).chopped(1).split(QLatin1Char(' '));
    QVERIFY(QDir::match(patterns, QStringLiteral("numeros")));
    QVERIFY(QDir::match(patterns, QStringLiteral("liste.csv")));

    // The files.
    const QString dest = m_scope->dir().filePath(QStringLiteral("liste_dest.txt"));
    QCOMPARE(ReadCp1252(dest), Crlf(rows));
    const QStringList report = ReportLines(m_choice);
    // Skips the first two lines and takes the seven counts. They must agree with one another: 3
    // valid = 3 processed + 0 left, and 3 processed = 2 successful + 1 unsuccessful.
    QCOMPARE(report.mid(2, 7),
             (QStringList{
                 QStringLiteral("- Numéros valides à traiter : 3"),
                 QStringLiteral("- Numéros invalides (non traités) : 1"), QStringLiteral("- Numéros traités : 3"),
                 QStringLiteral("  - Requêtes abouties : 2"), QStringLiteral("  - Abonnés identifiés : ") + trouve,
                 QStringLiteral("  - Requêtes non abouties : 1"), QStringLiteral("- Numéros restants à traiter : 0")}));
    // One lookup for each valid number: the invalid line, the title and the blank one cost
    // nothing, and asking for every record does not add a request.
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 3);

    // The panel after the run, in place of the web view.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Fichier"))->text(), QStringLiteral("liste.txt"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Fichier"))->toolTip(), m_choice);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Resultat"))->text(), QStringLiteral("liste_dest.txt"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Resultat"))->toolTip(), dest);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), kTermine);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_ATraiter"))->text(), QStringLiteral("3"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Invalide"))->text(), QStringLiteral("1"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Traite"))->text(), QStringLiteral("3"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Ok"))->text(), QStringLiteral("2"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Trouve"))->text(), trouve);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Ko"))->text(), QStringLiteral("1"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Reste"))->text(), QStringLiteral("0"));
    // Compared with the bar's own maximum, so the check holds whatever scale the run gave the bar.
    QCOMPARE(Ctl<QProgressBar>(w, QStringLiteral("pbTraitement"))->value(),
             Ctl<QProgressBar>(w, QStringLiteral("pbTraitement"))->maximum());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat"))->isHidden());
    QVERIFY(!w->bTraitement);
    QVERIFY(m_scope->seam().Messages().isEmpty());

    // trivane-cli (Linux's, under wine too) on the same file and account
    // writes the same result file and counts, byte for byte.
    const QString cliFolder = m_scope->dir().filePath(QStringLiteral("ligne de commande"));
    // A folder of its own lets the source keep the name liste.txt, so the result names agree,
    // while the two runs cannot write over each other's files.
    QVERIFY(QDir().mkpath(cliFolder));
    const QString cliSource = cliFolder + QStringLiteral("/liste.txt");
    QVERIFY(QFile::copy(m_choice, cliSource));
    // The command line is given the window's own settings file, so both runs use the same account,
    // and the same service address.
    QStringList cliArgs{QStringLiteral("--service-url"), m_service->baseUrl(), QStringLiteral("--settings"),
                        m_scope->settings(), QStringLiteral("batch"), cliSource};
    // The form's first=1 and the command line's --all are the same choice. Without this pairing
    // the second data row would compare four subscribers with two.
    if (button.contains(QLatin1String("first=1")))
        cliArgs << QStringLiteral("--all");
    const ReferenceCliRun cli = RunReferenceCli(cliArgs);
    QVERIFY2(cli.error.isEmpty(), qPrintable(cli.error));
    QVERIFY2(cli.code == 0, cli.err.constData());
    // The result is compared as raw bytes, so encoding and line ends count as well. For the
    // reports just the seven count lines are compared, since a report also names its folder, which
    // differs here.
    QCOMPARE(ReadAll(cliFolder + QStringLiteral("/liste_dest.txt")), ReadAll(dest));
    QCOMPARE(ReportLines(cliSource).mid(2, 7), report.mid(2, 7));

    // Along the way: the states in order, Stop alone shown, the flag set.
    QCOMPARE(
        Etats(),
        (QStringList{QStringLiteral("(Analyse du fichier source en cours)"), QStringLiteral("(Vérification du compte)"),
                     QStringLiteral("(Traitement du fichier en cours)"),
                     QStringLiteral("(Traitement du fichier en cours : 25%)"),
                     QStringLiteral("(Traitement du fichier en cours : 50%)"),
                     QStringLiteral("(Traitement du fichier en cours : 75%)"), kTermine}));
    // The finished state is left out because the buttons change over with it: Stop goes, the two
    // others come. In the states before it the window must be marked busy, or its other commands
    // would work during the run.
    for (const Vue &v : std::as_const(m_vues)) {
        if (v.etat == kTermine)
            continue;
        QVERIFY2(v.stop && !v.fermer && !v.acceder && v.busy, qPrintable(v.etat));
    }
    // The counters move live, one number at a time.
    QStringList traites;
    // With one lookup at a time each value has to appear once and in order. A jump from 0 to 2
    // would mean that the panel was not told of a number.
    for (const Vue &v : std::as_const(m_vues))
        if (traites.isEmpty() || traites.last() != v.traite)
            traites << v.traite;
    QCOMPARE(traites,
             (QStringList{QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // The units are asked for again at the end.
    QVERIFY(m_service->requestLog(50, 500).mid(mark).lastIndexOf(QLatin1String("/verifuser.asp"))
            > m_service->requestLog(50, 500).mid(mark).lastIndexOf(QLatin1String("/ResultatBox.asp")));
}

void TestGuiBatch::stopAfterTheThird()
{
    auto w = Load();
    QVERIFY(w);
    const QString source = Source(kDix);
    m_choice = source;
    bool clicked = false;
    // Same click as StopAfterTheThird, written out here because the test also has to check that
    // the click took place.
    m_onPanel = [&](FrmMain &win, const BatchPanelState &s) {
        if (!clicked && s.traite == QLatin1String("3")) {
            clicked = true;
            QTest::mouseClick(Ctl<ImageButton>(win, QStringLiteral("bt_StopperTraitement")), Qt::LeftButton);
        }
    };
    const int mark = LogMark();
    w->TraitementFichier(true);
    QVERIFY(clicked);
    const BatchRunResult r = DernierTraitement(*w);
    // A stopped run ends as Finished, not as an error; only the stopped flag sets it apart. Code
    // that needs to know whether the whole file was done must look at that flag or at the numbers
    // left.
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.stopped);
    // The click comes while the third number is being reported, so the fourth of the ten must
    // never be requested: 3 lookups, 3 processed, 7 left.
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 3);

    const QStringList report = ReportLines(source);
    QCOMPARE(report.value(4), QStringLiteral("- Numéros traités : 3"));
    QCOMPARE(report.value(8), QStringLiteral("- Numéros restants à traiter : 7"));
    // A header and one row for each number done, so a stopped run leaves a complete, readable file
    // of four lines.
    QCOMPARE(ReadCp1252(m_scope->dir().filePath(QStringLiteral("liste_dest.txt"))).count(QLatin1String("\r\n")), 1 + 3);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Traite"))->text(), QStringLiteral("3"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Reste"))->text(), QStringLiteral("7"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), kTermine);
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat"))->isHidden());
    QVERIFY(!w->bTraitement);
}

// A run long enough to watch (every reply of this service comes 40 ms late):
// the counters on screen move while it goes, not only at its end, and Stop
// clicked meanwhile still ends it before the next number.
void TestGuiBatch::countersFollowALongRun()
{
    // A second service used by this test alone. Sixty numbers at 40 ms each take at least 2.4
    // seconds, and with labels that follow within about a tenth of a second, several refreshes
    // fall inside the run.
    ServiceProcess slow({QStringLiteral("--latency-ms"), QStringLiteral("40")});
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    auto w = Load();
    QVERIFY(w);
    // Changed after the window has loaded, so the start-up uses the quick service and the slow one
    // receives only what the run asks for.
    Config().serviceUrl = slow.baseUrl();
    // The same number sixty times: duplicates are not merged, each line is looked up and counted
    // on its own.
    m_choice = Source(QStringList(60, QStringLiteral("01 23 45 67 89")));
    QStringList shown; // lbl_Trait_Traite as the user saw it during the processing
    QString stoppedAt;
    // Skips the phases before the processing, the end of the run and whatever comes after the
    // click. stoppedAt doubles as the flag: it is null until Stop has been clicked.
    m_onPanel = [&](FrmMain &win, const BatchPanelState &s) {
        if (!s.stopVisible || !stoppedAt.isNull() || s.etat.startsWith(QLatin1String("(Analyse"))
            || s.etat.startsWith(QLatin1String("(Vérification")))
            return;
        // Read from the label and not from the state. The state moves with each number, whereas
        // the label follows at its own pace, and it is the label that must be seen moving.
        const QString traite = Ctl<QLabel>(win, QStringLiteral("lbl_Trait_Traite"))->text();
        if (shown.isEmpty() || shown.last() != traite)
            shown << traite;
        // Moved twice past its start: stop here.
        if (shown.size() >= 3) {
            // Three different texts mean a start and two moves, for example 0, 2, 5. The true
            // counter is kept, since the label may still be behind it at this moment.
            stoppedAt = s.traite;
            QTest::mouseClick(Ctl<ImageButton>(win, QStringLiteral("bt_StopperTraitement")), Qt::LeftButton);
        }
    };
    w->TraitementFichier(true);
    QVERIFY2(!stoppedAt.isNull(), qPrintable(shown.join(QLatin1Char(' '))));

    // What the screen showed went up with the run, never past it.
    for (qsizetype i = 1; i < shown.size(); ++i)
        QVERIFY2(shown.at(i).toInt() > shown.at(i - 1).toInt(), qPrintable(shown.join(QLatin1Char(' '))));
    // The label may lag behind the run but must not run ahead of it, so its last text is at most
    // the counter at the click.
    QVERIFY(shown.last().toInt() <= stoppedAt.toInt());

    // Stop took effect before the next number: no lookup after it.
    const BatchRunResult r = DernierTraitement(*w);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(r.stopped);
    QCOMPARE(QString::number(r.counts.processed), stoppedAt);
    // This service has served no other test, so its log is counted from the beginning without a
    // mark. As many lookups as numbers processed means that none was started after Stop and then
    // dropped.
    QCOMPARE(QString::number(slow.requestLog(50, 2000).count(QStringLiteral(" GET /ResultatBox.asp"))), stoppedAt);
    // The end shows at once, whatever the pace of the counters.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Traite"))->text(), stoppedAt);
    // Processed and left still add up to the sixty lines: stopped at 12, the panel must show 48.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Reste"))->text(), QString::number(60 - stoppedAt.toInt()));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), kTermine);
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
}

void TestGuiBatch::commandsInertDuringTheRun()
{
    auto w = Load();
    QVERIFY(w);
    // The home pages of the start-up are in, so that any page asked for later shows in the log.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
    // Both panes must have finished loading before the mark is taken. A page still on its way
    // would be logged later and look like the effect of a click made during the run.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));
    // A record on screen, so that its actions have something to act on.
    QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), QStringLiteral("0491234567"));
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Img_Envoyer"))->isVisible());
    // Waiting for the map of the record serves the same purpose, and it also fixes the address
    // that must be unchanged at the end.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?ResultNum=")));
    m_choice = Source(kDix.mid(0, 4));
    bool tried = false;
    QString plan, titre;
    int mark = 0;
    // Acts once, when one of the four numbers is done, so three lookups are still to come after
    // the mark. The flag is set before anything else because processing events below may let the
    // panel report again and call this hook inside itself.
    m_onPanel = [&](FrmMain &win, const BatchPanelState &s) {
        if (tried || s.traite != QLatin1String("1"))
            return;
        tried = true;
        // Address and title are noted during the run and not before it, since the start of the run
        // may itself change the title of the pane.
        plan = Ctl<EmbeddedBrowser>(win, QStringLiteral("WB_Plan"))->LocationURL();
        titre = Ctl<QLabel>(win, QStringLiteral("lblPlan(7)"))->text();
        mark = LogMark();
        for (ImageButton *b :
             {Ctl<ImageButton>(win, QStringLiteral("btQuitter")), Ctl<ImageButton>(win, QStringLiteral("btRéduire")),
              Ctl<ImageButton>(win, QStringLiteral("btAccueil")), Ctl<ImageButton>(win, QStringLiteral("btApropos")),
              Ctl<ImageButton>(win, QStringLiteral("btMentions")), Ctl<ImageButton>(win, QStringLiteral("btPartager")),
              Ctl<ImageButton>(win, QStringLiteral("btSignaler")), Ctl<ImageButton>(win, QStringLiteral("btCompte")),
              Ctl<ImageButton>(win, QStringLiteral("btCredits")), Ctl<ImageButton>(win, QStringLiteral("btOptions")),
              Ctl<ImageButton>(win, QStringLiteral("btTexte")), Ctl<ImageButton>(win, QStringLiteral("Bt_Valider")),
              Ctl<ImageButton>(win, QStringLiteral("btRechercher")),
              Ctl<ImageButton>(win, QStringLiteral("Img_Envoyer"))})
            b->click();
        QTest::mouseClick(Ctl<QLabel>(win, QStringLiteral("lbl_AccederSite")), Qt::LeftButton);
        // The form's page could ask for a run a second time. With one already going no new dialog
        // may open, which the size of m_asked shows afterwards.
        win.TraitementFichier(false); // a second run from a page that loads again
        Ctl<QLineEdit>(win, QStringLiteral("sNumero"))->setText(QStringLiteral("0123456789"));
        // Calls the search handler directly, besides the click on its button above, so the handler
        // itself has to refuse while a run is going.
        win.btRechercher_Click();
        // Lets whatever the clicks queued take place while the run is still going. Without it a
        // delayed effect could arrive after the end, when commands are allowed again.
        QCoreApplication::processEvents();
    };
    w->TraitementFichier(true);
    QVERIFY(tried);

    // The run went to its end; nothing else happened meanwhile.
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Traite"))->text(), QStringLiteral("4"));
    QCOMPARE(m_asked.size(), 1);
    QVERIFY(w->isVisible());
    QVERIFY(!w->isMinimized());
    QVERIFY(m_scope->opened().isEmpty());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), titre);
    // A navigation wrongly started would take a moment to appear in the address or in the log, so
    // the test leaves it time before looking.
    QTest::qWait(300);
    QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL(), plan);
    const QString since = m_service->requestLog(50, 500).mid(mark);
    for (const char *page : {"accueil_gm.asp", "apropos.asp", "mentionslegales.asp", "partager.asp",
                             "signalerprobleme.asp", "traitement_auto.asp", "envoyer_mail.asp"})
        QVERIFY2(!since.contains(QLatin1String(page)), page);
    // Only the run's own numbers were looked up, not the one typed meanwhile.
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 3);
    // 01 23 45 67 89 is the first number of the file and was looked up before the mark. A request
    // for it after the mark could thus come only from the search typed during the run.
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&")), 0);
    QVERIFY(m_scope->seam().Messages().isEmpty());

    // Once the run is over, the same commands work again.
    Ctl<ImageButton>(w, QStringLiteral("btMentions"))->click();
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Mentions légales"));
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
}

void TestGuiBatch::unitsRunOutMidRun()
{
    auto w = Load(QStringLiteral("PETIT"), QStringLiteral("petit"));
    QVERIFY(w);
    // Read from the COMMANDE line of the account status, where the second field is the number of
    // units. It stays at -1 if there is no such line, which the check below then rejects.
    int units = -1;
    for (const QString &line : std::as_const(w->EtatCompte))
        if (line.startsWith(QLatin1String("COMMANDE;")))
            units = line.section(QLatin1Char(';'), 1, 1).toInt();
    // At least three, because all units but two are spent behind the run's back. With 3 units the
    // file has 3 numbers, 1 unit goes elsewhere and the third lookup finds none; with 2 nothing
    // would be spent and the run would finish.
    QVERIFY2(units >= 3, qPrintable(w->EtatCompte.join(QLatin1Char('|'))));
    const QString source = Source(QStringList(units, QStringLiteral("01 23 45 67 89")));
    m_choice = source;

    // The check passes with as many units as numbers; then another lookup of
    // the same account spends all but two of them.
    bool spent = false;
    // The plain processing text, without a percentage, comes after the account check and before
    // the first number is done. Spending earlier would make the check refuse the file; spending
    // later could leave a different number of rows.
    m_onPanel = [&](FrmMain &, const BatchPanelState &s) {
        if (spent || s.etat != QLatin1String("(Traitement du fichier en cours)"))
            return;
        spent = true;
        for (int i = 0; i < units - 2; ++i)
            QCOMPARE(ServiceProcess::Fetch(QUrl(m_service->baseUrl()
                                                + QStringLiteral("ResultatBox.asp?num=01%2023%2045%2067%2089"
                                                                 "&indicatif=0123&login=PETIT&mdp=petit")))
                         .status,
                     200);
    };
    w->TraitementFichier(true);
    QVERIFY(spent);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::CreditExhausted);

    QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Compte épuisé durant le traitement")});
    QCOMPARE(
        m_scope->seam().Messages().first().second,
        QStringLiteral("Le crédit de votre compte n'est pas suffisant pour terminer le traitement en cours.\r\n\r\n"
                       "Celui-ci a donc été interrompu. Vous pouvez toutefois récupérer le contenu du traitement "
                       "réalisé dans le fichier liste_dest.txt. Pour accéder à ce fichier, il vous suffit de "
                       "cliquer sur le bouton 'Accéder au résultat'"));
    // The rows paid for are kept; no report.
    QCOMPARE(ReadCp1252(m_scope->dir().filePath(QStringLiteral("liste_dest.txt"))),
             Crlf({kHeader, kPatisserie, kPatisserie}));
    // Unlike a stop or a lost connection, running out of units leaves no report, though the rows
    // already obtained stay in the result file.
    QVERIFY(!QFile::exists(m_scope->dir().filePath(QStringLiteral("liste_rapport.txt"))));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), QStringLiteral("(Erreur : Crédit insuffisant)"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Traite"))->text(), QStringLiteral("2"));
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    // The close button stays hidden in this ending. The user leaves the panel through one of the
    // window's other commands, as the click on btAccueil below does.
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    QVERIFY(!w->bTraitement);

    // The folder of the results, then the way out through another button.
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat")), Qt::LeftButton);
    QCOMPARE(m_scope->opened(), QStringList{m_scope->dir().path()});
    Ctl<ImageButton>(w, QStringLiteral("btAccueil"))->click();
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
}

void TestGuiBatch::accountCheckRefuses_data()
{
    // clang-format off
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("earlier"); // a result file from an earlier run
    QTest::addColumn<QString>("etat");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("body");

    // The file has two numbers and the account no unit, so the shortfall named at the end equals
    // the whole count: 2 needed - 0 held = 2 more.
    const QString credit = QStringLiteral(
        "Vous souhaitez lancer un traitement automatique pour un fichier qui contient 2 numéros de téléphone. Or vous "
        "ne disposez pas suffisamment d'unités pour réaliser cette opération. Afin de lancer ce traitement, vous devez "
        "disposer d'un nombre d'unités équivalant au nombre de numéros à traiter. Nous vous remercions de recréditer "
        "votre compte d'au moins 2 unités supplémentaires.");
    QTest::newRow("unknown account") << "INCONNU" << "x" << false << "(Erreur : Compte inexistant)"
                                     << "Compte inexistant !" << kCompteInexistantCorps;
    QTest::newRow("unknown account, earlier result") << "INCONNU" << "x" << true << "(Erreur : Compte inexistant)"
                                                     << "Compte inexistant !" << kCompteInexistantCorps;
    // The account is known but holds nothing. The refusal must then speak of units and not of an
    // unknown account, with a state text of its own.
    QTest::newRow("no units") << "VIDE" << "vide" << false << "(Erreur : Crédit insuffisant)"
                              << "Crédit insuffisant !" << credit;
    QTest::newRow("no units, earlier result") << "VIDE" << "vide" << true << "(Erreur : Crédit insuffisant)"
                                              << "Crédit insuffisant !" << credit;
    // clang-format on
}

void TestGuiBatch::accountCheckRefuses()
{
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(bool, earlier);
    QFETCH(QString, etat);
    QFETCH(QString, title);
    QFETCH(QString, body);
    auto w = Load(login, password);
    QVERIFY(w);
    m_choice = Source({QStringLiteral("01 23 45 67 89"), QStringLiteral("04 91 23 45 67")});
    const QString dest = m_scope->dir().filePath(QStringLiteral("liste_dest.txt"));
    // An earlier result makes the window ask a question before it checks the account, so this row
    // needs a way to answer it.
    if (earlier) {
        QFile file(dest);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("ancien\r\n");
        // Asked whether to process the file again: yes.
        m_scope->FreshSeam([](FrmMsgBox *box) {
            // A box with choices is the question and is answered with Recommencer; one without is
            // the refusal and is just closed. Without the second branch the refusal would stay
            // open and the run would not return.
            if (!box->Choix().isEmpty())
                QTest::mouseClick(box->findChild<ImageButton *>(QStringLiteral("btRecommencer")), Qt::LeftButton);
            else
                box->close();
        });
    }
    const int mark = LogMark();
    w->TraitementFichier(true);

    const QStringList titles = earlier ? QStringList{QStringLiteral("Fichier déjà traité"), title} : QStringList{title};
    QCOMPARE(m_scope->seam().Titles(), titles);
    QCOMPARE(m_scope->seam().Messages().last().second, body);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), etat);
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    // The button to the results is offered when there is a file to reach: the one from the earlier
    // run, or none at all.
    QCOMPARE(!Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat"))->isHidden(), earlier);
    QVERIFY(!w->bTraitement);
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
    // Although the user agreed to start afresh, the refusal comes before the result file is opened
    // for writing, so the old content survives. With no earlier run the file must not even be
    // created.
    QCOMPARE(ReadCp1252(dest), earlier ? QStringLiteral("ancien\r\n") : QStringLiteral("<missing>"));
    QCOMPARE(Etats().mid(0, 2),
             (QStringList{QStringLiteral("(Analyse du fichier source en cours)"),
                          QStringLiteral("(Vérification du compte)")}));
}

void TestGuiBatch::accountRefusedMidRun()
{
    auto w = Load();
    QVERIFY(w);
    m_choice = Source(kDix.mid(0, 5));
    bool changed = false;
    m_onPanel = [&](FrmMain &, const BatchPanelState &s) {
        // The password is changed in the settings while the run goes on.
        if (!changed && s.traite == QLatin1String("2")) {
            changed = true;
            ValidateAndWriteOptions(m_scope->settings(), false, QStringLiteral("DEMO"), QStringLiteral("faux"));
        }
    };
    w->TraitementFichier(true);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::AccountRefused);
    QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Compte inexistant !")});
    QCOMPARE(m_scope->seam().Messages().first().second, kCompteInexistantCorps);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), QStringLiteral("(Erreur : Compte inexistant)"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Traite"))->text(), QStringLiteral("2"));
    // This ending differs from the others: Stop stays on screen and the two other buttons stay
    // hidden, while the window is no longer busy.
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat"))->isHidden());
    QVERIFY(!w->bTraitement);
    QVERIFY(!QFile::exists(m_scope->dir().filePath(QStringLiteral("liste_rapport.txt"))));

    // Stop, still shown, only clears the flag: nothing else moves.
    const int vues = int(m_vues.size());
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement")), Qt::LeftButton);
    QVERIFY(!w->bTraitement);
    QCOMPARE(int(m_vues.size()), vues);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), QStringLiteral("(Erreur : Compte inexistant)"));
}

void TestGuiBatch::unwritableResultFolder()
{
    auto w = Load();
    QVERIFY(w);
    const QString folder = m_scope->dir().filePath(QStringLiteral("lecture seule"));
    QVERIFY(QDir().mkpath(folder));
    const QString source = folder + QStringLiteral("/liste.txt");
    {
        // The inner block closes the file, and so writes it out, before the folder loses its write
        // permission.
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ToCp1252(Crlf(kDix.mid(0, 3))));
    }
    QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    // Runs on each way out, including a QVERIFY that returns early. Without write permission on
    // the folder, its contents could not be deleted when the temporary directory is cleaned up.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner); });
    // Some accounts, root above all, write to a folder whatever its mode. A folder bearing the
    // name of the result file then makes opening that file fail for them too.
    if (!FolderModesHold()) // the name is taken by a folder instead
        QVERIFY(QDir().mkpath(folder + QStringLiteral("/liste_dest.txt")));
    m_choice = source;
    const int mark = LogMark();
    w->TraitementFichier(true);

    QCOMPARE(DernierTraitement(*w).end, BatchEnd::ResultUnwritable);
    QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Écriture impossible")});
    QCOMPARE(m_scope->seam().Messages().first().second,
             QStringLiteral("Le fichier liste_dest.txt n'a pas pu être créé dans le dossier ") + QDir::toNativeSeparators(folder)
                 + QStringLiteral(".\r\n\r\nVeuillez vérifier que vous disposez des droits nécessaires pour écrire "
                                  "dans ce dossier et qu'il reste de la place sur le disque."));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(),
             QStringLiteral("(Erreur : Fichier résultat inaccessible)"));
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat"))->isHidden());
    QVERIFY(!w->bTraitement);
    // The result file is tried before the first lookup, so no unit is spent on a result that could
    // not be kept.
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
}

void TestGuiBatch::unreadableSource()
{
    auto w = Load();
    QVERIFY(w);
    // The path names a file nobody created, as if it had been deleted between the choice and the
    // run.
    m_choice = m_scope->dir().filePath(QStringLiteral("absent.txt"));
    w->TraitementFichier(true);

    QCOMPARE(DernierTraitement(*w).end, BatchEnd::SourceUnreadable);
    QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Fichier source illisible")});
    QVERIFY(m_scope->seam().Messages().first().second.startsWith(
        QStringLiteral("Le fichier absent.txt n'a pas pu être lu.")));
    // The panel opens even though nothing could be read, so the user sees which file is meant next
    // to the reason and has the close button to leave.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Fichier"))->text(), QStringLiteral("absent.txt"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(),
             QStringLiteral("(Erreur : Fichier source illisible)"));
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    QVERIFY(!w->bTraitement);
}

void TestGuiBatch::transferFailsMidRun()
{
    auto w = Load();
    QVERIFY(w);
    // From here the lookups go to a server that answers twice, then fails.
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    int answered = 0;
    // Replies 1 and 2 are "NONE", which is a valid answer and counts as processed. From the third
    // on the connection closes without a reply, which is a failure of the transfer and must not be
    // taken for "not found".
    fake.setHandler(QStringLiteral("ResultatBox.asp"), [&](const RecordedRequest &) {
        return ++answered <= 2 ? FakeResponse::text("NONE")
                               : FakeResponse::failing(FakeResponse::Fault::CloseWithoutAnswer);
    });
    // Set after the window has loaded, so the identification and the start-up pages went to the
    // real service and the fake one is left with the requests that follow.
    Config().serviceUrl = fake.baseUrl();
    const QString source = Source(kDix);
    m_choice = source;
    w->TraitementFichier(true);

    QCOMPARE(DernierTraitement(*w).end, BatchEnd::TransferFailed);
    QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Perte de connexion durant le traitement")});
    // The number named is the third of the list, the first without an answer. The message must
    // name that one and not the last one that succeeded.
    QVERIFY2(m_scope->seam().Messages().first().second.startsWith(
                 QStringLiteral("Le service Olmero n'a pas répondu à la recherche du numéro 05 56 12 34 56.")),
             qPrintable(m_scope->seam().Messages().first().second));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(),
             QStringLiteral("(Erreur : Connexion interrompue)"));
    // The two numbers answered are kept and counted; the failed one is not.
    QCOMPARE(ReadCp1252(m_scope->dir().filePath(QStringLiteral("liste_dest.txt"))),
             Crlf({kHeader, QStringLiteral(";;;01 23 45 67 89"), QStringLiteral(";;;04 91 23 45 67")}));
    const QStringList report = ReportLines(source);
    // The failed number belongs to those left, so 2 + 8 still make the ten of the file. A lost
    // connection does write a report.
    QCOMPARE(report.value(4), QStringLiteral("- Numéros traités : 2"));
    QCOMPARE(report.value(8), QStringLiteral("- Numéros restants à traiter : 8"));
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat"))->isHidden());
    QVERIFY(!w->bTraitement);
}

void TestGuiBatch::cancelledDialog()
{
    auto w = Load();
    QVERIFY(w);
    bool busyWhileAsked = false;
    // Takes the place of the fixture's chooser until the end of this test. The empty string it
    // returns is how a cancelled dialog is reported.
    ScopedFichierSourceChooser cancel([&](const FichierSourceDemande &) {
        busyWhileAsked = w->bTraitement;
        return QString();
    });
    const int mark = LogMark();
    w->TraitementFichier(false);
    // The busy flag must already be set while the dialog is open, or a second request could open
    // another one over it. The next check makes sure that cancelling clears it again.
    QVERIFY(busyWhileAsked);
    QVERIFY(!w->bTraitement);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    // No panel change at all: a cancelled choice must leave no trace on screen, neither an empty
    // panel nor an error state.
    QVERIFY(m_vues.isEmpty());
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::NotStarted);
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
    QVERIFY(m_scope->seam().Messages().isEmpty());
}

void TestGuiBatch::realFileDialog()
{
    auto w = Load();
    QVERIFY(w);
    // A null chooser gives way to the program's own dialog, so this test sees the real title and
    // filters where the others see only the request.
    ScopedFichierSourceChooser realDialog(nullptr);
    QString title, selected;
    QStringList filters;
    bool busy = false;
    QElapsedTimer elapsed;
    elapsed.start();
    QTimer poll;
    poll.setInterval(50);
    // TraitementFichier does not return while the modal dialog is open, so the test cannot act
    // after the call. The timer fires inside the dialog's own event loop, notes what it shows and
    // rejects it.
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog) {
            title = dialog->windowTitle();
            filters = dialog->nameFilters();
            selected = dialog->selectedNameFilter();
            busy = w->bTraitement;
            dialog->reject();
        } else if (elapsed.elapsed() > kWait && QApplication::activeModalWidget()) {
            // Should another modal window appear instead, it is closed once the usual wait has
            // passed, so that the test fails on its checks and does not hang.
            QApplication::activeModalWidget()->close();
        }
    });
    poll.start();
    w->TraitementFichier(true);
    poll.stop();
    QCOMPARE(title, QStringLiteral("Sélectionnez le fichier source"));
    QCOMPARE(filters, (QStringList{QStringLiteral("Fichier TXT(*.txt)"), QStringLiteral("Tous (*)")}));
    QCOMPARE(selected, QStringLiteral("Fichier TXT(*.txt)"));
    QVERIFY(busy);
    QVERIFY(!w->bTraitement);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
}

void TestGuiBatch::stopWithoutRun()
{
    auto w = Load();
    QVERIFY(w);
    const QString titre = Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text();
    // The flag is set by hand to stand for a window that believes itself busy with no run behind
    // it. The handler is called directly, and clearing that flag must be all it does.
    w->bTraitement = true;
    w->bt_StopperTraitement_Click();
    QVERIFY(!w->bTraitement);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), titre);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    QVERIFY(m_scope->opened().isEmpty());
    QVERIFY(m_scope->seam().Messages().isEmpty());
}

void TestGuiBatch::closeAndOpenFolder()
{
    auto w = Load();
    QVERIFY(w);
    // A name too long for its label: what fits shows, the tooltip keeps the whole path.
    const QString name = QStringLiteral("numéros des clients de la région Rhône-Alpes pour l'année 2024.txt");
    m_choice = Source(kDix.mid(0, 2), name);
    w->TraitementFichier(true);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Fichier"))->text(), name);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Fichier"))->toolTip(), m_choice);
    // The label keeps its fixed size although its text wants more than 209 pixels. It therefore
    // cannot grow over its neighbours, and the tooltip is where the full path can be read.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Fichier"))->size(), QSize(209, 15));
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Fichier"))->sizeHint().width() > 209);

    // "Accéder au résultat": the folder of the source, as a local path.
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("bt_AccederResultat")), Qt::LeftButton);
    // The program passes on a plain folder path; the next line checks that this path becomes a
    // proper file URL, which the temporary folder's name alone would not be.
    QCOMPARE(m_scope->opened(), QStringList{m_scope->dir().path()});
    QCOMPARE(OuvrirLienUrl(m_scope->opened().first()), QUrl::fromLocalFile(m_scope->dir().path()));

    // "Fermer": the result area hidden, then the home view.
    const int mark = LogMark();
    QTest::mouseClick(Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer")), Qt::LeftButton);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isHidden());
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Img_Copie"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
    // At least one new request shows that the home page was loaded again and not merely uncovered
    // with its old content.
    QVERIFY(CountSince(mark, QStringLiteral("/accueil_gm.asp")) >= 1);
}

// Several lookups at a time, as the options set them, write the very files of
// a run one at a time.
void TestGuiBatch::parallelRunMatchesOneAtATime()
{
    // 23 lines: a title, the ten numbers twice, one invalid entry and the clinic, which has
    // several records. Hence 10 + 10 + 1 = 21 lookups in each run, repeated numbers included.
    const QStringList lines = QStringList{QStringLiteral("Liste des numéros")} + kDix + kDix
        + QStringList{QStringLiteral("12345"), QStringLiteral("01 40 00 00 03")};
    QByteArray dest[2], report[2];
    const int jobs[2] = {1, 4};
    // The window is a local of the loop body, so the first one is gone before the second is loaded
    // with its own setting.
    for (int i = 0; i < 2; ++i) {
        // The same file name in two folders; the reports name their folder.
        QVERIFY(QDir(m_scope->dir().path()).mkpath(QString::number(jobs[i])));
        const QByteArray folder = QFile::encodeName(m_scope->dir().filePath(QString::number(jobs[i])));
        const QString source = Source(lines, QStringLiteral("%1/liste.txt").arg(jobs[i]));
        auto w = Load(QStringLiteral("DEMO"), QStringLiteral("demo"), jobs[i]);
        QVERIFY(w);
        const int mark = LogMark();
        m_choice = source;
        w->TraitementFichier(false);
        QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
        QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp?")), 21);
        dest[i] = ReadAll(QString(source).replace(QLatin1String(".txt"), QLatin1String("_dest.txt")));
        // The folder's path is replaced by a fixed word, in the encoding of the report, so that
        // the two texts can be compared byte for byte.
        report[i] = ReadAll(QString(source).replace(QLatin1String(".txt"), QLatin1String("_rapport.txt")))
                        .replace(ToCp1252(QDir::toNativeSeparators(QString::fromUtf8(folder))), "FOLDER");
        QVERIFY(!dest[i].isEmpty());
    }
    // With four lookups in flight the replies may arrive in another order than the numbers. Equal
    // bytes show that the rows are still written in the order of the source.
    QCOMPARE(dest[1], dest[0]);
    QCOMPARE(report[1], report[0]);
}

// Stop while four lookups are in flight, then take the run up: the file is
// the one a run without a stop writes, and no number was bought twice.
void TestGuiBatch::stopParallelRunThenResume()
{
    QVERIFY(QDir(m_scope->dir().path()).mkpath(QStringLiteral("clean")));
    const QString clean = Source(kDix, QStringLiteral("clean/liste.txt"));
    // Same name and same lines as the clean one, in another folder: one is run without a stop as
    // the reference, the other is stopped and taken up.
    const QString source = Source(kDix);
    {
        auto w = Load(QStringLiteral("DEMO"), QStringLiteral("demo"), 1);
        QVERIFY(w);
        m_choice = clean;
        w->TraitementFichier(true);
        QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    }
    auto w = Load(QStringLiteral("DEMO"), QStringLiteral("demo"), 4);
    QVERIFY(w);
    // Taken before the stopped run, so the counts at the end cover that run and its resumption
    // together.
    const int mark = LogMark();
    // When the click comes, other lookups may already have been sent. Their replies are paid for,
    // so they have to be kept for the resumption and not thrown away.
    StopAfterTheThird(*w, source);
    QVERIFY(DernierTraitement(*w).stopped);

    m_scope->FreshSeam([](FrmMsgBox *box) {
        if (ImageButton *reprendre = box->findChild<ImageButton *>(QStringLiteral("btReprendre")))
            QTest::mouseClick(reprendre, Qt::LeftButton);
        else
            box->close();
    });
    w->TraitementFichier(true);
    QVERIFY(DernierTraitement(*w).resumed);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);

    const QString dest = QStringLiteral("_dest.txt");
    QCOMPARE(ReadAll(QString(source).replace(QLatin1String(".txt"), dest)),
             ReadAll(QString(clean).replace(QLatin1String(".txt"), dest)));
    const QStringList pages = searchwindow::Requests(m_service->requestLog().mid(mark));
    for (QString line : kDix) {
        // The service is asked with the number in its grouped form, whatever the source wrote:
        // "0491234567" is sent as "04 91 23 45 67". Exactly one request for each means that
        // nothing was bought again after the stop.
        const QString grouped = FormateNumero(line);
        QCOMPARE(searchwindow::CountStartingWith(pages, QStringLiteral("/ResultatBox.asp?num=") + grouped + '&'), 1);
    }
}

void TestGuiBatch::progressScaling_data()
{
    // The progress of a run is counted in 64 bits, while QProgressBar holds an int. The rows cover
    // both sides of that limit.
    QTest::addColumn<qint64>("maximum");
    QTest::addColumn<qint64>("value");
    QTest::addColumn<double>("fraction");

    // Below the limit nothing needs scaling: the bar is at 5 of 11, about 45%.
    QTest::newRow("small file") << qint64(11) << qint64(5) << 5.0 / 11.0;
    QTest::newRow("int limit") << qint64(INT_MAX) << qint64(INT_MAX) << 1.0;
    // Three billion does not fit in an int, whose largest value is 2147483647. The maximum has to
    // be scaled down and the value with it, keeping the half.
    QTest::newRow("three billion lines, half way") << qint64(3000000000LL) << qint64(1500000000LL) << 0.5;
    QTest::newRow("2^40, filled") << (qint64(1) << 40) << (qint64(1) << 40) << 1.0;
    // Multiplying this value by INT_MAX before dividing would overflow 64 bits, so the row catches
    // a scaling done in the wrong order.
    QTest::newRow("2^62, a third") << (qint64(1) << 62) << (qint64(1) << 62) / 3 << 1.0 / 3.0;
    // Nothing to do counts as complete: minimum, value and maximum are all 0, so the value equals
    // the maximum.
    QTest::newRow("empty") << qint64(0) << qint64(0) << 1.0;
}

void TestGuiBatch::progressScaling()
{
    QFETCH(qint64, maximum);
    QFETCH(qint64, value);
    QFETCH(double, fraction);
    QProgressBar bar;
    SetProgression(&bar, 0, maximum, value);
    QCOMPARE(bar.minimum(), 0);
    // A range that fits must be used as it is; scaling it would only lose precision.
    if (maximum <= INT_MAX)
        QCOMPARE(qint64(bar.maximum()), maximum);
    // The bar may look full only when the work is complete. The comparison with 1.0 is exact
    // because the rows concerned give that very value.
    QCOMPARE(qint64(bar.value()) == qint64(bar.maximum()), fraction == 1.0);
    // Scaling rounds, so the proportion is compared within a millionth. The empty file is set
    // apart since its maximum of 0 cannot be divided by.
    if (bar.maximum() > 0)
        QVERIFY(qAbs(double(bar.value()) / bar.maximum() - fraction) < 1e-6);
    else
        QCOMPARE(bar.value(), 0);
}

void TestGuiBatch::resumeOrRestart_data()
{
    QTest::addColumn<QString>("answer"); // the button, "" for Escape
    QTest::addColumn<bool>("keyboard");
    QTest::newRow("Reprendre, mouse") << QStringLiteral("btReprendre") << false;
    QTest::newRow("Reprendre, keyboard") << QStringLiteral("btReprendre") << true;
    QTest::newRow("Recommencer, mouse") << QStringLiteral("btRecommencer") << false;
    QTest::newRow("Recommencer, keyboard") << QStringLiteral("btRecommencer") << true;
    // The keyboard column has no effect on this row: the empty answer is handled first, before the
    // test chooses between mouse and keys.
    QTest::newRow("Escape") << QString() << true;
}

// A run stopped after its third number, then the same file chosen again:
// the window asks whether to take it up or start afresh.
void TestGuiBatch::resumeOrRestart()
{
    QFETCH(QString, answer);
    QFETCH(bool, keyboard);
    auto w = Load();
    QVERIFY(w);
    const QString source = Source(kDix);
    StopAfterTheThird(*w, source);
    QVERIFY(DernierTraitement(*w).stopped);
    const QString dest = m_scope->dir().filePath(QStringLiteral("liste_dest.txt"));
    // The header and three rows, as the stop left them. It is the yardstick for what follows:
    // unchanged if the question is left unanswered, the beginning of the file otherwise.
    const QString stopped = ReadCp1252(dest);

    // The question, answered through the message box seam.
    QString title, body;
    QStringList buttons;
    m_scope->FreshSeam([&](FrmMsgBox *box) {
        // The first box is the question and fills title. Any later box is closed at once, so it
        // can neither overwrite what was noted nor block the run.
        if (!title.isEmpty()) {
            box->close(); // anything after the question
            return;
        }
        title = box->Titre();
        body = box->Texte();
        for (ImageButton *b : box->Choix())
            buttons << b->objectName();
        if (answer.isEmpty()) {
            QTest::keyClick(box, Qt::Key_Escape);
            return;
        }
        if (!keyboard) {
            QTest::mouseClick(box->findChild<ImageButton *>(answer), Qt::LeftButton);
            return;
        }
        // Tab reaches the buttons in turn; Enter presses the one with the focus.
        for (int tabs = answer == QLatin1String("btReprendre") ? 1 : 2; tabs > 0; --tabs)
            QTest::keyClick(box, Qt::Key_Tab);
        // One Tab must reach Reprendre and two Recommencer. Checking the focus before Enter makes
        // a changed tab order fail here and not as a wrong answer further down.
        QCOMPARE(box->focusWidget() ? box->focusWidget()->objectName() : QString(), answer);
        QTest::keyClick(box->focusWidget(), Qt::Key_Return);
    });
    const int mark = LogMark();
    w->TraitementFichier(true);
    QCOMPARE(title, QStringLiteral("Reprendre le traitement interrompu ?"));
    QVERIFY2(
        body.startsWith(QStringLiteral("Le traitement de liste.txt a été interrompu : 7 numéros restent à traiter.")),
        qPrintable(body));
    QCOMPARE(buttons, (QStringList{QStringLiteral("btReprendre"), QStringLiteral("btRecommencer")}));

    if (answer.isEmpty()) {
        // Left unanswered: no run, nothing touched.
        QVERIFY(!w->bTraitement);
        QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
        QCOMPARE(ReadCp1252(dest), stopped);
        // The progress file must survive an unanswered question, since it is what lets the user
        // take the run up another time.
        QVERIFY(QFileInfo::exists(dest + QStringLiteral(".reprise")));
        return;
    }
    const BatchRunResult r = DernierTraitement(*w);
    QCOMPARE(r.end, BatchEnd::Finished);
    QVERIFY(!r.stopped);
    QCOMPARE(r.resumed, answer == QLatin1String("btReprendre"));
    // Taken up, only the seven numbers left are bought; started afresh, all ten.
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), r.resumed ? 7 : 10);
    const QString whole = ReadCp1252(dest);
    // Holds for both answers. Taken up, the new rows are added after the old ones; started afresh,
    // the same service gives the same first rows again.
    QVERIFY(whole.startsWith(stopped));
    QCOMPARE(whole.count(QLatin1String("\r\n")), 1 + 10);
    const QStringList report = ReportLines(source);
    QCOMPARE(report.value(4), QStringLiteral("- Numéros traités : 10"));
    QCOMPARE(report.value(8), QStringLiteral("- Numéros restants à traiter : 0"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Traite"))->text(), QStringLiteral("10"));
    // A run that reached its end removes its progress file, so choosing the source again does not
    // offer to take it up.
    QVERIFY(!QFileInfo::exists(dest + QStringLiteral(".reprise")));
}

// A source changed since the run stopped: no mixing of two files, the user
// may start afresh or leave it.
void TestGuiBatch::resumeRefused()
{
    auto w = Load();
    QVERIFY(w);
    const QString source = Source(kDix);
    StopAfterTheThird(*w, source);
    const QString dest = m_scope->dir().filePath(QStringLiteral("liste_dest.txt"));
    const QString stopped = ReadCp1252(dest);
    QStringList edited = kDix;
    // The second number is among the three already processed, so the rows in the result no longer
    // match the source. The comparison of paths below makes sure that the very same file was
    // rewritten.
    edited[1] = QStringLiteral("04 91 23 45 99");
    QCOMPARE(Source(edited), source);

    QString title, body;
    QStringList buttons;
    m_scope->FreshSeam([&](FrmMsgBox *box) {
        title = box->Titre();
        body = box->Texte();
        for (ImageButton *b : box->Choix())
            buttons << b->objectName();
        // The choice of file comes from StopAfterTheThird, which left m_choice on this source;
        // here only the question needs an answer.
        QTest::mouseClick(box->findChild<ImageButton *>(QStringLiteral("btAnnuler")), Qt::LeftButton);
    });
    const int mark = LogMark();
    w->TraitementFichier(true);
    QCOMPARE(title, QStringLiteral("Reprise impossible"));
    QVERIFY2(body.contains(QStringLiteral("a été modifié avant l'endroit où le traitement s'était arrêté")),
             qPrintable(body));
    // Taking the run up is not even offered, as it would join rows of the old source to numbers of
    // the new one.
    QCOMPARE(buttons, (QStringList{QStringLiteral("btRecommencer"), QStringLiteral("btAnnuler")}));
    QVERIFY(!w->bTraitement);
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
    QCOMPARE(ReadCp1252(dest), stopped);
}

void TestGuiBatch::alreadyProcessed_data()
{
    QTest::addColumn<QString>("answer"); // the button, "" for Escape
    QTest::newRow("Recommencer") << QStringLiteral("btRecommencer");
    QTest::newRow("Annuler") << QStringLiteral("btAnnuler");
    QTest::newRow("Escape") << QString();
}

// A file whose run went to its end, chosen again: the window asks before
// buying every number once more.
void TestGuiBatch::alreadyProcessed()
{
    QFETCH(QString, answer);
    auto w = Load();
    QVERIFY(w);
    const QString source = Source(kDix);
    m_choice = source;
    w->TraitementFichier(true);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    const QString dest = m_scope->dir().filePath(QStringLiteral("liste_dest.txt"));
    const QByteArray result = ReadAll(dest);
    const QByteArray report = ReadAll(m_scope->dir().filePath(QStringLiteral("liste_rapport.txt")));
    // With the progress file gone and the result in place, the window has a finished run before
    // it, not an interrupted one, and asks a different question.
    QVERIFY(!QFileInfo::exists(dest + QStringLiteral(".reprise")));

    QString title, body;
    QStringList buttons;
    m_scope->FreshSeam([&](FrmMsgBox *box) {
        if (!title.isEmpty()) {
            box->close();
            return;
        }
        title = box->Titre();
        body = box->Texte();
        for (ImageButton *b : box->Choix())
            buttons << b->objectName();
        if (answer.isEmpty())
            QTest::keyClick(box, Qt::Key_Escape);
        else
            QTest::mouseClick(box->findChild<ImageButton *>(answer), Qt::LeftButton);
    });
    const int mark = LogMark();
    w->TraitementFichier(true);
    QCOMPARE(title, QStringLiteral("Fichier déjà traité"));
    QVERIFY2(body.startsWith(QStringLiteral("Le fichier liste.txt a déjà été traité : son résultat se trouve dans le "
                                            "fichier liste_dest.txt.")),
             qPrintable(body));
    QCOMPARE(buttons, (QStringList{QStringLiteral("btRecommencer"), QStringLiteral("btAnnuler")}));
    QVERIFY(!w->bTraitement);
    // Cancelling and Escape come to the same: no lookup, and the result keeps its bytes.
    if (answer != QLatin1String("btRecommencer")) {
        QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
        QCOMPARE(ReadAll(dest), result);
        return;
    }
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    QVERIFY(!DernierTraitement(*w).resumed);
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 10);
    // The same source and the same service give the same bytes a second time, for the result and
    // for the report. Neither may hold anything that changes from one run to the next, such as a
    // time.
    QCOMPARE(ReadAll(dest), result);
    QCOMPARE(ReadAll(m_scope->dir().filePath(QStringLiteral("liste_rapport.txt"))), report);
}

// Another run (another window, trivane-cli) holds the file: refused at once
// with the reason, before any question, and nothing is touched.
void TestGuiBatch::fileHeldByAnotherRun()
{
    auto w = Load();
    QVERIFY(w);
    const QString source = Source(kDix);
    // Stands for the other run by taking the lock whose name is derived from the source path. The
    // name must come from BatchLockName, or the two would not exclude each other.
    QLockFile other(BatchLockName(source));
    // A wait of 0 either takes the lock now or fails, so a lock left behind shows at once.
    QVERIFY(other.tryLock(0));
    m_choice = source;
    const int mark = LogMark();
    w->TraitementFichier(true);
    QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Traitement déjà en cours")});
    QVERIFY2(m_scope->seam().Messages().first().second.startsWith(
                 QStringLiteral("Le fichier liste.txt est déjà en cours de traitement")),
             qPrintable(m_scope->seam().Messages().first().second));
    QVERIFY(!w->bTraitement);
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
    // The result is not created either, so the refused attempt cannot be taken for an earlier run
    // when the file is chosen again below.
    QVERIFY(!QFileInfo::exists(m_scope->dir().filePath(QStringLiteral("liste_dest.txt"))));
    QVERIFY(!QFileInfo::exists(m_scope->dir().filePath(QStringLiteral("liste_rapport.txt"))));

    // Once it is let go, the same choice runs.
    other.unlock();
    w->TraitementFichier(true);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
}

// A run killed after its last number (the window closed before its report
// was written): chosen again, the window offers to take it up, which writes
// the report and looks up no number.
void TestGuiBatch::reportMissing()
{
    auto w = Load();
    QVERIFY(w);
    const QString source = Source(kDix);
    const QString dest = m_scope->dir().filePath(QStringLiteral("liste_dest.txt"));
    const QString rapport = m_scope->dir().filePath(QStringLiteral("liste_rapport.txt"));
    const QString progress = dest + QStringLiteral(".reprise");
    QByteArray kept;
    // The panel announces the end while the progress file still exists; it is removed before the
    // run returns. This is the one moment when its last content can be copied, and the first copy
    // is kept.
    m_onPanel = [&](FrmMain &, const BatchPanelState &s) {
        if (s.etat == kTermine && kept.isEmpty())
            kept = ReadAll(progress);
    };
    m_choice = source;
    w->TraitementFichier(true);
    m_onPanel = nullptr;
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    // Checks that a real progress file was caught: had it already been removed, the copy would
    // hold the "<missing>" text instead.
    QVERIFY(kept.startsWith("TRIVANE-REPRISE"));
    const QByteArray result = ReadAll(dest);
    const QByteArray report = ReadAll(rapport);
    // Puts the folder back as a kill at that moment would leave it: the full result, the progress
    // file at its last state, and no report.
    QVERIFY(WriteAll(progress, kept));
    QVERIFY(QFile::remove(rapport));

    QString title, body;
    m_scope->FreshSeam([&](FrmMsgBox *box) {
        if (!title.isEmpty()) {
            box->close();
            return;
        }
        title = box->Titre();
        body = box->Texte();
        QTest::mouseClick(box->findChild<ImageButton *>(QStringLiteral("btReprendre")), Qt::LeftButton);
    });
    const int mark = LogMark();
    w->TraitementFichier(true);
    QCOMPARE(title, QStringLiteral("Reprendre le traitement interrompu ?"));
    QVERIFY2(body.startsWith(QStringLiteral(
                 "Le traitement de liste.txt est allé jusqu'au bout, mais son rapport n'a pas été écrit.")),
             qPrintable(body));
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    QVERIFY(DernierTraitement(*w).resumed);
    // All ten numbers are already in the result, so taking the run up costs nothing; the report is
    // rebuilt from what was kept and equals the one first written.
    QCOMPARE(CountSince(mark, QStringLiteral("/ResultatBox.asp")), 0);
    QCOMPARE(ReadAll(dest), result);
    QCOMPARE(ReadAll(rapport), report);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Etat"))->text(), kTermine);
    QVERIFY(!QFileInfo::exists(progress));
}

// Numbers the service answers with an error: counted on a line of their
// own, which shows only while there are some, and leaves the last line
// clear of the buttons.
void TestGuiBatch::errorCountLabel()
{
    auto w = Load();
    QVERIFY(w);
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    // Two of the ten numbers begin with 05 or 03 and get an error status. The eight others get
    // "NONE", an ordinary unsuccessful answer, so the two kinds must be counted apart.
    fake.setHandler(QStringLiteral("ResultatBox.asp"), [&](const RecordedRequest &r) {
        const QString num = r.queryCp1252("num");
        return num.startsWith(QLatin1String("05")) || num.startsWith(QLatin1String("03"))
            ? FakeResponse::withStatus(404)
            : FakeResponse::text("NONE");
    });
    // The account check goes to the fake server as well, so it has to announce enough units for
    // the ten numbers or the run would be refused before its first lookup.
    fake.setResponse(QStringLiteral("verifuser.asp"), FakeResponse::text("COMMANDE;100\r\n"));
    Config().serviceUrl = fake.baseUrl();
    QList<bool> shown;
    m_onPanel = [&](FrmMain &win, const BatchPanelState &) {
        // Noted at each change of the panel, so that the list tells when the line appeared and not
        // only that it is there at the end.
        shown << Ctl<QLabel>(win, QStringLiteral("lbl_Trait_Erreur"))->isVisible();
    };
    m_choice = Source(kDix);
    w->TraitementFichier(true);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    QCOMPARE(DernierTraitement(*w).errorNumbers,
             (QStringList{QStringLiteral("05 56 12 34 56"), QStringLiteral("03 20 12 34 56")}));
    QVERIFY(!shown.isEmpty());
    QVERIFY(!shown.first()); // hidden until the first number in error
    QVERIFY(shown.last());
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Erreur"))->isVisible());
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("Label_Trait_Erreur"))->isVisible());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("Label_Trait_Erreur"))->text(), QStringLiteral("- Requêtes en erreur :"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Erreur"))->text(), QStringLiteral("2"));
    // Numbers in error are not counted as done: 10 - 8 answered = 2 left, the same two that the
    // line above shows as errors.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Reste"))->text(), QStringLiteral("2"));
    // Every line of counts readable: no two captions on one another, the
    // last above the buttons.
    QList<QLabel *> captions;
    // Listed from top to bottom, since each caption is compared with the one before it. A new line
    // of counts has to be inserted at its place in this order.
    for (const char *name :
         {"Label41", "Label37", "Label3", "Label4", "Label38", "Label13", "Label_Trait_Erreur", "Label31"})
        captions
            << Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->findChild<QLabel *>(QString::fromLatin1(name));
    for (int i = 1; i < captions.size(); ++i) {
        QVERIFY(captions.at(i));
        const QFontMetrics metrics(captions.at(i)->font());
        // Each caption must start a text height below the previous one, less two pixels of
        // tolerance: for a height of 17 the distance must be at least 15.
        QVERIFY2(captions.at(i)->y() >= captions.at(i - 1)->y() + metrics.height() - 2,
                 qPrintable(captions.at(i)->objectName()));
    }
    const QFontMetrics metrics(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Reste"))->font());
    // The bottom of the last count may touch the top of the close button but not go below it. The
    // extra line of errors is what could push it there.
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Reste"))->y() + metrics.height()
            <= Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->y());
    const QStringList report = ReportLines(m_choice);
    QCOMPARE(report.value(7), QStringLiteral("  - Requêtes non abouties : 8"));
    // The error line takes the index that the numbers left have in a report without errors, so
    // code reading the report by position must allow for it.
    QCOMPARE(report.value(8), QStringLiteral("  - Requêtes en erreur : 2"));

    // A clean run afterwards: the line goes, the others go back in place.
    fake.setHandler(QStringLiteral("ResultatBox.asp"),
                    [](const RecordedRequest &) { return FakeResponse::text("NONE"); });
    // A different name gives a source without an earlier result or progress file, so no question
    // comes up. The fake server no longer sends errors, and the positions checked below are those
    // of the panel without the extra line.
    m_choice = Source(kDix.mid(0, 3), QStringLiteral("autre.txt"));
    w->TraitementFichier(true);
    QCOMPARE(DernierTraitement(*w).end, BatchEnd::Finished);
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Erreur"))->isVisible());
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("Label_Trait_Erreur"))->isVisible());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Reste"))->y(), 210);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_Trait_Ko"))->y(), 194);
}

// The batch button with an account status never asked for, then awaiting
// confirmation, then confirmed: it keeps asking, and the form opens.
void TestGuiBatch::batchButtonWaitsForConfirmation()
{
    auto w = Load();
    QVERIFY(w);
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    int asked = 0;
    // The first status says that a confirmation is awaited, the second gives the units. The
    // counter tells how many times the window asked.
    fake.setHandler(QStringLiteral("verifuser.asp"), [&](const RecordedRequest &) {
        return FakeResponse::text(++asked == 1 ? "CONFIRMATION\r\n" : "COMMANDE;100\r\n");
    });
    Config().serviceUrl = fake.baseUrl();
    // Removes the status obtained at start-up, so the button finds none and has to ask for it.
    w->EtatCompte.clear();
    Ctl<ImageButton>(w, QStringLiteral("btTexte"))->click();
    // One click leads to two requests: the first answer is not taken as final, and the window asks
    // again by itself until the account is confirmed.
    QCOMPARE(asked, 2);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(),
             QStringLiteral("Traitement automatique d'un fichier"));
    // Looks at the path alone, so the form is recognised whatever query the window adds to it.
    const auto formAsked = [&fake] {
        for (const RecordedRequest &r : fake.requests())
            if (r.path.endsWith(QLatin1String("traitement_auto.asp")))
                return true;
        return false;
    };
    // The pane loads its page on its own time, after the click has returned, so the request is
    // waited for and not checked at once.
    QTRY_VERIFY_WITH_TIMEOUT(formAsked(), kWait);
}

WEBVIEW_TEST_MAIN(TestGuiBatch)
#include "tst_gui_batch.moc"
