// Searching from the main window against a real olmero-service: the number
// box as the user types and pastes, the search button and Enter, the
// bad-number balloon, the confirmation check, and every outcome of a lookup
// (status pages and titles, off line, a transfer that fails).
#include "chrome/BalloonToolTip.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "http/InetControl.h"
#include "lookup/NumeroTransmis.h"
#include "results/Records.h"
#include "support/FakeHttpServer.h"
#include "support/SearchWindow.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPointer>
#include <QTimer>

using namespace searchwindow;

namespace {

// The bad-number test compares this title twice, with the tool tip's own Title() and with the
// title of the popup on screen, so a popup built with another text would be noticed.
const QString kBalloonTitle = QStringLiteral("Le numéro saisi n'est pas correct !");
// The comparison with TipText() is exact, so the CR LF between the two lines is part of what is
// checked.
const QString kBalloonText = QStringLiteral("Vous devez saisir un numéro de téléphone à 4, 6 ou 10 chiffres\r\n"
                                            "composé uniquement de caractères numériques.");
// Expected for the HTTP 500 case of a failed transfer. It is also the title that must be absent
// when a search merely had to wait for the client.
const QString kTransferTitle = QStringLiteral("Service injoignable");

// A list the lookups must leave alone when they answer with a status word.
const QString kSentinelBlock = QStringLiteral(
    "TROUVE;AVANT;1 rue A;75001;Paris;01 00 00 00 01;;;0;0;0;0;0;0;0;0;0;0;0\r\n");

// The DEMO account's window, loaded without its start-up requests (a slow
// service would hold them) and told the account has units: where the tests
// of a search that waits on the service start.
std::unique_ptr<FrmMain> LoadIdleWindow(SearchWindow &f)
{
    // The identity is stored before Load(), because the window reads it while it starts. Being off
    // line during Load() keeps the start-up requests from going out. The line is opened again
    // straight afterwards, or the test's own search would end in the lost-connection message. An
    // off-line start leaves a message of its own in the seam, so tests that begin here cannot ask
    // for an empty message list.
    f.Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    f.scope().online().Set(false);
    auto w = f.Load();
    f.scope().online().Set(true);
    // With an empty EtatCompte the first search would ask /verifuser.asp before its lookup, which
    // costs one more slow round trip and one more line in the log. The COMMANDE entry makes the
    // search go directly to /ResultatBox.asp.
    if (w)
        w->EtatCompte = QStringList{QStringLiteral("COMMANDE;5000"), QString()};
    // The pointer may be null. QVERIFY returns from a void function and so cannot be used in this
    // helper; each caller checks the result itself before touching the window.
    return w;
}

} // namespace

// Qt Test runs the private slots as tests, in the order they are declared. A slot ending in _data
// is not a test: it fills a table, and the test of the same name then runs once per row, with
// QFETCH reading the columns by name and type. Each test builds its own window, so a test can be
// run alone from the command line.
class TestGuiSearch : public QObject {
    Q_OBJECT

private slots:
    void typing_data();
    void typing();
    void caretRules_data();
    void caretRules();
    void keysDuringBatchLeaveTextAlone();
    void enterStartsSearch_data();
    void enterStartsSearch();
    void badNumberBalloon_data();
    void badNumberBalloon();
    void numberSentAsGrouped_data();
    void numberSentAsGrouped();
    void focusActivatesWindow();
    void searchControlsDuringLookup();
    void searchWaitsForStatusRequest();
    void numberReadWhenAsked();
    void keysDoNothingDuringLookup();
    void busyFlagBlocksSearch();
    void startedWithNumber_data();
    void startedWithNumber();
    void handedNumberWaitsUntilFree_data();
    void handedNumberWaitsUntilFree();
    void statusWords_data();
    void statusWords();
    void lowerCaseStatusWords_data();
    void lowerCaseStatusWords();
    void statusPageValuesArriveWhole();
    void offline_data();
    void offline();
    void failedTransfer_data();
    void failedTransfer();
    void failedDetailKeepsRecord();
    void confirmationBeforeSearch();
    void unknownStatusAskedFirst();
};

// ---------------------------------------------------------------------------
// The number box

void TestGuiSearch::typing_data()
{
    // clang-format off
    QTest::addColumn<QString>("keys");
    // The grouping depends on the number of digits: exactly six are split into two threes, any
    // other count into pairs from the left, with an odd last digit standing alone.
    QTest::addColumn<QString>("shown");

    QTest::newRow("0") << "0" << "0";
    QTest::newRow("01") << "01" << "01";
    QTest::newRow("012") << "012" << "01 2";
    QTest::newRow("0123") << "0123" << "01 23";
    QTest::newRow("01234") << "01234" << "01 23 4";
    // The sixth digit changes the whole layout, from "01 23 4" to "012 345", and the seventh
    // changes it back to "01 23 45 6". The box therefore has to regroup the whole text at each key
    // and cannot just append a separator.
    QTest::newRow("012345") << "012345" << "012 345";
    QTest::newRow("0123456") << "0123456" << "01 23 45 6";
    QTest::newRow("01234567") << "01234567" << "01 23 45 67";
    QTest::newRow("012345678") << "012345678" << "01 23 45 67 8";
    QTest::newRow("0123456789") << "0123456789" << "01 23 45 67 89";
    // Ten digits is the limit. The 0 typed last is discarded, and the digits already there do not
    // shift.
    QTest::newRow("eleventh digit dropped") << "01234567890" << "01 23 45 67 89";
    QTest::newRow("four digits") << "1234" << "12 34";
    QTest::newRow("six digits") << "123456" << "123 456";
    QTest::newRow("five digits") << "12345" << "12 34 5";
    // Only the digits 0, 1, 2, 3 and 4 survive, and five digits are grouped in pairs: "01 23 4".
    QTest::newRow("letters and signs vanish") << "0a1-2 3.4" << "01 23 4";
    // The typed spaces are thrown away like any other sign. The ones shown come from the grouping
    // of the eight digits, which happens to give the same text.
    QTest::newRow("typed spaces vanish") << "01 23 45 67" << "01 23 45 67";
    // clang-format on
}

void TestGuiSearch::typing()
{
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    FrmMain w; // the box needs no service
    // The control is looked up by its name. The pointer is kept because the box lives as long as
    // the window on the stack.
    QLineEdit *box = Ctl<QLineEdit>(w, QStringLiteral("sNumero"));
    // The box's rewrite guards itself: the batch's busy flag, which blocks
    // every other command, never rises while the user types.
    bool busySeen = false;
    // The flag is sampled inside each textChanged signal, that is, while the edit is still being
    // handled. A flag raised and lowered again within one key would be missed by the check after
    // the typing. The result is accumulated with ||, so one sighting is enough to fail the test.
    QObject::connect(box, &QLineEdit::textChanged, &w, [&] { busySeen = busySeen || w.bTraitement; });
    QTest::keyClicks(box, keys);
    QCOMPARE(box->text(), shown);
    // The caret matters for the next key. After "012" becomes "01 2" the end is position 4; a
    // caret left at 3 would put the following digit before the 2 and scramble the number.
    QCOMPARE(box->cursorPosition(), int(shown.size())); // the caret stays at the end
    QVERIFY(!busySeen);
    QVERIFY(!w.bTraitement);
}

