// The main window against a real olmero-service: start-up, views, hover,
// the busy flag, the account status and the account links.
#include "account/Cryptage.h"
#include "account/Options.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/FrmSplash.h"
#include "chrome/ImageButton.h"
#include "chrome/WindowDrag.h"
#include "http/InetControl.h"
#include "instance/CanalInstance.h"
#include "instance/gui/InstanceUnique.h"
#include "lookup/NumeroTransmis.h"
#include "results/Records.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/Config.h"
#include "settings/FichiersINI.h"
#include "shell/Internet.h"
#include "shell/desktop/OuvrirLien.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/PictureBox.h"
#include "support/FakeHttpServer.h"
#include "support/ScopedHooks.h"
#include "support/PageScript.h"
#include "support/SearchWindow.h"
#include "support/ServiceProcess.h"
#include "support/TestPaths.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"
#include "support/WindowTestEnv.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>
#include <unistd.h>
#include <vector>

namespace {

// Object names of the controls that the right-hand views switch. views() shows them all before it
// changes view, and views_data() takes the shown ones out of this list to get those that must be
// hidden. A new control of that pane belongs here, otherwise no row would check that the other
// views hide it.
const QStringList kRightPane = {QStringLiteral("frmOptions"),    QStringLiteral("Bt_Valider"),
                                QStringLiteral("WB_Plan"),       QStringLiteral("WB_SV"),
                                QStringLiteral("lblAidePlan"),   QStringLiteral("lblAideSV"),
                                QStringLiteral("PIC_Traitement")};
// Object names of the controls in the result column. They must all be hidden after start-up, and
// views() shows them beforehand so that a view which wrongly hides one is caught. The names match
// the objects letter for letter, mixed case included: Pic_1R and PIC_1P are two different panels.
const QStringList kResultColumn = {QStringLiteral("Pic_1R"),
                                   QStringLiteral("Pic_R1"),
                                   QStringLiteral("Pic_R2"),
                                   QStringLiteral("PIC_1P"),
                                   QStringLiteral("lbl_NbResultats"),
                                   QStringLiteral("lbl_EnregPrecedent"),
                                   QStringLiteral("lbl_EnregSuivant"),
                                   QStringLiteral("lbl_PrecSuivSep"),
                                   QStringLiteral("WB_Erreur"),
                                   QStringLiteral("pWB_Erreur"),
                                   QStringLiteral("lbl_ResultatMsg"),
                                   QStringLiteral("PIC_R1_Precedent"),
                                   QStringLiteral("PIC_R2_NumSuivant"),
                                   QStringLiteral("Img_Copie"),
                                   QStringLiteral("Img_Impr"),
                                   QStringLiteral("Img_Envoyer")};

// Compared whole with the box's text by the two tests that meet a running instance, so accents,
// spelling and the CR LF pairs have to match what the window shows exactly.
const QString kSecondInstanceBody = QStringLiteral(
    "Une autre instance de l'application Trivane est déjà en cours d'éxecution.\r\n\r\n"
    "Veuillez lancer votre recherche dans l'instance précédemment lancée.");
// Compared whole as well. The compiler joins the pieces, so the space that ends one piece is the
// one between "Mot" and "de passe" in the sentence; rewrapping the literal must keep it.
const QString kGreetingBody = QStringLiteral(
    "Vous venez de lancer pour la première fois Trivane.\r\n\r\n"
    "Afin de pouvoir utiliser ce service, veuillez tout d'abord saisir les données d'identification (Login et Mot "
    "de passe) de votre compte OlmeroPro.");

// Searches all descendants by object name, so a control inside a panel is found from the window. A
// wrong name gives null and leaves its name in the test log; what to do with the null is left to
// the caller.
QWidget *Find(QWidget *root, const QString &name)
{
    QWidget *w = root->findChild<QWidget *>(name);
    if (!w)
        qWarning("no control named %s", qPrintable(name));
    return w;
}

// Returns -1 both for a missing control and for one that is not an image button, because
// qobject_cast gives null for either. hover() then reports a picture that does not match instead
// of dereferencing null.
int Picture(QWidget *root, const QString &name)
{
    auto *button = qobject_cast<ImageButton *>(Find(root, name));
    return button ? button->picture() : -1;
}

// A hover row's expectation: the control and the picture it shows.
QString Shows(const char *name, int face)
{
    // hover() splits the text again at the equals sign, so a control's name must not contain one.
    // The name goes through UTF-8 because "btRéduire" has an accent.
    return QString::fromUtf8(name) + QLatin1Char('=') + QString::number(face);
}

} // namespace

using namespace searchwindow;

// Drives FrmMain against one service process shared by the suite. QtTest calls init() and
// cleanup() around each data row, so every row gets a new WindowTestScope, and most tests then
// write an account with Identify(), create the window with Load() and look at its controls, at the
// service's log or at the messages the scope recorded. Settings come before Load(), since start-up
// reads them. Tests that need another behaviour from the service start their own ServiceProcess
// and point Config() at it for a while.
class TestGuiMainWindow : public QObject {
    Q_OBJECT

private:
    // Runs for the whole suite, so its log holds the requests of earlier tests too; that is why
    // tests take a mark or a count before they act. It is declared first and so destroyed last,
    // after the scope and the layout window.
    std::unique_ptr<ServiceProcess> m_service;
    // Replaced for each data row. The windows that tests hold in local variables are destroyed
    // when the test function returns, which is before cleanup() resets the scope.
    std::unique_ptr<WindowTestScope> m_scope;
    // Made by the first row of windowAndLayout() and reused by the others, so it outlives the
    // scope that loaded it. It stays alive during the later tests and is destroyed in
    // cleanupTestCase().
    std::unique_ptr<FrmMain> m_layoutWindow;
    std::unique_ptr<QTemporaryDir> m_layoutDir; // the lock the layout window keeps

    // A mark is an offset in the text of the service's log: what the log holds beyond it was
    // written later. The namespace has to be spelled out, since inside the class the plain name
    // finds this member and not the free function.
    int LogMark() { return searchwindow::LogMark(*m_service); }
    // Gives the requested pages, query included, as a list in log order; a mark of 0 takes in the
    // whole log. It reads the shared service, so tests with a service of their own call Requests()
    // on that one's log.
    QStringList RequestsSince(int mark) { return searchwindow::RequestsSince(*m_service, mark); }

private slots:
    // QtTest runs the private slots in the order they are declared. initTestCase, cleanupTestCase,
    // init and cleanup are names it knows, and a slot ending in _data fills the table for the slot
    // of the same name without the ending.
    void initTestCase();
    void cleanupTestCase()
    {
        // The window goes first because its lock file lies in the directory, which is deleted by
        // the next line.
        m_layoutWindow.reset();
        m_layoutDir.reset();
    }
    void init();
    void cleanup();

    void windowAndLayout_data();
    void windowAndLayout();
    void startupOrderAndAccount();
    void firstLaunchGreetsThenOptions();
    void offlineShowsOneMessage_data();
    void offlineShowsOneMessage();
    void instanceLock();
    void secondInstanceRefused();
    void secondInstanceHandsNumber();
    void secondProcessHandsNumber_data();
    void secondProcessHandsNumber();
    void views_data();
    void views();
    void listControls_data();
    void listControls();
    void homeViewKeepsStreetView_data();
    void homeViewKeepsStreetView();
    void streetViewReload();
    void laterNavigationWins_data();
    void laterNavigationWins();
    void hover_data();
    void hover();
    void backgroundPressDestroysBalloon_data();
    void backgroundPressDestroysBalloon();
    void versionNotice_data();
    void versionNotice();
    void busyFlag_data();
    void busyFlag();
    void creditRestant_data();
    void creditRestant();
    void confirmationPageLeaves();
    void creditDisplayRotates();
    void creditTimerSkipsWhileClientBusy();
    void searchButtonBlinks();
    void informationButtons_data();
    void informationButtons();
    void pageTitlesAndScrollBars_data();
    void pageTitlesAndScrollBars();
    void accountLinks_data();
    void accountLinks();
    void optionsPanel();
    void optionsValidation_data();
    void optionsValidation();
    void keyboardAndNames();
    void quitAndMinimise();
    void quitDuringFetchEndsAtOnce();
};

// A failed check here makes QtTest skip the whole suite, which suits a service that did not start.
// The configuration is pointed at the service after that check, so that windows made later send
// their requests to it.
void TestGuiMainWindow::initTestCase()
{
    m_service = std::make_unique<ServiceProcess>();
    QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
    PointConfigAtService(*m_service);
}

// When the scope is not usable, the failed check keeps QtTest from running the test function for
// this row.
void TestGuiMainWindow::init()
{
    m_scope = std::make_unique<WindowTestScope>();
    QVERIFY(m_scope->isValid());
}

// QtTest calls this even when the row failed, so what the scope set up does not last into the next
// row.
void TestGuiMainWindow::cleanup()
{
    m_scope.reset();
}

// ---------------------------------------------------------------------------

void TestGuiMainWindow::windowAndLayout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry"); // width or height 0: sized to its text

    // The name serves both as the row's tag and as the object name to look up. Leaving out width
    // and height gives a rectangle of size 0, which tells windowAndLayout() to compare a label
    // with its own text size; fonts differ between machines, so no fixed numbers are given for
    // those.
    const auto row = [](const char *name, int x, int y, int w = 0, int h = 0) {
        QTest::newRow(name) << QString::fromUtf8(name) << QRect(x, y, w, h);
    };
    // The background picture is 2 pixels wider and 3 taller than the window, which is 919 by 750,
    // so it covers the window to its edges.
    row("Picture1", 0, 0, 921, 753);
    row("lblTopLigne1", 246, 8);
    row("lblTopLigne2", 246, 20);
    row("lblTopLigne3", 246, 33);
    row("lbl_AccederSite", 770, 9);
    row("btRéduire", 879, 6, 15, 15);
    row("btQuitter", 898, 6, 15, 15);
    row("btAccueil", 551, 36, 23, 21);
    row("btOptions", 574, 36, 54, 21);
    row("btMentions", 628, 36, 98, 21);
    row("btSignaler", 726, 36, 108, 21);
    row("btPartager", 834, 36, 60, 21);
    row("btApropos", 894, 36, 20, 21);
    row("lblNumFic(7)", 18, 72);
    row("sNumero", 151, 69, 113, 21);
    row("btTexte", 275, 69, 17, 20);
    row("btRechercher", 306, 58, 139, 43);
    row("sCredit", 478, 76);
    row("sCreditNb", 633, 73);
    row("sFinAbo", 480, 89);
    row("btCompte", 707, 68, 94, 26);
    row("btCredits", 811, 68, 94, 26);
    row("Label1(6)", 23, 120);
    row("Img_Envoyer", 331, 118, 24, 21);
    row("Img_Copie", 358, 118, 24, 21);
    row("Img_Impr", 385, 118, 24, 21);
    row("lbl_ResultatMsg", 14, 148, 440, 18);
    row("PIC_1P", 73, 145, 325, 269);
    row("Pic_1R", 73, 145, 339, 269);
    row("pWB_Erreur", 70, 174, 348, 240);
    row("lbl_NbResultats", 33, 369);
    row("lbl_EnregPrecedent", 177, 370);
    row("lbl_PrecSuivSep", 263, 368);
    row("lbl_EnregSuivant", 270, 370);
    row("lblPlan(7)", 486, 120);
    row("lblAidePlan", 520, 124);
    row("Bt_Valider", 785, 116, 84, 24);
    row("WB_Plan", 473, 143, 424, 285);
    // 24 pixels taller than first drawn: its last row sets the lookups a batch
    // run keeps in flight.
    row("frmOptions", 492, 146, 386, 282);
    row("PIC_Traitement", 522, 143, 325, 269);
    row("lblPlan(0)", 23, 452);
    row("lblAideSV", 76, 455);
    row("WB_SV", 23, 472, 868, 254);
    // Panels' inner controls named by their tables.
    row("Ident_Login", 16, 39, 169, 17);
    // Positions are relative to the parent, since pos() is. These small numbers count from the
    // corner of the panel that holds the control and not from the corner of the window.
    row("Login", 93, 56, 89, 19);
    row("MDP", 289, 56, 89, 19);
    row("Ident_IP", 16, 132, 129, 17);
    row("lbl_OptionInscription", 190, 234);
    row("Label9", 4, 10);
    row("Label11", 33, 234);
    row("lbl_Trait_Fichier", 101, 40, 209, 15);
    row("pbTraitement", 10, 74, 305, 17);
    row("lbl_Trait_Reste", 222, 210, 73, 19);
    row("bt_AccederResultat", 10, 235, 140, 24);
    // Overlaps the result button above: that one covers x 10 to 149 and this one starts at 91, in
    // the same row. hover() therefore hides this button before it moves the pointer over the
    // other.
    row("bt_StopperTraitement", 91, 235, 140, 24);
    row("bt_Trait_Fermer", 231, 235, 84, 24);
}

