// The main window for keyboard-only and screen-reader users, against a real
// olmero-service: on every view each visible command takes the focus and is
// reached by Tab in the screen's order; roles, names and actions as Qt's
// accessibility interfaces give them to the desktop; the focus kept when the
// control holding it hides; the keys of the message box; the shortcuts; and
// the events a screen reader speaks (results, status titles, the input
// balloon, messages, typing in the number box).
#include "batch/gui/FrmMainTraitement.h"
#include "chrome/Accessibilite.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "results/Records.h"
#include "shell/Cp1252.h"
#include "shell/gui/FormControls.h"
#include "support/Files.h"
#include "support/SearchWindow.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"

#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>

using namespace searchwindow;

namespace {

// What the window's announcer said, and where the focus stood then: a
// screen reader speaks a notification when it shows.
class Ecoute : public QObject {
public:
    // The filter sees the events of this one widget. Qt drops it when the Ecoute is destroyed, so
    // a test can keep the object on its stack.
    explicit Ecoute(QWidget *annonceur) : m_annonceur(annonceur) { annonceur->installEventFilter(this); }
    QStringList dites;
    QStringList focus;

    // Looks for the text inside each notification, not for an equal one, as a single announcement
    // may carry a name and a number together.
    bool contient(const QString &text) const
    {
        for (const QString &dit : dites)
            if (dit.contains(text))
                return true;
        return false;
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Both lists grow together, one entry for each Show, so dites.at(i) was said while
        // focus.at(i) had the focus. The name is read at that moment because a later announcement
        // may replace it. No focus is recorded as an empty string.
        if (event->type() == QEvent::Show) {
            dites << m_annonceur->accessibleName();
            focus << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString());
        }
        // False lets the event go on to the widget; the listener watches and must not stop the
        // notification from showing.
        return false;
    }

private:
    // Not owned: the widget belongs to the window, which must outlive the listener's use of it.
    QWidget *m_annonceur;
};

// A record of 19 fields; fields given by position override the defaults
// (a restricted record with "Infos +" for 3 units).
QString Record(const QString &nom, const QString &num, const QMap<int, QString> &values = {})
{
    QStringList f = {QStringLiteral("TROUVE"),
                     nom,
                     QStringLiteral("3 rue de la Paix"),
                     QStringLiteral("75002"),
                     QStringLiteral("Paris"),
                     num,
                     QString(),
                     QString()};
    // The list above fills indexes 0 to 7 and this loop 8 to 16, so the two values added
    // afterwards land at 17 (the units, 3) and 18.
    for (int i = 8; i <= 16; ++i)
        f << QStringLiteral("1");
    f[12] = QStringLiteral("1");
    f << QStringLiteral("3") << QStringLiteral("0");
    // QMap goes through its keys in ascending order. A key past the end first pads the list with
    // empty fields: with 19 fields, key 19 adds one and then overwrites it. A key within the list
    // replaces the default.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        while (f.size() <= it.key())
            f << QString();
        f[it.key()] = it.value();
    }
    // Nothing is escaped, so a value holding a semicolon would shift the fields after it.
    return f.join(QLatin1Char(';'));
}

// Overrides the restricted defaults to get the detailed panel. Fields 19 and 20, past the default
// 19 fields, each hold a former holder as lines split by CR LF: the name first, then the address.
QString FullRecord(const QString &nom, const QString &num)
{
    return Record(nom, num,
                  {{8, QStringLiteral("contact@exemple.fr")},
                   {9, QStringLiteral("45208963200017")},
                   {12, QStringLiteral("15/03/2021")},
                   {17, QStringLiteral("0")},
                   {18, QStringLiteral("1")},
                   {19, QStringLiteral("DURAND Michel\r\n12 rue de la Roquette\r\n75011 Paris")},
                   {20, QStringLiteral("Librairie Vasseur\r\n4 place des Vosges\r\n75004 Paris")}});
}

// Makes n short records that differ in name and in the last two digits of the number, 10 + i: five
// records end in 10 to 14. The kind goes in the first field, which lets the same list serve as
// found or as nearest numbers.
QStringList Liste(const QString &kind, int n)
{
    QStringList records;
    for (int i = 0; i < n; ++i)
        records << QStringLiteral("%1;NOM %2;1 rue A;75001;PARIS;01 23 45 67 %3;;;").arg(kind).arg(i).arg(10 + i);
    return records;
}