void TestGuiSearch::caretRules_data()
{
    // clang-format off
    QTest::addColumn<QString>("before");
    // Caret positions count characters of the displayed text, separators included: in "01 23 45
    // 67", position 3 is just before the 2.
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("action"); // "type:x", "paste:x", "backspace", "delete"
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("caretAfter");

    // The rejected letter must leave no trace at all: neither in the text nor as a caret that has
    // moved one place to the right.
    QTest::newRow("letter in the middle vanishes, caret kept") << "01 23 45 67" << 3 << "type:a" << "01 23 45 67"
                                                               << 3;
    QTest::newRow("letter at the start") << "01 23 45 67" << 0 << "type:z" << "01 23 45 67" << 0;
    QTest::newRow("letter at the end") << "01 23" << 5 << "type:x" << "01 23" << 5;
    // The 9 goes in after "01 ", which gives the digits 019234567 and the text "01 92 34 56 7".
    // Position 4 is just behind the new 9, so typing can go on from there.
    QTest::newRow("digit in the middle regroups") << "01 23 45 67" << 3 << "type:9" << "01 92 34 56 7" << 4;
    // The insertion makes "0126 345" with the caret at 4. Seven digits are no longer grouped by
    // three but in pairs, "01 26 34 5", and the caret is expected to stay at 4.
    QTest::newRow("eight characters left, one separator in four") << "012 345" << 3 << "type:6" << "01 26 34 5"
                                                                  << 4;
    // The caret stands behind the 2. Removing it leaves 0134567, shown as "01 34 56 7", with the
    // caret at 3, where the 2 had been.
    QTest::newRow("backspace over a digit") << "01 23 45 67" << 4 << "backspace" << "01 34 56 7" << 3;
    // The digits after the caret all move up by one place: 1234567 becomes "12 34 56 7", while the
    // caret stays at the start.
    QTest::newRow("delete at the start") << "01 23 45 67" << 0 << "delete" << "12 34 56 7" << 0;
    // The pasted text holds twelve digits, 330123456789. The first ten are kept, 3301234567, and
    // the caret goes to the end of "33 01 23 45 67", at 14.
    QTest::newRow("paste into an empty box") << "" << 0 << "paste:+33 (0)1-23.45.67.89" << "33 01 23 45 67" << 14;
    // Nine digits go in between 01 and 23, which makes thirteen. The first ten are kept, so the
    // old 23 falls off the end, and the caret is expected at 12 in a text of 14 characters.
    QTest::newRow("paste in the middle, ten digits kept") << "01 23" << 2 << "paste:999999999" << "01 99 99 99 99"
                                                          << 12;
    // clang-format on
}

void TestGuiSearch::caretRules()
{
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, action);
    QFETCH(QString, after);
    QFETCH(int, caretAfter);
    FrmMain w;
    // The starting text passes through the same rewrite as typed text. The check that follows
    // makes sure that the row begins from the text it names, since a badly grouped "before" would
    // be changed here and spoil the caret numbers.
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setText(before);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), before);
    // The caret is placed after setText(), which moves it to the end of the new text.
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setCursorPosition(caret);
    if (action.startsWith(QLatin1String("type:"))) {
        // The prefix "type:" has five characters and "paste:" has six, hence mid(5) here and
        // mid(6) below.
        QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), action.mid(5));
    } else if (action.startsWith(QLatin1String("paste:"))) {
        QGuiApplication::clipboard()->setText(action.mid(6));
        QTest::keySequence(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), QKeySequence::Paste);
        // In both paste rows a paste that works changes the text, so an unchanged box means that
        // nothing came from the clipboard. insert() then puts the text in at the caret as one
        // edit, which leads to the same rewrite.
        if (Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text()
            == before) // no clipboard on this platform: the same edit as a paste
            Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->insert(action.mid(6));
    } else if (action == QLatin1String("backspace")) {
        QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Backspace);
    } else {
        QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Delete);
    }
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), after);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->cursorPosition(), caretAfter);
}

void TestGuiSearch::keysDuringBatchLeaveTextAlone()
{
    // While a batch run works the box does not rewrite what it is given, and
    // the flag is still up afterwards: the rewrite must not lower it.
    FrmMain w;
    // The flag is set by hand, without a real batch run. The letter in "01a" is what shows that
    // the rewrite was skipped, because outside a batch it would vanish.
    w.bTraitement = true;
    QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), QStringLiteral("01a"));
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("01a"));
    QVERIFY(w.bTraitement);
}

void TestGuiSearch::enterStartsSearch_data()
{
    // Key and modifiers travel through the table as plain integers and are turned back into Qt
    // types at the key press.
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
    QTest::newRow("Shift+Enter") << int(Qt::Key_Return) << int(Qt::ShiftModifier);
    QTest::newRow("Ctrl+Enter") << int(Qt::Key_Return) << int(Qt::ControlModifier);
    // Qt reports the main Enter key as Key_Return and the one on the keypad as Key_Enter, with the
    // keypad modifier. The box has to accept both.
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier);
}

void TestGuiSearch::enterStartsSearch()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    // The SearchWindow is declared before the window in these tests. Locals are destroyed in
    // reverse order, so the window goes first, while the service it talks to is still there.
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    // Mark() notes the present end of the service's log. Taken after the start-up and the typing,
    // it makes the checks below see just what this key press causes.
    const int mark = f.Mark();
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    // The number is sent with its separators. The indicatif is its first four digits without them,
    // here 0123. The expected text stops after "mdp=", so the logged form of the password plays no
    // part.
    QVERIFY(f.WaitRequest(QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&indicatif=0123&login=DEMO&mdp="), mark));
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden(), kWait);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(),
             QStringLiteral("01 23 45 67 89")); // Enter left the text alone
}

void TestGuiSearch::badNumberBalloon_data()
{
    // clang-format off
    QTest::addColumn<QString>("keys");
    // The text the box must still hold after the refusal, in its grouped form.
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("byEnter");
    QTest::newRow("five digits, button") << "12345" << "12 34 5" << false;
    QTest::newRow("five digits, Enter") << "12345" << "12 34 5" << true;
    QTest::newRow("empty box") << "" << "" << false;
    QTest::newRow("nine digits") << "012345678" << "01 23 45 67 8" << false;
    // The letters vanish as they are typed, so Enter finds an empty box. Even so, the balloon must
    // appear, as it does for a box left untouched.
    QTest::newRow("letters only") << "abc" << "" << true;
    // clang-format on
}