// The window checks are repeated for each row, while the control checks use the row's name and
// rectangle. If the window could not be made, the pointer stays null and the next row tries again.
void TestGuiMainWindow::windowAndLayout()
{
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    // One window for the whole table.
    if (!m_layoutWindow) {
        m_layoutDir = std::make_unique<QTemporaryDir>();
        // Set before Load(), which starts the window and so takes the lock. With a lock in a
        // directory of its own, this long-lived window does not stand in the way of windows that
        // other tests start with a different lock.
        qputenv("TRIVANE_INSTANCE_LOCK", m_layoutDir->filePath(QStringLiteral("Trivane.lock")).toLocal8Bit());
        // The first argument is the identification mode written to the settings: "2" is by login
        // and password, "1" is by IP address, as optionsValidation() shows.
        QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
        m_layoutWindow = m_scope->Load();
    }
    FrmMain *w = m_layoutWindow.get();
    QVERIFY(w);
    QCOMPARE(w->size(), QSize(919, 750));
    QCOMPARE(w->windowTitle(), QStringLiteral("Trivane"));
    QVERIFY(w->windowFlags() & Qt::FramelessWindowHint);
    QVERIFY(!w->windowIcon().isNull());
    // Rounded corners cut away, the rest of the window kept.
    QVERIFY(!w->mask().contains(QPoint(0, 0)));
    // One pixel in from the last one, (918, 749), so the opposite corner is cut as well. The two
    // points that follow, the middle and a spot near the left edge, prove that the mask is not
    // simply empty.
    QVERIFY(!w->mask().contains(QPoint(917, 748)));
    QVERIFY(w->mask().contains(QPoint(460, 375)));
    QVERIFY(w->mask().contains(QPoint(10, 300)));

    QWidget *control = Find(w, name);
    QVERIFY(control);
    QCOMPARE(control->pos(), geometry.topLeft());
    auto *label = qobject_cast<QLabel *>(control);
    // Three cases: a given size must match exactly, a label with text must be as large as its text
    // asks, and a control without a given size that is no label, or has no text, is checked for
    // its position alone.
    if (geometry.width() > 0)
        QCOMPARE(control->size(), geometry.size());
    else if (label && !label->text().isEmpty()) // sized to its text
        QCOMPARE(control->size(), label->sizeHint());
}

void TestGuiMainWindow::startupOrderAndAccount()
{
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    // Taken before the window starts, so that start-up requests of windows from earlier tests do
    // not count.
    const int mark = LogMark();
    auto w = m_scope->Load();
    QVERIFY(w);
    QVERIFY2(m_scope->seam().Messages().isEmpty(), qPrintable(m_scope->seam().Titles().join(QLatin1Char(','))));

    const QStringList requests = RequestsSince(mark);
    // The index is -1 when no request begins with the text. Asking that the version is at least 0,
    // the status after it and the banner after the status thus proves all three present as well as
    // in order.
    const int version = IndexStartingWith(requests, QStringLiteral("/version.htm"));
    const int status = IndexStartingWith(requests, QStringLiteral("/verifuser.asp?Login=DEMO"));
    const int banner = IndexStartingWith(requests, QStringLiteral("/textes.htm"));
    QVERIFY2(version >= 0 && status > version && banner > status, qPrintable(requests.join(QLatin1Char(' '))));

    // Banner lines from the service.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne1"))->text(),
             QStringLiteral("Olmero Pro - Service de démonstration"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne2"))->text(),
             QStringLiteral("Annuaire inversé : abonnés fictifs, villes réelles"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne3"))->text(),
             QStringLiteral("Comptes de démonstration : DEMO / demo"));
    // The label has to be resized after the banner text arrives; a width left over from the
    // built-in text would cut the line or leave a gap.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne3"))->width(),
             Ctl<QLabel>(w, QStringLiteral("lblTopLigne3"))->sizeHint().width());

    // The account's status and its display.
    // The reply ends with one more CR LF: an empty last line.
    QCOMPARE(w->EtatCompte,
             (QStringList{QStringLiteral("COMMANDE;5000"), QStringLiteral("ABONNEMENT;30;31/12/2027"), QString()}));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCredit"))->text(), QStringLiteral("Unités Compte :"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), QStringLiteral("5 000"));
    // The end date belongs to ABONNEMENT lines, so it stays hidden while a COMMANDE line is on
    // display.
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->isHidden());

    // Timers.
    QCOMPARE(w->TimerPhone->interval(), 400);
    // This timer makes the search button blink, see searchButtonBlinks(), so it must be at rest in
    // a window that is not searching.
    QVERIFY(!w->TimerPhone->isActive());
    // TimerCredit turns the display through the lines of the status already received, while
    // TimerCreditRestant is the slow one that has the status asked for again.
    QCOMPARE(w->TimerCredit->interval(), 5000);
    QVERIFY(w->TimerCredit->isActive());
    QCOMPARE(w->TimerCreditRestant->interval(), 60000);
    QVERIFY(w->TimerCreditRestant->isActive());

    // Views 7 then 17: home pages, empty result column.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(0)"))->text(), QStringLiteral("Informations"));
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->isHidden());
    // isHidden() tells whether the control itself was hidden and does not look at its parents. A
    // control left on inside a hidden panel therefore fails here, which isVisible() would not
    // reveal.
    for (const QString &name : kResultColumn)
        QVERIFY2(Find(w.get(), name)->isHidden(), qPrintable(name));
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    // The pages load while the window is already up, so their addresses are waited for and not
    // compared at once.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));

    // State after start-up; the splash is hidden, the window shown.
    QCOMPARE(w->sFicOptions, m_scope->settings());
    QVERIFY(!w->bTraitement);
    QVERIFY(!w->bAncienProprio);
    QVERIFY(w->isVisible());
    // A splash object may still exist after start-up; what counts is that none of them is on the
    // screen.
    for (QWidget *top : QApplication::topLevelWidgets())
        if (qobject_cast<FrmSplash *>(top))
            QVERIFY(!top->isVisible());
}

// The window is made by hand because the message handler needs a pointer to it while Form_Load()
// is still running. What the handler notes at that moment is checked afterwards, when the order of
// the greeting, the requests and the options view can be told.
void TestGuiMainWindow::firstLaunchGreetsThenOptions()
{
    // No settings file at all. The greeting comes before the on-line test and
    // its requests.
    QVERIFY(!QFile::exists(m_scope->settings()));
    const int mark = LogMark();
    QStringList requestsWhenGreeted;
    // Starts as true so that the later check fails if the handler never got to look at the window.
    bool optionsShownWhenGreeted = true;
    FrmMain *window = nullptr;
    // The handler gets the box while it is open. It reads the log and the options panel first and
    // closes the box last, so both values describe the moment of the greeting.
    m_scope->FreshSeam([&](FrmMsgBox *box) {
        requestsWhenGreeted = Requests(m_service->requestLog(50, 500).mid(mark));
        if (window)
            optionsShownWhenGreeted = !Ctl<PictureBox>(window, QStringLiteral("frmOptions"))->isHidden();
        box->close();
    });
    auto w = std::make_unique<FrmMain>();
    // Has to be set before Form_Load(), as the handler that reads it runs inside that call.
    window = w.get();
    QVERIFY(w->Form_Load());
    w->show();

    QCOMPARE(m_scope->seam().Messages().size(), 1);
    QCOMPARE(m_scope->seam().Messages().at(0).first, QStringLiteral("Premier lancement de l'application"));
    QCOMPARE(m_scope->seam().Messages().at(0).second, kGreetingBody);
    // -1 means that no version request was in the log when the greeting opened.
    QCOMPARE(IndexStartingWith(requestsWhenGreeted, QStringLiteral("/version.htm")), -1);
    QVERIFY(!optionsShownWhenGreeted);

    // Then the options view with the login option selected.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Options"));
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->picture(), FaceValider);
    QVERIFY(Ctl<QRadioButton>(w, QStringLiteral("Ident_Login"))->isChecked());
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("Login"))->isEnabled());
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("MDP"))->isEnabled());
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());

    // On line: version and banner still asked for; no mode, so no status request.
    const QStringList requests = RequestsSince(mark);
    QVERIFY(IndexStartingWith(requests, QStringLiteral("/version.htm")) >= 0);
    QVERIFY(IndexStartingWith(requests, QStringLiteral("/textes.htm")) >= 0);
    QCOMPARE(IndexStartingWith(requests, QStringLiteral("/verifuser.asp")), -1);
    // With no mode in the settings the status becomes the single entry COMPTE;0 without a request.
    // The reply of the service for an unknown account gives the same list, so the check on the log
    // above is what tells the two apart.
    QCOMPARE(w->EtatCompte, QStringList{QStringLiteral("COMPTE;0")});
    // Nothing is written at start-up.
    QVERIFY(!QFile::exists(m_scope->settings()));
}

void TestGuiMainWindow::offlineShowsOneMessage_data()
{
    QTest::addColumn<bool>("firstLaunch");
    QTest::newRow("known account") << false;
    QTest::newRow("first launch") << true;
}