// The widget that holds the focus, named as the window knows it: a web
// view's page by the view's name.
QString NomDuFocus(FrmMain *w)
{
    // Inside a web view the focus sits on an inner widget whose name the window does not know, so
    // an ancestor test maps it to the view. Any other widget answers with its own name, and no
    // focus gives an empty string.
    QWidget *f = QApplication::focusWidget();
    for (QWidget *view : {static_cast<QWidget *>(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                          static_cast<QWidget *>(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))),
                          static_cast<QWidget *>(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur")))})
        if (f && view->isAncestorOf(f))
            return view->objectName();
    return f ? f->objectName() : QString();
}

// Visibility and enabling include the parents' state, so a control in a hidden panel does not
// count. A policy of click focus alone does not count either.
bool TakesTab(QWidget *w)
{
    return w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus);
}

// Tab from the site link round to it again: the names of the controls that
// took the focus, in order. A web page keeps Tab for its own links until
// its end, and then hands the focus on; here it is handed on at once.
QStringList TabWalk(FrmMain *w)
{
    // The starting link is entered as if by Tab and is the first entry of the walk, which ends
    // when the focus comes back to it.
    Ctl<QLabel>(w, QStringLiteral("lbl_AccederSite"))->setFocus(Qt::TabFocusReason);
    QStringList walk{NomDuFocus(w)};
    // The bound stops the walk if Tab gets stuck or circles without reaching the first control
    // again. The walk then holds repeated names, which callers must allow for.
    for (int i = 0; i < 120; ++i) {
        QWidget *focus = QApplication::focusWidget();
        if (!focus)
            break;
        const QString name = NomDuFocus(w);
        // The two names differ when NomDuFocus answered with an enclosing view, which is how the
        // walk knows that the focus is inside a page.
        if (name != focus->objectName()) { // inside a web view: what its page's end does
            // From where the Tab order put the page, past everything inside the view.
            QWidget *view = w->findChild<QWidget *>(name);
            // Follows the focus chain until it finds a widget outside the view that takes Tab and
            // does not pass its focus to a proxy. Coming back to the start also ends the loop, so
            // it finishes even when there is no such widget; the focus then stays where it was.
            QWidget *next = focus;
            do
                next = next->nextInFocusChain();
            while (next != focus && (view->isAncestorOf(next) || !TakesTab(next) || next->focusProxy()));
            next->setFocus(Qt::TabFocusReason);
        } else {
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        const QString now = NomDuFocus(w);
        // The first control is not added a second time, so a full round lists it once.
        if (now == walk.first())
            break;
        walk << now;
    }
    return walk;
}

} // namespace

// One service process serves the whole class, while each test, and each data row, gets a new scope
// from init(). Load() builds the window inside that scope, Montre() puts records on it and
// Traitement() runs the batch panel. The window is a local of the test, so it is gone before
// cleanup() drops the scope.
class TestGuiAccessibilite : public QObject {
    Q_OBJECT

    std::unique_ptr<ServiceProcess> m_service;
    // Must exist before Load(), Traitement() or a message box test uses it; init() makes it and
    // cleanup() drops it.
    std::unique_ptr<WindowTestScope> m_scope;

    // Returns null when the identification or the loading fails, since QVERIFY cannot be used in a
    // function that returns a value. Each caller checks the pointer before going on.
    std::unique_ptr<FrmMain> Load()
    {
        if (!m_scope->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo")))
            return {};
        auto w = m_scope->Load();
        if (w) {
            w->activateWindow();
            // The focus and key tests need an active window. A window that does not become active
            // is just reported here, so the log explains a focus failure that may follow.
            if (!QTest::qWaitForWindowActive(w.get(), kWait))
                qWarning("window not active");
        }
        return w;
    }

    // Records as the list keeps them (an empty last entry after the last
    // line of a reply).
    static void Montre(FrmMain *w, const QStringList &records, int resultIndex, int index)
    {
        // The list and the position are set first, then AfficheResultat draws from them.
        // resultIndex is the first record of the page. index is -1 for the ordinary display or the
        // position of one record to open: with five records, (2, -1) shows the middle page and (0,
        // 1) opens the second record.
        w->ResultList = records + QStringList{QString()};
        w->ResultIndex = resultIndex;
        w->AfficheResultat(index);
    }

    // A run of the batch panel over ten numbers; during shows it while it works.
    void Traitement(FrmMain *w, const std::function<void()> &during)
    {
        QStringList lines(10, QStringLiteral("01 23 45 67 89"));
        const QString source = m_scope->dir().filePath(QStringLiteral("liste.txt"));
        // Written in code page 1252 with CR LF line ends, the last line included. A failed QVERIFY
        // returns from this helper alone, not from the test that called it.
        QVERIFY(WriteAll(source, ToCp1252(lines.join(QLatin1String("\r\n")) + QLatin1String("\r\n"))));
        // Answers the request for a source file with the prepared path, so no dialog waits for a
        // user. The value returned is kept and set again after the run.
        const auto chooser = SetFichierSourceChooser([source](const FichierSourceDemande &) { return source; });
        bool done = false;
        // The observer picks one moment: the first report with the stop button showing and exactly
        // one number processed. By then nine of the ten lines are still to come, which leaves the
        // run going while during() works.
        const auto observer = SetBatchPanelObserver([&](FrmMain &, const BatchPanelState &s) {
            if (done || !s.stopVisible || s.traite != QLatin1String("1"))
                return;
            // Set before the wait below, which runs the event loop: a further report may arrive
            // during it and must not start during() again.
            done = true;
            // The controls show what the run reported a moment ago.
            QTRY_VERIFY_WITH_TIMEOUT(!Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->isHidden(), kWait);
            during();
        });
        w->TraitementFichier(true);
        // The observer refers to locals of this function, so it has to be replaced before they go
        // out of scope.
        SetBatchPanelObserver(observer);
        SetFichierSourceChooser(chooser);
        // Without this check, a run that never reached the expected state would skip during() and
        // all its checks, and still pass.
        QVERIFY(done);
    }

private slots:
    void initTestCase()
    {
        // The service has to be running before the configuration is pointed at it. QVERIFY2 stops
        // the class here if it does not start, with the process's own error text.
        m_service = std::make_unique<ServiceProcess>();
        QVERIFY2(m_service->start(), qPrintable(m_service->errorString()));
        PointConfigAtService(*m_service);
    }
    void init()
    {
        m_scope = std::make_unique<WindowTestScope>();
        QVERIFY(m_scope->isValid());
        PointConfigAtService(*m_service);
    }
    // Runs after a failed test too, so no scope is carried over to the next row.
    void cleanup() { m_scope.reset(); }

    void tabReachesEveryCommand_data();
    void tabReachesEveryCommand();
    void rolesAndNames_data();
    void rolesAndNames();
    void messageBoxRolesAndKeys_data();
    void messageBoxRolesAndKeys();
    void focusKeptWhenItsControlHides_data();
    void focusKeptWhenItsControlHides();
    void focusKeptWhenTheBatchEnds();
    void shortcuts_data();
    void shortcuts();
    void shortcutsLeaveTheNumberBoxItsKeys();
    void announcements_data();
    void announcements();
    void formerHoldersFromTheKeyboard();
    void typingRegroupsInPlace();
    void webAccessibilityAskedUnlessSet_data();
    void webAccessibilityAskedUnlessSet();
};

// ---------------------------------------------------------------------------
// Tab

void TestGuiAccessibilite::tabReachesEveryCommand_data()
{
    QTest::addColumn<QString>("view");
    QTest::addColumn<QStringList>("commands"); // the view's own, in the screen's order

    // The commands around the views, which stay in the same order on each of them. A row adds its
    // own commands after these, and the order of the names is part of what is tested.
    const QStringList top = {
        QStringLiteral("lbl_AccederSite"), QStringLiteral("btRéduire"),  QStringLiteral("btQuitter"),
        QStringLiteral("btAccueil"),       QStringLiteral("btOptions"),  QStringLiteral("btMentions"),
        QStringLiteral("btSignaler"),      QStringLiteral("btPartager"), QStringLiteral("btApropos"),
        QStringLiteral("sNumero"),         QStringLiteral("btTexte"),    QStringLiteral("btRechercher"),
        QStringLiteral("btCompte"),        QStringLiteral("btCredits")};
    const QStringList actions = {QStringLiteral("Img_Envoyer"), QStringLiteral("Img_Copie"),
                                 QStringLiteral("Img_Impr")};
    const QString map = QStringLiteral("WB_Plan"), street = QStringLiteral("WB_SV");
    QTest::newRow("home") << QStringLiteral("home") << top + QStringList{map, street};
    QTest::newRow("one record") << QStringLiteral("record")
                                << top + actions
            + QStringList{QStringLiteral("Img_1R_Num"), QStringLiteral("Img_1R_Loupe"),
                          QStringLiteral("Img_1R_InfoPlus"), map, street};
    // The page is the middle one of three, so both paging links are expected, after the two
    // records' buttons and before the maps.
    QTest::newRow("a list") << QStringLiteral("list")
                            << top
            + QStringList{QStringLiteral("Img_R1_Num"),
                          QStringLiteral("Img_R1_Loupe"),
                          QStringLiteral("Img_R2_Num"),
                          QStringLiteral("Img_R2_Loupe"),
                          QStringLiteral("lbl_EnregPrecedent"),
                          QStringLiteral("lbl_EnregSuivant"),
                          map,
                          street};
    // The list starts at record 0, so there is a link to the next page and none to the previous
    // one. Each paging picture is expected right after the buttons of its own record.
    QTest::newRow("nearest numbers") << QStringLiteral("nearest")
                                     << top
            + QStringList{QStringLiteral("Img_R1_Num"),
                          QStringLiteral("Img_R1_Loupe"),
                          QStringLiteral("PIC_R1_Precedent"),
                          QStringLiteral("Img_R2_Num"),
                          QStringLiteral("Img_R2_Loupe"),
                          QStringLiteral("PIC_R2_NumSuivant"),
                          QStringLiteral("lbl_EnregSuivant"),
                          map,
                          street};
    // Two records are loaded, which is why the button that leads back to the results is expected;
    // with a single record it is hidden.
    QTest::newRow("full record") << QStringLiteral("full")
                                 << top + actions
            + QStringList{QStringLiteral("Img_1P_Num"),
                          QStringLiteral("Img_1P_Loupe"),
                          QStringLiteral("lbl_1P_Anciens1"),
                          QStringLiteral("lbl_1P_Anciens2"),
                          map,
                          street};
    // The fields before their Valider.
    QTest::newRow("options") << QStringLiteral("options")
                             << top
            + QStringList{QStringLiteral("Ident_Login"), QStringLiteral("Login"), QStringLiteral("MDP"),
                          QStringLiteral("lbl_OptionInscription"), QStringLiteral("Simultanees"),
                          QStringLiteral("Bt_Valider")};
    // The close button over the page, then the page.
    QTest::newRow("a page") << QStringLiteral("page") << top + QStringList{QStringLiteral("Bt_Valider"), map};
    // The panel takes the place of the maps, so the stop button is the one command expected after
    // the common ones.
    QTest::newRow("batch running") << QStringLiteral("running")
                                   << top + QStringList{QStringLiteral("bt_StopperTraitement")};
    QTest::newRow("batch finished") << QStringLiteral(
        "finished") << top + QStringList{QStringLiteral("bt_AccederResultat"), QStringLiteral("bt_Trait_Fermer")};
}

void TestGuiAccessibilite::tabReachesEveryCommand()
{
    QFETCH(QString, view);
    QFETCH(QStringList, commands);
    auto w = Load();
    QVERIFY(w);

    // Kept outside the lambda so that the last line of the test can print the route of a walk that
    // failed.
    QStringList walk;
    // A lambda, because the running batch must be checked from inside the run, while the other
    // views are checked after their setup. A failed check returns from the lambda alone.
    const auto check = [&] {
        walk = TabWalk(w.get());
        // Each command of the view takes the focus, by Tab, in the screen's order.
        QStringList reached;
        // Keeps the listed names in the order in which Tab first reached them and drops the rest.
        // Extra controls in the walk therefore do no harm here, while a missing or misplaced one
        // makes the comparison fail.
        for (const QString &name : std::as_const(walk))
            if (commands.contains(name) && !reached.contains(name))
                reached << name;
        QCOMPARE(reached, commands);
        // And so does every visible command of the window, listed or not.
        const auto buttons = w->findChildren<ImageButton *>();
        // Catches a button that was added to a view but not to the table. Indicators are left out
        // because they are pictures with nothing to press.
        for (ImageButton *button : buttons)
            if (button->isVisible() && !button->isIndicator())
                QVERIFY2(walk.contains(button->objectName()), qPrintable(button->objectName()));
        // The same for clickable labels, which take the focus only if they have been given a focus
        // policy.
        const auto links = w->findChildren<ClickLabel *>();
        for (ClickLabel *link : links)
            if (link->isVisible())
                QVERIFY2(walk.contains(link->objectName()), qPrintable(link->objectName()));
    };

    // Opens the second of two restricted records, which shows the simple result panel. The checks
    // after each setup make sure that the walk is made over the intended view and not over the
    // home page.
    if (view == QLatin1String("record")) {
        Montre(w.get(),
               {Record(QStringLiteral("DUPONT Jean"), QStringLiteral("01 42 00 00 01")),
                Record(QStringLiteral("MARTIN Paul"), QStringLiteral("01 42 00 00 02"))},
               0, 1);
        QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isVisible()
                && Ctl<ImageButton>(w, QStringLiteral("Img_1R_Loupe"))->isVisible());
    } else if (view == QLatin1String("full")) {
        Montre(w.get(),
               {FullRecord(QStringLiteral("DUPONT Jean"), QStringLiteral("01 42 00 00 01")),
                Record(QStringLiteral("MARTIN Paul"), QStringLiteral("01 42 00 00 02"))},
               0, 0);
        QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isVisible()
                && Ctl<ImageButton>(w, QStringLiteral("Img_1P_Loupe"))->isVisible());
    } else if (view == QLatin1String("list")) {
        // Starting at record 2 of five, the page shows records 2 and 3, with 0 and 1 before it and
        // 4 after it: hence both links.
        Montre(w.get(), Liste(QStringLiteral("TROUVE"), 5), 2, -1);
        QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent"))->isVisible()
                && Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->isVisible());
    } else if (view == QLatin1String("nearest")) {
        Montre(w.get(), Liste(QStringLiteral("PROCHE"), 5), 0, -1);
        QVERIFY(Ctl<ImageButton>(w, QStringLiteral("PIC_R1_Precedent"))->isVisible());
    } else if (view == QLatin1String("options")) {
        w->btOptions_Click();
        QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isVisible());
    } else if (view == QLatin1String("page")) {
        w->btMentions_Click();
        // The walk goes through the page's view, so it waits until the page has loaded.
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("mentionslegales.asp")));
    }
    if (view == QLatin1String("running")) {
        // The checks run from the observer, while the service is still working through the list.
        Traitement(w.get(), check);
    } else if (view == QLatin1String("finished")) {
        // Pressing stop after the first number ends the run early and leaves the finished panel
        // up. The checks come after the helper has returned, when that panel is settled.
        Traitement(w.get(), [&] { Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->click(); });
        QVERIFY(Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->isVisible());
        check();
    } else {
        check();
    }
    if (QTest::currentTestFailed())
        qWarning("Tab went: %s", qPrintable(walk.join(QLatin1String(", "))));
}