void TestGuiSearch::badNumberBalloon()
{
    QFETCH(QString, keys);
    QFETCH(QString, shown);
    QFETCH(bool, byEnter);
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), keys);
    const int mark = f.Mark();
    // The click is sent to the native window at the button's position, not to the button itself.
    // Qt has to find the widget under that point, so a button that is covered or misplaced fails
    // the test where a direct click() would pass.
    if (byEnter)
        QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Return);
    else
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->mapTo(w.get(), QPoint(60, 20)));

    // The pointers are checked one after the other because a failing QVERIFY leaves the test at
    // once, before the next line would use a null pointer.
    QVERIFY(w->ttPbSaisie);
    BalloonPopup *popup = w->ttPbSaisie->Popup();
    QVERIFY(popup);
    QVERIFY(popup->isVisible());
    QCOMPARE(w->ttPbSaisie->Style(), 1);
    QCOMPARE(w->ttPbSaisie->Icon(), 0);
    QCOMPARE(w->ttPbSaisie->Title(), kBalloonTitle);
    QCOMPARE(w->ttPbSaisie->TipText(), kBalloonText);
    QCOMPARE(w->ttPbSaisie->VisibleTime(), 4);
    QVERIFY(w->ttPbSaisie->PopupOnDemand());
    QVERIFY(popup->isBalloon());
    QCOMPARE(popup->title(), kBalloonTitle);
    // Under the box: x 10, y its bottom edge.
    QCOMPARE(popup->tipPoint(),
             Ctl<QLineEdit>(w, QStringLiteral("sNumero"))
                 ->mapToGlobal(QPoint(10, Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->height())));
    // No request, the box kept as typed, the search controls back, no blinking.
    QTest::qWait(200);
    // IndexStartingWith gives -1 when no logged request starts with the text. The pause before it
    // gives a lookup sent by mistake the time to reach the log.
    QCOMPARE(IndexStartingWith(f.RequestsSince(mark), QStringLiteral("/ResultatBox.asp")), -1);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), shown);
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled()
            && Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isEnabled());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden());
    QVERIFY(!w->TimerPhone->isActive());
    // The balloon replaces a message box, so the seam that collects the message boxes must have
    // received nothing.
    QVERIFY(f.seam().Messages().isEmpty());

    // A key pressed in the box takes the balloon down.
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Left);
    // Popup() gives null once the balloon has been taken down, so this same call serves below to
    // tell whether a balloon is up.
    QVERIFY(!w->ttPbSaisie->Popup());

    // So does the next search, which brings it back for the same number.
    w->btRechercher_Click();
    QVERIFY(w->ttPbSaisie->Popup());
    w->btRechercher_Click();
    QVERIFY(w->ttPbSaisie->Popup());
    // The two searches above could each leave a popup behind, and the tool tip itself would report
    // just the latest. Counting the visible balloons among all top-level windows of the
    // application finds a forgotten one.
    int balloons = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        balloons += (qobject_cast<BalloonPopup *>(top) && top->isVisible()) ? 1 : 0;
    QCOMPARE(balloons, 1); // one balloon, not one per search
}

void TestGuiSearch::numberSentAsGrouped_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<bool>("paste");
    // The log holds the request decoded, with spaces in the number, and shows the password as ***.
    // The whole line is compared, so a parameter added, dropped or moved fails the test.
    QTest::addColumn<QString>("request"); // page and query as the service logs it

    QTest::newRow("ten digits") << "0123456789" << false
                                << "/ResultatBox.asp?num=01 23 45 67 89&indicatif=0123&login=DEMO&mdp=***";
    QTest::newRow("four digits") << "1234" << false << "/ResultatBox.asp?num=12 34&indicatif=1234&login=DEMO&mdp=***";
    // The indicatif skips the separator: "118 218" gives 1182. It is cut from the digits, not from
    // the first four characters shown, which would be "118 ".
    QTest::newRow("six digits") << "118218" << false
                                << "/ResultatBox.asp?num=118 218&indicatif=1182&login=DEMO&mdp=***";
    // An international number is sent as its first ten digits, not made national.
    QTest::newRow("pasted +33") << "+33 (0)1-23.45.67.89" << true
                                << "/ResultatBox.asp?num=33 01 23 45 67&indicatif=3301&login=DEMO&mdp=***";
}

void TestGuiSearch::numberSentAsGrouped()
{
    QFETCH(QString, keys);
    QFETCH(bool, paste);
    QFETCH(QString, request);
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    // insert() hands the text over in one edit, so the box must clean the whole string at once and
    // not key by key.
    if (paste)
        Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->insert(keys); // the edit a paste makes
    else
        SearchWindow::Type(w.get(), keys);
    const int mark = f.Mark();
    w->btRechercher_Click();
    // btRechercher_Click() returns when the lookup is over, so the log can be read at once without
    // waiting.
    const QStringList requests = f.RequestsSince(mark);
    QVERIFY2(requests.contains(request), qPrintable(requests.join(QLatin1Char('\n'))));
}

void TestGuiSearch::focusActivatesWindow()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    // A second window has to take the activation first. If the main window were still active, the
    // final check would succeed without the box having done anything.
    QWidget other;
    other.setWindowTitle(QStringLiteral("autre"));
    other.resize(200, 100);
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other, kWait));
    QVERIFY(!w->isActiveWindow());

    // The focus event is built by hand and sent directly to the box, because its window is in the
    // background and gets no focus from the system. The box's handler runs inside sendEvent(), but
    // the system activates the window later, hence the wait at the end.
    QFocusEvent focus(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), &focus);
    QTRY_VERIFY_WITH_TIMEOUT(w->isActiveWindow(), kWait);
}

void TestGuiSearch::searchControlsDuringLookup()
{
    // A slow service: the lookup is watched while it waits.
    SearchWindow f({QStringLiteral("--latency-ms"), QStringLiteral("1200")});
    QVERIFY2(f.started(), qPrintable(f.error()));
    auto w = LoadIdleWindow(f);
    QVERIFY(w);
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));

    // The four flags are latches: each sample can set them and none can clear them. That suits the
    // blinking button, which is hidden at some samples and visible at others.
    bool boxDisabled = false, buttonDisabled = false, blinked = false, timerRan = false;
    QTimer watch;
    watch.setInterval(20);
    // The watch can run because the lookup keeps the event loop turning while it waits for the
    // reply. A lookup that blocked the loop would leave all four flags false and fail the checks.
    connect(&watch, &QTimer::timeout, this, [&] {
        boxDisabled |= !Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled();
        buttonDisabled |= !Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isEnabled();
        blinked |= Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden();
        timerRan |= w->TimerPhone->isActive();
    });
    watch.start();
    // The call returns after the reply has been handled. Starting the watch just before it and
    // stopping it just after confines the samples to the lookup.
    w->btRechercher_Click();
    watch.stop();

    QVERIFY(boxDisabled && buttonDisabled);
    QVERIFY(timerRan);
    QVERIFY(blinked); // the button blinks while the reply is awaited
    // Afterwards: enabled, visible, still, and the focus back in the box.
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled()
            && Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isEnabled());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden());
    QVERIFY(!w->TimerPhone->isActive());
    QVERIFY(!w->bRechercheEnCours);
    // A disabled widget cannot keep the focus in Qt, so the window must give it back to the box
    // after enabling it. Without that the user would have to click before typing the next number.
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
}

void TestGuiSearch::searchWaitsForStatusRequest()
{
    // The one-minute status request is in flight when the user searches: the
    // search is not lost to the busy client, it goes out once the status is in.
    SearchWindow f({QStringLiteral("--latency-ms"), QStringLiteral("800")});
    QVERIFY2(f.started(), qPrintable(f.error()));
    auto w = LoadIdleWindow(f);
    QVERIFY(w);
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    const int mark = f.Mark();
    // The timer is set before CreditRestant(), which returns only when the status is in. At 200 ms
    // the status request still has some 600 ms to go, so the search is asked from within that
    // wait.
    QTimer::singleShot(200, w.get(), [&] { w->btRechercher_Click(); });
    w->CreditRestant();
    // The postponed search may still be running when CreditRestant() returns, so the record is
    // waited for.
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden(), kWait);
    QVERIFY(!f.seam().Titles().contains(kTransferTitle)); // no failure reported for the wait
    const QStringList requests = f.RequestsSince(mark);
    const int status = IndexStartingWith(requests, QStringLiteral("/verifuser.asp"));
    const int lookup = IndexStartingWith(requests, QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89"));
    // The test for status >= 0 is needed as well: a missing status request gives -1, and any
    // lookup found would then count as later.
    QVERIFY2(status >= 0 && lookup > status, qPrintable(requests.join(QLatin1Char('\n'))));
    // The postponed search must go out once, not once for each attempt to get hold of the client.
    QCOMPARE(CountStartingWith(requests, QStringLiteral("/ResultatBox.asp")), 1);
}