// Off line the start must end with one connection message and no request, and the labels keep the
// texts built into the window. A first launch has its greeting before that message.
void TestGuiMainWindow::offlineShowsOneMessage()
{
    QFETCH(bool, firstLaunch);
    if (!firstLaunch)
        QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    // Must come before Load(), since the connection is tested while the window starts.
    m_scope->online().Set(false);
    const int mark = LogMark();
    auto w = m_scope->Load();
    QVERIFY(w);

    QStringList expected;
    // The lists are compared whole, so both the order and the number count: two titles for a first
    // launch, one for a known account.
    if (firstLaunch)
        expected << QStringLiteral("Premier lancement de l'application");
    expected << QStringLiteral("Problème de Connexion Internet");
    QCOMPARE(m_scope->seam().Titles(), expected);
    // The last message is taken because on a first launch the greeting stands before it.
    QCOMPARE(m_scope->seam().Messages().last().second,
             QStringLiteral("Il semble que votre ordinateur ne soit pas connecté à Internet. Veuillez vérifier votre "
                            "connexion.\r\n\r\nSi vous êtes toutefois connecté à Internet et que ce message "
                            "s'affiche, nous vous invitons à contacter notre support technique par email : ")
                 + SupportEmail());

    // None of the four start-up fetches ran.
    const QStringList requests = RequestsSince(mark);
    for (const QString &page :
         {QStringLiteral("/version.htm"), QStringLiteral("/verifuser.asp"), QStringLiteral("/textes.htm")})
        QVERIFY2(IndexStartingWith(requests, page) < 0, qPrintable(requests.join(QLatin1Char(' '))));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne1"))->text(),
             QStringLiteral("Olmero Pro - L'annuaire Inversé Instantané"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne2"))->text(),
             QStringLiteral("Leader en France de la recherche inversée depuis 10 ans"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne3"))->text(),
             QStringLiteral("10 recherches GRATUITES par jour avec Olmero Pro"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCredit"))->text(), QStringLiteral("Unités \"jour\" abonnement :"));
    // The text the units label has before any status is displayed. creditRestant() and
    // optionsValidation() use it to tell whether units were shown at all.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), QStringLiteral("999 999"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->text(), QStringLiteral("Fin abonnement 99/99/99"));
    // An empty list means that no status was determined. That differs from a window without a mode
    // that is on line, whose list holds COMPTE;0.
    QVERIFY(w->EtatCompte.isEmpty());
    // There are no lines to turn through, so the display timer stays off, while the slow timer
    // below runs even after an off-line start.
    QVERIFY(!w->TimerCredit->isActive());
    QVERIFY(w->TimerCreditRestant->isActive());
    QVERIFY(w->isVisible());
}

// Goes through the lock's cases on one path: held by another object, released, left by a dead
// process, and left under this process's own number. Each object that got the lock releases it
// before the next case writes or takes the file.
void TestGuiMainWindow::instanceLock()
{
    const QString path = m_scope->dir().filePath(QStringLiteral("lock-test.lock"));
    // Both objects live in this process, so the lock has to tell holders apart by object and not
    // just by process number. The window tests rely on this, as they start a second FrmMain beside
    // the first.
    InstanceUnique first(path), second(path);
    QVERIFY(first.Acquire());
    QVERIFY(first.Held());
    QVERIFY(!second.Acquire());
    QVERIFY(!second.Held());
    first.Release();
    QVERIFY(second.Acquire());
    second.Release();

    // A lock left by a program that died is taken over.
    QProcess holder;
    // A shell that ends at once gives a process that has certainly run and gone by the time the
    // lock file is written.
    holder.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exit 0")});
    QVERIFY(holder.waitForFinished(5000));
    // QProcess reports 0 as the number of a program that is no longer running; 999999 is then
    // written in its place.
    const qint64 deadPid = holder.processId() > 0 ? holder.processId() : 999999;
    QFile stale(path);
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // The three lines are the ones Qt's lock file starts with: process number, program name, host
    // name. The host has to be this machine, because Qt can look up a process number only on its
    // own host.
    stale.write(QByteArray::number(deadPid) + "\ntrivane\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();
    InstanceUnique third(path);
    QVERIFY(third.Acquire());
    third.Release();

    // A lock left by an earlier run whose number this process has now, under
    // the same program name: Qt reads it as held by a live owner, yet no one holds it.
    QVERIFY(stale.open(QIODevice::WriteOnly));
    // Unlike the case before, the number belongs to a process that is alive and the program name
    // fits it too. Looking for a dead process is not enough here; the lock has to know that no
    // object of this process holds the file.
    stale.write(QByteArray::number(QCoreApplication::applicationPid()) + '\n'
                + QCoreApplication::applicationName().toUtf8() + '\n' + QSysInfo::machineHostName().toUtf8() + '\n');
    stale.close();
    // The fifth object shows the other side of the same rule: once the fourth holds the file, the
    // same process number in it must no longer let anyone take it over.
    InstanceUnique fourth(path), fifth(path);
    QVERIFY(fourth.Acquire());
    // Taken now by this process, it stays taken.
    QVERIFY(!fifth.Acquire());
    fourth.Release();

    // The default place is per user.
    qunsetenv("TRIVANE_INSTANCE_LOCK");
    // Without the variable the path falls back to the default. It must not lie in the directory of
    // this test, which would mean that the removed value was still in use.
    const QString defaultPath = InstanceLockPath();
    QVERIFY(defaultPath.endsWith(QLatin1String(".lock")));
    QVERIFY(!defaultPath.startsWith(m_scope->dir().path()));
}

// The first instance is a separate process, so the lock is tested between processes as well as
// between objects. The second is a window in this process, which lets the test read its messages,
// its timers and the splash windows.
void TestGuiMainWindow::secondInstanceRefused()
{
    // The first instance is the real program, holding the lock.
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    // The child process and the window made below must use the same lock file for one to refuse
    // the other.
    const QString lock = QString::fromLocal8Bit(qgetenv("TRIVANE_INSTANCE_LOCK"));
    QProcess first;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRIVANE_INSTANCE_LOCK"), lock);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The browser engine will not start its sandbox as root, which is the usual user in a
    // container; without this variable the program would end at once there.
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    first.setProcessEnvironment(env);
    // Ends the program however the function is left, since a failed QVERIFY returns at once. It
    // asks politely first and kills only after the wait. Being declared after the process, it is
    // destroyed before it.
    struct Stop {
        QProcess &p;
        ~Stop()
        {
            if (p.state() == QProcess::NotRunning)
                return;
            p.terminate();
            if (!p.waitForFinished(kWait)) {
                p.kill();
                p.waitForFinished(kWait);
            }
        }
    } stopFirst{first};
    // The program gets the addresses of the test service and the scope's settings on its command
    // line, because what Config() holds in this process does not reach another one.
    first.start(TrivaneBinary(QStringLiteral("trivane")),
                {QStringLiteral("--service-url"), m_service->baseUrl(), QStringLiteral("--site-url"),
                 m_service->siteUrl(), QStringLiteral("--settings"), m_scope->settings()});
    QVERIFY(first.waitForStarted(kWait));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(lock), kWait);
    // Once the first window asked for its status it is past its start-up.
    QVERIFY(m_service->waitForLog(QStringLiteral("/textes.htm"), kWait));

    // Counts the splash windows of this process, visible or not. Comparing the number before and
    // after shows whether the second start made one, whatever earlier tests left behind.
    const auto splashes = [] {
        int n = 0;
        for (QWidget *top : QApplication::topLevelWidgets())
            n += qobject_cast<FrmSplash *>(top) ? 1 : 0;
        return n;
    };
    const int splashesBefore = splashes();
    auto second = std::make_unique<FrmMain>();
    // False tells the caller not to go on with this window. The checks that follow show how early
    // it gave up: one message, no window shown and no timer started.
    QVERIFY(!second->Form_Load());
    QCOMPARE(m_scope->seam().Messages().size(), 1);
    QCOMPARE(m_scope->seam().Messages().at(0).first, QStringLiteral("Application déjà lancée"));
    QCOMPARE(m_scope->seam().Messages().at(0).second, kSecondInstanceBody);
    QVERIFY(!second->isVisible());
    QVERIFY(!second->TimerCreditRestant->isActive());
    QCOMPARE(splashes(), splashesBefore); // the splash is never shown by a second instance

    // The first instance is not touched.
    QTest::qWait(300);
    QCOMPARE(first.state(), QProcess::Running);
    QVERIFY(QFile::exists(lock));
    first.terminate();
    // After the first program has ended, whatever it did with its lock file, a new window must be
    // able to take the lock.
    QVERIFY(first.waitForFinished(kWait));
    // With the first one gone, a window starts.
    auto third = m_scope->Load();
    QVERIFY(third);
}

// The running window and the second one live in the same process and share the lock path, from
// which the socket's name is derived. Three second starts follow: a number that can be searched,
// one that is refused, and one with nobody listening.
void TestGuiMainWindow::secondInstanceHandsNumber()
{
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    const QString lock = QString::fromLocal8Bit(qgetenv("TRIVANE_INSTANCE_LOCK"));
    QVERIFY(m_service->waitForLog(QStringLiteral("/textes.htm"), kWait));
    int mark = LogMark();

    // Bytes that are no message reach the running window's socket first.
    {
        // 100000 bytes with a newline at the end are far more than a telephone number. The window
        // has to drop the connection by itself, and the hand-over after this block shows that it
        // still takes numbers from others.
        QLocalSocket junk;
        junk.connectToServer(NomCanalInstance(lock));
        QVERIFY(junk.waitForConnected(kWait));
        junk.write(QByteArray(100000, 'A') + '\n');
        junk.flush();
        QTRY_VERIFY_WITH_TIMEOUT(junk.state() == QLocalSocket::UnconnectedState, kWait);
    }

    // A number: handed to the running window, which searches it; the second
    // start ends without a word and without a window.
    auto second = std::make_unique<FrmMain>();
    // The country code and the bracketed zero become the one leading zero: "+33 (0)6 12 34 56 78"
    // must reach the service as "06 12 34 56 78", ten digits in pairs. False is the right return
    // value here too, since the second window is not to open.
    QVERIFY(!second->Form_Load(QStringLiteral("+33 (0)6 12 34 56 78")));
    QVERIFY(!second->isVisible());
    QVERIFY(m_scope->seam().Messages().isEmpty());
    QVERIFY(WaitLogged(*m_service, QStringLiteral("/ResultatBox.asp?num=06 12 34 56 78&")));
    QTRY_VERIFY_WITH_TIMEOUT(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled() && !w->bRechercheEnCours, kWait);
    // The number field is waited for above until it is enabled and the search flag is down, so
    // that the text compared is the final one and the next case starts with an idle window.
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("06 12 34 56 78"));
    QVERIFY(m_scope->seam().Messages().isEmpty());

    // Not a French number: the second start says so, the window is not touched.
    mark = LogMark();
    second = std::make_unique<FrmMain>();
    // The code 44 is not French, so the second start refuses the number on its own and hands
    // nothing over; the mark taken just before lets the log prove it.
    const QString foreign = QStringLiteral("tel:+442079460958");
    QVERIFY(!second->Form_Load(foreign));
    QCOMPARE(m_scope->seam().Titles(), QStringList{TitreRefusNumero()});
    // The expected text is built with the same functions the program has for it. This checks that
    // the right refusal is shown for this number, not how it is worded.
    QCOMPARE(m_scope->seam().Messages().at(0).second, TexteRefusNumero(LireNumeroTransmis(foreign), foreign));
    QTest::qWait(300);
    QCOMPARE(IndexStartingWith(RequestsSince(mark), QStringLiteral("/ResultatBox.asp")), -1);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("06 12 34 56 78"));

    // A running program that takes no numbers (the lock held, no socket):
    // the usual message, even with a number.
    w.reset();
    // The window had to go first: it held both the lock and the socket. An InstanceUnique alone
    // takes the lock but opens no socket, so there is an instance running that cannot be given a
    // number.
    InstanceUnique holder(lock);
    QVERIFY(holder.Acquire());
    // The refusal of the foreign number was recorded above, and the next check compares the whole
    // list of titles with a single one.
    ClearRecentMessages();
    second = std::make_unique<FrmMain>();
    QVERIFY(!second->Form_Load(QStringLiteral("0123456789")));
    QCOMPARE(m_scope->seam().Titles(), QStringList{QStringLiteral("Application déjà lancée")});
    QCOMPARE(m_scope->seam().Messages().at(0).second, kSecondInstanceBody);
}

void TestGuiMainWindow::secondProcessHandsNumber_data()
{
    // The number of connections that occupy the window's socket before the second process starts.
    // With kCanalConnexionsMax of them, the number can pass only if the window frees places held
    // by silent connections.
    QTest::addColumn<int>("idle");
    QTest::newRow("door free") << 0;
    // Connections that say nothing, opened again as soon as the window drops
    // them: the number still gets through, and the second process never
    // builds a window to show "Application déjà lancée" in.
    QTest::newRow("every place held by idle connections") << kCanalConnexionsMax;
}

// The second start is a real process here, so its exit and exit code can be seen. Two times are
// taken on one clock, the moment the window got the number and the moment the process ended, and
// the slow service proves that the process did not wait for the result.
void TestGuiMainWindow::secondProcessHandsNumber()
{
    QFETCH(int, idle);
    // A slow service: the window's lookup is still waiting for its reply when
    // the second process has gone.
    ServiceProcess slow({QStringLiteral("--latency-ms"), QStringLiteral("3000")});
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    // Puts the configuration back when the function returns, also after a failed check. It is
    // declared after the slow service, so the old address is back before that service goes.
    ScopedConfig restore;
    Config().serviceUrl = slow.baseUrl();
    Config().siteUrl = slow.siteUrl();
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    m_scope->online().Set(false); // no start-up requests to wait for
    auto w = m_scope->Load();
    QVERIFY(w);
    m_scope->online().Set(true);
    // The off-line start left the status empty, so an account with units is put in by hand for the
    // search that the number sets off.
    w->EtatCompte = QStringList{QStringLiteral("COMMANDE;5000"), QString()};
    // The socket's server side is a child of the window. It has to be open before any connection
    // is tried, otherwise the second process would find nobody to hand its number to.
    auto *canal = w->findChild<CanalInstance *>();
    QVERIFY(canal && canal->Ouvert());
    QElapsedTimer clock;
    // -1 stands for "not yet". The clock is started just before the process, so any later value is
    // a time of 0 or more.
    qint64 handedAt = -1;
    connect(canal, &CanalInstance::numeroRecu, this, [&] { handedAt = clock.elapsed(); });
    std::vector<std::unique_ptr<QLocalSocket>> squatters;
    const QString door = NomCanalInstance(QString::fromLocal8Bit(qgetenv("TRIVANE_INSTANCE_LOCK")));
    for (int i = 0; i < idle; ++i) {
        // Each socket connects again as soon as the window drops it, which keeps up the pressure
        // on the places. The call is queued so that it runs after the disconnected signal has been
        // dealt with and not inside it; with the socket as its context, it is discarded when the
        // socket is destroyed.
        squatters.push_back(std::make_unique<QLocalSocket>());
        QLocalSocket *s = squatters.back().get();
        connect(
            s, &QLocalSocket::disconnected, s, [s, door] { s->connectToServer(door); }, Qt::QueuedConnection);
        s->connectToServer(door);
        QVERIFY(s->waitForConnected(kWait));
    }
    // A client counts itself as connected before the window has accepted it. Waiting until the
    // window owns at least as many sockets makes sure the places are really taken; with 0 idle
    // connections this passes at once.
    QTRY_VERIFY_WITH_TIMEOUT(canal->findChildren<QLocalSocket *>().size() >= idle, kWait);

    QProcess second;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TRIVANE_INSTANCE_LOCK"), QString::fromLocal8Bit(qgetenv("TRIVANE_INSTANCE_LOCK")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    if (geteuid() == 0)
        env.insert(QStringLiteral("QTWEBENGINE_DISABLE_SANDBOX"), QStringLiteral("1"));
    second.setProcessEnvironment(env);
    // Kills the process without asking first, since all that matters is that it does not outlive
    // the function.
    struct Stop {
        QProcess &p;
        ~Stop()
        {
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(kWait);
            }
        }
    } stop{second};
    // Seen when the process ends, which may be inside the window's lookup.
    qint64 endedAt = -1;
    // Read in the finished handler and not after the wait, because the result may well appear
    // between the end of the process and the next check.
    bool resultShownAtExit = false;
    connect(&second, &QProcess::finished, this, [&] {
        endedAt = clock.elapsed();
        resultShownAtExit = !Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden();
    });
    clock.start();
    // The number comes as a link with %20 for its spaces, so "tel:+33%201%2023%2045%2067%2089"
    // must be searched as "01 23 45 67 89". No service address is passed: the process hands over
    // the number, and the window does the search.
    second.start(
        TrivaneBinary(QStringLiteral("trivane")),
        {QStringLiteral("--settings"), m_scope->settings(), QStringLiteral("tel:+33%201%2023%2045%2067%2089")});
    // From here on the wait has to process events. The running window lives in this thread, so a
    // blocking wait for the process would keep it from reading the number the process is trying to
    // hand over.
    QVERIFY(second.waitForStarted(kWait));
    // The window's loop turns (and serves the socket) while the process runs.
    QTRY_VERIFY_WITH_TIMEOUT(endedAt >= 0, kWait);
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(handedAt >= 0);
    // The service takes 3000 ms to answer, so a result panel already visible at the exit would
    // mean that the process stayed for the whole search.
    QVERIFY(!resultShownAtExit); // it did not wait for the search
    qInfo("second process: %lld ms from start to exit, %lld ms after handing the number", endedAt, endedAt - handedAt);

    QVERIFY(WaitLogged(slow, QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&")));
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden(), kWait);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("01 23 45 67 89"));
}

// ---------------------------------------------------------------------------
// Views