// ---------------------------------------------------------------------------
// Roles and names

void TestGuiAccessibilite::rolesAndNames_data()
{
    // The column types must match what the rows stream in, which is why the role travels as an
    // int.
    QTest::addColumn<QString>("object");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pressable");

    // The object's name doubles as the row's tag. It is decoded as UTF-8 because some names have
    // accents, such as btRéduire.
    const auto row = [](const char *object, QAccessible::Role role, const QString &name, bool pressable) {
        QTest::newRow(object) << QString::fromUtf8(object) << int(role) << name << pressable;
    };
    row("frmMain", QAccessible::Window, QStringLiteral("Trivane"), false);
    row("btRéduire", QAccessible::Button, QStringLiteral("Réduire"), true);
    row("lbl_AccederSite", QAccessible::Link, QStringLiteral("Accéder au site Olmero"), true);
    row("lbl_OptionInscription", QAccessible::Link, QStringLiteral("Cliquez ici pour vous inscrire"), true);
    row("lbl_EnregPrecedent", QAccessible::Link, QStringLiteral("Page précédente"), true);
    row("lbl_EnregSuivant", QAccessible::Link, QStringLiteral("Page suivante"), true);
    // Editable text is not pressable: the box takes keys, and the search has its own button.
    row("sNumero", QAccessible::EditableText, QStringLiteral("Numéro de téléphone"), false);
    // The paging pictures are named by what they read.
    row("PIC_R1_Precedent", QAccessible::Button, QStringLiteral("Numéro précédent"), true);
    row("PIC_R2_NumSuivant", QAccessible::Button, QStringLiteral("Numéro suivant"), true);
    row("Img_R1_Loupe", QAccessible::Button, QStringLiteral("Informations détaillées"), true);
    row("Img_R2_Num", QAccessible::Button, QStringLiteral("Afficher le plan"), true);
    row("Img_1R_InfoPlus", QAccessible::Button, QStringLiteral("Infos +"), true);
    row("Img_1P_Loupe", QAccessible::Button, QStringLiteral("Retour aux résultats"), true);
    row("bt_StopperTraitement", QAccessible::Button, QStringLiteral("Arrêter le traitement"), true);
    row("bt_AccederResultat", QAccessible::Button, QStringLiteral("Accéder au résultat"), true);
    row("bt_Trait_Fermer", QAccessible::Button, QStringLiteral("Fermer"), true);
    // Indicators are pictures, with nothing to press.
    row("Img_1R_PlusMail", QAccessible::Graphic, QStringLiteral("Email de l'abonné"), false);
    row("Img_1P_AncienProprio", QAccessible::Graphic, QStringLiteral("Anciens propriétaires de ce numéro de téléphone"),
        false);
    row("Img_1R_AntiProspection", QAccessible::Graphic, QStringLiteral("Opposé au marketing direct"), false);
    row("Img_1P_AntiProspection", QAccessible::Graphic, QStringLiteral("Opposé au marketing direct"), false);
    // Every panel is named.
    row("Pic_R1", QAccessible::Grouping, QStringLiteral("Premier résultat de la page"), false);
    row("Pic_R2", QAccessible::Grouping, QStringLiteral("Second résultat de la page"), false);
    row("Pic_1R", QAccessible::Grouping, QStringLiteral("Résultat"), false);
    row("PIC_1P", QAccessible::Grouping, QStringLiteral("Résultat détaillé"), false);
    row("frmOptions", QAccessible::Grouping, QStringLiteral("Options"), false);
    row("PIC_Traitement", QAccessible::Grouping, QStringLiteral("Traitement automatique de fichier"), false);
    row("pbTraitement", QAccessible::ProgressBar, QStringLiteral("Progression du traitement"), false);
}