void TestGuiSearch::numberReadWhenAsked()
{
    // A search asked while the status request is in flight waits for the
    // client; meanwhile the box and the button stay disabled and the number
    // it goes out with is the one that was in the box when it was asked.
    SearchWindow f({QStringLiteral("--latency-ms"), QStringLiteral("800")});
    QVERIFY2(f.started(), qPrintable(f.error()));
    auto w = LoadIdleWindow(f);
    QVERIFY(w);
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    const int mark = f.Mark();

    // The two "enabled" flags start as true, the value that fails the test. If the timer that
    // reads them did not fire, the checks would not pass by accident.
    bool asked = false, boxEnabled = true, buttonEnabled = true;
    // Both timers fall within the 800 ms the status takes: the search is asked at 200 ms, and at
    // 400 ms the user's next actions come while it is still postponed.
    QTimer::singleShot(200, w.get(), [&] {
        w->btRechercher_Click(); // postponed: the client waits for the status
        asked = true;
    });
    QTimer::singleShot(400, w.get(), [&] {
        boxEnabled = Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled();
        buttonEnabled = Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isEnabled();
        // The user goes on: another number, and the search once more.
        QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_A, Qt::ControlModifier);
        // Ctrl+A followed by ten digits would replace the whole number if the box accepted keys.
        // The request and the text checked at the end must therefore still show the first number.
        QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), QStringLiteral("0612345678"));
        Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    });
    w->CreditRestant();
    // This shows that the first timer fired inside the wait of CreditRestant(). Without it the
    // later checks would describe an ordinary search.
    QVERIFY(asked);
    QVERIFY(!boxEnabled);
    QVERIFY(!buttonEnabled);
    // Three conditions are awaited together, because the search goes out after the status and
    // needs a slow round trip of its own before the controls come back.
    QTRY_VERIFY_WITH_TIMEOUT(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled()
                                 && Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isEnabled()
                                 && !w->bRechercheEnCours,
                             kWait);
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))));
    QTest::qWait(300);
    const QStringList requests = f.RequestsSince(mark);
    // Taken together, the two counts say that there was one lookup and that it carried the old
    // number. The "&" after the number marks its end, so a longer number would not match.
    QCOMPARE(CountStartingWith(requests, QStringLiteral("/ResultatBox.asp")), 1);
    QCOMPARE(CountStartingWith(requests, QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&")), 1);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("01 23 45 67 89"));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
}

void TestGuiSearch::keysDoNothingDuringLookup()
{
    SearchWindow f({QStringLiteral("--latency-ms"), QStringLiteral("1200")});
    QVERIFY2(f.started(), qPrintable(f.error()));
    auto w = LoadIdleWindow(f);
    QVERIFY(w);
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    const int mark = f.Mark();

    // Halfway through the lookup, the keys a user would press: Enter again,
    // Tab and Enter, Space, a digit, each to the control that has the focus.
    QPointer<QWidget> focusDuring;
    bool searching = false, optionsShown = false;
    QString textDuring;
    QTimer::singleShot(300, w.get(), [&] {
        searching = w->bRechercheEnCours;
        focusDuring = w->focusWidget();
        // The focus is looked up afresh for each key, because Tab may have moved it. With no focus
        // widget the key goes to the window itself.
        const auto focused = [&w]() -> QWidget * { return w->focusWidget() ? w->focusWidget() : w.get(); };
        QTest::keyClick(focused(), Qt::Key_Return);
        QTest::keyClick(focused(), Qt::Key_Tab);
        QTest::keyClick(focused(), Qt::Key_Return);
        QTest::keyClick(focused(), Qt::Key_Space);
        QTest::keyClick(focused(), Qt::Key_5);
        // The state is read here, in the middle of the lookup. Options opened and closed again
        // before the end would not show in the checks made afterwards.
        optionsShown = Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isVisible();
        textDuring = Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text();
    });
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")),
                    Qt::Key_Return); // the lookup runs inside this key press

    // This proves that the keys came while the lookup was running. If it had been over by then,
    // the checks below would say nothing about a busy window.
    QVERIFY(searching);
    // No control took the focus (and its frame) while the box was disabled.
    QVERIFY(focusDuring != Ctl<ImageButton>(w, QStringLiteral("btOptions")));
    // The cast gives null for a missing focus widget as well as for one of another type. Both are
    // accepted; an image button holding the focus is not, since Space or Enter would press it.
    QVERIFY(!qobject_cast<ImageButton *>(focusDuring.data()));
    QVERIFY(!optionsShown);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QCOMPARE(textDuring, QStringLiteral("01 23 45 67 89"));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QCOMPARE(w->focusWidget(), static_cast<QWidget *>(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))));
    QTest::qWait(300);
    QCOMPARE(CountStartingWith(f.RequestsSince(mark), QStringLiteral("/ResultatBox.asp")), 1);

    // Once it is over, the keys work again: Enter in the box searches.
    const int again = f.Mark();
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Return);
    // The key press returns after the lookup, so its request is already in the log. This second
    // search also shows that the first one left no busy state behind.
    QCOMPARE(CountStartingWith(f.RequestsSince(again), QStringLiteral("/ResultatBox.asp")), 1);
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Backspace);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("01 23 45 67 8"));
}

void TestGuiSearch::busyFlagBlocksSearch()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    const int mark = f.Mark();
    // Raised by hand to stand for a running batch. Both ways of starting a search are tried, Enter
    // and the button, because each must respect the flag.
    w->bTraitement = true;
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Return);
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QTest::qWait(300);
    QCOMPARE(IndexStartingWith(f.RequestsSince(mark), QStringLiteral("/ResultatBox.asp")), -1);
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled());
    w->bTraitement = false;
    // The same click with the flag lowered does search. This shows that the flag was what held
    // back the first attempts, and not the number or the window.
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QVERIFY(f.WaitRequest(QStringLiteral("/ResultatBox.asp"), mark));
}

void TestGuiSearch::startedWithNumber_data()
{
    // clang-format off
    QTest::addColumn<QString>("given");
    // An empty string selects the refusal branch of the test; any other value is the grouped
    // number expected in the box and in the request.
    QTest::addColumn<QString>("searched"); // "" when refused
    QTest::newRow("ten digits") << "0123456789" << "01 23 45 67 89";
    QTest::newRow("words of the command line") << "01 23 45 67 89" << "01 23 45 67 89";
    // The link is percent-encoded: %20 stands for a space, so it reads +33 1 23 45 67 89. The
    // country code gives way to a leading 0, which makes the national number.
    QTest::newRow("tel: link") << "tel:+33%201%2023%2045%2067%2089" << "01 23 45 67 89";
    // "+33 (0)6" must give a single leading 0. This differs from a number pasted into the box,
    // where the digits 33 are kept as they are.
    QTest::newRow("+33 (0)") << "+33 (0)6 12 34 56 78" << "06 12 34 56 78";
    QTest::newRow("foreign") << "tel:+442079460958" << "";
    QTest::newRow("five digits") << "12345" << "";
    QTest::newRow("bare tel:") << "tel:" << "";
    // clang-format on
}