void TestGuiMainWindow::views_data()
{
    // QtTest checks the type of each value against its column, hence the int() around the view and
    // face constants. Each row lists what must be shown and what must be hidden after the view is
    // set; views() shows everything first.
    QTest::addColumn<int>("view");
    QTest::addColumn<QString>("title");  // lblPlan(7); null: unchanged
    QTest::addColumn<QString>("title0"); // lblPlan(0); null: unchanged
    QTest::addColumn<QStringList>("shown");
    QTest::addColumn<QStringList>("hidden");
    QTest::addColumn<int>("face"); // Bt_Valider's picture; 0: unchanged

    QStringList right = kRightPane;
    // The hidden list is the whole right pane less the controls the view shows. With WB_Plan and
    // Bt_Valider shown, for example, the other five must be hidden.
    const auto rightBut = [&](const QStringList &shown) {
        QStringList hidden = kRightPane;
        for (const QString &s : shown)
            hidden.removeAll(s);
        return hidden;
    };
    // The same subtraction for the result column, used by the view that keeps a few of its
    // controls.
    const auto columnBut = [&](const QStringList &shown) {
        QStringList hidden = kResultColumn;
        for (const QString &s : shown)
            hidden.removeAll(s);
        return hidden;
    };
    // A null string, which views() tells apart from an empty one: null asks that the title set
    // before is still there.
    const QString same;
    const QStringList mainClose = {QStringLiteral("WB_Plan"), QStringLiteral("Bt_Valider")};
    const QStringList mainOnly = {QStringLiteral("WB_Plan")};

    // Views of the right pane leave the result column as it was (all shown here).
    QTest::newRow("0 mentions") << int(VueMentions) << QStringLiteral("Mentions légales") << same
                                << (mainClose + kResultColumn) << rightBut(mainClose) << int(FaceFermer);
    QStringList optionsShown = {QStringLiteral("frmOptions"), QStringLiteral("Bt_Valider")};
    // The options view reaches into the result column: it hides the error browser and the message
    // line, which this row therefore moves from the shown list to the hidden one. The rest of the
    // column must stay.
    QStringList optionsColumn = kResultColumn;
    optionsColumn.removeAll(QStringLiteral("WB_Erreur"));
    optionsColumn.removeAll(QStringLiteral("lbl_ResultatMsg"));
    QTest::newRow("1 options") << int(VueOptions) << QStringLiteral("Options") << same << (optionsShown + optionsColumn)
                               << (rightBut(optionsShown)
                                   << QStringLiteral("WB_Erreur") << QStringLiteral("lbl_ResultatMsg"))
                               << int(FaceValider);
    const QStringList plan = {QStringLiteral("WB_Plan"), QStringLiteral("WB_SV"), QStringLiteral("lblAidePlan"),
                              QStringLiteral("lblAideSV")};
    // The one view here that gives the lower title the text "Vue 3D" and shows both help labels
    // beside the two browsers. Bt_Valider is hidden, so its picture is expected unchanged.
    QTest::newRow("2 plan") << int(VuePlan) << QStringLiteral("Plan") << QStringLiteral("Vue 3D")
                            << (plan + kResultColumn) << rightBut(plan) << 0;
    QTest::newRow("3 allopass") << int(VueAllopass) << QStringLiteral("Allopass") << same << (mainOnly + kResultColumn)
                                << rightBut(mainOnly) << 0;
    QTest::newRow("4 a propos") << int(VueApropos) << QStringLiteral("A propos") << same << (mainClose + kResultColumn)
                                << rightBut(mainClose) << int(FaceFermer);
    QTest::newRow("5 batch form") << int(VueTraitementAuto) << QStringLiteral("Traitement automatique d'un fichier")
                                  << same << (mainClose + kResultColumn) << rightBut(mainClose) << int(FaceFermer);
    QTest::newRow("6 signaler") << int(VueSignaler) << QStringLiteral("Signaler - Suggérer") << same
                                << (mainClose + kResultColumn) << rightBut(mainClose) << int(FaceFermer);
    const QStringList home = {QStringLiteral("WB_Plan"), QStringLiteral("WB_SV")};
    QTest::newRow("7 home") << int(VueAccueil) << QStringLiteral("Informations") << QStringLiteral("Informations")
                            << (home + kResultColumn) << rightBut(home) << 0;
    // Empties the right pane and leaves both titles as they were, so a caption can still stand
    // above an empty pane.
    QTest::newRow("8 nothing") << int(VueDroiteVide) << same << same << kResultColumn << kRightPane << 0;
    QTest::newRow("9 e-mail") << int(VueEnvoiMail) << QStringLiteral("Envoyer le résultat par email") << same
                              << (mainOnly + kResultColumn) << rightBut(mainOnly) << 0;
    QTest::newRow("10 validation") << int(VueValidationCompte) << QStringLiteral("Validation de compte") << same
                                   << (mainClose + kResultColumn) << rightBut(mainClose) << int(FaceFermer);
    QTest::newRow("11 partager") << int(VuePartager) << QStringLiteral("Partager Trivane") << same
                                 << (mainClose + kResultColumn) << rightBut(mainClose) << int(FaceFermer);

    // Views of the result column leave the right pane as it was (all shown here).
    const QStringList actions = {QStringLiteral("Img_Copie"), QStringLiteral("Img_Impr"),
                                 QStringLiteral("Img_Envoyer")};
    // Of the result column, the three action pictures and the restricted panel remain and all the
    // rest is hidden. The right pane does not change.
    QTest::newRow("12 restricted") << int(VueFicheRestreinte) << same << same
                                   << (right + actions + QStringList{QStringLiteral("Pic_1R")})
                                   << columnBut(actions + QStringList{QStringLiteral("Pic_1R")}) << 0;
    // The hidden list is empty on purpose: coming from everything shown, this view takes nothing
    // away.
    QTest::newRow("13 resets nothing") << int(VueFicheComplete) << same << same << (right + kResultColumn)
                                       << QStringList() << 0;
    QTest::newRow("17 empty column") << int(VueResultatVide) << same << same << right << kResultColumn << 0;
    // This view belongs to both sides: in the right pane the batch panel alone stays, while the
    // result column is left as it was.
    QTest::newRow("18 batch panel") << int(VueTraitement) << same << same
                                    << (QStringList{QStringLiteral("PIC_Traitement")} + kResultColumn)
                                    << rightBut({QStringLiteral("PIC_Traitement")}) << 0;
}

void TestGuiMainWindow::views()
{
    QFETCH(int, view);
    QFETCH(QString, title);
    QFETCH(QString, title0);
    QFETCH(QStringList, shown);
    QFETCH(QStringList, hidden);
    QFETCH(int, face);

    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    // Lets the start-up load end first. What VuePlan does with WB_SV depends on whether its page
    // has finished, as streetViewReload() shows.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));

    // Everything shown, so that what a view hides and leaves alone both show.
    for (const QString &name : kRightPane + kResultColumn)
        Find(w.get(), name)->show();
    // These texts, the picture and the 10 by 10 geometry below are markers that no view sets. One
    // that is still there after ManageView() shows that the view left that property alone.
    Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->setText(QStringLiteral("avant"));
    Ctl<QLabel>(w, QStringLiteral("lblPlan(0)"))->setText(QStringLiteral("avant 0"));
    const int other = FaceCompte; // a picture no view gives Bt_Valider
    Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->setPicture(other);
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->setGeometry(0, 0, 10, 10);

    w->ManageView(view);

    for (const QString &name : shown)
        QVERIFY2(!Find(w.get(), name)->isHidden(), qPrintable(name + QStringLiteral(" hidden")));
    for (const QString &name : hidden)
        QVERIFY2(Find(w.get(), name)->isHidden(), qPrintable(name + QStringLiteral(" shown")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), title.isNull() ? QStringLiteral("avant") : title);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(0)"))->text(),
             title0.isNull() ? QStringLiteral("avant 0") : title0);
    // A face of 0 in the row means that the marker picture must still be on the button.
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->picture(), face ? face : other);
    // The views numbered below 12 that show the browser must also put it back in its place from
    // the marker geometry. From 12 on they leave the right pane alone, so the browser is shown
    // there but keeps the marker size.
    if (shown.contains(QStringLiteral("WB_Plan")) && view < VueFicheRestreinte)
        QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->geometry(), QRect(473, 143, 424, 285));
    // The home view is the one here whose pages are checked: it must load both of them by itself.
    if (view == VueAccueil) {
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));
    }
}

void TestGuiMainWindow::listControls_data()
{
    // A page shows two records and resultIndex is the index of its first one. "Previous" is
    // expected when that index is above 0, "next" when index + 2 is below the number of records:
    // with 5 records, 2 + 2 = 4 leaves one more, while with 4 records page 2 is the last.
    QTest::addColumn<int>("records");
    QTest::addColumn<int>("resultIndex");
    QTest::addColumn<int>("view");
    QTest::addColumn<bool>("previous");
    QTest::addColumn<bool>("next");
    QTest::addColumn<bool>("count");
    QTest::addColumn<QString>("caption");

    QTest::newRow("2 records, first page")
        << 2 << 0 << int(VueListe) << false << false << true << QStringLiteral("2 Résultats");
    QTest::newRow("5 records, page 1") << 5 << 0 << int(VueListeProches) << false << true << true
                                       << QStringLiteral("5 Résultats");
    QTest::newRow("5 records, page 2") << 5 << 2 << int(VueListeProches) << true << true << true
                                       << QStringLiteral("5 Résultats");
    QTest::newRow("5 records, page 3") << 5 << 4 << int(VueListe) << true << false << true
                                       << QStringLiteral("5 Résultats");
    QTest::newRow("4 records, page 2") << 4 << 2 << int(VueListe) << true << false << true
                                       << QStringLiteral("4 Résultats");
    // The caption is filled in even for a single record, but the label is hidden, so the plural is
    // not seen.
    QTest::newRow("1 record") << 1 << 0 << int(VueListe) << false << false << false << QStringLiteral("1 Résultats");
}

void TestGuiMainWindow::listControls()
{
    QFETCH(int, records);
    QFETCH(int, resultIndex);
    QFETCH(int, view);
    QFETCH(bool, previous);
    QFETCH(bool, next);
    QFETCH(bool, count);
    QFETCH(QString, caption);

    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    QString block;
    // Builds one line per record. The first is "PROCHE;NOM 0;1 rue A;75001;PARIS;01 23 45 67
    // 10;;;" and the ending of the number grows with each record, so that no two are alike.
    for (int i = 0; i < records; ++i)
        block += QStringLiteral("PROCHE;NOM %1;1 rue A;75001;PARIS;01 23 45 67 %2;;;\r\n").arg(i).arg(10 + i);
    w->ResultList = BuildResultList(block);
    QCOMPARE(RecordCount(w->ResultList), records);
    // The list and the index are set before ManageView(), which works out the navigation from
    // both.
    w->ResultIndex = resultIndex;

    w->ManageView(view);
    QCOMPARE(!Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent"))->isHidden(), previous);
    QCOMPARE(!Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->isHidden(), next);
    // The separator stands between the two links, so it makes sense only when both are there, as
    // on page 2 of 5 records.
    QCOMPARE(!Ctl<QLabel>(w, QStringLiteral("lbl_PrecSuivSep"))->isHidden(), previous && next);
    QCOMPARE(!Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats"))->isHidden(), count);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats"))->text(), caption);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent"))->text(), QStringLiteral("Page précédente"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->text(), QStringLiteral("Page suivante"));
    QWidget *r1Nav = Find(w.get(), QStringLiteral("PIC_R1_Precedent"));
    QWidget *r2Nav = Find(w.get(), QStringLiteral("PIC_R2_NumSuivant"));
    // The nearest-numbers page has a message line above its records and a strip of its own for
    // each of them. Its two panels therefore lie lower than on a plain list page: 180 and not 139
    // for the first, 300 and not 250 for the second.
    if (view == VueListeProches) {
        QCOMPARE(Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->y(), 180);
        QCOMPARE(Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->y(), 300);
        QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(), QStringLiteral("Numéros les plus proches"));
        QVERIFY(!r1Nav->isHidden() && !r2Nav->isHidden());
    } else {
        QCOMPARE(Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->y(), 139);
        QCOMPARE(Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->y(), 250);
        QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
        QVERIFY(r1Nav->isHidden() && r2Nav->isHidden());
    }
    QCOMPARE(Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->x(), 74);
    // From a nearest-numbers page straight to a plain one: the tops move back.
    w->ManageView(view == VueListeProches ? VueListe : VueListeProches);
    // The panels are shared by both kinds of page, so each view has to set their positions itself;
    // one that relied on the previous view would fail here.
    QCOMPARE(Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->y(), view == VueListeProches ? 139 : 180);
}

void TestGuiMainWindow::homeViewKeepsStreetView_data()
{
    // The rows tell a street view of an address, "sv.asp?" followed by the address, from other
    // pages. The home page's name also ends in sv.asp but carries no address, and the capitals in
    // the last row must not be taken for the marker.
    QTest::addColumn<QString>("streetView");
    QTest::addColumn<bool>("plan");
    QTest::newRow("street view of a result")
        << QStringLiteral("sv.asp?adresse=12+rue+de+la+Paix%2C75002+Paris") << true;
    QTest::newRow("home street view") << QStringLiteral("accueil_sv.asp") << false;
    QTest::newRow("other case is not the marker") << QStringLiteral("SV.ASP?adresse=Lyon") << false;
}

// When the street view shows an address, the home command must bring back the plan of that
// address; otherwise it loads the home pages. Which of the two it was is read from the titles, the
// help labels and the addresses of both browsers.
void TestGuiMainWindow::homeViewKeepsStreetView()
{
    QFETCH(QString, streetView);
    QFETCH(bool, plan);
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->Navigate(FrmMain::ServicePage(streetView));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), streetView.section(QLatin1Char('?'), 0, 0)));
    // Shows the panel of a full record, so that the last check can tell whether the home view left
    // the result column alone.
    w->ManageView(VueFicheComplete);

    w->ManageView(VueAccueil);
    if (plan) {
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Plan"));
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(0)"))->text(), QStringLiteral("Vue 3D"));
        QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lblAidePlan"))->isHidden());
        QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lblAideSV"))->isHidden());
        // The plan's address is the street view's with the page name changed:
        // "sv.asp?adresse=12+rue..." becomes "gm.asp?adresse=12+rue...". The query must be kept
        // letter for letter, encoding included.
        QString map = FrmMain::ServicePage(streetView);
        map.replace(QLatin1String("sv.asp?"), QLatin1String("gm.asp?"));
        QVERIFY2(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?adresse=")),
                 qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL()));
        QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL(), map);
        QVERIFY(
            Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->LocationURL().contains(QLatin1String("sv.asp?adresse=")));
    } else {
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(0)"))->text(), QStringLiteral("Informations"));
        QVERIFY(Ctl<QLabel>(w, QStringLiteral("lblAidePlan"))->isHidden());
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));
    }
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->isHidden());
    // The result column is left as it was.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
}