void TestGuiAccessibilite::rolesAndNames()
{
    QFETCH(QString, object);
    QFETCH(int, role);
    QFETCH(QString, name);
    QFETCH(bool, pressable);
    auto w = Load();
    QVERIFY(w);
    // findChild() looks at descendants and not at the window itself, so the window is matched by
    // its own name first.
    QObject *o = object == w->objectName() ? w.get() : w->findChild<QWidget *>(object);
    QVERIFY2(o, qPrintable(object));
    // No result, options or batch panel is opened beforehand, so a control must have its role and
    // name from the moment the window is loaded.
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(o);
    QVERIFY(iface);
    QCOMPARE(int(iface->role()), role);
    QCOMPARE(iface->text(QAccessible::Name), name);
    QAccessibleActionInterface *actions = iface->actionInterface();
    // A control without an action interface counts as not pressable, just like one whose actions
    // do not include press.
    const bool press = actions && actions->actionNames().contains(QAccessibleActionInterface::pressAction());
    QCOMPARE(press, pressable);
}

// ---------------------------------------------------------------------------
// Message box

void TestGuiAccessibilite::messageBoxRolesAndKeys_data()
{
    // An empty list of choices makes a plain message and a filled one a question. The chosen
    // column is compared for questions alone; -1 is the answer when the box closes without a
    // choice.
    QTest::addColumn<QStringList>("choices");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("autoRepeat");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("chosen");

    const QStringList none;
    const QStringList two = {QStringLiteral("Reprendre"), QStringLiteral("Recommencer")};
    QTest::newRow("message, Escape") << none << int(Qt::Key_Escape) << false << true << -1;
    // An auto-repeated Return comes from a key that was already down when the box opened. It must
    // not dismiss a message that the user has had no time to read.
    QTest::newRow("message, Return held from before") << none << int(Qt::Key_Return) << true << false << -1;
    QTest::newRow("question, Escape") << two << int(Qt::Key_Escape) << false << true << -1;
    // Return goes to the focused choice; on the box itself it chooses nothing.
    QTest::newRow("question, Return") << two << int(Qt::Key_Return) << false << false << -1;
}