void TestGuiSearch::startedWithNumber()
{
    QFETCH(QString, given);
    QFETCH(QString, searched);
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    f.Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    // The number is handed to Load() as an argument of the program's start, so it is present
    // before the start-up requests have been made.
    auto w = f.Load(given);
    QVERIFY(w);
    if (searched.isEmpty()) {
        // The refusal can come some time after Load() returns, hence the wait. The whole list is
        // compared, so a second message would fail the test too.
        QTRY_COMPARE_WITH_TIMEOUT(f.seam().Titles(), QStringList{TitreRefusNumero()}, kWait);
        // The expected text is built with the same functions the lookup code offers. The test thus
        // ties the message to the reason for this number and to the number as given, while the
        // wording itself is not fixed here.
        QCOMPARE(f.seam().Messages().at(0).second, TexteRefusNumero(LireNumeroTransmis(given), given));
        QTest::qWait(300);
        // The complete log is searched here, start-up included, because a lookup at any moment
        // would be wrong for a refused number.
        QCOMPARE(IndexStartingWith(f.AllRequests(), QStringLiteral("/ResultatBox.asp")), -1);
        QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QString());
        QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled());
        return;
    }
    QVERIFY(f.WaitRequest(QStringLiteral("/ResultatBox.asp?num=") + searched + QLatin1Char('&')));
    QTRY_VERIFY_WITH_TIMEOUT(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled(), kWait);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), searched);
    QVERIFY(f.seam().Messages().isEmpty());
    // Once the start-up was over: after the banner, its last request.
    const QStringList requests = f.AllRequests();
    const int banner = IndexStartingWith(requests, QStringLiteral("/textes.htm"));
    const int lookup = IndexStartingWith(requests, QStringLiteral("/ResultatBox.asp"));
    // Both positions come from one reading of the log. The check for banner >= 0 keeps a banner
    // that was not requested (-1) from counting as an earlier one.
    QVERIFY2(banner >= 0 && lookup > banner, qPrintable(requests.join(QLatin1Char('\n'))));
    QCOMPARE(CountStartingWith(requests, QStringLiteral("/ResultatBox.asp")), 1);
}

void TestGuiSearch::handedNumberWaitsUntilFree_data()
{
    // The value selects one of three ways, in the test below, to keep the window occupied.
    QTest::addColumn<QString>("busy"); // what holds the window when the numbers come
    QTest::newRow("a lookup") << "lookup";
    QTest::newRow("a batch run") << "batch";
    QTest::newRow("a message box") << "message";
}