// VuePlan reloads a street view that has finished, but must not disturb one that is loading or a
// blank one. Reloads are counted twice over, by requests at the service and by the browser's
// DocumentComplete signal.
void TestGuiMainWindow::streetViewReload()
{
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    const QString page = QStringLiteral("sv.asp?adresse=Bellecour");
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->Navigate(FrmMain::ServicePage(page));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("sv.asp?adresse=")));
    // Counted over the whole log, so that the later check can ask for exactly one request more,
    // whatever came before.
    const int before = RequestsSince(0).count(QLatin1Char('/') + page);
    QVERIFY(before >= 1);

    // A finished page is reloaded.
    QSignalSpy loads(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), &EmbeddedBrowser::DocumentComplete);
    w->ManageView(VuePlan);
    QVERIFY(loads.wait(kPageWait));
    // The log is written by another process and may lag behind the end of the page, hence a wait
    // and not a plain comparison.
    QTRY_COMPARE_WITH_TIMEOUT(RequestsSince(0).count(QLatin1Char('/') + page), before + 1, kWait);

    // A page still loading is left alone, and so is a blank view.
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->Navigate(FrmMain::ServicePage(QStringLiteral("accueil_sv.asp")));
    // Makes sure the next step really meets a page in the middle of loading; otherwise it would
    // repeat the first case.
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->Busy());
    loads.clear();
    w->ManageView(VuePlan);
    QVERIFY(loads.wait(kPageWait));
    QTest::qWait(300);
    // One signal for the navigation itself. The 300 ms before it give an unwanted reload the time
    // to show up as a second one.
    QCOMPARE(loads.size(), 1);

    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->Navigate(QStringLiteral("about:blank"));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("about:blank")));
    loads.clear();
    w->ManageView(VuePlan);
    QTest::qWait(300);
    // Nothing may be loaded at all for a blank view, so the wait is a plain pause and not a wait
    // for a signal.
    QCOMPARE(loads.size(), 0);
}

void TestGuiMainWindow::laterNavigationWins_data()
{
    // Each row ends with the home street view, so laterNavigationWins() can wait for one and the
    // same page whatever came before it.
    QTest::addColumn<QStringList>("steps"); // addresses asked for back to back; the last must show
    const QString page = FrmMain::ServicePage(QStringLiteral("accueil_sv.asp"));
    const QString other = FrmMain::ServicePage(QStringLiteral("accueil_gm.asp"));
    const QString blank = QStringLiteral("about:blank");
    // The start-up sequence: every view is blanked, then given its page.
    QTest::newRow("blank, then a page") << QStringList{blank, page};
    QTest::newRow("blank twice, then a page") << QStringList{blank, blank, page};
    QTest::newRow("a page, blank, another page") << QStringList{other, blank, page};
    QTest::newRow("a page, then another") << QStringList{other, page};
}

// Works on bare EmbeddedBrowser objects without the main window. After several addresses in a row,
// the last must be the one reported, the one really in the page, and the one whose end of loading
// is announced last.
void TestGuiMainWindow::laterNavigationWins()
{
    QFETCH(QStringList, steps);
    // A few views at once, as the window has, so that a slow engine shows the
    // race between the blank page's commit and the next navigation.
    std::vector<std::unique_ptr<EmbeddedBrowser>> views;
    for (int i = 0; i < 3; ++i) {
        views.push_back(std::make_unique<EmbeddedBrowser>());
        views.back()->resize(200, 150);
        views.back()->show();
    }
    std::vector<std::unique_ptr<QSignalSpy>> done;
    // Connected before the first navigation, so that no end of loading is missed.
    for (auto &view : views)
        done.push_back(std::make_unique<QSignalSpy>(view.get(), &EmbeddedBrowser::DocumentComplete));
    // The length of the log is the same offset as a LogMark().
    const int mark = int(m_service->requestLog().size());
    // The rest is asked for once the engine has begun loading the first
    // address, as the window does at start-up.
    std::vector<std::unique_ptr<QSignalSpy>> started;
    for (auto &view : views) {
        // The signal that loading has begun comes from the web page inside the view, one level
        // below EmbeddedBrowser. The spy has to exist before Navigate(), which may start the load
        // straight away.
        started.push_back(std::make_unique<QSignalSpy>(qobject_cast<QWebEngineView *>(view->page())->page(), &QWebEnginePage::loadStarted));
        view->Navigate(steps.first());
    }
    // A spy's wait() sees only signals that come after it is called. The start may already have
    // been noted, so that is asked first.
    for (auto &spy : started)
        QVERIFY(!spy->isEmpty() || spy->wait(kPageWait));
    // The remaining addresses follow without a pause, so each interrupts the one before it.
    for (auto &view : views)
        for (const QString &step : steps.mid(1))
            view->Navigate(step);

    const QString last = steps.last();
    for (size_t i = 0; i < views.size(); ++i) {
        EmbeddedBrowser *view = views[i].get();
        QVERIFY2(WaitLoaded(view, QStringLiteral("accueil_sv.asp")), qPrintable(view->LocationURL()));
        QCOMPARE(view->LocationURL(), last);
        // The page itself is in the view, and its own end of loading was reported.
        QCOMPARE(searchwindow::RunJs(view, QStringLiteral("location.href")), last);
        QTRY_VERIFY_WITH_TIMEOUT(!done[i]->isEmpty(), kPageWait);
        // The addresses given up on the way may have reported their own end, so the last report is
        // the one compared.
        QCOMPARE(done[i]->last().at(0).toString(), last);
    }
    // The last page appears once in each row, so with three views exactly three requests are
    // expected. A fourth would mean that a view had to load it again.
    QTRY_COMPARE_WITH_TIMEOUT(RequestsSince(mark).count(QStringLiteral("/accueil_sv.asp")), int(views.size()), kWait);
}

// ---------------------------------------------------------------------------
// Hover and drag

void TestGuiMainWindow::hover_data()
{
    // The pointer visits the controls in the order given and the pictures are read after the last
    // one. Earlier controls in a path are therefore there to show whether their highlight was
    // taken back or kept.
    QTest::addColumn<QStringList>("path");     // controls the pointer moves over, in order
    QTest::addColumn<QString>("setup");        // "close", "validate", "restricted", "batch"
    QTest::addColumn<QStringList>("expected"); // name=picture, by Shows()

    // Top bar buttons touch each other, so the pointer goes from one to the next without crossing
    // the background. The button entered has to reset its neighbour itself.
    QTest::newRow("touching top buttons")
        << QStringList{"btOptions", "btMentions"} << QString()
        << QStringList{Shows("btOptions", FaceOptions), Shows("btMentions", FaceMentionsSurvol),
                       Shows("btAccueil", FaceAccueil)};
    // btCredits is listed although the pointer did not visit it: the highlight must go to the one
    // button entered and not to the pair.
    QTest::newRow("account buttons reset the top bar")
        << QStringList{"btSignaler", "btCompte"} << QString()
        << QStringList{Shows("btSignaler", FaceSignaler), Shows("btCompte", FaceCompteSurvol),
                       Shows("btCredits", FaceCredits)};
    QTest::newRow("top button resets the search button")
        << QStringList{"btRechercher", "btApropos"} << QString()
        << QStringList{Shows("btRechercher", FaceRechercher), Shows("btApropos", FaceAproposSurvol)};
    // The opposite of the row above does not hold: a top button resets the search button, but the
    // search button leaves the top bar highlighted.
    QTest::newRow("search button alone resets nothing")
        << QStringList{"btPartager", "btRechercher"} << QString()
        << QStringList{Shows("btPartager", FacePartagerSurvol), Shows("btRechercher", FaceRechercherSurvol)};
    // Neither of the two window buttons takes back another highlight, so all three stay lit.
    QTest::newRow("caption buttons") << QStringList{"btCredits", "btQuitter", "btRéduire"} << QString()
                                     << QStringList{Shows("btCredits", FaceCreditsSurvol),
                                                    Shows("btQuitter", FaceQuitterSurvol),
                                                    Shows("btRéduire", FaceReduireSurvol)};
    QTest::newRow("background resets all")
        << QStringList{"btAccueil", "btQuitter", "btRechercher", "Picture1"} << QString()
        << QStringList{Shows("btAccueil", FaceAccueil), Shows("btQuitter", FaceQuitter),
                       Shows("btRechercher", FaceRechercher)};
    QTest::newRow("a label keeps the highlight")
        << QStringList{"btOptions", "lblNumFic(7)"} << QString() << QStringList{Shows("btOptions", FaceOptionsSurvol)};
    QTest::newRow("close face over") << QStringList{"Bt_Valider"} << QStringLiteral("close")
                                     << QStringList{Shows("Bt_Valider", FaceFermerSurvol)};
    // Bt_Valider has two faces, each with its own highlight. On leaving it must go back to the
    // face it had, close or validate, and not to a fixed one; the rows further down check the
    // other face.
    QTest::newRow("close face back to 19") << QStringList{"Bt_Valider", "Picture1"} << QStringLiteral("close")
                                           << QStringList{Shows("Bt_Valider", FaceFermer)};
    QTest::newRow("close face, touching button")
        << QStringList{"Bt_Valider", "btOptions"} << QStringLiteral("close")
        << QStringList{Shows("Bt_Valider", FaceFermer), Shows("btOptions", FaceOptionsSurvol)};
    QTest::newRow("validate face over") << QStringList{"Bt_Valider"} << QStringLiteral("validate")
                                        << QStringList{Shows("Bt_Valider", FaceValiderSurvol)};
    QTest::newRow("validate face back to 21") << QStringList{"Bt_Valider", "Picture1"} << QStringLiteral("validate")
                                              << QStringList{Shows("Bt_Valider", FaceValider)};
    QTest::newRow("Infos + over") << QStringList{"Img_1R_InfoPlus"} << QStringLiteral("restricted")
                                  << QStringList{Shows("Img_1R_InfoPlus", FaceInfoPlusSurvol)};
    QTest::newRow("Infos + back over its panel")
        << QStringList{"Img_1R_InfoPlus", "Pic_1R"} << QStringLiteral("restricted")
        << QStringList{Shows("Img_1R_InfoPlus", FaceInfoPlus)};
    QTest::newRow("batch buttons") << QStringList{"bt_Trait_Fermer", "bt_AccederResultat"} << QStringLiteral("batch")
                                   << QStringList{Shows("bt_Trait_Fermer", FaceTraitFermerSurvol),
                                                  Shows("bt_AccederResultat", FaceAccederResultatSurvol)};
    // The panel's own background resets its three buttons together, including the one that is
    // hidden here and was not visited.
    QTest::newRow("batch panel resets its buttons")
        << QStringList{"bt_Trait_Fermer", "bt_AccederResultat", "PIC_Traitement"} << QStringLiteral("batch")
        << QStringList{Shows("bt_Trait_Fermer", FaceTraitFermer), Shows("bt_AccederResultat", FaceAccederResultat),
                       Shows("bt_StopperTraitement", FaceStopperTraitement)};
    QTest::newRow("batch buttons leave the top bar")
        << QStringList{"btOptions", "bt_Trait_Fermer"} << QStringLiteral("batch")
        << QStringList{Shows("btOptions", FaceOptionsSurvol), Shows("bt_Trait_Fermer", FaceTraitFermerSurvol)};
}

// Each row prepares a view if it needs one, moves the pointer along the path and compares the
// pictures. The moves go through MoveOver(), so the highlights come from pointer events and not
// from calls to handlers.
void TestGuiMainWindow::hover()
{
    QFETCH(QStringList, path);
    QFETCH(QString, setup);
    QFETCH(QStringList, expected);
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    // The about page gives Bt_Valider the close face, the options view the validate face; that is
    // the difference between these two setups.
    if (setup == QLatin1String("close"))
        w->btApropos_Click();
    else if (setup == QLatin1String("validate"))
        w->btOptions_Click();
    else if (setup == QLatin1String("restricted")) {
        w->ManageView(VueFicheRestreinte);
        Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->show();
    } else if (setup == QLatin1String("batch")) {
        w->ManageView(VueTraitement);
        Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->hide(); // it lies under the result button
    }

    for (const QString &name : path) {
        QWidget *target = Find(w.get(), name);
        QVERIFY(target);
        // Stays at (-1, -1) for ordinary controls. The three backgrounds get a spot of their own,
        // because other controls lie on top of them and the pointer has to meet the bare surface.
        QPoint at(-1, -1);
        if (name == QLatin1String("Picture1"))
            at = QPoint(460, 440); // the gap between the result column and the bottom strip
        else if (name == QLatin1String("Pic_1R"))
            at = QPoint(335, 265);
        else if (name == QLatin1String("PIC_Traitement"))
            at = QPoint(320, 110);
        // childAt() is null where no visible child lies, so a later change of layout that covers
        // the spot fails here with a clear reason.
        if (at.x() >= 0)
            QVERIFY2(!target->childAt(at), "the spot must be the bare background");
        MoveOver(w.get(), target, at);
    }
    for (const QString &item : expected) {
        // "btOptions=" followed by a number splits into the control's name and the picture it must
        // show.
        const QString name = item.section(QLatin1Char('='), 0, 0);
        const int picture = item.section(QLatin1Char('='), 1).toInt();
        QCOMPARE(Picture(w.get(), name), picture);
    }
}

void TestGuiMainWindow::backgroundPressDestroysBalloon_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("left") << int(Qt::LeftButton);
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