void TestGuiAccessibilite::messageBoxRolesAndKeys()
{
    QFETCH(QStringList, choices);
    QFETCH(int, key);
    QFETCH(bool, autoRepeat);
    QFETCH(bool, closes);
    QFETCH(int, chosen);

    bool closedByKey = false;
    // Neither a position in the choices nor the -1 of a box closed without a choice, so a call
    // that set nothing would show.
    int answer = -2;
    // The callback has to be in place before the box is opened further down. It does its work
    // while the box is up, and the results are read once the call that opened it has returned.
    m_scope->FreshSeam([&](FrmMsgBox *box) {
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
        // A message is announced as an alert, while a question is a dialog because it waits for an
        // answer.
        QCOMPARE(int(iface->role()), int(choices.isEmpty() ? QAccessible::AlertMessage : QAccessible::Dialog));
        QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Perte de connexion"));
        // The description has plain line feeds where the text given has CR LF; the body label,
        // checked next, keeps the text as it was given.
        QCOMPARE(iface->text(QAccessible::Description), QStringLiteral("Ligne une.\n\nLigne deux."));
        // The body is a text of the box too.
        QAccessibleInterface *body = QAccessible::queryAccessibleInterface(box->lblTexte());
        QCOMPARE(body->text(QAccessible::Name), QStringLiteral("Ligne une.\r\n\r\nLigne deux."));
        // The event is built by hand because QTest::keyClick() has no way to mark a key as
        // auto-repeated. It goes to the box itself, not to a focused button.
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString(), autoRepeat);
        QApplication::sendEvent(box, &press);
        // Read before the fallback close below, so that it tells what the key did. The fallback
        // ends the box in the rows where the key must leave it open.
        closedByKey = box->IsClosed();
        if (!closedByKey)
            box->close();
    });
    if (choices.isEmpty())
        AfficheMessage(QStringLiteral("Perte de connexion"), QStringLiteral("Ligne une.\r\n\r\nLigne deux."));
    else
        answer = AfficheChoix(QStringLiteral("Perte de connexion"), QStringLiteral("Ligne une.\r\n\r\nLigne deux."),
                              choices);
    QCOMPARE(closedByKey, closes);
    // In the Return row the key does nothing and the test closes the box itself, which still has
    // to give -1 and not the first choice.
    if (!choices.isEmpty())
        QCOMPARE(answer, chosen);
}

// ---------------------------------------------------------------------------
// Focus

void TestGuiAccessibilite::focusKeptWhenItsControlHides_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("pressed"); // the focused control, pressed with Space
    QTest::addColumn<QString>("expected");

    // From the page at record 2 of five, the next page starts at 4 and is the last. The link just
    // pressed hides, and its neighbour is the nearest control of the same use.
    QTest::newRow("last page: the other paging link")
        << QStringLiteral("list") << QStringLiteral("lbl_EnregSuivant") << QStringLiteral("lbl_EnregPrecedent");
    // The opposite way: the page before starts at 0, so the link to the previous page hides.
    QTest::newRow("first page: the other paging link")
        << QStringLiteral("list") << QStringLiteral("lbl_EnregPrecedent") << QStringLiteral("lbl_EnregSuivant");
    QTest::newRow("a record opened: its way back")
        << QStringLiteral("list") << QStringLiteral("Img_R2_Loupe") << QStringLiteral("Img_1P_Loupe");
    QTest::newRow("back to the list: the first record")
        << QStringLiteral("detail") << QStringLiteral("Img_1P_Loupe") << QStringLiteral("Img_R1_Loupe");
    QTest::newRow("a page closed: the number box")
        << QStringLiteral("page") << QStringLiteral("Bt_Valider") << QStringLiteral("sNumero");
}