void TestGuiSearch::handedNumberWaitsUntilFree()
{
    QFETCH(QString, busy);
    SearchWindow f({QStringLiteral("--latency-ms"), QStringLiteral("600")});
    QVERIFY2(f.started(), qPrintable(f.error()));
    auto w = LoadIdleWindow(f);
    QVERIFY(w);
    const int mark = f.Mark();

    // Two numbers come while the window is busy; then it is free again.
    int lookupsWhileBusy = -1;
    // Both calls return at once and leave the window as it is. The second number takes the place
    // of the first, so just 07 12 34 56 78 is left to be searched.
    const auto handTwo = [&] {
        w->DemandeRecherche(QStringLiteral("tel:+33612345678"));
        w->DemandeRecherche(QStringLiteral("07 12 34 56 78"));
    };
    const auto stillWaiting = [&] {
        QTest::qWait(400); // a few turns of the wait for a free window
        // One reading of the log: the lookup in progress is logged once
        // answered, which may fall between two readings.
        const QStringList since = f.RequestsSince(mark);
        // The handed numbers start with 06 and 07, the window's own lookup with "01 ". Subtracting
        // leaves the handed ones: with the own lookup logged the count is 1 - 1 = 0, and a 07 sent
        // too early would make it 2 - 1 = 1.
        lookupsWhileBusy = CountStartingWith(since, QStringLiteral("/ResultatBox.asp?num=0"))
            - CountStartingWith(since, QStringLiteral("/ResultatBox.asp?num=01 "));
    };
    if (busy == QLatin1String("lookup")) {
        SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
        // The numbers come at 100 ms, and the pause of 400 ms ends near 500 ms, still within the
        // 600 ms the reply takes. Changing one of these times means checking the others.
        QTimer::singleShot(100, w.get(), [&] {
            handTwo();
            stillWaiting();
        });
        w->btRechercher_Click();
    } else if (busy == QLatin1String("batch")) {
        // No lookup runs here; the flag alone must hold the numbers back. The pause in
        // stillWaiting() turns the event loop, so the window has the chance to get it wrong.
        w->bTraitement = true;
        handTwo();
        stillWaiting();
        w->bTraitement = false;
    } else {
        QPointer<FrmMsgBox> open;
        bool over = false;
        // The handler notes the box and does not answer it, so it stays open as it would before a
        // user who has not reacted yet.
        MessageBoxSeam keepOpen([&open](FrmMsgBox *box) { open = box; });
        // AfficheMessage() does not return before its box is closed. The outer timer starts it
        // from the event loop, and the inner one, set beforehand, fires while the box is up. It
        // hands over the numbers and then closes the box, which lets the outer function finish.
        QTimer::singleShot(0, w.get(), [&] {
            QTimer::singleShot(50, w.get(), [&] {
                handTwo();
                stillWaiting();
                if (open)
                    open->close();
            });
            AfficheMessage(QStringLiteral("Copie effectuée"), QStringLiteral("Test"), w.get());
            over = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(over, kWait);
    }
    // The variable starts at -1, so this comparison also fails if the callback was not reached.
    QCOMPARE(lookupsWhileBusy, 0);

    // Free again: the last number only, put in the box and searched.
    QVERIFY(f.WaitRequest(QStringLiteral("/ResultatBox.asp?num=07 12 34 56 78&"), mark));
    QTRY_VERIFY_WITH_TIMEOUT(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled() && !w->bRechercheEnCours, kWait);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("07 12 34 56 78"));
    QTest::qWait(300);
    // The first number was replaced while it waited, so it must not be searched afterwards either.
    QCOMPARE(CountStartingWith(f.RequestsSince(mark), QStringLiteral("/ResultatBox.asp?num=06")), 0);
    QCOMPARE(CountStartingWith(f.RequestsSince(mark), QStringLiteral("/ResultatBox.asp?num=07")), 1);
}

// ---------------------------------------------------------------------------
// Outcomes

void TestGuiSearch::statusWords_data()
{
    // clang-format off
    QTest::addColumn<QStringList>("serviceArgs");
    // Mode, login and password go to Identify() before the window is loaded; the service arguments
    // apply when the service is started.
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("proche"); // RechercheNumero(true, true, -1), as the nearest-numbers page does
    // The address is relative to the service and percent-encoded as the browser reports it, a
    // space being %20.
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("title");

    const QString demo = QStringLiteral("DEMO");
    QTest::newRow("COMPTE: unknown login")
        << QStringList() << "2" << "PERSONNE" << "x" << "0123456789" << false
        << "err_compte_inexistant.asp?num=01%2023%2045%2067%2089" << "Compte inexistant";
    QTest::newRow("COMPTE: wrong password")
        << QStringList() << "2" << "DEMO" << "faux" << "0123456789" << false
        << "err_compte_inexistant.asp?num=01%2023%2045%2067%2089" << "Compte inexistant";
    // The page for a used-up account receives the login and the password besides the number; the
    // other status pages receive the number alone.
    QTest::newRow("CREDIT: subscriber identified")
        << QStringList() << "2" << "VIDE" << "vide" << "0123456789" << false
        << "err_compte_epuise.asp?num=01%2023%2045%2067%2089&login=VIDE&mdp=vide"
        << "Compte épuisé - Abonné identifié !";
    // The same CREDIT reply leads to another page and title when the search asks for the nearest
    // numbers, because there the subscriber was located and not identified.
    QTest::newRow("CREDIT: subscriber located")
        << QStringList() << "2" << "VIDE" << "vide" << "0123456780" << true
        << "err_compte_epuise_proche.asp?num=01%2023%2045%2067%2080&login=VIDE&mdp=vide"
        << "Compte épuisé - Abonné localisé !";
    QTest::newRow("IP: no account for this address")
        << QStringList{QStringLiteral("--ip-address"), QStringLiteral("127.0.0.2")} << "1" << "" << "" << "0123456789"
        << false << "err_compte_ip.asp?num=01%2023%2045%2067%2089" << "Erreur d'identification de compte";
    // For NONE the page depends on the number. A 06 number and an 08 number each have a page of
    // their own, and the remaining rows, a fixed number and the short ones, share err_proche.asp.
    QTest::newRow("NONE: mobile 06") << QStringList() << "2" << "DEMO" << "demo" << "0612345678" << false
                                     << "err_portable_introuvable.asp?num=06%2012%2034%2056%2078"
                                     << "Numéro non repertorié";
    QTest::newRow("NONE: 08 number") << QStringList() << "2" << "DEMO" << "demo" << "0899000000" << false
                                     << "err_fixe_introuvable.asp?num=08%2099%2000%2000%2000"
                                     << "Numéro non repertorié";
    QTest::newRow("NONE: fixed number") << QStringList() << "2" << "DEMO" << "demo" << "0123456780" << false
                                        << "err_proche.asp?num=01%2023%2045%2067%2080"
                                        << "Numéro non répertorié - Abonné localisable !";
    QTest::newRow("NONE: short number 36 16") << QStringList() << "2" << "DEMO" << "demo" << "3616" << false
                                              << "err_proche.asp?num=36%2016"
                                              << "Numéro non répertorié - Abonné localisable !";
    QTest::newRow("NONE: six digits 118 219") << QStringList() << "2" << "DEMO" << "demo" << "118219" << false
                                              << "err_proche.asp?num=118%20219"
                                              << "Numéro non répertorié - Abonné localisable !";
    // clang-format on
}

void TestGuiSearch::statusWords()
{
    QFETCH(QStringList, serviceArgs);
    QFETCH(QString, mode);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, number);
    QFETCH(bool, proche);
    QFETCH(QString, page);
    QFETCH(QString, title);

    SearchWindow f(serviceArgs);
    QVERIFY2(f.started(), qPrintable(f.error()));
    f.Identify(mode, login, password);
    auto w = f.Load();
    QVERIFY(w);
    // The home page must have finished loading first, so that a late navigation does not mix with
    // what the search does to the panes.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
    // A known list is put in place and shown before the search. The checks that the record is
    // hidden and the list unchanged would mean nothing with an empty window.
    w->ResultList = BuildResultList(kSentinelBlock);
    w->ResultIndex = 0;
    w->AfficheResultat(-1);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    SearchWindow::Type(w.get(), number);
    // The label gets a text the program does not use. If it still reads "avant" afterwards, the
    // status view has not written to it.
    Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->setText(QStringLiteral("avant"));

    const int mark = f.Mark();
    if (proche) {
        w->RechercheNumero(true, true, -1);
    } else {
        // The status may have said the account is missing: the search goes on regardless.
        w->btRechercher_Click();
    }

    // View 8: right pane and street view hidden, their title unchanged.
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("avant"));
    // The page in the result column under its title line.
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
    QVERIFY(!Ctl<QWidget>(w, QStringLiteral("pWB_Erreur"))->isHidden());
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(), title);
    // Everything before the "?" is taken as the page to wait for, such as err_proche.asp. The full
    // address with its parameters is compared afterwards, which gives a clearer message when just
    // a parameter differs.
    QVERIFY2(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur")), page.section(QLatin1Char('?'), 0, 0)),
             qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->LocationURL()));
    QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->LocationURL(), FrmMain::ServicePage(page));
    // The page is shown without scroll bars.
    QTRY_COMPARE_WITH_TIMEOUT(BodyOverflow(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))),
                              QStringLiteral("hidden|no"), kPageWait);

    // The list is left as it was; the units are not asked for again.
    QCOMPARE(w->ResultList, BuildResultList(kSentinelBlock));
    const QStringList requests = f.RequestsSince(mark);
    const int lookup = IndexStartingWith(requests, QStringLiteral("/ResultatBox.asp"));
    QVERIFY(lookup >= 0);
    // The search starts at the position of the lookup. A status request before it is allowed, one
    // after it is not, since a status word brings no records.
    QCOMPARE(IndexStartingWith(requests, QStringLiteral("/verifuser.asp"), lookup), -1);
    QVERIFY(!w->TimerPhone->isActive());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden());
    QVERIFY(f.seam().Messages().isEmpty());
}

void TestGuiSearch::lowerCaseStatusWords_data()
{
    QTest::addColumn<QByteArray>("reply");
    // A null string, not merely an empty one, marks the rows whose reply is no status word; the
    // test asks isNull().
    QTest::addColumn<QString>("page"); // null: handled as records (nothing shown)
    QTest::addColumn<QString>("title");
    QTest::newRow("credit") << QByteArray("credit")
                            << "err_compte_epuise.asp?num=01%2023%2045%2067%2089&login=DEMO&mdp=demo"
                            << "Compte épuisé - Abonné identifié !";
    // Upper and lower case are treated alike, also when mixed as in "None".
    QTest::newRow("None") << QByteArray("None") << "err_proche.asp?num=01%2023%2045%2067%2089"
                          << "Numéro non répertorié - Abonné localisable !";
    QTest::newRow("compte") << QByteArray("compte") << "err_compte_inexistant.asp?num=01%2023%2045%2067%2089"
                            << "Compte inexistant";
    QTest::newRow("ip") << QByteArray("ip") << "err_compte_ip.asp?num=01%2023%2045%2067%2089"
                        << "Erreur d'identification de compte";
    // The reply has to be the word and nothing else. With CR LF behind it or a space before it, it
    // is taken for a block of records, whose lines do end in CR LF.
    QTest::newRow("NONE with CR LF is no status") << QByteArray("NONE\r\n") << QString() << QString();
    QTest::newRow("NONE after a space is no status") << QByteArray(" NONE") << QString() << QString();
}