// Opens a balloon by validating an empty login, then presses on a label and on the bare
// background. Only the second press may take the balloon down and ask for a window move.
void TestGuiMainWindow::backgroundPressDestroysBalloon()
{
    QFETCH(int, button);
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    w->btOptions_Click();
    Ctl<QLineEdit>(w, QStringLiteral("Login"))->clear();
    w->Bt_Valider_Click();
    QVERIFY(w->ttPbSaisie);
    QVERIFY(w->ttPbSaisie->Popup());
    QCOMPARE(w->ttPbSaisie->Title(), QStringLiteral("Login non renseigné"));
    QCOMPARE(w->ttPbSaisie->TipText(), QStringLiteral("Veuillez saisir cette information."));

    auto *drag = w->findChild<WindowDrag *>();
    QVERIFY(drag);
    // Connected before the press on the label, so the final count of one also proves that the
    // label did not ask for a move.
    QSignalSpy moves(drag, &WindowDrag::moveRequested);

    // A press on a control standing on the skin is not a press on the background.
    QTest::mousePress(w->windowHandle(), Qt::LeftButton, {},
                      CentreIn(w.get(), Ctl<QLabel>(w, QStringLiteral("lblNumFic(7)"))));
    QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, {},
                        CentreIn(w.get(), Ctl<QLabel>(w, QStringLiteral("lblNumFic(7)"))));
    QVERIFY(w->ttPbSaisie->Popup());

    // Sent to the native window and not to a widget, so Qt itself works out what lies under the
    // point. A press sent straight to the background would skip that step.
    QTest::mousePress(w->windowHandle(), Qt::MouseButton(button), {}, QPoint(460, 440));
    QTest::mouseRelease(w->windowHandle(), Qt::MouseButton(button), {}, QPoint(460, 440));
    QVERIFY(!w->ttPbSaisie->Popup());
    // ...and the window is asked to move with the mouse, whatever the button.
    QCOMPARE(moves.size(), 1);
    // The signal carries the button that was pressed, so that the move can follow whichever button
    // started it.
    QCOMPARE(moves.at(0).at(0).value<Qt::MouseButton>(), Qt::MouseButton(button));
}

// ---------------------------------------------------------------------------

void TestGuiMainWindow::versionNotice_data()
{
    // The program's own version is 3.00.0006. A notice is expected for any higher one and for
    // nothing else; a page that is empty or not a number counts as no news.
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("notice");
    QTest::newRow("3.00.0007") << QStringLiteral("3.00.0007") << true;
    QTest::newRow("own version") << QStringLiteral("3.00.0006") << false;
    // The parts are compared from the left: 1 is above 0 in second place, so the missing third
    // part does not matter. In "2.99.9999" the 2 in first place settles it the other way, however
    // large the rest is.
    QTest::newRow("3.1") << QStringLiteral("3.1") << true;
    QTest::newRow("4") << QStringLiteral("4") << true;
    QTest::newRow("2.99.9999") << QStringLiteral("2.99.9999") << false;
    // The parts are compared as numbers: 10 is above 6. Compared as text, "3.0.10" would not come
    // out as the newer one by its last part, since "1" sorts before "6".
    QTest::newRow("3.0.10") << QStringLiteral("3.0.10") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("not a number") << QStringLiteral("trois") << false;
}

// The version is a start option of the service, so each row needs a service of its own.
void TestGuiMainWindow::versionNotice()
{
    QFETCH(QString, page);
    QFETCH(bool, notice);
    ServiceProcess service({QStringLiteral("--version-page"), page});
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const QString saved = Config().serviceUrl;
    Config().serviceUrl = service.baseUrl();
    // Form_Load() is not called, so there is no instance lock and no other start-up request;
    // VerifVersion() runs alone.
    FrmMain w;
    w.VerifVersion();
    // Put back before the first check that could leave the function, so that the next row finds
    // the shared service again.
    Config().serviceUrl = saved;
    // Proves that the page was asked for. Without this, the rows that expect no notice would also
    // pass if nothing had been fetched.
    QVERIFY(service.waitForLog(QStringLiteral("/version.htm")));
    if (!notice) {
        QVERIFY(m_scope->seam().Messages().isEmpty());
        return;
    }
    QCOMPARE(m_scope->seam().Messages().size(), 1);
    QCOMPARE(m_scope->seam().Messages().at(0).first, QStringLiteral("Nouvelle version disponible"));
    QCOMPARE(m_scope->seam().Messages().at(0).second,
             QStringLiteral("Une nouvelle version ") + page
                 + QStringLiteral(" de Trivane est désormais disponible. Nous vous invitons à la télécharger sur votre "
                                  "espace Compte.\r\nIl vous suffit pour cela de cliquer sur le bouton 'Mon compte' "
                                  "dans l'application Trivane puis une fois connecté dans votre espace sur le lien "
                                  "'téléchargement'"));
}

// ---------------------------------------------------------------------------
// Busy flag

void TestGuiMainWindow::busyFlag_data()
{
    QTest::addColumn<QString>("control");
    // The names are object names in UTF-8, accent in "btRéduire" included, and each is also the
    // tag of its row.
    for (const char *name :
         {"btQuitter", "btRéduire", "btAccueil", "btApropos", "btMentions", "btPartager", "btSignaler", "btCompte",
          "btCredits", "btOptions", "btTexte", "Bt_Valider", "lbl_AccederSite", "lbl_OptionInscription"})
        QTest::newRow(name) << QString::fromUtf8(name);
}

// The same click is made twice, first with bTraitement set and then without. Nothing in the
// snapshot may change the first time and something must the second, which proves that the click
// would have had a visible effect.
void TestGuiMainWindow::busyFlag()
{
    QFETCH(QString, control);
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    // The snapshot includes the browser's address, which must have settled before the first one is
    // taken.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
    // Both controls are at hand in the options view. Choosing the IP mode makes a validation write
    // something new, since the settings hold mode 2, so the second click on Bt_Valider leaves a
    // trace.
    if (control == QLatin1String("Bt_Valider") || control == QLatin1String("lbl_OptionInscription")) {
        w->btOptions_Click();
        Ctl<QRadioButton>(w, QStringLiteral("Ident_IP"))->click();
    }
    // The window is already on its home view, where the home button would change nothing that can
    // be seen. From the legal notice it does.
    if (control == QLatin1String("btAccueil"))
        w->btMentions_Click();

    // Gathers the places where one of these commands can leave a trace: title, page, settings
    // file, opened links and window state. A field added here must be added to the comparison too,
    // or its changes go unnoticed.
    struct Snapshot {
        QString title, plan, settings;
        int opened = 0;
        bool visible = false, minimised = false, options = false;
        bool operator==(const Snapshot &o) const
        {
            return title == o.title && plan == o.plan && settings == o.settings && opened == o.opened
                && visible == o.visible && minimised == o.minimised && options == o.options;
        }
    };
    const auto snapshot = [&] {
        Snapshot s;
        s.title = Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text();
        s.plan = Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL();
        QFile f(m_scope->settings());
        if (f.open(QIODevice::ReadOnly))
            s.settings = QString::fromLatin1(f.readAll());
        s.opened = m_scope->opened().size();
        s.visible = w->isVisible();
        s.minimised = w->isMinimized();
        s.options = !Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden();
        return s;
    };
    QWidget *target = Find(w.get(), control);
    QVERIFY(target);
    // Image buttons are pressed through click(), while the two links are labels and need a real
    // mouse event. Events are processed afterwards so that work posted by the handler is done
    // before the snapshot.
    const auto click = [&] {
        if (auto *button = qobject_cast<ImageButton *>(target))
            button->click();
        else
            QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        QCoreApplication::processEvents();
    };

    const Snapshot before = snapshot();
    w->bTraitement = true;
    click();
    QVERIFY2(snapshot() == before, "a command reacted while the batch run works");
    QVERIFY(w->bTraitement);

    // The same click does something once the flag is down.
    w->bTraitement = false;
    click();
    // Some commands show their effect only when a page has begun to load, so the change is waited
    // for.
    QTRY_VERIFY_WITH_TIMEOUT(!(snapshot() == before), kWait);
}

// ---------------------------------------------------------------------------
// Account status and its display

void TestGuiMainWindow::creditRestant_data()
{
    // clang-format off
    QTest::addColumn<QString>("mode");
    // Literals given to QString columns are turned into QString by QtTest. A null QString() means
    // "hidden" for finAbo and "none sent" for request, which an empty text would not.
    QTest::addColumn<QString>("login");
    QTest::addColumn<QStringList>("etat");
    QTest::addColumn<QString>("credit");
    QTest::addColumn<QString>("units");
    QTest::addColumn<QString>("finAbo"); // null: hidden
    QTest::addColumn<QString>("request"); // null: none sent

    // The first display moves to line 1 of the list.
    QTest::newRow("DEMO") << "2" << "DEMO" << QStringList{"COMMANDE;5000", "ABONNEMENT;30;31/12/2027", ""}
                          << "Unités \"Jour\" Abonnement :" << "30" << "(Fin abonnement : 31/12/2027)"
                          << "/verifuser.asp?Login=DEMO";
    QTest::newRow("subscription") << "2" << "ABO" << QStringList{"ABONNEMENT;200;30/06/2027", ""}
                                  << "Unités \"Jour\" Abonnement :" << "200" << "(Fin abonnement : 30/06/2027)"
                                  << "/verifuser.asp?Login=ABO";
    // Units are shown in groups of three with a space: 1000 as "1 000".
    QTest::newRow("thousands") << "2" << "LONG" << QStringList{"COMMANDE;1000", ""} << "Unités Compte :" << "1 000"
                               << QString() << "/verifuser.asp?Login=LONG";
    QTest::newRow("free units") << "2" << "ESSAI" << QStringList{"ESSAI;10", ""} << "Unités \"Jour\" Gratuites :"
                                << "10" << QString() << "/verifuser.asp?Login=ESSAI";
    // By IP address no login is sent. The space at the end of the expected request is deliberate:
    // in the log it follows the page's name directly, which proves that there is no query. The
    // GRATUIT line is in the list but the COMMANDE line is the one shown.
    QTest::newRow("IP address") << "1" << "" << QStringList{"COMMANDE;1000", "GRATUIT;20", ""} << "Unités Compte :"
                                << "1 000" << QString() << "/verifuser.asp ";
    // The log holds the address decoded, so the login appears with its &, + and # as typed. Had
    // one of them been sent unencoded, the service would have cut or changed the login.
    QTest::newRow("login encoded") << "2" << "A&B+C%#D" << QStringList{"CONFIRMATION;0"} << "" << "" << QString()
                                   << "/verifuser.asp?Login=A&B+C%#D";
    // The list equals that of the last row, but here a request was sent and the service gave this
    // answer, while without a mode nothing is sent.
    QTest::newRow("unknown account") << "2" << "PERSONNE" << QStringList{"COMPTE;0"} << "" << "" << QString()
                                     << "/verifuser.asp?Login=PERSONNE";
    QTest::newRow("no mode, no request") << "" << "" << QStringList{"COMPTE;0"} << "" << "" << QString() << QString();
    // clang-format on
}

void TestGuiMainWindow::creditRestant()
{
    QFETCH(QString, mode);
    QFETCH(QString, login);
    QFETCH(QStringList, etat);
    QFETCH(QString, credit);
    QFETCH(QString, units);
    QFETCH(QString, finAbo);
    QFETCH(QString, request);

    QVERIFY(m_scope->Identify(mode, login, QStringLiteral("x")));
    m_scope->online().Set(false); // a start-up without status: the request below is the first
    auto w = m_scope->Load();
    QVERIFY(w);
    QVERIFY(w->EtatCompte.isEmpty());
    const int mark = LogMark();
    // Called directly, without a timer, and the status can be read as soon as it returns.
    w->CreditRestant();
    QCOMPARE(w->EtatCompte, etat);
    if (request.isNull()) {
        QCOMPARE(IndexStartingWith(RequestsSince(mark), QStringLiteral("/verifuser.asp")), -1);
    } else {
        // The raw log is searched here and not the list of pages, because the space after the
        // page's name matters for the IP row.
        QVERIFY2(m_service->requestLog().mid(mark).contains(QLatin1String(" GET ") + request),
                 qPrintable(RequestsSince(mark).join(QLatin1Char(' '))));
    }
    // An empty credit column marks the rows whose reply has no units. The display timer must then
    // stay off, as there is nothing to turn through.
    const bool units_ = !credit.isEmpty();
    QCOMPARE(w->TimerCredit->isActive(), units_);
    if (units_) {
        // The first reply with units is displayed at once.
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCredit"))->text(), credit);
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), units);
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->isHidden(), finAbo.isNull());
        if (!finAbo.isNull())
            QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->text(), finAbo);
        // The label grows with its text, as the banner lines do at start-up.
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCredit"))->width(),
                 Ctl<QLabel>(w, QStringLiteral("sCredit"))->sizeHint().width());
    } else {
        // No units: the labels keep what they showed.
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), QStringLiteral("999 999"));
    }
    // An account waiting for confirmation opens the right pane by itself, with the close face on
    // the button.
    if (etat.value(0) == QLatin1String("CONFIRMATION;0")) {
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Validation de compte"));
        QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->picture(), FaceFermer);
        QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());
        QVERIFY(
            WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("confirmation.asp?login=")));
        // The page gets the login in encoded form, unlike in the log: "A&B+C%#D" has characters
        // that would otherwise end or change the query.
        QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL(),
                 FrmMain::ServicePage(QStringLiteral("confirmation.asp?login=") + EncodeURL(login)));
    }
}