void TestGuiAccessibilite::focusKeptWhenItsControlHides()
{
    QFETCH(QString, setup);
    QFETCH(QString, pressed);
    QFETCH(QString, expected);
    auto w = Load();
    QVERIFY(w);
    // The list is set at its middle page, so that one press reaches either end. The detail setup
    // opens the second record of the same list.
    if (setup == QLatin1String("list"))
        Montre(w.get(), Liste(QStringLiteral("TROUVE"), 5), 2, -1);
    else if (setup == QLatin1String("detail"))
        Montre(w.get(), Liste(QStringLiteral("TROUVE"), 5), 0, 1);
    else
        w->btMentions_Click();
    QWidget *control = w->findChild<QWidget *>(pressed);
    QVERIFY(control && control->isVisible());
    control->setFocus(Qt::TabFocusReason);
    // Makes sure that the control really took the focus; otherwise the press below would prove
    // nothing about where the focus goes.
    QCOMPARE(QApplication::focusWidget(), control);
    QTest::keyClick(control, Qt::Key_Space);
    // The control must be hidden as soon as the key has been handled, whereas the focus may settle
    // a little later, hence the wait on the next line.
    QVERIFY(!control->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(NomDuFocus(w.get()), expected, kWait);
}

void TestGuiAccessibilite::focusKeptWhenTheBatchEnds()
{
    auto w = Load();
    QVERIFY(w);
    // Stop pressed from the keyboard hides itself: the result's folder button
    // takes its place, and the focus.
    Traitement(w.get(), [&] {
        // The button is given the focus first, as the test is about a control that hides while
        // holding it. A mouse click would not show that the keyboard works.
        Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement"))->setFocus(Qt::TabFocusReason);
        QTest::keyClick(Ctl<ImageButton>(w, QStringLiteral("bt_StopperTraitement")), Qt::Key_Space);
    });
    QTRY_COMPARE_WITH_TIMEOUT(NomDuFocus(w.get()), QStringLiteral("bt_AccederResultat"), kWait);
    // Escape closes the finished run's panel; the focus goes to the number box.
    Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer"))->setFocus(Qt::TabFocusReason);
    // The key goes to the focused close button, and the panel must close without that button being
    // pressed.
    QTest::keyClick(Ctl<ImageButton>(w, QStringLiteral("bt_Trait_Fermer")), Qt::Key_Escape);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_Traitement"))->isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(NomDuFocus(w.get()), QStringLiteral("sNumero"), kWait);
}

// ---------------------------------------------------------------------------
// Shortcuts

void TestGuiAccessibilite::shortcuts_data()
{
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QKeySequence>("keys");
    QTest::addColumn<QString>("tooltipOf"); // the control whose tooltip names the keys
    // The name of the keys as the tooltip writes it in French, such as Ctrl+Maj+C for
    // Ctrl+Shift+C. An empty name skips the tooltip check.
    QTest::addColumn<QString>("named");

    QTest::newRow("number box") << QStringLiteral("record") << QKeySequence(QStringLiteral("Ctrl+L"))
                                << QStringLiteral("sNumero") << QStringLiteral("Ctrl+L");
    QTest::newRow("copy") << QStringLiteral("record") << QKeySequence(QStringLiteral("Ctrl+Shift+C"))
                          << QStringLiteral("Img_Copie") << QStringLiteral("Ctrl+Maj+C");
    QTest::newRow("print") << QStringLiteral("record") << QKeySequence(QStringLiteral("Ctrl+P"))
                           << QStringLiteral("Img_Impr") << QStringLiteral("Ctrl+P");
    QTest::newRow("e-mail") << QStringLiteral("record") << QKeySequence(QStringLiteral("Ctrl+Shift+E"))
                            << QStringLiteral("Img_Envoyer") << QStringLiteral("Ctrl+Maj+E");
    QTest::newRow("next page") << QStringLiteral("list") << QKeySequence(QStringLiteral("Ctrl+PgDown"))
                               << QStringLiteral("lbl_EnregSuivant") << QStringLiteral("Ctrl+Pg suiv");
    QTest::newRow("previous page") << QStringLiteral("list") << QKeySequence(QStringLiteral("Ctrl+PgUp"))
                                   << QStringLiteral("lbl_EnregPrecedent") << QStringLiteral("Ctrl+Pg préc");
    QTest::newRow("options closed") << QStringLiteral("options") << QKeySequence(QStringLiteral("Esc"))
                                    << QStringLiteral("Bt_Valider") << QString();
    QTest::newRow("page closed") << QStringLiteral("page") << QKeySequence(QStringLiteral("Esc"))
                                 << QStringLiteral("Bt_Valider") << QStringLiteral("Échap");
}

void TestGuiAccessibilite::shortcuts()
{
    QFETCH(QString, setup);
    QFETCH(QKeySequence, keys);
    QFETCH(QString, tooltipOf);
    QFETCH(QString, named);
    auto w = Load();
    QVERIFY(w);
    if (setup == QLatin1String("record"))
        Montre(w.get(), {Record(QStringLiteral("DUPONT Jean"), QStringLiteral("01 42 00 00 01"))}, 0, -1);
    else if (setup == QLatin1String("list"))
        Montre(w.get(), Liste(QStringLiteral("TROUVE"), 5), 2, -1);
    else if (setup == QLatin1String("options"))
        w->btOptions_Click();
    else
        w->btMentions_Click();
    QWidget *named_ = w->findChild<QWidget *>(tooltipOf);
    QVERIFY(named_);
    if (!named.isEmpty())
        QVERIFY2(named_->toolTip().contains(QLatin1Char('(') + named + QLatin1Char(')')),
                 qPrintable(named_->toolTip()));

    // From another control than the number box, as a user who has tabbed away.
    Ctl<ImageButton>(w, QStringLiteral("btCompte"))->setFocus(Qt::TabFocusReason);
    // Emptied so that text left by an earlier row or another program cannot satisfy the copy
    // check.
    QApplication::clipboard()->clear();
    const int indexBefore = w->ResultIndex;
    // The keys are sent to the account button, which has no use for them, so a result shows that
    // the shortcut works for the whole window.
    QTest::keySequence(QApplication::focusWidget(), keys);
    // The branches below go by the row's tag. Renaming a row without changing its branch would
    // send it to the last one, which checks that a page or the options have closed.
    const QString tag = QString::fromLatin1(QTest::currentDataTag());
    if (tag == QLatin1String("number box")) {
        QCOMPARE(QApplication::focusWidget(), Ctl<QLineEdit>(w, QStringLiteral("sNumero")));
    } else if (tag == QLatin1String("copy")) {
        QVERIFY2(QApplication::clipboard()->text().contains(QStringLiteral("DUPONT Jean")),
                 qPrintable(QApplication::clipboard()->text()));
    } else if (tag == QLatin1String("print")) {
        // The scope records what the window asks to open, so the print page is checked by its
        // address alone, and exactly one request is expected.
        QCOMPARE(m_scope->opened().size(), 1);
        QVERIFY2(m_scope->opened().first().contains(QStringLiteral("print.asp?DATAS=")),
                 qPrintable(m_scope->opened().first()));
    } else if (tag == QLatin1String("e-mail")) {
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Envoyer le résultat par email"));
    } else if (tag == QLatin1String("next page")) {
        // A page holds two records: the list starts at 2, so this goes to 4 and the previous page
        // to 0.
        QCOMPARE(w->ResultIndex, indexBefore + 2);
    } else if (tag == QLatin1String("previous page")) {
        QCOMPARE(w->ResultIndex, indexBefore - 2);
    } else {
        // Shared by the two Escape rows: whichever view was open, the options panel and the close
        // button are gone and the title is back to its usual text.
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isVisible());
        QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))->isVisible());
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    }
}