void TestGuiSearch::lowerCaseStatusWords()
{
    QFETCH(QByteArray, reply);
    QFETCH(QString, page);
    QFETCH(QString, title);
    // A service that answers in its own way: a scripted one.
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    // The lookup page gets the reply of the row, and every other path gets a small page, so the
    // browser can load the explanation page without an error.
    fake.setResponse(QStringLiteral("ResultatBox.asp"), FakeResponse::text(reply));
    fake.setFallback([](const RecordedRequest &) { return FakeResponse::text("<html><body>page</body></html>"); });
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    f.Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    // The window is built but not loaded, so it makes no start-up requests and the first one
    // recorded below is the lookup.
    FrmMain w;
    f.UseScriptedService(w, fake.baseUrl());
    w.ResultList = BuildResultList(kSentinelBlock);
    // Text set by the program is regrouped as well: the address expected below carries "01 23 45
    // 67 89" although no separator is set here.
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setText(QStringLiteral("0123456789"));
    w.btRechercher_Click();
    QVERIFY(fake.requestCount() >= 1);
    QCOMPARE(fake.requests().at(0).path, QStringLiteral("/ResultatBox.asp"));
    if (page.isNull()) {
        // A block of records with nothing to show: the column stays empty.
        QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
        QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
        QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden()
                && Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden()
                && Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden());
        // The sentinel list has been replaced here, unlike in the status rows, because the reply
        // was read as records, even though it gives nothing to show.
        QCOMPARE(w.ResultList, BuildResultList(QString::fromLatin1(reply)));
        return;
    }
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(), title);
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
    QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->LocationURL(), fake.baseUrl() + page);
    QCOMPARE(w.ResultList, BuildResultList(kSentinelBlock));
}

void TestGuiSearch::statusPageValuesArriveWhole()
{
    // A login and a password holding "&", "+", "%", "#" and a space reach the
    // explanation page as they are stored, not cut or changed.
    const QString login = QStringLiteral("A&B+C%#D");
    const QString password = QStringLiteral("p&ss+w%rd #1");
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    // CREDIT is the reply used because its page is the one that receives the login and the
    // password.
    fake.setResponse(QStringLiteral("ResultatBox.asp"), FakeResponse::text("CREDIT"));
    fake.setFallback([](const RecordedRequest &) { return FakeResponse::text("<html><body>page</body></html>"); });
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    f.Identify(QStringLiteral("2"), login, password);
    FrmMain w;
    f.UseScriptedService(w, fake.baseUrl());
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setText(QStringLiteral("0123456789"));
    w.btRechercher_Click();
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(),
             QStringLiteral("Compte épuisé - Abonné identifié !"));
    // The browser loads its page on its own time, after btRechercher_Click() has returned, so a
    // second request has to be waited for.
    QTRY_VERIFY_WITH_TIMEOUT(fake.requestCount() >= 2, kWait);
    const RecordedRequest lookup = fake.requests().at(0);
    QCOMPARE(lookup.queryCp1252("login"), login);
    QCOMPARE(lookup.queryCp1252("mdp"), password);
    RecordedRequest page;
    // The page is found by its path and not by its place, because a browser may ask for other
    // things as well. If it is not found, the default record remains and the path check below
    // fails.
    for (const RecordedRequest &r : fake.requests())
        if (r.path == QLatin1String("/err_compte_epuise.asp"))
            page = r;
    QCOMPARE(page.path, QStringLiteral("/err_compte_epuise.asp"));
    // Names and order are compared as a whole. A login cut at its "&" would show up here as an
    // extra parameter.
    QCOMPARE(page.queryNames(), (QList<QByteArray>{"num", "login", "mdp"}));
    QCOMPARE(page.queryCp1252("num"), QStringLiteral("01 23 45 67 89"));
    QCOMPARE(page.queryCp1252("login"), login);
    QCOMPARE(page.queryCp1252("mdp"), password);
}

void TestGuiSearch::offline_data()
{
    QTest::addColumn<bool>("details"); // through "Infos +" (no messages) rather than the search button
    QTest::newRow("search button") << false;
    QTest::newRow("Infos + tries anyway") << true;
}

void TestGuiSearch::offline()
{
    QFETCH(bool, details);
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    w->btRechercher_Click();
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden(), kWait);
    // The first search, made on line, leaves a record on screen and a list to compare with.
    // Without them "nothing changes" could not be checked.
    const QStringList before = w->ResultList;

    // Only the program's idea of the connection changes; the service keeps running and can still
    // answer.
    f.scope().online().Set(false);
    const int mark = f.Mark();
    if (!details) {
        w->btRechercher_Click();
        // This is the complete list of titles, so it also shows that the first search and the
        // start-up produced no message.
        QCOMPARE(f.seam().Titles(), QStringList{QStringLiteral("Perte de connexion")});
        QCOMPARE(f.seam().Messages().at(0).second,
                 QStringLiteral("Il semble que vous ne soyez plus connecté à internet.\r\n\r\nVeuillez Vérifier votre "
                                "connexion au réseau Internet avant de renouveler votre recherche."));
        // Nothing else changes on screen, and nothing is asked.
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
        QCOMPARE(w->ResultList, before);
        QCOMPARE(IndexStartingWith(f.RequestsSince(mark), QStringLiteral("/ResultatBox.asp")), -1);
        QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled());
        QVERIFY(!w->TimerPhone->isActive());
    } else {
        Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->click();
        QVERIFY(f.seam().Messages().isEmpty());
        // The detail request is the same lookup with plus=1 after the indicatif. It goes out
        // although the connection is reported as lost, and it succeeds because the service can in
        // fact be reached.
        QVERIFY(f.WaitRequest(QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&indicatif=0123&plus=1&"), mark));
        QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden(), kWait);
    }
}

void TestGuiSearch::failedTransfer_data()
{
    QTest::addColumn<QString>("fault"); // "500", "stopped", "silent"
    QTest::addColumn<QString>("title");
    // A part of the message that must occur in it; the title is compared in full.
    QTest::addColumn<QString>("says");
    // A cause the program knows is named; the others are the service's.
    QTest::newRow("HTTP 500") << "500" << kTransferTitle << "n'a pas répondu";
    QTest::newRow("service stopped") << "stopped" << "Connexion refusée" << "a refusé la connexion";
    QTest::newRow("no answer within the time-out") << "silent" << "Le service ne répond pas" << "n'a pas répondu dans le délai";
}