// An account that is not confirmed is sent to its confirmation page. A second status request must
// not reload that page, where the user may be typing, and once the account is confirmed the window
// has to leave it by itself.
void TestGuiMainWindow::confirmationPageLeaves()
{
    // A fresh service: the account gets confirmed here.
    ServiceProcess service;
    QVERIFY2(service.start(), qPrintable(service.errorString()));
    const QString saved = Config().serviceUrl;
    Config().serviceUrl = service.baseUrl();
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("ATTENTE"), QStringLiteral("attente")));
    auto w = m_scope->Load();
    QVERIFY(w);
    QCOMPARE(w->EtatCompte, QStringList{QStringLiteral("CONFIRMATION;0")});
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Validation de compte"));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")),
                       QStringLiteral("confirmation.asp?login=ATTENTE")));

    // Asked again while the page shows: not reloaded, view 10 again.
    const int before = Requests(service.requestLog()).count(QStringLiteral("/confirmation.asp?login=ATTENTE"));
    // Empties the right pane, so that the return of view 10 can be seen. The page itself stays
    // loaded in the hidden browser.
    w->ManageView(VueDroiteVide);
    w->CreditRestant();
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Validation de compte"));
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    QTest::qWait(300);
    // Same number as before, so the page was shown again from the browser and not fetched anew.
    QCOMPARE(Requests(service.requestLog()).count(QStringLiteral("/confirmation.asp?login=ATTENTE")), before);

    // Once confirmed, the next status request leaves the page for the home view.
    QCOMPARE(service.get(QStringLiteral("confirmation.asp?login=ATTENTE&valider=1")).status, 200);
    // The line above confirms the account at the service without the window's knowledge; the
    // window learns it from this request, whose reply now has units.
    w->CreditRestant();
    Config().serviceUrl = saved;
    QCOMPARE(w->EtatCompte, (QStringList{QStringLiteral("ESSAI;10"), QString()}));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
}

// Feeds the display with a status of two lines and follows it round once: subscription, then
// account units, with the end date shown for the first and hidden for the second.
void TestGuiMainWindow::creditDisplayRotates()
{
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    w->EtatCompte = QStringList{QStringLiteral("COMMANDE;1500"), QStringLiteral("ABONNEMENT;30;31/12/2011"), QString()};
    w->IndexCredit = 0;
    w->TimerCredit->setInterval(50);
    QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLabel>(w, QStringLiteral("sCredit"))->text(),
                              QStringLiteral("Unités \"Jour\" Abonnement :"), kWait);
    // No events are processed between the wait that just ended and these checks, so a tick cannot
    // change the labels halfway through, even at 50 ms.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), QStringLiteral("30"));
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->text(), QStringLiteral("(Fin abonnement : 31/12/2011)"));
    QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLabel>(w, QStringLiteral("sCredit"))->text(), QStringLiteral("Unités Compte :"),
                              kWait);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), QStringLiteral("1 500"));
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->isHidden());

    // A special line shows blank labels.
    w->EtatCompte = QStringList{QStringLiteral(";")};
    // The list now has one entry with nothing on either side of the semicolon, so both labels end
    // up empty.
    QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), QString(), kWait);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCredit"))->text(), QString());
}

// CreditRestant() waits for its reply while events go on, so timers fire inside the call. They
// must neither start a second request nor break off the first, nor leave the status list in an
// intermediate state.
void TestGuiMainWindow::creditTimerSkipsWhileClientBusy()
{
    // A slow service: the status request below keeps the window's client busy
    // while the 60-second timer (shortened here) ticks.
    ServiceProcess slow({QStringLiteral("--latency-ms"), QStringLiteral("1500")});
    QVERIFY2(slow.start(), qPrintable(slow.errorString()));
    const QString saved = Config().serviceUrl;
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    // The window starts without requests, so the one made below is the first the slow service
    // gets.
    m_scope->online().Set(false);
    auto w = m_scope->Load();
    QVERIFY(w);
    const QStringList demo{QStringLiteral("COMMANDE;5000"), QStringLiteral("ABONNEMENT;30;31/12/2027"), QString()};

    // What the status list goes through while the request waits.
    QStringList seen;
    QTimer watch;
    watch.setInterval(20);
    // Notes the first entry of the list each time it changes. It runs during the wait inside
    // CreditRestant() because that wait processes events.
    connect(&watch, &QTimer::timeout, this, [&] {
        // "<vide>" stands for an empty list, so that this too is noted as a state.
        const QString first = w->EtatCompte.value(0, QStringLiteral("<vide>"));
        if (seen.isEmpty() || seen.last() != first)
            seen << first;
    });
    Config().serviceUrl = slow.baseUrl();
    watch.start();
    // With a tick every 100 ms and a reply after 1500 ms, about fifteen ticks fall into one
    // request.
    w->TimerCreditRestant->setInterval(100);
    w->CreditRestant();
    w->TimerCreditRestant->stop();
    watch.stop();
    Config().serviceUrl = saved;
    QCOMPARE(w->EtatCompte, demo);
    // The entry ";" would blank the units on display, as creditDisplayRotates() shows; it must not
    // appear even for a moment while the request waits.
    QVERIFY2(!seen.contains(QStringLiteral(";")), qPrintable(seen.join(QLatin1Char(' '))));
    QVERIFY(seen.size() >= 1); // the watch ran during the wait
    // Exactly one request, although the timer ticked many times during the wait.
    QCOMPARE(Requests(slow.requestLog()).count(QStringLiteral("/verifuser.asp?Login=DEMO")), 1);

    // Any other fetch of the window made meanwhile is refused, and does not
    // cancel the request in flight either.
    w->EtatCompte.clear();
    Config().serviceUrl = slow.baseUrl();
    // Fires 300 ms into a wait of 1500, so the banner is asked for while the client is busy. That
    // the first banner line still has its built-in text shows that the fetch was refused, and the
    // full status shows that the first request went on.
    QTimer::singleShot(300, w.get(), [&] { w->ChargeTextes(); });
    w->CreditRestant();
    Config().serviceUrl = saved;
    QCOMPARE(w->EtatCompte, demo);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblTopLigne1"))->text(),
             QStringLiteral("Olmero Pro - L'annuaire Inversé Instantané"));
}

// The timer is started by hand, without a search. One hidden and one visible phase in a row are
// enough to show that the ticks alternate and do not just hide the button.
void TestGuiMainWindow::searchButtonBlinks()
{
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden());
    w->TimerPhone->start();
    QTRY_VERIFY_WITH_TIMEOUT(Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden(), kWait);
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden(), kWait);
    w->TimerPhone->stop();
}

// ---------------------------------------------------------------------------
// Information buttons and embedded pages

void TestGuiMainWindow::informationButtons_data()
{
    // clang-format off
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("face");
    // The about page gets the version without leading zeros: 3.0.6 for 3.00.0006.
    QTest::newRow("btApropos") << "btApropos" << "apropos.asp?v=3.0.6" << "A propos" << int(FaceFermer);
    QTest::newRow("btMentions") << "btMentions" << "mentionslegales.asp" << "Mentions légales" << int(FaceFermer);
    QTest::newRow("btPartager") << "btPartager" << "partager.asp" << "Partager Trivane" << int(FaceFermer);
    QTest::newRow("btSignaler") << "btSignaler" << "signalerprobleme.asp" << "Signaler - Suggérer" << int(FaceFermer);
    // A face of 0 marks the home button, the row without a close button; informationButtons()
    // takes its other branch for it.
    QTest::newRow("btAccueil") << "btAccueil" << "accueil_gm.asp" << "Informations" << 0;
    // clang-format on
}

void TestGuiMainWindow::informationButtons()
{
    QFETCH(QString, button);
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(int, face);
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    // Start from the map of a result: the home button still ends on the home pages.
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))
        ->Navigate(FrmMain::ServicePage(QStringLiteral("sv.asp?adresse=Lille")));
    // The home view would keep the plan of this address if ManageView(VueAccueil) were called as
    // it stands. The home button must end on the home pages all the same, so this is the start
    // that tells the two apart.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("sv.asp?adresse=Lille")));
    w->ManageView(VuePlan);

    auto *target = qobject_cast<ImageButton *>(Find(w.get(), button));
    QVERIFY(target);
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, CentreIn(w.get(), target));
    QVERIFY2(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), page),
             qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL()));
    QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL(), FrmMain::ServicePage(page));
    // The title is waited for, since it can also be set when the page has finished loading.
    QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), title, kWait);
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    // An information page fills the right side, so the street view is hidden; the home view shows
    // both browsers and no close button.
    if (face) {
        QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->picture(), face);
        QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());
        QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->isHidden());
    } else {
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(0)"))->text(), QStringLiteral("Informations"));
        QVERIFY(Ctl<QLabel>(w, QStringLiteral("lblAidePlan"))->isHidden());
        QVERIFY(Ctl<QLabel>(w, QStringLiteral("lblAideSV"))->isHidden());
        QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));
    }
}

void TestGuiMainWindow::pageTitlesAndScrollBars_data()
{
    // clang-format off
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title"); // null: unchanged
    QTest::addColumn<bool>("scrollBars");
    QTest::newRow("legal notice through a link") << "mentionslegales.asp" << "Mentions légales" << true;
    QTest::newRow("about through a link") << "apropos.asp?v=1" << "A propos" << true;
    QTest::newRow("report through a link") << "signalerprobleme.asp" << "Signaler - Suggérer" << true;
    QTest::newRow("home page") << "accueil_gm.asp" << QString() << true;
    QTest::newRow("sharing form") << "partager.asp" << QString() << true;
    // The map is the one page here that loses its scroll bars.
    QTest::newRow("map") << "gm.asp?ResultNum=1&adresse=Paris" << QString() << false;
    // clang-format on
}

void TestGuiMainWindow::pageTitlesAndScrollBars()
{
    QFETCH(QString, page);
    QFETCH(QString, title);
    QFETCH(bool, scrollBars);
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
    // A marker that no page sets, to tell "unchanged" from "set to the same text".
    Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->setText(QStringLiteral("avant"));
    // Connected before Navigate(), so that the end of this very load is the one waited for.
    QSignalSpy done(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), &EmbeddedBrowser::DocumentComplete);
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->Navigate(FrmMain::ServicePage(page));
    QVERIFY(done.wait(kPageWait));
    QTRY_COMPARE_WITH_TIMEOUT(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(),
                              title.isNull() ? QStringLiteral("avant") : title, kWait);
    if (!title.isNull()) {
        QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->picture(), FaceFermer);
        QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());
    }
    // The text read back has two parts joined by a bar. An empty first part means that the page's
    // own style was left alone. For the map both parts are changed by a script after loading, so
    // that case is tried repeatedly.
    if (scrollBars)
        QCOMPARE(
            BodyOverflow(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), kPageWait).section(QLatin1Char('|'), 0, 0),
            QString());
    else
        QTRY_COMPARE_WITH_TIMEOUT(BodyOverflow(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                                  QStringLiteral("hidden|no"), kPageWait);
}

// ---------------------------------------------------------------------------
// Account links

void TestGuiMainWindow::accountLinks_data()
{
    // clang-format off
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("page"); // after the site base address

    // The login goes into the link in capitals, whereas the password keeps its case.
    QTest::newRow("account") << "2" << "demo" << "demo" << "btCompte" << "pro/espacepro.asp?login=DEMO&mdp=demo";
    QTest::newRow("units") << "2" << "demo" << "demo" << "btCredits" << "pro/commande.asp?login=DEMO&mdp=demo";
    // Each reserved character is encoded by itself: & becomes %26, + becomes %2B, % becomes %25, #
    // becomes %23, and a space becomes a plus sign. Thus "p&ss w%rd" gives "p%26ss+w%25rd".
    QTest::newRow("password with & and space") << "2" << "A&B+C%#D" << "p&ss w%rd" << "btCompte"
                                               << "pro/espacepro.asp?login=A%26B%2BC%25%23D&mdp=p%26ss+w%25rd";
    // Without a login there is nothing to sign in with, so both account buttons lead to the
    // sign-up page; the row with no settings does the same.
    QTest::newRow("IP mode, account") << "1" << "" << "" << "btCompte" << "pro/inscription.asp";
    QTest::newRow("IP mode, units") << "1" << "" << "" << "btCredits" << "pro/inscription.asp";
    QTest::newRow("no settings") << "" << "" << "" << "btCompte" << "pro/inscription.asp";
    QTest::newRow("sign-up link") << "2" << "demo" << "demo" << "lbl_OptionInscription" << "pro/inscription.asp";
    // The page is empty, so the address opened is the base address of the site itself.
    QTest::newRow("site link") << "2" << "demo" << "demo" << "lbl_AccederSite" << "";
    // clang-format on
}

void TestGuiMainWindow::accountLinks()
{
    QFETCH(QString, mode);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, control);
    QFETCH(QString, page);
    QVERIFY(m_scope->Identify(mode, login, password));
    m_scope->online().Set(false);
    auto w = m_scope->Load();
    QVERIFY(w);
    // The sign-up link lies on the options panel, which has to be open for a click at its place to
    // reach it.
    if (control == QLatin1String("lbl_OptionInscription"))
        w->btOptions_Click();
    QWidget *target = Find(w.get(), control);
    QVERIFY(target);
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, CentreIn(w.get(), target));
    // The whole list is compared: one click must open one address and no more.
    QCOMPARE(m_scope->opened(), QStringList{m_service->siteUrl() + page});
}

// ---------------------------------------------------------------------------
// Options panel