void TestGuiAccessibilite::shortcutsLeaveTheNumberBoxItsKeys()
{
    auto w = Load();
    QVERIFY(w);
    QList<QKeySequence> editing;
    // Each standard action may have several key sequences, and they differ between desktops, so
    // the bindings of the running platform are collected.
    for (QKeySequence::StandardKey key :
         {QKeySequence::Copy, QKeySequence::Cut, QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo,
          QKeySequence::SelectAll, QKeySequence::MoveToStartOfLine, QKeySequence::MoveToEndOfLine,
          QKeySequence::MoveToNextWord, QKeySequence::MoveToPreviousWord, QKeySequence::SelectStartOfLine,
          QKeySequence::SelectEndOfLine, QKeySequence::Delete, QKeySequence::DeleteStartOfWord,
          QKeySequence::DeleteEndOfWord, QKeySequence::Backspace, QKeySequence::MoveToNextChar,
          QKeySequence::MoveToPreviousChar})
        editing << QKeySequence::keyBindings(key);
    const auto shortcuts = w->findChildren<QShortcut *>();
    // The table of shortcuts above uses seven different key sequences. The count also keeps the
    // loop below from passing on an empty list.
    QVERIFY(shortcuts.size() >= 7);
    for (QShortcut *shortcut : shortcuts)
        for (const QKeySequence &keys : shortcut->keys())
            QVERIFY2(!editing.contains(keys), qPrintable(keys.toString()));

    // Ctrl+C in the box copies the box's selection, even with a result shown.
    Montre(w.get(), {Record(QStringLiteral("DUPONT Jean"), QStringLiteral("01 42 00 00 01"))}, 0, -1);
    // The box groups the four digits as it receives them, so the copied selection is "06 12", with
    // its space. The record shown has a copy command of its own, which must not take over the
    // clipboard.
    SearchWindow::Type(w.get(), QStringLiteral("0612"));
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setFocus();
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->selectAll();
    QTest::keySequence(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), QKeySequence::Copy);
    QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("06 12"));
}

// ---------------------------------------------------------------------------
// What a screen reader is told

void TestGuiAccessibilite::announcements_data()
{
    // Each text in spoken must occur somewhere in what was said; they need not be the whole
    // announcement.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("spoken");

    QTest::newRow("a record") << QStringLiteral("0123456789")
                              << QStringList{QStringLiteral("Pâtisserie Lefèvre"), QStringLiteral("01 23 45 67 89")};
    QTest::newRow("a status title") << QStringLiteral("0123456780")
                                    << QStringList{QStringLiteral("Numéro non répertorié - Abonné localisable !")};
    // Two digits are not a valid count, so Return shows the balloon and both its title and its
    // advice have to be spoken.
    QTest::newRow("the input balloon") << QStringLiteral("12")
                                       << QStringList{QStringLiteral("Le numéro saisi n'est pas correct !"),
                                                      QStringLiteral("4, 6 ou 10 chiffres")};
}

void TestGuiAccessibilite::announcements()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, spoken);
    auto w = Load();
    QVERIFY(w);
    QWidget *annonceur = Annonceur(w.get());
    QVERIFY(annonceur);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(annonceur);
    QCOMPARE(iface->role(), QAccessible::Notification);
    // Created before anything is typed, so that no announcement is missed.
    Ecoute ecoute(annonceur);
    SearchWindow::Type(w.get(), typed);
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setFocus();
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Return);
    // The search goes through the service and answers later, so each text is awaited. On a failure
    // the message lists what was said up to then.
    for (const QString &text : std::as_const(spoken))
        QTRY_VERIFY2_WITH_TIMEOUT(ecoute.contient(text), qPrintable(ecoute.dites.join(QLatin1String(" | "))), kWait);
    // The name stays on the announcer after it has shown, so a reader that asks for it later gets
    // the same text.
    QCOMPARE(iface->text(QAccessible::Name), ecoute.dites.last());
    // Spoken once the focus is back in the number box, not cut short by it.
    QCOMPARE(ecoute.focus.last(), QStringLiteral("sNumero"));
    // Once: a reader would say it again at every show.
    QCOMPARE(ecoute.dites.size(), 1);
    // The balloon exists only for the row with two digits. Both the pointer and its popup are
    // checked before the popup is queried.
    if (typed == QLatin1String("12")) {
        // The balloon itself: an alert, controlled by the number box.
        QVERIFY(w->ttPbSaisie && w->ttPbSaisie->Popup());
        QAccessibleInterface *balloon = QAccessible::queryAccessibleInterface(w->ttPbSaisie->Popup());
        QCOMPARE(balloon->role(), QAccessible::AlertMessage);
        QCOMPARE(balloon->text(QAccessible::Name), spoken.first());
        QVERIFY(balloon->text(QAccessible::Description).contains(spoken.last()));
        // The relation lets a reader go from the alert back to the field that it concerns; exactly
        // one controller is expected.
        const auto controllers = balloon->relations(QAccessible::Controller);
        QCOMPARE(controllers.size(), 1);
        QCOMPARE(controllers.first().first->object(), Ctl<QLineEdit>(w, QStringLiteral("sNumero")));
    }
}