void TestGuiSearch::failedTransfer()
{
    QFETCH(QString, fault);
    QFETCH(QString, title);
    QFETCH(QString, says);
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    w->btRechercher_Click();
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden(), kWait);
    // A successful search comes first, so there is a list that the failing one could damage.
    const QStringList before = w->ResultList;

    FakeHttpServer fake;
    // For "stopped" the address stays the same and nobody listens there any more, so the
    // connection is refused. The other two faults need a server that accepts the connection and
    // then misbehaves, which is the scripted one.
    if (fault == QLatin1String("stopped")) {
        f.service().stop();
    } else {
        QVERIFY(fake.listen());
        if (fault == QLatin1String("500"))
            fake.setFallback(
                [](const RecordedRequest &) { return FakeResponse::withStatus(500, "<html>Erreur interne</html>"); });
        else
            fake.setFallback(
                [](const RecordedRequest &) { return FakeResponse::failing(FakeResponse::Fault::NeverAnswer); });
        // The address is changed after the good search, so the next request goes to the scripted
        // server. The short time-out keeps the row that gets no answer from lasting long.
        Config().serviceUrl = fake.baseUrl();
        w->Inet->setTimeoutMs(800);
    }
    SearchWindow::Type(w.get(), QStringLiteral("0612345678"));
    w->btRechercher_Click();

    // btRechercher_Click() has returned by now, so the failure has already been reported. One
    // failure must give one message.
    QCOMPARE(f.seam().Titles(), QStringList{title});
    const QString body = f.seam().Messages().at(0).second;
    QVERIFY2(body.contains(says), qPrintable(body));
    // The list of the last search is kept, the column is not left half drawn,
    // and the controls come back.
    QCOMPARE(w->ResultList, before);
    // The record of the first search is no longer on screen, although its list is still in memory:
    // a new search empties the column and a failed one does not fill it again.
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled()
            && Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isEnabled());
    QVERIFY(!w->TimerPhone->isActive());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->isHidden());
    // In the "stopped" row the scripted server was not started and has no requests, so at(0) would
    // reach into an empty list.
    if (fault != QLatin1String("stopped"))
        QCOMPARE(fake.requests().at(0).path, QStringLiteral("/ResultatBox.asp"));
}

void TestGuiSearch::failedDetailKeepsRecord()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    w->btRechercher_Click();
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden(), kWait);
    const QStringList before = w->ResultList;
    // The service is stopped after the record is shown, so the detail request is the one that
    // fails.
    f.service().stop();
    Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->click();
    QCOMPARE(f.seam().Titles(), QStringList{QStringLiteral("Connexion refusée")});
    // The restricted record stays on screen as it was.
    QCOMPARE(w->ResultList, before);
    // Unlike a new search, a detail request that fails must leave the column alone. The "Infos +"
    // button stays as well, so the user can try again.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), QStringLiteral("Pâtisserie Lefèvre"));
}

// ---------------------------------------------------------------------------
// The account's status before a search

void TestGuiSearch::confirmationBeforeSearch()
{
    // This one test follows an account through its states: awaiting at start, refused a search,
    // page closed, page brought back, confirmed, and searched. Each step relies on the one before
    // it.
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("ATTENTE"), QStringLiteral("attente"));
    QVERIFY2(w, qPrintable(f.error()));
    // The status is already known from the start-up, and it is this first entry that brings up the
    // confirmation page.
    QCOMPARE(w->EtatCompte, QStringList{QStringLiteral("CONFIRMATION;0")});
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")),
                       QStringLiteral("confirmation.asp?login=ATTENTE")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Validation de compte"));

    // Still awaiting: the status is asked again, and no search is made.
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    int mark = f.Mark();
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Return);
    QStringList requests = f.RequestsSince(mark);
    // The check is repeated at the search because the user may have confirmed in the meantime.
    // Exactly one request is expected, and its answer, still CONFIRMATION, ends the search.
    QCOMPARE(CountStartingWith(requests, QStringLiteral("/verifuser.asp?Login=ATTENTE")), 1);
    QCOMPARE(IndexStartingWith(requests, QStringLiteral("/ResultatBox.asp")), -1);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Validation de compte"));
    QVERIFY(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->isEnabled());

    // The page's own way out: the close face brings the home view back.
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->picture(), FaceFermer);
    Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->click();
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isHidden());
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));

    // Confirmed in the page: the next search checks once more and goes on.
    w->CreditRestant(); // still awaiting: the page comes back
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")),
                       QStringLiteral("confirmation.asp?login=ATTENTE")));
    QVERIFY(ClickPageButton(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))));
    // The whole log is searched, without a mark. That is enough, since valider=1 does not occur
    // before the button in the page is pressed. Waiting for it makes sure that the service knows
    // of the confirmation before the next search.
    QVERIFY(f.WaitRequest(QStringLiteral("/confirmation.asp?login=ATTENTE&valider=1")));
    mark = f.Mark();
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    requests = f.RequestsSince(mark);
    const int status = IndexStartingWith(requests, QStringLiteral("/verifuser.asp?Login=ATTENTE"));
    const int lookup = IndexStartingWith(requests, QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89"));
    // The order is the point here: the status is asked first, and the lookup follows in the same
    // click because the answer no longer says CONFIRMATION.
    QVERIFY2(status >= 0 && lookup > status, qPrintable(requests.join(QLatin1Char('\n'))));
    QCOMPARE(w->EtatCompte.value(0), QStringLiteral("ESSAI;9")); // the status asked after the records
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    // The confirmation page has left for the home view (or the map of the result).
    QVERIFY(
        !Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL().contains(QLatin1String("confirmation.asp")));
}

void TestGuiSearch::unknownStatusAskedFirst()
{
    // An off-line start leaves the status unknown; the first search asks for it, then goes on.
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    f.Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    f.scope().online().Set(false);
    auto w = f.Load();
    QVERIFY(w);
    QCOMPARE(f.seam().Titles(), QStringList{QStringLiteral("Problème de Connexion Internet")});
    // An empty list means that the status is unknown, which is different from an account that is
    // known to be missing or used up.
    QVERIFY(w->EtatCompte.isEmpty());
    f.scope().online().Set(true);

    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    const int mark = f.Mark();
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    const QStringList requests = f.RequestsSince(mark);
    const int status = IndexStartingWith(requests, QStringLiteral("/verifuser.asp?Login=DEMO"));
    const int lookup = IndexStartingWith(requests, QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89"));
    // One click makes both requests, in this order, so the user does not have to search a second
    // time after the status has been fetched.
    QVERIFY2(status >= 0 && lookup > status, qPrintable(requests.join(QLatin1Char('\n'))));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(!w->EtatCompte.isEmpty());

    // An account awaiting confirmation found that way stops the search.
    SearchWindow g;
    // A second service with its own log is used for the other account; marks taken from g apply to
    // that log and not to the one of f.
    QVERIFY2(g.started(), qPrintable(g.error()));
    // The first window is destroyed before the second is loaded, so the two do not run side by
    // side.
    w.reset();
    g.Identify(QStringLiteral("2"), QStringLiteral("ATTENTE"), QStringLiteral("attente"));
    f.scope().online().Set(false);
    auto w2 = g.Load();
    QVERIFY(w2);
    f.scope().online().Set(true);
    SearchWindow::Type(w2.get(), QStringLiteral("0123456789"));
    const int mark2 = g.Mark();
    Ctl<ImageButton>(w2, QStringLiteral("btRechercher"))->click();
    const QStringList requests2 = g.RequestsSince(mark2);
    // The status request goes out as for DEMO above, but the answer stops the search: no lookup is
    // logged, and the confirmation page takes the pane.
    QCOMPARE(CountStartingWith(requests2, QStringLiteral("/verifuser.asp?Login=ATTENTE")), 1);
    QCOMPARE(IndexStartingWith(requests2, QStringLiteral("/ResultatBox.asp")), -1);
    QCOMPARE(Ctl<QLabel>(w2, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Validation de compte"));
}

// The macro supplies the program's entry point for this class. The .moc file is included below it
// because a class with Q_OBJECT that is declared in a .cpp file needs its generated code compiled
// in the same file.
WEBVIEW_TEST_MAIN(TestGuiSearch)

#include "tst_gui_search.moc"