void TestGuiMainWindow::optionsPanel()
{
    // The spaces at both ends belong to the password and have to come back from the settings
    // unchanged.
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("demo"), QStringLiteral(" mot de passe ")));
    auto w = m_scope->Load();
    QVERIFY(w);
    // Typed while the panel is closed. Opening it must replace this by the stored login, which
    // comes back in capitals.
    Ctl<QLineEdit>(w, QStringLiteral("Login"))->setText(QStringLiteral("typed"));
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                      CentreIn(w.get(), Ctl<ImageButton>(w, QStringLiteral("btOptions"))));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Options"));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QVERIFY(Ctl<QRadioButton>(w, QStringLiteral("Ident_Login"))->isChecked());
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("Login"))->text(), QStringLiteral("DEMO"));
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("MDP"))->text(), QStringLiteral(" mot de passe "));
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("MDP"))->echoMode(), QLineEdit::Password);
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("Login"))->isEnabled()
            && Ctl<QLineEdit>(w, QStringLiteral("MDP"))->isEnabled());

    // Choosing IP disables the boxes; reopening reloads from the file.
    Ctl<QRadioButton>(w, QStringLiteral("Ident_IP"))->click();
    QVERIFY(!Ctl<QLineEdit>(w, QStringLiteral("Login"))->isEnabled()
            && !Ctl<QLineEdit>(w, QStringLiteral("MDP"))->isEnabled());
    w->btOptions_Click();
    QVERIFY(Ctl<QRadioButton>(w, QStringLiteral("Ident_Login"))->isChecked());
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("Login"))->isEnabled());

    // The settings change under the running window. The panel has to read the file again each time
    // it opens, and to empty both boxes for the IP mode.
    QVERIFY(m_scope->Identify(QStringLiteral("1"), QString(), QString()));
    w->btOptions_Click();
    QVERIFY(Ctl<QRadioButton>(w, QStringLiteral("Ident_IP"))->isChecked());
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("Login"))->text(), QString());
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("MDP"))->text(), QString());
    QVERIFY(!Ctl<QLineEdit>(w, QStringLiteral("Login"))->isEnabled()
            && !Ctl<QLineEdit>(w, QStringLiteral("MDP"))->isEnabled());
}

void TestGuiMainWindow::optionsValidation_data()
{
    // clang-format off
    QTest::addColumn<bool>("ip");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("key");           // validated by Enter in MDP (with Shift) when not 0
    QTest::addColumn<QString>("balloon");   // title; null: none
    QTest::addColumn<QString>("mode");      // written; null: nothing written
    QTest::addColumn<bool>("unknown");

    QTest::newRow("login mode") << false << "demo" << "demo" << 0 << QString() << "2" << false;
    QTest::newRow("Enter with Shift") << false << "demo" << "demo" << int(Qt::Key_Return) << QString() << "2" << false;
    QTest::newRow("IP mode") << true << "" << "" << 0 << QString() << "1" << false;
    // A login of spaces counts as empty, and so does a password of spaces in the next row,
    // although spaces around a real password are kept.
    QTest::newRow("empty login") << false << "  " << "demo" << 0 << "Login non renseigné" << QString() << false;
    QTest::newRow("password of spaces") << false << "demo" << "   " << 0 << "Mot de passe non renseigné" << QString()
                                        << false;
    // The account is not known to the service, yet the settings are written all the same; the
    // error is shown afterwards.
    QTest::newRow("unknown account") << false << "personne" << "x" << 0 << QString() << "2" << true;
    // clang-format on
}

// Three outcomes share the function, and the first two return early: a balloon for a missing
// entry, an error page for an unknown account, and the home view with the units for a good one.
void TestGuiMainWindow::optionsValidation()
{
    QFETCH(bool, ip);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(int, key);
    QFETCH(QString, balloon);
    QFETCH(QString, mode);
    QFETCH(bool, unknown);
    auto w = m_scope->Load(); // first launch: the options view is up
    QVERIFY(w);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    if (ip)
        Ctl<QRadioButton>(w, QStringLiteral("Ident_IP"))->click();
    Ctl<QLineEdit>(w, QStringLiteral("Login"))->setText(login);
    Ctl<QLineEdit>(w, QStringLiteral("MDP"))->setText(password);
    // The key goes straight to the password box, so it is the box's own handling of Enter, with
    // Shift held down, that starts the validation.
    if (key) {
        w->activateWindow();
        Ctl<QLineEdit>(w, QStringLiteral("MDP"))->setFocus();
        QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("MDP")), Qt::Key(key), Qt::ShiftModifier);
    } else {
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          CentreIn(w.get(), Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))));
    }

    // A key that is not in the file reads as an empty text, so this also proves that a refused
    // validation wrote nothing.
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), m_scope->settings()),
             mode.isNull() ? QString() : mode);
    if (!balloon.isNull()) {
        QVERIFY(w->ttPbSaisie && w->ttPbSaisie->Popup());
        QCOMPARE(w->ttPbSaisie->Title(), balloon);
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
        // The next validation takes the balloon down first.
        Ctl<QLineEdit>(w, QStringLiteral("Login"))->setText(QStringLiteral("demo"));
        Ctl<QLineEdit>(w, QStringLiteral("MDP"))->setText(QStringLiteral("demo"));
        // Both boxes are filled now, so this validation succeeds, and the balloon of the previous
        // one must be gone.
        w->Bt_Valider_Click();
        QVERIFY(!w->ttPbSaisie->Popup());
        return;
    }
    if (unknown) {
        QCOMPARE(w->EtatCompte, QStringList{QStringLiteral("COMPTE;0")});
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
        QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
        QVERIFY(!Ctl<QWidget>(w, QStringLiteral("pWB_Erreur"))->isHidden());
        QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(), QStringLiteral("Compte inexistant"));
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur")),
                           QStringLiteral("err_compte_inexistant.asp?num=")));
        // The error page is asked for with an empty number, as there was no search behind it.
        QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->LocationURL(),
                 FrmMain::ServicePage(QStringLiteral("err_compte_inexistant.asp?num=")));
        QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), m_scope->settings()),
                 QStringLiteral("PERSONNE"));
        return;
    }
    // A known account: the panel closes on the home view, the units show.
    if (!ip)
        QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("Login"))->text(), login.toUpper());
    // The login is stored in capitals, like the text now shown in the box. In the IP mode both
    // login and password are stored empty.
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), m_scope->settings()),
             ip ? QString() : login.toUpper());
    // The file holds the password in scrambled form, so it is decoded with the program's own key
    // before it is compared.
    QCOMPARE(Decrypte(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mdp"), m_scope->settings()), ScrambleKey()),
             ip ? QString() : password);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    QVERIFY(w->EtatCompte.value(0).startsWith(QLatin1String("COMMANDE;")));
    // Any other text than the built-in one will do: the DEMO and the IP account have different
    // units.
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text() != QLatin1String("999 999"));

    // The close face brings back the home view.
    w->btMentions_Click();
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->picture(), FaceFermer);
    // The same handler serves both faces of the button: with the validate face it checks and
    // stores the options, with the close face it returns to the home view.
    w->Bt_Valider_Click();
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());
}

// ---------------------------------------------------------------------------

void TestGuiMainWindow::keyboardAndNames()
{
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    // Every image button says what it does; its tooltip says it too, or
    // what it adds to its name, and the keys that press it.
    for (ImageButton *button : w->findChildren<ImageButton *>()) {
        QVERIFY2(!button->accessibleName().isEmpty(), qPrintable(button->objectName()));
        // The description is taken when there is one, otherwise the name. The tooltip must be that
        // text, alone or followed by the keys in brackets.
        const QString tip = button->accessibleDescription().isEmpty() ? button->accessibleName()
                                                                      : button->accessibleDescription();
        QVERIFY2(button->toolTip() == tip
                     || button->toolTip() == tip + QStringLiteral(" (") + button->shortcutText() + QLatin1Char(')'),
                 qPrintable(button->objectName() + QLatin1Char(' ') + button->toolTip()));
    }
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->accessibleName(), QStringLiteral("Rechercher"));
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("btCompte"))->accessibleName(), QStringLiteral("Mon compte"));
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("btCredits"))->accessibleName(), QStringLiteral("Créditer"));
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("btOptions"))->accessibleName(), QStringLiteral("Options"));

    // Tab goes from the number along its row: the batch button, the search;
    // back from the number, the top bar's buttons, the options among them.
    w->activateWindow();
    // focusWidget() is null as long as no window of the program is active, so the focus checks
    // have to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(w.get(), kWait));
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setFocus();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::focusWidget(),
                              static_cast<QWidget *>(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))), kWait);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Ctl<ImageButton>(w, QStringLiteral("btTexte"))));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(Ctl<ImageButton>(w, QStringLiteral("btRechercher"))));
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setFocus();
    // The buttons of the top bar are expected from right to left, since Shift and Tab walk the
    // order backwards. The home button comes before the options and is not reached.
    for (ImageButton *back :
         {Ctl<ImageButton>(w, QStringLiteral("btApropos")), Ctl<ImageButton>(w, QStringLiteral("btPartager")),
          Ctl<ImageButton>(w, QStringLiteral("btSignaler")), Ctl<ImageButton>(w, QStringLiteral("btMentions")),
          Ctl<ImageButton>(w, QStringLiteral("btOptions"))}) {
        // Each key goes to whatever has the focus at that moment, so one wrong stop makes all the
        // following ones fail too.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(back));
    }
    // ...and the options open from the keyboard.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Options"));
}

// A batch run must keep the window open even when it is closed by the window system and not by the
// button; once the flag is down, minimising and quitting work.
void TestGuiMainWindow::quitAndMinimise()
{
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    w->bTraitement = true;
    // close() returns false when the window refuses the close event.
    QVERIFY(!w->close());
    QVERIFY(w->isVisible());
    w->bTraitement = false;
    w->btReduire_Click();
    QVERIFY(w->isMinimized());
    // Brought back first, so that the last check sees the quit button hide a window that was on
    // the screen.
    w->showNormal();
    w->btQuitter_Click();
    QVERIFY(!w->isVisible());
}

// The search waits inside btRechercher_Click() in an event loop of its own, and quitting has to
// get out of both that wait and the program's main loop. The lock and the socket must be free
// straight away, so that a new start is not refused while the old one ends.
void TestGuiMainWindow::quitDuringFetchEndsAtOnce()
{
    // The program itself: its event loop runs, a lookup waits for a service
    // that never answers, within the program's own 30-second time-out.
    QVERIFY(m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")));
    auto w = m_scope->Load();
    QVERIFY(w);
    // Gives the account units of its own, independent of what the service answered at start-up.
    w->EtatCompte = QStringList{QStringLiteral("COMMANDE;5000"), QString()};
    const QString lock = QString::fromLocal8Bit(qgetenv("TRIVANE_INSTANCE_LOCK"));
    const QString socket = NomCanalInstance(lock);
    // The socket is a file beside others in the file system, so its removal can be checked at the
    // end in the same way.
    QVERIFY(QFile::exists(socket));
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    fake.setFallback([](const RecordedRequest &) { return FakeResponse::failing(FakeResponse::Fault::NeverAnswer); });
    const QString saved = Config().serviceUrl;
    Config().serviceUrl = fake.baseUrl();
    // Set well beyond what the test is ready to wait, so that the end of the search cannot come
    // from the time-out.
    w->Inet->setTimeoutMs(30000);
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setText(QStringLiteral("0123456789"));

    bool searchReturned = false, quitAsked = false, lockFreeAtQuit = false;
    // Fires when the lookup has reached the server, which is the moment from which the window is
    // known to be waiting. The flag keeps further requests from asking to quit again.
    connect(&fake, &FakeHttpServer::requestReceived, this, [&] {
        if (quitAsked)
            return;
        quitAsked = true;
        // A short delay lets the client settle in its wait. The lock is tried directly after the
        // click, while the search may still be on its way back, and is released again at once.
        QTimer::singleShot(200, w.get(), [&] {
            Ctl<ImageButton>(w, QStringLiteral("btQuitter"))->click();
            InstanceUnique probe(lock);
            lockFreeAtQuit = probe.Acquire();
            probe.Release();
        });
    });
    // Queued, so that the search starts inside exec() below and its wait is nested in the main
    // loop as in the program.
    QTimer::singleShot(0, w.get(), [&] {
        w->btRechercher_Click();
        searchReturned = true;
    });
    // Past this bound the program is taken to be stuck in the fetch.
    QTimer guard;
    // If quitting does not work, this gives up the request and leaves the loop with code 1, so
    // that the test fails and does not hang.
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, this, [&] {
        w->Inet->Cancel();
        QCoreApplication::exit(1);
    });
    guard.start(kWait);
    // Lets the closing of the window end exec(). It is switched off again afterwards, since other
    // tests close their windows without meaning to end the loop.
    QApplication::setQuitOnLastWindowClosed(true);
    const int code = QApplication::exec();
    QApplication::setQuitOnLastWindowClosed(false);
    guard.stop();
    // Put back before the first check, because a failed one leaves the function at once and the
    // fake server goes with it.
    Config().serviceUrl = saved;

    QVERIFY(quitAsked);
    QCOMPARE(code, 0); // ended by the quit, not by the guard
    // Being true here, the click handler of the search came back before exec() did; no part of it
    // is still waiting when the window is destroyed.
    QVERIFY(searchReturned);
    QVERIFY(lockFreeAtQuit); // free as soon as quit was clicked
    QVERIFY(!QFile::exists(socket));
    QVERIFY(!w->isVisible());
    QVERIFY(!w->TimerCreditRestant->isActive());
    QTRY_COMPARE_WITH_TIMEOUT(fake.openConnections(), 0, kWait); // the request was given up
    // One request in all: quitting neither repeated the lookup nor sent another one.
    QCOMPARE(fake.requestCount(), 1);
}

WEBVIEW_TEST_MAIN(TestGuiMainWindow)

#include "tst_gui_mainwindow.moc"