void TestGuiAccessibilite::formerHoldersFromTheKeyboard()
{
    auto w = Load();
    QVERIFY(w);
    Montre(w.get(), {FullRecord(QStringLiteral("DUPONT Jean"), QStringLiteral("01 42 00 00 01"))}, 0, -1);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isVisible());
    // The address, read without the mouse: the label's description and, while
    // it has the focus, its balloon.
    QAccessibleInterface *first = QAccessible::queryAccessibleInterface(
        Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1")));
    // The first line of field 19 becomes the name, after a label. The other lines become the
    // description, joined by a comma and a space because the reader gets them as one line.
    QCOMPARE(first->text(QAccessible::Name), QStringLiteral("Ancien propriétaire : DURAND Michel"));
    QCOMPARE(first->text(QAccessible::Description), QStringLiteral("12 rue de la Roquette, 75011 Paris"));
    Ctl<ImageButton>(w, QStringLiteral("Img_1P_Num"))->setFocus(Qt::TabFocusReason);
    QTest::keyClick(Ctl<ImageButton>(w, QStringLiteral("Img_1P_Num")),
                    Qt::Key_Tab); // the back arrow is hidden: a single record
    QCOMPARE(QApplication::focusWidget(), Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1")));
    // Tab alone must open the balloon; no mouse event is sent in this test.
    QVERIFY(w->ttAncienProprio && w->ttAncienProprio->Popup());
    QCOMPARE(w->ttAncienProprio->Title(), QStringLiteral("DURAND Michel"));
    QTest::keyClick(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1")), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens2")));
    // The same member serves both labels: its title and text change as the focus moves from the
    // first to the second.
    QVERIFY(w->ttAncienProprio->Popup());
    QCOMPARE(w->ttAncienProprio->Title(), QStringLiteral("Librairie Vasseur"));
    // Unlike the description, the balloon keeps the line break of the record, since it shows the
    // address on two lines.
    QCOMPARE(w->ttAncienProprio->TipText(), QStringLiteral("4 place des Vosges\r\n75004 Paris"));
    QTest::keyClick(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens2")), Qt::Key_Tab);
    // Leaving the last label closes the balloon and clears the window's flag, so neither is left
    // behind once the focus is elsewhere.
    QVERIFY(!w->ttAncienProprio->Popup());
    QVERIFY(!w->bAncienProprio);

    // A record without former holders leaves the labels out of the Tab order.
    Montre(w.get(), {Record(QStringLiteral("X"), QStringLiteral("01"), {{12, QStringLiteral("15/03/2021")}})}, 0, -1);
    // Field 12 holds a date while the rest keeps the restricted defaults, and the detailed panel
    // is still expected. Fields 19 and 20 do not exist in this record.
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isVisible());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1"))->focusPolicy(), Qt::NoFocus);
    // The description set for the previous record must be emptied too, or a reader would give the
    // address of someone else.
    QCOMPARE(QAccessible::queryAccessibleInterface(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1")))
                 ->text(QAccessible::Description),
             QString());
}

// The number box regroups the digits by replacing only what changes (what
// a reader then says is checked through the desktop's bridge): the text and
// the caret stay as the grouping wants them.
void TestGuiAccessibilite::typingRegroupsInPlace()
{
    auto w = Load();
    QVERIFY(w);
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->clear();
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setFocus();
    const QStringList grouped = {QStringLiteral("0"),
                                 QStringLiteral("01"),
                                 QStringLiteral("01 2"),
                                 QStringLiteral("01 23"),
                                 QStringLiteral("01 23 4"),
                                 QStringLiteral("012 345"),
                                 QStringLiteral("01 23 45 6"),
                                 QStringLiteral("01 23 45 67"),
                                 QStringLiteral("01 23 45 67 8"),
                                 QStringLiteral("01 23 45 67 89")};
    const QString digits = QStringLiteral("0123456789");
    for (int i = 0; i < digits.size(); ++i) {
        // The characters are sent one at a time, as a user types them, so that each intermediate
        // grouping is checked. keyClick() takes a plain char here, hence the conversion.
        QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), digits.at(i).toLatin1());
        QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), grouped.at(i));
        // The caret has to follow the added spaces: the third digit makes "01 2", and the caret
        // goes from 2 to 4.
        QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->cursorPosition(), int(grouped.at(i).size()));
    }
    // Typed in the middle: regrouped as a whole; a character that is no
    // digit goes, and the digits stay.
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setText(QStringLiteral("012 345"));
    // The caret stands after the 2 and before the space. Inserting 9 makes the digits 0129345, and
    // seven digits are grouped in pairs: "01 29 34 5".
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setCursorPosition(3);
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), '9');
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("01 29 34 5"));
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), 'x');
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("01 29 34 5"));
    // Removing the final 5 leaves 012934. Six digits go back to two groups of three, so a deletion
    // regroups the text as typing does.
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_End);
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), Qt::Key_Backspace);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->text(), QStringLiteral("012 934"));
}

void TestGuiAccessibilite::webAccessibilityAskedUnlessSet_data()
{
    // A marker is needed because an unset variable and an empty one both read as an empty
    // QByteArray.
    QTest::addColumn<QByteArray>("given"); // "<unset>" for none
    QTest::addColumn<QByteArray>("after");

    // Qt reads these variables as set or not, whatever their value.
    QTest::newRow("not set: asked for") << QByteArray("<unset>") << QByteArray("1");
    QTest::newRow("the user's 1 kept") << QByteArray("1") << QByteArray("1");
    QTest::newRow("the user's other value kept") << QByteArray("yes") << QByteArray("yes");
    // Since the mere presence of a variable turns the feature on, a 0 can take effect only if the
    // variable is removed.
    QTest::newRow("the user's 0: off") << QByteArray("0") << QByteArray("<unset>");
}

void TestGuiAccessibilite::webAccessibilityAskedUnlessSet()
{
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, after);
    const char *const names[] = {"QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"};
    // The values and whether they were set are saved apart, because qgetenv() gives an empty array
    // in both cases and the restoring below has to tell them apart.
    QByteArray saved[2];
    bool wasSet[2];
    for (int i = 0; i < 2; ++i) {
        wasSet[i] = qEnvironmentVariableIsSet(names[i]);
        saved[i] = qgetenv(names[i]);
        if (given == "<unset>")
            qunsetenv(names[i]);
        else
            qputenv(names[i], given);
    }
    DemandeAccessibiliteWeb();
    QByteArray seen[2];
    // The outcome is read and the environment restored in one pass, before any comparison. A
    // failing QCOMPARE returns at once and would otherwise leave the changed variables to the rest
    // of the run.
    for (int i = 0; i < 2; ++i) {
        seen[i] = qEnvironmentVariableIsSet(names[i]) ? qgetenv(names[i]) : QByteArray("<unset>");
        if (wasSet[i])
            qputenv(names[i], saved[i]);
        else
            qunsetenv(names[i]);
    }
    QCOMPARE(seen[0], after);
    QCOMPARE(seen[1], after);
}

WEBVIEW_TEST_MAIN(TestGuiAccessibilite)
#include "tst_gui_accessibilite.moc"
