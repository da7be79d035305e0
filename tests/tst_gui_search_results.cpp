// What a search shows in the main window, against a real olmero-service: the
// restricted and full record panels, "Infos +" and the former holders'
// balloon, pages of nearest numbers, place markers and the map, the service
// pages that talk back (nearest numbers, Allopass payment, e-mail form), the
// options in both modes and the units display.
#include "account/Cryptage.h"
#include "chrome/BalloonToolTip.h"
#include "chrome/ImageButton.h"
#include "http/InetControl.h"
#include "results/Records.h"
#include "results/gui/RecordPanel.h"
#include "settings/FichiersINI.h"
#include "shell/Cp1252.h"
#include "shell/gui/FormControls.h"
#include "support/FakeHttpServer.h"
#include "support/SearchWindow.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTimer>
#include <QUrlQuery>

using namespace searchwindow;

namespace {

// The name parts of the detail ticks, in the record's order.
const char *const kDetailTags[] = {"Mail",        "Siret",   "NAF",         "Operateur",    "MAJ",
                                   "Designation", "TypeAbo", "NbRecherche", "AncienProprio"};

// Name of the record returned for 01 23 45 67 89. It is compared in the restricted panel, the full
// panel, the last page of the nearest-numbers list and the options tests, so one constant keeps
// those expectations in step.
const QString kPatisserie = QStringLiteral("Pâtisserie Lefèvre");
// First half of the debit line, compared character for character: the doubled spaces and the curly
// quotes around the button's name belong to the expected text. A test puts the number of units
// between this and kDebitEnd, so a price of 3 gives "Débit  : 3 unités. (...)".
const QString kDebitText = QStringLiteral(
    "Pour consulter ces informations complémentaires, cliquez  sur  le bouton  “Infos +”. Débit  : ");
const QString kDebitEnd = QStringLiteral(" unités. (Unités \"Jour\" Gratuites non acceptées)");

// A record of 19 fields; fields given by position override the defaults.
QString Record(const QMap<int, QString> &values)
{
    // Positions 0 to 7: kind, name, street, postcode, town, number, fax, activity. Fax and
    // activity start empty, so a row that wants them shown has to set 6 and 7 itself.
    QStringList f = {QStringLiteral("TROUVE"),
                     QStringLiteral("DUPONT Jean"),
                     QStringLiteral("3 rue de la Paix"),
                     QStringLiteral("75002"),
                     QStringLiteral("Paris"),
                     QStringLiteral("01 42 00 00 01"),
                     QString(),
                     QString()};
    // Nine flags at positions 8 to 16, one for each entry of kDetailTags in the same order: tag i
    // is read from field 8 + i, so "MAJ", the fifth tag, sits at 12. With "0" everywhere the
    // default record is a restricted one with nothing on offer.
    for (int i = 8; i <= 16; ++i)
        f << QStringLiteral("0");
    // Position 17 holds the units that "Infos +" costs and position 18 the opposition to
    // marketing, which brings the record to 19 fields.
    f << QStringLiteral("0") << QStringLiteral("0");
    // Keys come out of the map in ascending order, so the list is lengthened step by step and no
    // override disturbs an earlier one.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A key past the end pads the list with empty fields first. Key 19 on the 19 default
        // fields adds one field, and index 19 then exists for the assignment; a former holder's
        // field is added this way.
        while (f.size() <= it.key())
            f << QString();
        f[it.key()] = it.value();
    }
    // Nothing is escaped: a value holding ";" would shift the fields after it. CR LF inside a
    // value passes through, which the former holder of one row relies on.
    return f.join(QLatin1Char(';'));
}

// The "adresse" parameter of the page a view is on, fully decoded, so that tests compare readable
// text with its spaces, "&", "#" and "<br />". A view without that parameter gives an empty
// string, which lets a waiting comparison simply try again.
QString AdresseOf(EmbeddedBrowser *browser)
{
    return QUrlQuery(browser->url()).queryItemValue(QStringLiteral("adresse"), QUrl::FullyDecoded);
}

// Expected pixel size of a bold name at the given point size. It goes through the same ArialFont
// helper as the probes below instead of a fixed number, so the comparison does not depend on the
// screen's resolution.
int PixelSize(qreal points)
{
    return ArialFont(points, true).pixelSize();
}

} // namespace

// Each test builds its own window, so no search result, account state or page is carried from one
// to the next. Tests on real records go through SearchWindow and its service; tests that need an
// exact page or answer point the window at a FakeHttpServer. The request log is read from a mark
// taken just before the action, which keeps start-up traffic out of the comparison. Page loads
// finish later than the click that starts them, hence the waiting comparisons on the views.
class TestGuiSearchResults : public QObject {
    Q_OBJECT

private slots:
    void restrictedThenInfosPlus();
    // Qt Test calls a slot ending in _data first and then runs the slot of the same name once for
    // each row, so both names have to change together.
    void panels_data();
    void panels();
    void ajusteNom_data();
    void ajusteNom();
    void nearestNumbersPaged();
    void secondPlaceOfAPage();
    void mapAddressesArriveWhole();
    void mapAlreadyLoaded();
    void errorPageMarkers_data();
    void errorPageMarkers();
    void allopassPaymentReplacesEntry();
    void paymentPage_data();
    void paymentPage();
    void emailPageReturn_data();
    void emailPageReturn();
    void optionsIpMode();
    void optionsLongPassword();
    void optionsKeepShownRecord();
    void optionsCorrectedOverShownRecord_data();
    void optionsCorrectedOverShownRecord();
    void unitsRotation_data();
    void unitsRotation();
    void unitsRefreshedEveryMinute();
};

// ---------------------------------------------------------------------------
// One record: restricted, then bought in detail

void TestGuiSearchResults::restrictedThenInfosPlus()
{
    // LoadAs gives an identified window in mode 2, the login and password mode, or null with the
    // reason in error(). The fixture stands before the window, so the window is destroyed first,
    // while the service is still there.
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    // Taken after the number is typed and just before the click, so the list read further down
    // starts with the requests of this search.
    int mark = f.Mark();
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("btRechercher")));

    // One record: shown in detail at once, restricted panel.
    QCOMPARE(RecordCount(w->ResultList), 1);
    // The index of the first record on the page, not of the record in detail. With a single record
    // both are 0.
    QCOMPARE(w->ResultIndex, 0);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden());
    // Copy, print and send act on one record, so they show up together with a detail panel; the
    // list test checks that a page of two records hides them.
    for (ImageButton *action :
         {Ctl<ImageButton>(w, QStringLiteral("Img_Copie")), Ctl<ImageButton>(w, QStringLiteral("Img_Impr")),
          Ctl<ImageButton>(w, QStringLiteral("Img_Envoyer"))})
        QVERIFY(!action->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), kPatisserie);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->toolTip(), QString());
    // This name fits at the full 12 points, which is also why it has no tooltip: AjusteNom sets
    // one only when it has to cut the name.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->font().pixelSize(), PixelSize(12));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Adresse"))->text(),
             QStringLiteral("12 rue de la Roquette\n75011 Paris"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Num"))->text(), QStringLiteral("01 23 45 67 89"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Fax"))->text(), QStringLiteral("01 23 45 67 88"));
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_1R_FaxLib"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Activite"))->text(),
             QStringLiteral("Activité : Boulangerie, pâtisserie"));
    // The service's record offers every detail of this subscriber, so all nine ticks are lit. The
    // panels test covers records where some are missing.
    for (const char *tag : kDetailTags)
        QVERIFY2(!Ctl<ImageButton>(w, QStringLiteral("Img_1R_Plus") + QLatin1String(tag))->isHidden(), tag);
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->isHidden());
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->picture(), FaceInfoPlus);
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_1R_NbCreditPlus"))->isHidden());
    // The 3 is the record's own price field, set between the two halves of the sentence.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_NbCreditPlus"))->text(),
             kDebitText + QStringLiteral("3") + kDebitEnd);
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Img_1R_AntiProspection"))->isHidden());
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_Num"))->picture(), FaceMarqueur1);
    QVERIFY(
        Ctl<ImageButton>(w, QStringLiteral("Img_1R_Loupe"))->isHidden()); // a single record has nothing to go back to
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats"))->isHidden());
    // The map and street view of the address, place 1.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Plan"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(0)"))->text(), QStringLiteral("Vue 3D"));
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden()
            && !Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))->isHidden());
    // The view navigates on its own time after the click has returned, so the address is polled.
    // The expected value is the street, then postcode and town, then the country, joined with
    // commas.
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                              QStringLiteral("12 rue de la Roquette,75011 Paris,France"), kPageWait);
    QCOMPARE(QUrlQuery(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->url())
                 .queryItemValue(QStringLiteral("ResultNum")),
             QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))),
                              QStringLiteral("12 rue de la Roquette,75011 Paris,France"), kPageWait);
    // The address of the view tells where it was sent; this checks that the service really
    // received the request, with the place number and the address complete.
    QVERIFY(
        f.WaitRequest(QStringLiteral("/gm.asp?ResultNum=1&adresse=12 rue de la Roquette,75011 Paris,France"), mark));
    // The units asked again after the records.
    QStringList requests = f.RequestsSince(mark);
    // The number goes out in spaced pairs, and the position of this request in the log is kept to
    // prove the order of the two calls.
    const int lookup = IndexStartingWith(requests, QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89"));
    QVERIFY(lookup >= 0);
    // The search starts at the lookup's own position. A missing account request would give -1,
    // which is not greater than lookup, so one comparison covers both a missing request and a
    // wrong order.
    QVERIFY(IndexStartingWith(requests, QStringLiteral("/verifuser.asp?Login=DEMO"), lookup) > lookup);
    // DEMO starts with 5000 units and the lookup took one. The window shows the new balance only
    // because it asked for the account again after the search.
    QCOMPARE(w->EtatCompte.value(0), QStringLiteral("COMMANDE;4999"));

    // The pointer over "Infos +" lights it; over the panel, back to normal.
    MoveOver(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus")));
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->picture(), FaceInfoPlusSurvol);
    // A point on the panel's own surface. The button goes back to its normal face because the
    // panel sees the pointer, not because the button notices that it left.
    MoveOver(w.get(), Ctl<PictureBox>(w, QStringLiteral("Pic_1R")), QPoint(335, 265));
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->picture(), FaceInfoPlus);

    // "Infos +": the details are bought and merged into the entry.
    mark = f.Mark();
    // The merge is checked without waiting: the purchase has to be complete, and the panel
    // replaced, by the time the click returns.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus")));
    requests = f.RequestsSince(mark);
    // plus=1 turns the lookup into a purchase of the details. The log shows the password masked,
    // so the expected text carries the mask as well.
    QVERIFY2(requests.contains(
                 QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&indicatif=0123&plus=1&login=DEMO&mdp=***")),
             qPrintable(requests.join(QLatin1Char('\n'))));
    QCOMPARE(ReadRecord(w->ResultList.at(0)).formerHolders.size(), 2);
    // The bought record takes the place of the restricted one. An appended record would make two
    // here and would turn the detail into a list.
    QCOMPARE(RecordCount(w->ResultList), 1);
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Nom"))->text(), kPatisserie);
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1P_Num"))->picture(), FaceMarqueur1);
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Img_1P_Loupe"))->isHidden());
    // Labels and expected texts in pairs, so the loop below compares the eight plain values. The
    // ninth detail, the former holders, has a layout of its own and is checked apart.
    const QList<QPair<QLabel *, QString>> values = {
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_Mail")), QStringLiteral("contact@patisserie-lefevre.fr")},
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_SIRET")), QStringLiteral("45208963200017")},
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_NAF")), QStringLiteral("158C")},
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_Operateur")), QStringLiteral("Orange")},
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_MAJ")), QStringLiteral("15/03/2021")},
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_Designation")), QStringLiteral("SARL")},
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_TypeAbo")), QStringLiteral("Ligne analogique")},
        {Ctl<QLabel>(w, QStringLiteral("lbl_1P_NbRecherche")), QStringLiteral("143")},
    };
    // QCOMPARE leaves the test at the first difference; the actual and expected texts it prints
    // are what tells which label was wrong.
    for (const auto &[label, value] : values)
        QCOMPARE(label->text(), value);
    // The long values also as tooltips; the short ones not.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Mail"))->toolTip(), QStringLiteral("contact@patisserie-lefevre.fr"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Operateur"))->toolTip(), QStringLiteral("Orange"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Designation"))->toolTip(), QStringLiteral("SARL"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_TypeAbo"))->toolTip(), QStringLiteral("Ligne analogique"));
    // The SIRET number has a fixed length, so its label shows it whole and needs no tooltip.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_SIRET"))->toolTip(), QString());
    for (const char *tag : kDetailTags)
        QVERIFY2(!Ctl<ImageButton>(w, QStringLiteral("Img_1P_") + QLatin1String(tag))->isHidden(), tag);
    // Former holders: name and "Voir l'adresse...", the whole field kept behind.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1"))->text(),
             QStringLiteral("DURAND Michel\nVoir l'adresse..."));
    // The label shows only the first line of this field and a prompt. The rest has to be kept
    // somewhere for the balloon, with its CR LF line ends unchanged.
    QCOMPARE(Ctl<FullRecordPanel>(w, QStringLiteral("PIC_1P"))->formerHolder(0),
             QStringLiteral("DURAND Michel\r\n12 rue de la Roquette\r\n75011 Paris"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens2"))->text(),
             QStringLiteral("Librairie Vasseur\nVoir l'adresse..."));
    QCOMPARE(Ctl<FullRecordPanel>(w, QStringLiteral("PIC_1P"))->formerHolder(1),
             QStringLiteral("Librairie Vasseur\r\n12 rue de la Roquette\r\nBoutique 2\r\n75011 Paris"));

    // The former holder's balloon on hover, titled with the name.
    QVERIFY(!w->bAncienProprio);
    // The field is split at its first line end: the name becomes the balloon's title and the
    // remaining two lines its text.
    MoveOver(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1")));
    // The flag stands for "a balloon is up". It keeps later pointer moves from opening another
    // one, and it has to be cleared on each path that takes the balloon down.
    QVERIFY(w->bAncienProprio);
    QVERIFY(w->ttAncienProprio && w->ttAncienProprio->Popup());
    QCOMPARE(w->ttAncienProprio->Title(), QStringLiteral("DURAND Michel"));
    QCOMPARE(w->ttAncienProprio->TipText(), QStringLiteral("12 rue de la Roquette\r\n75011 Paris"));
    QCOMPARE(w->ttAncienProprio->Style(), 1);
    QCOMPARE(w->ttAncienProprio->Icon(), 0);
    QVERIFY(w->ttAncienProprio->PopupOnDemand());
    // The balloon points 5 pixels right of and 15 below the label's corner. Those coordinates are
    // relative to the panel, so they are mapped to the screen through the panel and not through
    // the label.
    QCOMPARE(w->ttAncienProprio->Popup()->tipPoint(),
             Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))
                 ->mapToGlobal(QPoint(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1"))->x() + 5,
                                      Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1"))->y() + 15)));
    // While it is up, the other label brings no second balloon.
    MoveOver(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens2")));
    QCOMPARE(w->ttAncienProprio->Title(), QStringLiteral("DURAND Michel"));
    // The panel itself takes it down.
    const QPoint bare(3, 150);
    // Checks the test's own premise. If a label were moved over this point, the next step would
    // hover that label, and the failure would look like a fault of the balloon.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->childAt(bare));
    MoveOver(w.get(), Ctl<PictureBox>(w, QStringLiteral("PIC_1P")), bare);
    // Flag and popup go together: with the flag left set, the second label hovered next could not
    // open its balloon.
    QVERIFY(!w->bAncienProprio);
    QVERIFY(!w->ttAncienProprio->Popup());
    MoveOver(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens2")));
    QCOMPARE(w->ttAncienProprio->Title(), QStringLiteral("Librairie Vasseur"));
    // This holder has three address lines, one more than the first, which shows that everything
    // after the name is kept and not a fixed number of lines.
    QCOMPARE(w->ttAncienProprio->TipText(), QStringLiteral("12 rue de la Roquette\r\nBoutique 2\r\n75011 Paris"));
    QVERIFY(w->ttAncienProprio->Popup()->isVisible());

    // A new search empties the column: the balloon goes with the panel.
    SearchWindow::Type(w.get(), QStringLiteral("0612345678"));
    // The balloon is a separate popup and would stay on screen when the panel is hidden, so
    // emptying the column has to close it. The pointer is still over the second label here, and no
    // move event comes to help.
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    // Popup() is null once the balloon is down, while the ttAncienProprio object itself lives on
    // for the next hover.
    QVERIFY(!w->ttAncienProprio->Popup());
    QVERIFY(!w->bAncienProprio);
}

// Rows for the choice between the two detail panels and for each part that can be missing. In
// these rows a "0" or "1" at position 12 gives the restricted panel, while a date, an empty field
// or a missing one gives the full panel.
void TestGuiSearchResults::panels_data()
{
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("panel");      // "1R", "1P" or "" (nothing shown)
    QTest::addColumn<QStringList>("checks"); // name=value: see the test

    // Field 8 lights tick 0 and field 16 tick 8, the two ends of the range, while tick 1 stays
    // off. A price of 0 hides "Infos +" and the debit line even though details are flagged.
    QTest::newRow("restricted, no details to buy")
        << Record({{17, "0"}, {8, "1"}, {16, "1"}}) << "1R"
        << QStringList{"infoPlus=0", "debit=0", "tick0=1", "tick1=0", "tick8=1", "anti=0", "fax=0", "activity="};
    // The price of 2 has to appear in the debit line, and "1" in field 18 shows the anti-marketing
    // picture.
    QTest::newRow("restricted, opposed to marketing")
        << Record({{17, "2"}, {18, "1"}}) << "1R" << QStringList{"infoPlus=1", "debit=2", "anti=1"};
    // A fax made of spaces counts as no fax. The activity text that only says what kind of person
    // the subscriber is gives an empty activity line.
    QTest::newRow("fax of spaces, activity hidden by its words")
        << Record({{6, "   "}, {7, "Personne Morale ou Physique"}, {12, "1"}}) << "1R"
        << QStringList{"fax=0", "activity="};
    QTest::newRow("fax and activity") << Record({{6, "01 42 00 00 02"}, {7, "Plombier"}}) << "1R"
                                      << QStringList{"fax=1", "activity=Activité : Plombier"};
    // "<br />" in the street field becomes a line break, and the default postcode and town follow
    // on a line of their own.
    QTest::newRow("address on two lines") << Record({{2, "Bâtiment B<br />4 allée des Tilleuls"}}) << "1R"
                                          << QStringList{"address=Bâtiment B\n4 allée des Tilleuls\n75002 Paris"};
    // Field 12 holds a date, so the record is a full one. The ticks now depend on the values:
    // field 8 is filled and lights tick 0, field 9 is empty and leaves tick 1 off. Tick 8 follows
    // the former holder at position 19, whose CR LF separates name and address.
    QTest::newRow("full record, one former holder")
        << Record({{8, "a@b.fr"}, {9, ""}, {12, "01/01/2024"}, {18, "0"}, {19, "ANCIEN Nom\r\n1 rue X\r\n75001 Paris"}})
        << "1P" << QStringList{"tick0=1",   "tick1=0", "tick4=1", "tick8=1", "anciens1=ANCIEN Nom\nVoir l'adresse...",
                               "anciens2=", "anti=0"};
    // An empty date still means a full record: the details were bought and there were none. The
    // "3" in field 18 shows that opposition is not signalled by "1" alone.
    QTest::newRow("full record with an empty date, nothing held")
        << Record({{8, ""}, {9, ""}, {10, ""}, {11, ""}, {12, ""}, {13, ""}, {14, ""}, {15, ""}, {18, "3"}}) << "1P"
        << QStringList{"tick0=0", "tick7=0", "tick8=0", "anciens1=", "anti=1"};
    // The first field decides whether an entry is shown at all. This kind leaves the whole column
    // empty, the action buttons included.
    QTest::newRow("a former holder's kind is not shown")
        << QStringLiteral("ANCIEN;X;1 rue;75001;Paris") << "" << QStringList();
    // Five fields only, so the number, the flags and the opposition are missing. They have to read
    // as empty, with no access past the end of the list.
    QTest::newRow("a record cut short shows what it has")
        << QStringLiteral("TROUVE;COURT;1 rue Y;69001;Lyon") << "1P" << QStringList{"tick0=0", "anti=0"};
}

// Feeds one record straight into the window and compares the panel with the row's list of checks.
// No service is involved: the panel depends only on ResultList, ResultIndex and the call to
// AfficheResultat.
void TestGuiSearchResults::panels()
{
    QFETCH(QString, record);
    QFETCH(QString, panel);
    QFETCH(QStringList, checks);
    FrmMain w;
    // The list ends with an empty entry, the shape a result list has everywhere here: one record
    // makes two entries, five records make six.
    w.ResultList = QStringList{record, QString()}; // a merged entry may hold CR LF: no splitting
    w.ResultIndex = 0;
    // -1 asks for the page that starts at ResultIndex. With a single record on it, that means the
    // detail panel at once.
    w.AfficheResultat(-1);
    // A record that is not shown must leave the three panels and the actions hidden. There is
    // nothing to compare after that, so the row ends here.
    if (panel.isEmpty()) {
        QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden()
                && Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden()
                && Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden());
        QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Img_Copie"))->isHidden());
        return;
    }
    const bool restricted = panel == QLatin1String("1R");
    // Puts the panel's code into a control name: "lbl_%1_Nom" with 1P gives lbl_1P_Nom. The panels
    // themselves are spelled Pic_1R and PIC_1P, in different letter case, so they cannot be named
    // this way.
    const auto head = [&panel](const char *part) { return QString::fromLatin1(part).arg(panel); };
    QVERIFY(!Ctl<PictureBox>(w, restricted ? QStringLiteral("Pic_1R") : QStringLiteral("PIC_1P"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, restricted ? QStringLiteral("PIC_1P") : QStringLiteral("Pic_1R"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, head("lbl_%1_Nom"))->text(), ReadRecord(record).name);
    QCOMPARE(Ctl<ImageButton>(w, head("Img_%1_Num"))->picture(), FaceMarqueur1);
    QVERIFY(Ctl<ImageButton>(w, head("Img_%1_Loupe"))->isHidden());
    for (const QString &check : checks) {
        // The key ends at the first "=" and the value is all that follows, so a value may hold "="
        // itself, and "activity=" gives an empty string to compare with.
        const QString key = check.section(QLatin1Char('='), 0, 0);
        const QString value = check.section(QLatin1Char('='), 1);
        if (key == QLatin1String("infoPlus")) {
            QCOMPARE(!Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->isHidden(), value == QLatin1String("1"));
        } else if (key == QLatin1String("debit")) {
            // "0" means that the line is hidden. Any other value is both a reason to show it and
            // the number of units expected in the text.
            QCOMPARE(!Ctl<QLabel>(w, QStringLiteral("lbl_1R_NbCreditPlus"))->isHidden(), value != QLatin1String("0"));
            if (value != QLatin1String("0"))
                QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_NbCreditPlus"))->text(), kDebitText + value + kDebitEnd);
        } else if (key.startsWith(QLatin1String("tick"))) {
            // The digit after "tick" is the index into kDetailTags: "tick8" gives 8, the tag
            // AncienProprio.
            const int i = key.mid(4).toInt();
            ImageButton *tick = Ctl<ImageButton>(
                w,
                (restricted ? QStringLiteral("Img_1R_Plus") : QStringLiteral("Img_1P_"))
                    + QLatin1String(kDetailTags[i]));
            // The two panels name their ticks differently, Img_1R_PlusMail against Img_1P_Mail, so
            // the prefix was chosen above; the rule that "0" means hidden is the same for both.
            QVERIFY2(tick->isHidden() == (value == QLatin1String("0")), qPrintable(check));
        } else if (key == QLatin1String("anti")) {
            QCOMPARE(!Ctl<ImageButton>(w, head("Img_%1_AntiProspection"))->isHidden(), value == QLatin1String("1"));
        } else if (key == QLatin1String("fax")) {
            // The caption beside the fax number stands for the whole fax line, since it has no
            // reason to show without a number.
            QCOMPARE(!Ctl<QLabel>(w, head("lbl_%1_FaxLib"))->isHidden(), value == QLatin1String("1"));
        } else if (key == QLatin1String("activity")) {
            QCOMPARE(Ctl<QLabel>(w, head("lbl_%1_Activite"))->text(), value);
        } else if (key == QLatin1String("address")) {
            QCOMPARE(Ctl<QLabel>(w, head("lbl_%1_Adresse"))->text(), value);
        } else if (key == QLatin1String("anciens1")) {
            QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens1"))->text(), value);
        } else if (key == QLatin1String("anciens2")) {
            // The second label has to be empty, and so does the text kept for its balloon.
            // Checking the label alone would miss a value left behind it.
            QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens2"))->text(), value);
            QCOMPARE(Ctl<FullRecordPanel>(w, QStringLiteral("PIC_1P"))->formerHolder(1), QString());
            // An empty label brings no balloon.
            QLabel *label = Ctl<QLabel>(w, QStringLiteral("lbl_1P_Anciens2"));
            // The event is built by hand and sent to the label directly, so the label's handler
            // runs even though it has no text, and wherever the real pointer happens to be.
            QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), label->mapToGlobal(QPointF(5, 5)), Qt::NoButton,
                             Qt::NoButton, Qt::NoModifier);
            // sendEvent returns after the handler has run, so the flag can be read on the next
            // line without waiting.
            QCoreApplication::sendEvent(label, &move);
            QVERIFY(!w.bAncienProprio);
            // The balloon object may not exist yet, as no hover has needed it in this window; both
            // states count as no balloon.
            QVERIFY(!w.ttAncienProprio || !w.ttAncienProprio->Popup());
        } else {
            // A misspelt key in a row would otherwise match no branch and the row would pass
            // without checking anything.
            QFAIL(qPrintable(QStringLiteral("unknown check ") + check));
        }
    }
}

// One row for each size a name can end up with, and one for a name that has to be cut. The names
// are not written here because their width depends on the fonts of the machine.
void TestGuiSearchResults::ajusteNom_data()
{
    QTest::addColumn<qreal>("points"); // the size the name needs; 0: it does not fit even at 10 points
    QTest::newRow("fits at 12 points") << qreal(12);
    QTest::newRow("shrunk to 11 points") << qreal(11);
    QTest::newRow("shrunk to 10 points") << qreal(10);
    QTest::newRow("cut with ...") << qreal(0);
}

// Builds a name that fits at exactly one size on this machine, then checks the size, text and
// tooltip that AjusteNom chooses. The label is used twice, to show that nothing of the cut name
// stays behind.
void TestGuiSearchResults::ajusteNom()
{
    QFETCH(qreal, points);
    FrmMain w;
    QLabel *label = Ctl<QLabel>(w, QStringLiteral("lbl_R1_Nom"));
    // The right edge the name must stay short of: the panel's width less 10 pixels.
    const int limit = Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->width() - 10;
    // The longest name of capitals that fits at `points` but not one size up.
    const auto width = [&](const QString &text, qreal size) {
        // Measures with a fresh label in the same font, so the real one keeps its state. The
        // result is a right edge, the label's own x plus the text's width, and can be compared
        // directly with limit.
        QLabel probe;
        probe.setFont(ArialFont(size, true));
        probe.setText(text);
        return label->x() + probe.sizeHint().width();
    };
    // Letters are added one at a time to this start. Capital M is wide, so few steps are needed
    // and each one changes the width clearly.
    QString name = QStringLiteral("SOCIETE");
    // The "cut" row also grows its name at 10 points, the smallest size, and is made too long
    // afterwards.
    const qreal grow = points > 0 ? points : 10;
    // Stops when one more M would touch the limit, so the name as it stands still fits at this
    // size. The comparison is strict because a right edge equal to the limit already counts as too
    // wide.
    while (width(name + QLatin1Char('M'), grow) < limit)
        name += QLatin1Char('M');
    // The name nearly filled the line at 10 points; this ending makes it too long by far, so no
    // size can save it and the text has to be cut.
    if (points == 0)
        name += QStringLiteral("MMMM DES ETABLISSEMENTS");
    // Hinted to whole pixels, two sizes may lay a name out alike: no name then
    // fits at one size and not the next, and there is nothing to tell apart.
    if (points > 0 && points < 12 && width(name, points + 1) < limit)
        QSKIP("this system's font lays the name out alike at both sizes");
    // Confirms that the name is a real test of its row: at 11 it must not fit at 12, at 10 not at
    // 11, and for the cut name not even at 10. The 12-point row has no larger size to rule out.
    QVERIFY(points >= 12 || width(name, points ? points + 1 : 10) >= limit);

    AjusteNom(name, label, limit);
    // Holds for every row: whatever was done to the name, the label ends before the limit.
    QVERIFY2(label->x() + label->width() < limit, qPrintable(label->text()));
    // A name that only had to shrink is still complete, so it keeps its text and gets no tooltip.
    if (points > 0) {
        QCOMPARE(label->text(), name);
        QCOMPARE(label->font().pixelSize(), PixelSize(points));
        QCOMPARE(label->toolTip(), QString());
        return;
    }
    // Cutting comes last: the smallest size is tried first, and the cut text stays at that size.
    QCOMPARE(label->font().pixelSize(), PixelSize(10));
    // The tooltip carries the full name, the only place where it can still be read.
    QCOMPARE(label->toolTip(), name);
    QVERIFY(label->text().endsWith(QLatin1String("...")));
    // Takes the three dots off, leaving the part of the name that was kept, which must be its
    // beginning unchanged.
    const QString kept = label->text().chopped(3);
    QVERIFY(name.startsWith(kept));
    // As long as fits: one more character would not.
    QVERIFY(width(name.left(kept.size() + 1) + QStringLiteral("..."), 10) >= limit);

    // A short name afterwards gets its 12 points back and no tooltip.
    AjusteNom(QStringLiteral("Dupont"), label, limit);
    // The second call has to start again from the full size. Working from the label's current 10
    // points would leave every later short name small after one long one.
    QCOMPARE(label->text(), QStringLiteral("Dupont"));
    QCOMPARE(label->font().pixelSize(), PixelSize(12));
    QCOMPARE(label->toolTip(), QString());
    // The label is as wide as its text and no wider, so its width from the long name is not kept.
    QCOMPARE(label->width(), label->sizeHint().width());
}

// ---------------------------------------------------------------------------
// Lists of nearest numbers

void TestGuiSearchResults::nearestNumbersPaged()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    // This number is not listed, but its neighbours are. The first lookup therefore ends on an
    // offer page and not in a list.
    SearchWindow::Type(w.get(), QStringLiteral("0123456780"));
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    // The offer is a page of the service, so its button only exists once the page is loaded.
    // Clicking earlier would find nothing.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur")), QStringLiteral("err_proche.asp?num=")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(),
             QStringLiteral("Numéro non répertorié - Abonné localisable !"));

    // The page's button confirms the offer: a new lookup with nearest numbers.
    const int mark = f.Mark();
    // The click happens inside the page. The page then navigates with its marker, the window
    // notices and starts the second lookup, all after this call returns, hence the polling on the
    // next line.
    QVERIFY(ClickPageButton(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))));
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden(), kWait);
    const QStringList requests = f.RequestsSince(mark);
    // Same number as the first lookup, with proche=1 added: the confirmation repeats the search
    // and asks for the neighbours.
    QVERIFY2(requests.contains(
                 QStringLiteral("/ResultatBox.asp?num=01 23 45 67 80&indicatif=0123&proche=1&login=DEMO&mdp=***")),
             qPrintable(requests.join(QLatin1Char('\n'))));

    // Page 1: records 0 and 1 under the nearest-numbers title.
    QCOMPARE(RecordCount(w->ResultList), 5);
    // Five records at two a page make pages starting at 0, 2 and 4; ResultIndex takes exactly
    // those values in this test.
    QCOMPARE(w->ResultIndex, 0);
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(), QStringLiteral("Numéros les plus proches"));
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats"))->text(), QStringLiteral("5 Résultats"));
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent"))->isHidden());
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->isHidden());
    // The separator stands between the two links, so it shows only when both do. On the first page
    // there is only the one forward.
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_PrecSuivSep"))->isHidden());
    // The offer page occupied the same column and has to make room for the list.
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
    // The title above the list needs space, and this is the panel's position with that title
    // shown.
    QCOMPARE(Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->y(), 180);
    // The paging line stays readable: no panel over it.
    for (QLabel *line :
         {Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats")), Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))})
        for (PictureBox *panel :
             {Ctl<PictureBox>(w, QStringLiteral("Pic_R1")), Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))})
            QVERIFY2(!line->geometry().intersects(panel->geometry()), qPrintable(line->objectName()));
    // Both panels are filled because the page holds two records. The last page shows the other
    // case.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Nom"))->text(), QStringLiteral("Cabinet Moreau"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Num"))->text(), QStringLiteral("01 23 45 67 78"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Adresse"))->text(),
             QStringLiteral("21 boulevard Voltaire\n75011 Paris"));
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_R1_FaxLib"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R2_Nom"))->text(), QStringLiteral("GIRARD Thomas"));
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_R2_FaxLib"))->isHidden()); // no fax
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_R1_Num"))->picture(), FaceMarqueur1);
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_R2_Num"))->picture(), FaceMarqueur2);
    // Buttons in the list lead to the detail, so they carry the magnifier. The same kind of button
    // in a detail panel shows the way back.
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_R1_Loupe"))->picture(), FaceLoupe);
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_R2_Loupe"))->picture(), FaceLoupe);
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("PIC_R1_Precedent"))->isHidden()
            && !Ctl<ImageButton>(w, QStringLiteral("PIC_R2_NumSuivant"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden()
            && Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Img_Copie"))->isHidden()); // actions belong to a record in detail
    // A list page has no chosen record, so the map takes the first one of the page.
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                              QStringLiteral("21 boulevard Voltaire,75011 Paris,France"), kPageWait);

    // "Page suivante" twice to the last page, which holds record 4 alone.
    Click(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant")));
    // A page step moves the index by two, so record 2 is now in the first panel and record 3 in
    // the second.
    QCOMPARE(w->ResultIndex, 2);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Nom"))->text(), QStringLiteral("BERNARD Claire"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R2_Nom"))->text(), QStringLiteral("Garage du Centre"));
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent"))->isHidden()
            && !Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->isHidden());
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_PrecSuivSep"))->isHidden());
    Click(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant")));
    QCOMPARE(w->ResultIndex, 4);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Nom"))->text(), kPatisserie);
    // Record 5 does not exist. The second panel must be hidden here and not keep showing the
    // record of the page before.
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->isHidden());
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent"))->isHidden());
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->isHidden());
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_PrecSuivSep"))->isHidden());
    // Turning the page also moves the map to that page's first record, with no click on a marker.
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                              QStringLiteral("12 rue de la Roquette,75011 Paris,France"), kPageWait);

    // And back to the first page.
    Click(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent")));
    // Stepping back uses the same stride, 4 to 2 to 0, so the pages hold the same pairs in both
    // directions.
    QCOMPARE(w->ResultIndex, 2);
    Click(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent")));
    QCOMPARE(w->ResultIndex, 0);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Nom"))->text(), QStringLiteral("Cabinet Moreau"));
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_EnregPrecedent"))->isHidden());
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->isHidden());

    // A new search replaces the whole list and starts at its first page.
    Click(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant")));
    // The list stands on its second page now, at index 2. If the new search kept that index, it
    // would point past its single record.
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QCOMPARE(RecordCount(w->ResultList), 1);
    QCOMPARE(w->ResultIndex, 0);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    // Count and title belong to the list that was replaced, and a single record needs neither.
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats"))->isHidden()
            && Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
}

// Follows the second record of the second page through detail, map, back arrow and purchase. Page
// start 2 plus place 2 means entry 3, so a mix-up between place, entry and page index shows as a
// wrong name or number.
void TestGuiSearchResults::secondPlaceOfAPage()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456780"));
    // Calls the lookup directly with the nearest numbers asked, which saves loading the offer page
    // that another test already covers.
    w->RechercheNumero(true, true, -1); // as the nearest-numbers page asks
    QCOMPARE(RecordCount(w->ResultList), 5);
    Click(w.get(), Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant")));
    QCOMPARE(w->ResultIndex, 2);

    // The magnifier of the second panel: record 3 in detail, place marker 2.
    int mark = f.Mark();
    // The panel knows only its place; the record is found as ResultIndex + 1, here 2 + 1 = 3.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_R2_Loupe")));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden()
            && Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), QStringLiteral("Garage du Centre"));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Adresse"))->text(),
             QStringLiteral("44 rue Saint-Maur\nCour intérieure\n75011 Paris"));
    // The marker keeps the place on the page, 2, and not the entry number, so that it agrees with
    // the ResultNum sent to the map.
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_Num"))->picture(), FaceMarqueur2);
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Img_1R_Loupe"))->isHidden());
    // Same button name as on a single record, where it is hidden. Here there is a list to return
    // to, so it shows the return picture and a tooltip.
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_Loupe"))->picture(), FaceRetour);
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_Loupe"))->toolTip(), QStringLiteral("Retour aux résultats"));
    QCOMPARE(w->ResultIndex, 2); // a detail does not move the page
    QCOMPARE(QUrlQuery(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->url())
                 .queryItemValue(QStringLiteral("ResultNum")),
             QStringLiteral("2"));
    // The panel turns "<br />" into a line break, but the map page is sent the field as the record
    // holds it.
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                              QStringLiteral("44 rue Saint-Maur<br />Cour intérieure,75011 Paris,France"), kPageWait);
    QVERIFY(f.WaitRequest(
        QStringLiteral("/gm.asp?ResultNum=2&adresse=44 rue Saint-Maur<br />Cour intérieure,75011 Paris,France"), mark));

    // The back arrow returns to the same page.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_1R_Loupe")));
    // The return needs no saved position, because opening the detail left ResultIndex alone.
    QCOMPARE(w->ResultIndex, 2);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden()
            && !Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Nom"))->text(), QStringLiteral("BERNARD Claire"));

    // The picture beside the panel opens the same record; its marker leads back too.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("PIC_R2_NumSuivant")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), QStringLiteral("Garage du Centre"));
    // (The list shown again asks for its first record's map already: a view
    // that holds that address by the time of the marker's click, as the
    // window's own pane does at once, is not sent there twice.)
    mark = f.Mark();
    // In a detail panel the marker is a second way back to the list; in a list panel, as the next
    // step shows, it only moves the map.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_1R_Num")));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->isHidden());

    // The first panel's marker: the map of that record, the list stays.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_R1_Num")));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden()
            && !Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->isHidden());
    // Place 1 again: the number sent follows the marker that was clicked, not the record last seen
    // in detail.
    QCOMPARE(QUrlQuery(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->url())
                 .queryItemValue(QStringLiteral("ResultNum")),
             QStringLiteral("1"));
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                              QStringLiteral("8 avenue Parmentier,75011 Paris,France"), kPageWait);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Plan"));
    QVERIFY(f.WaitRequest(QStringLiteral("/gm.asp?ResultNum=1&adresse=8 avenue Parmentier,75011 Paris,France"), mark));
    // ...and the second panel's marker asks with place 2.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_R2_Num")));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden()
            && !Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->isHidden());
    // On a loaded machine the map may still be loading place 1 when asked for place 2.
    QTRY_COMPARE_WITH_TIMEOUT(QUrlQuery(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->url())
                                  .queryItemValue(QStringLiteral("ResultNum")),
                              QStringLiteral("2"), kPageWait);

    // "Infos +" on the second place: entry 3 (a nearest number, so plus=1), the page kept.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_R2_Loupe")));
    mark = f.Mark();
    // A copy of the whole list, to prove afterwards that the purchase changed one entry only.
    const QStringList before = w->ResultList;
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus")));
    // The number asked is the one of entry 3 and not the one typed in the box, which is still the
    // number first searched.
    QVERIFY2(f.RequestsSince(mark).contains(
                 QStringLiteral("/ResultatBox.asp?num=01 23 45 67 86&indicatif=0123&plus=1&login=DEMO&mdp=***")),
             qPrintable(f.RequestsSince(mark).join(QLatin1Char('\n'))));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1P_Num"))->picture(), FaceMarqueur2);
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Img_1P_Loupe"))->isHidden());
    // The kind of the entry survives the purchase. A bought neighbour stays a neighbour, although
    // its details are now filled in.
    QVERIFY(w->ResultList.at(3).startsWith(QLatin1String("PROCHE;Garage du Centre;")));
    QVERIFY(!ReadRecord(w->ResultList.at(3)).restricted);
    // Every entry but 3. Index 5 is the empty one at the end, which has to stay as well, or the
    // count of records would be wrong.
    for (int i : {0, 1, 2, 4, 5})
        QCOMPARE(w->ResultList.at(i), before.at(i));
    // The page start is kept, so the back arrow of the full panel still returns to records 2 and
    // 3.
    QCOMPARE(w->ResultIndex, 2);
}

// ---------------------------------------------------------------------------
// Map and street view

void TestGuiSearchResults::mapAddressesArriveWhole()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    // "&" and "#" of a real record reach the map and street-view pages whole.
    SearchWindow::Type(w.get(), QStringLiteral("0491234567"));
    // Both the map and the street view requests of this search are looked for after this mark.
    int mark = f.Mark();
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), QStringLiteral("Ricard & Fils"));
    // Waits for the page itself before reading addresses, and prints where the view really is if
    // it never gets there.
    QVERIFY2(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?")),
             qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL()));
    const QString ricard = QStringLiteral(
        "Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds,13011 Marseille,France");
    // An unescaped "&" would end the parameter after "Zone Artisanale", and "#" would cut off the
    // rest of the address as a fragment. Getting the full text back rules out both.
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))), ricard, kPageWait);
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV"))), ricard, kPageWait);
    QVERIFY(f.WaitRequest(QStringLiteral("/gm.asp?ResultNum=1&adresse=") + ricard, mark));
    QVERIFY(f.WaitRequest(QStringLiteral("/sv.asp?adresse=") + ricard, mark));
    // WaitRequest waits for the request to arrive; this then requires the complete entry in the
    // log, so nothing may follow the address.
    QVERIFY(f.RequestsSince(mark).contains(QStringLiteral("/gm.asp?ResultNum=1&adresse=") + ricard));
    QVERIFY(f.RequestsSince(mark).contains(QStringLiteral("/sv.asp?adresse=") + ricard));
    // The values are escaped where they would cut the query.
    QVERIFY2(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))
                 ->LocationURL()
                 .contains(QLatin1String("Artisanale%20%26%20Commerciale")),
             qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL()));
    // "#" has to be sent as %23, here between two escaped spaces.
    QVERIFY2(
        Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL().contains(QLatin1String("3%20bis%20%232")),
        qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL()));

    // Accented letters as UTF-8 bytes; "+" and "%" kept as they are.
    w->ResultList = BuildResultList(Record({{2, QStringLiteral("Place de l'Église 10% + €")},
                                            {3, QStringLiteral("59000")},
                                            {4, QStringLiteral("Lille")}})
                                    + QStringLiteral("\r\n"));
    // The list was set by hand, without a search, so the page start has to be set with it before
    // the display is called.
    w->ResultIndex = 0;
    mark = f.Mark();
    w->AfficheResultat(-1);
    const QString lille = QStringLiteral("Place de l'Église 10% + €,59000 Lille,France");
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))), lille, kPageWait);
    // É is the two bytes C3 89 in UTF-8. In the single-byte code page used for other data of the
    // service it would be one byte, and the map page would get a wrong letter.
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL().contains(QLatin1String("%C3%89glise")));
    // "10% + €" becomes 10%25%20%2B%20%E2%82%AC. A plain "+" in a query is commonly read as a
    // space, and a plain "%" would start an escape that is not one.
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))
                ->LocationURL()
                .contains(QLatin1String("10%25%20%2B%20%E2%82%AC")));
    QVERIFY(f.WaitRequest(QStringLiteral("/gm.asp?ResultNum=1&adresse=") + lille, mark));
    QVERIFY(f.RequestsSince(mark).contains(QStringLiteral("/gm.asp?ResultNum=1&adresse=") + lille));
}

// Shows the same record twice and counts requests: the map is left alone when it already has the
// address, while the street view is loaded again.
void TestGuiSearchResults::mapAlreadyLoaded()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0491234567"));
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?")));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("sv.asp?")));
    // The addresses are right before the last request may have been logged. This pause lets late
    // ones arrive, so they are counted in "before" and not blamed on the second display.
    QTest::qWait(300);
    const QStringList before = f.AllRequests();
    // Counts are compared and not fixed numbers, since the start-up and the first search have
    // already made requests of their own.
    const int maps = CountStartingWith(before, QStringLiteral("/gm.asp?"));
    const int streets = CountStartingWith(before, QStringLiteral("/sv.asp?"));

    // The same record again: the map is not sent anywhere; the street view is reloaded.
    QSignalSpy svLoads(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), &EmbeddedBrowser::DownloadComplete);
    w->AfficheResultat(-1);
    // The spy was connected before the display was called, so a quick reload cannot be missed.
    QVERIFY(svLoads.wait(kPageWait));
    // Gives an unwanted map request time to reach the log. Without the pause its absence would
    // prove little.
    QTest::qWait(300);
    const QStringList after = f.AllRequests();
    QCOMPARE(CountStartingWith(after, QStringLiteral("/gm.asp?")), maps);
    QCOMPARE(CountStartingWith(after, QStringLiteral("/sv.asp?")), streets + 1);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Plan"));
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lblAidePlan"))->isHidden()
            && !Ctl<QLabel>(w, QStringLiteral("lblAideSV"))->isHidden());
}

// ---------------------------------------------------------------------------
// Pages that talk back

void TestGuiSearchResults::errorPageMarkers_data()
{
    // A path relative to the fake server. Its spaces are left as they are, as the view takes care
    // of the escaping.
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("lookup");
    QTest::addColumn<bool>("allopass");
    QTest::newRow("nearest numbers confirmed") << "err_proche.asp?num=01 23 45 67 80&OK=OK" << true << false;
    // The marker is compared in exact case on this page. The e-mail page, tested further down,
    // accepts either case.
    QTest::newRow("ok=ok in small letters starts nothing")
        << "err_proche.asp?num=01 23 45 67 80&ok=ok" << false << false;
    // The right marker on a page that offers no neighbours must not start a lookup.
    QTest::newRow("OK=OK on another page") << "err_fixe_introuvable.asp?num=08 99 00 00 00&OK=OK" << false << false;
    QTest::newRow("Allopass asked") << "commande.asp?type=plus&idx=1&num=01 23 45 67 89&login=X&mdp=Y&Show=Allopass"
                                    << false << true;
    QTest::newRow("show=allopass in small letters")
        << "commande.asp?type=plus&idx=1&num=01 23 45 67 89&show=allopass" << false << false;
}

// Sends the error view to a page by hand, as the page's own button would, and looks at what the
// window does: a lookup, a move to the code page, or nothing.
void TestGuiSearchResults::errorPageMarkers()
{
    QFETCH(QString, page);
    QFETCH(bool, lookup);
    QFETCH(bool, allopass);
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    // The scripted answer is one restricted record, so a lookup that does take place ends visibly
    // in the Pic_1R panel.
    fake.setResponse(QStringLiteral("ResultatBox.asp"),
                     FakeResponse::text(Record({{0, QStringLiteral("PROCHE")}}).toLatin1() + "\r\n"));
    // Any other page gets the same harmless body. The test is about the address, so the content
    // does not matter.
    fake.setFallback(
        [](const RecordedRequest &) { return FakeResponse::text("<html><body><p>page</p></body></html>"); });
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    f.Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    FrmMain w;
    f.UseScriptedService(w, fake.baseUrl());
    // The lookup takes the number from this box and not from the address of the page, so the box
    // has to be filled first.
    Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->setText(QStringLiteral("0123456780"));
    // A title the window would not set by itself. If it is still there at the end, nothing took
    // over the right pane.
    Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->setText(QStringLiteral("avant"));

    // Connected before the navigation starts, so the completion cannot slip by unseen.
    QSignalSpy done(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur")), &EmbeddedBrowser::DocumentComplete);
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->Navigate(fake.baseUrl() + page);
    QVERIFY(done.wait(kPageWait));
    int lookups = 0;
    // Counts the lookups only; the page itself and any map pages are in the same list of requests.
    for (const RecordedRequest &r : fake.requests())
        lookups += r.path == QLatin1String("/ResultatBox.asp") ? 1 : 0;
    QCOMPARE(lookups, lookup ? 1 : 0);
    if (lookup) {
        // A new lookup of the box's number with the nearest numbers asked.
        const RecordedRequest *r = nullptr;
        for (const RecordedRequest &req : fake.requests())
            if (req.path == QLatin1String("/ResultatBox.asp"))
                r = &req;
        QVERIFY(r);
        // The service reads parameters in code page 1252, so the recorded query is decoded the
        // same way. The ten digits of the box went out in spaced pairs.
        QCOMPARE(r->queryCp1252("num"), QStringLiteral("01 23 45 67 80"));
        QCOMPARE(r->queryCp1252("proche"), QStringLiteral("1"));
        // Asking for neighbours and buying details are separate lookups; the two parameters must
        // not go out together here.
        QVERIFY(!r->hasQueryItem("plus"));
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    }
    if (allopass) {
        // The code page is asked with the query of the order page unchanged. Only the page name
        // differs, so the type, place and number travel on to the payment.
        QString expected = fake.baseUrl() + page;
        expected.replace(QLatin1String("commande.asp?"), QLatin1String("allopass.asp?"));
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("allopass.asp?")));
        QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->url(), AddressToUrl(expected));
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Code Allopass"));
        QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());
        QVERIFY(Ctl<ImageButton>(w, QStringLiteral("Bt_Valider"))
                    ->isHidden()); // no close button: the way out is another view
    } else {
        // Nothing is expected to happen, so there is no signal to wait for. The pause gives a
        // wrong reaction time to show.
        QTest::qWait(200);
        // After a lookup the title does change, because the found record brings its map. The
        // untouched title is expected only when nothing was started.
        if (!lookup)
            QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("avant"));
        QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL().contains(QLatin1String("allopass")));
    }
    // The scroll bars are removed by a script after loading, hence the polling. This applies to
    // every row, whether the page asked for something or not.
    QTRY_COMPARE_WITH_TIMEOUT(BodyOverflow(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))),
                              QStringLiteral("hidden|no"), kPageWait);
}

void TestGuiSearchResults::allopassPaymentReplacesEntry()
{
    // ESSAI pays lookups with its trial units, never details: "Infos +" leads
    // to the order page and its Allopass code.
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("ESSAI"), QStringLiteral("essai"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456780"));
    // The list of five is fetched directly here as well, since the test starts from the second
    // place of its first page.
    w->RechercheNumero(true, true, -1);
    QCOMPARE(RecordCount(w->ResultList), 5);
    // The reference for three later checks: after the order page, after the refused code, and
    // around the bought entry.
    const QStringList before = w->ResultList;
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_R2_Loupe")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), QStringLiteral("GIRARD Thomas"));
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_Num"))->picture(), FaceMarqueur2);

    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus")));
    // idx counts from 1: the second place of the first page is entry 1 and is sent as 2. With it
    // goes the number of that record, escaped, so the payment can be matched to its entry later.
    const QString order = QStringLiteral(
        "commande.asp?type=plus&idx=2&num=01%2023%2045%2067%2083&login=ESSAI&mdp=essai");
    QVERIFY2(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur")), QStringLiteral("commande.asp?")),
             qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->LocationURL()));
    QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->LocationURL(), FrmMain::ServicePage(order));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(), QStringLiteral("Crédit insuffisant"));
    // An order page is only an offer. The restricted record must stay as it is until a payment
    // succeeds.
    QCOMPARE(w->ResultList, before);

    // The order page's button asks for Allopass: the code page opens on the right.
    QVERIFY(ClickPageButton(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))));
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("allopass.asp?")));
    // The page's button added Show=Allopass to the order's query. The window opens the code page
    // with that whole query, the marker included.
    QCOMPARE(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL(),
             FrmMain::ServicePage(QStringLiteral(
                 "allopass.asp?type=plus&idx=2&num=01%2023%2045%2067%2083&login=ESSAI&mdp=essai&Show=Allopass")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Code Allopass"));
    QVERIFY(!Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->isHidden());

    // A refused code changes nothing. (The page's form is filled once the
    // page's document holds it: the address changes before the document does.)
    const auto submit = [&](const QString &code) {
        return SubmitPageForm(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), {{QStringLiteral("code"), code}},
                              kWait);
    };
    // The form is sent to the service as a user would send it, so the refusal comes from the
    // service and not from the window.
    QVERIFY(submit(QStringLiteral("000000")));
    // The refusal comes back on the same page, and nothing is replaced.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("code=000000")));
    // The address alone does not prove that the new document is in place. Waiting for its error
    // element does, and the next code is then typed into the new form and not the old one.
    QTRY_VERIFY_WITH_TIMEOUT(PageHasClass(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")),
                                          QStringLiteral("erreur"), kPolledJsWait),
                             kPageWait);
    QCOMPARE(w->ResultList, before);
    QVERIFY(submit(QStringLiteral("123456")));
    // Several steps follow the accepted code: the success page loads, the window reads it, then
    // replaces the entry. The full panel showing up is the sign that they are over.
    QTRY_VERIFY_WITH_TIMEOUT(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden(), kWait);
    const SubscriberRecord bought = ReadRecord(w->ResultList.at(1));
    // The bought record keeps the kind that marks it as a neighbour, as with a purchase paid in
    // units.
    QCOMPARE(bought.kind, QStringLiteral("PROCHE"));
    QCOMPARE(bought.name, QStringLiteral("GIRARD Thomas"));
    // Nothing held: an empty date, a full record all the same.
    QVERIFY(!bought.restricted);
    QCOMPARE(bought.values[DetailMaj], QString());
    // Records in a page end with CR LF. Stored with it, the entry would differ from those that
    // came from splitting a list.
    QVERIFY(!w->ResultList.at(1).endsWith(QLatin1String("\r\n")));
    // idx=2 has to change entry 1 and no other. One step off would have touched entry 2.
    for (int i : {0, 2, 3, 4, 5})
        QCOMPARE(w->ResultList.at(i), before.at(i));
    // The purchase concerned the second place, yet the page start stays at 0, so going back shows
    // the same two records.
    QCOMPARE(w->ResultIndex, 0);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Nom"))->text(), QStringLiteral("GIRARD Thomas"));
    QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1P_Num"))->picture(), FaceMarqueur2);
    QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Img_1P_Loupe"))->isHidden());
    // The right pane moves on to the map of the bought record, place 2.
    QVERIFY(
        WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?ResultNum=2&adresse=")));
    QTRY_COMPARE_WITH_TIMEOUT(AdresseOf(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                              QStringLiteral("5 rue Oberkampf,75011 Paris,France"), kPageWait);
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Plan"));
}

// Rows for reading a payment's result from the page shown in the map view. The token has the form
// kind_number_place, and the first row and the last seven share the same record, so each refusal
// comes from the one thing that differs.
void TestGuiSearchResults::paymentPage_data()
{
    // clang-format off
    QTest::addColumn<QString>("path");      // page name as loaded
    QTest::addColumn<QString>("token");     // plain token, scrambled for the address; "@raw" sends it as is
    QTest::addColumn<QString>("embedded");  // plain records, scrambled into the page; null: no marker
    QTest::addColumn<QString>("result");    // "entry1", "list", "none"

    // The date at position 12 makes this a full record, so a replaced entry shows in PIC_1P. The
    // name differs from those in the list, so the replacement cannot go unnoticed.
    const QString one =
        Record({{0, QStringLiteral("PROCHE")}, {1, QStringLiteral("ACHETE")}, {12, QStringLiteral("02/02/2022")}});
    // Three records fill one page and leave a third for the next, so the count and the forward
    // link can be checked too.
    const QString block = Record({{1, QStringLiteral("UN")}}) + QStringLiteral("\r\n")
        + Record({{1, QStringLiteral("DEUX")}}) + QStringLiteral("\r\n") + Record({{1, QStringLiteral("TROIS")}})
        + QStringLiteral("\r\n");
    // Place 2 counts from 1, so entry 1 of the list is the one replaced.
    QTest::newRow("plus, place 2: entry 1 replaced") << "allopass_ok.asp" << "plus_0123456783_2" << one << "entry1";
    // The line end is taken off before storing: the expected entry is the same as in the row
    // above.
    QTest::newRow("record ending with CR LF stored without it")
        << "allopass_ok.asp" << "plus_0123456783_2" << one + QStringLiteral("\r\n") << "entry1";
    // The kind before the first "_" decides. Anything but plus replaces the list as a whole, and
    // the place, 0 here, plays no part.
    QTest::newRow("another kind: the whole list") << "allopass_ok.asp" << "liste_0123456783_0" << block << "list";
    // A null string leaves the marker out of the page, so a valid token finds nothing to read.
    QTest::newRow("no marker in the page") << "allopass_ok.asp" << "plus_0123456783_2" << QString() << "none";
    // "@raw" is four characters and is taken off by the test, which leaves plus_1_2. Its shape
    // would be right, but unscrambling plain text does not give that token back.
    QTest::newRow("token not scrambled") << "allopass_ok.asp" << "@rawplus_1_2" << one << "none";
    QTest::newRow("token of two parts") << "allopass_ok.asp" << "plus_2" << one << "none";
    // The list has three records. Place 9 must be refused before it is used as an index.
    QTest::newRow("place past the list") << "allopass_ok.asp" << "plus_0123456783_9" << one << "none";
    // Places start at 1, so 0 would mean entry -1.
    QTest::newRow("place 0") << "allopass_ok.asp" << "plus_0123456783_0" << one << "none";
    // Text where the place should be is refused like a place outside the list.
    QTest::newRow("place not a number") << "allopass_ok.asp" << "plus_0123456783_deux" << one << "none";
    // The page name is compared in exact letter case, so this one is not taken for a payment
    // result.
    QTest::newRow("page name in other letters") << "Allopass_OK.asp" << "plus_0123456783_2" << one << "none";
    // clang-format on
}

// Serves a page with scrambled records inside a comment, opens it in the map view with a scrambled
// token, and checks which part of the result list changed, if any.
void TestGuiSearchResults::paymentPage()
{
    QFETCH(QString, path);
    QFETCH(QString, token);
    QFETCH(QString, embedded);
    QFETCH(QString, result);
    QByteArray html = "<html><body><p>Paiement accept\xc3\xa9</p>";
    // isNull and not isEmpty: the row without a marker passes a null string. The records are
    // turned into code page 1252 bytes before scrambling, the form in which the window expects
    // them.
    if (!embedded.isNull())
        html += "<!--1036" + CrypteXorBytes(ToCp1252(embedded), -1) + "//-->";
    html += "</body></html>";
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    fake.setFallback([html](const RecordedRequest &) {
        // The page declares UTF-8 because the accented word in its body is written in that
        // encoding. The scrambled part has to come through the decoding unchanged all the same.
        FakeResponse r = FakeResponse::text(html);
        r.headers << qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8"));
        return r;
    });
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    // Set before the window is built, so that from the start it takes the fake server for its
    // service.
    Config().serviceUrl = fake.baseUrl();
    FrmMain w;
    // Three restricted neighbours with short names. The entry at index 1 is the one a payment for
    // place 2 should replace.
    const QString start = Record({{0, QStringLiteral("PROCHE")}, {1, QStringLiteral("A")}}) + QStringLiteral("\r\n")
        + Record({{0, QStringLiteral("PROCHE")}, {1, QStringLiteral("B")}}) + QStringLiteral("\r\n")
        + Record({{0, QStringLiteral("PROCHE")}, {1, QStringLiteral("C")}}) + QStringLiteral("\r\n");
    w.ResultList = BuildResultList(start);
    // A page start other than 0 tells the outcomes apart: replacing one entry leaves it at 2,
    // while a new list puts it back to 0.
    w.ResultIndex = 2;
    // mid(4) drops "@raw" and sends the rest in plain; every other token is scrambled the way the
    // service would do it.
    const QString datas = token.startsWith(QLatin1Char('@')) ? token.mid(4)
                                                             : QString::fromLatin1(CrypteXorBytes(ToCp1252(token), -1));

    QSignalSpy done(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), &EmbeddedBrowser::DocumentComplete);
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))
        ->Navigate(fake.baseUrl() + path + QStringLiteral("?DATAS=") + datas + QStringLiteral("&ref=abc"));
    // This only says that the document is loaded. The window reads the content afterwards, so the
    // list is polled below and not compared at once.
    QVERIFY(done.wait(kPageWait));

    if (result == QLatin1String("entry1")) {
        // Built afresh from the same text and changed at index 1 only, so the comparison also
        // covers the two neighbours and the empty last entry.
        QStringList expected = BuildResultList(start);
        expected[1] = embedded.endsWith(QLatin1String("\r\n")) ? embedded.chopped(2) : embedded;
        QTRY_COMPARE_WITH_TIMEOUT(w.ResultList, expected, kWait);
        QCOMPARE(w.ResultIndex, 2);
        // The bought entry is shown at once although it is not on the page at index 2, which keeps
        // its start for the way back.
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Nom"))->text(), QStringLiteral("ACHETE"));
    } else if (result == QLatin1String("list")) {
        QTRY_COMPARE_WITH_TIMEOUT(w.ResultList, BuildResultList(embedded), kWait);
        // An index from the old list means nothing in the new one, so the display starts at its
        // first page.
        QCOMPARE(w.ResultIndex, 0);
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden());
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_R1_Nom"))->text(), QStringLiteral("UN"));
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_NbResultats"))->text(), QStringLiteral("3 Résultats"));
        QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))->pos(),
                 QPoint(270, 370)); // a plain list: the line where it belongs
        QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_EnregSuivant"))
                     ->geometry()
                     .intersects(Ctl<PictureBox>(w, QStringLiteral("Pic_R2"))->geometry()));
    } else {
        // The window read the page when its load was reported; a script run
        // after that reading comes back after it.
        QVERIFY(PageReadsAnswered(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))));
        // No change at all: neither the entries nor the page start, and no panel is opened for a
        // page that was refused.
        QCOMPARE(w.ResultList, BuildResultList(start));
        QCOMPARE(w.ResultIndex, 2);
        QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden()
                && Ctl<PictureBox>(w, QStringLiteral("Pic_R1"))->isHidden());
    }
    // Whatever happened, the page shown (the new record's map, if any) has no scroll bars.
    if (result != QLatin1String("none"))
        QVERIFY2(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), QStringLiteral("gm.asp?ResultNum=")),
                 qPrintable(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->LocationURL()));
    // Polled because the script that hides the scroll bars runs after the load. In the rows with a
    // result it is the map page that is checked, as the payment page has been left by then.
    QTRY_COMPARE_WITH_TIMEOUT(BodyOverflow(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))),
                              QStringLiteral("hidden|no"), kPageWait);
}

// Rows for the page that follows a sent e-mail. Both the success and the failure marker lead back
// to the record, in any letter case; the form itself, which has no marker, leaves the display
// alone.
void TestGuiSearchResults::emailPageReturn_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("shown");
    QTest::newRow("sent") << "envoyer_mail.asp?OK=OK" << true;
    QTest::newRow("refused") << "envoyer_mail.asp?KO=KO" << true;
    QTest::newRow("any letter case") << "Envoyer_Mail.asp?ok=ok" << true;
    QTest::newRow("the form itself") << "envoyer_mail.asp?login=X&resultat=Y" << false;
}

// Shows the second record of a page in detail, lets the view reach an answer page, and checks
// which record the panel shows afterwards.
void TestGuiSearchResults::emailPageReturn()
{
    QFETCH(QString, page);
    QFETCH(bool, shown);
    FakeHttpServer fake;
    QVERIFY(fake.listen());
    fake.setFallback([](const RecordedRequest &) { return FakeResponse::text("<html><body>mail</body></html>"); });
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    Config().serviceUrl = fake.baseUrl();
    FrmMain w;
    QString block;
    // Four records make two pages, so that the page start is not 0 and the expected record is
    // neither the first nor the last of the list.
    for (const char *name : {"A", "B", "C", "D"})
        block += Record({{1, QString::fromLatin1(name)}}) + QStringLiteral("\r\n");
    w.ResultList = BuildResultList(block);
    w.ResultIndex = 2;
    // A number that is not negative asks for that entry in detail, without moving the page start.
    // D is entry 3, second place of the page at 2.
    w.AfficheResultat(3); // the second record of the page was the one sent
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), QStringLiteral("D"));

    QSignalSpy done(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan")), &EmbeddedBrowser::DocumentComplete);
    Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Plan"))->Navigate(fake.baseUrl() + page);
    QVERIFY(done.wait(kPageWait));
    // With a marker the panel shows C, the record at ResultIndex. Without one, D stays, which
    // shows that loading the page is not enough to cause the change.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1R_Nom"))->text(), shown ? QStringLiteral("C") : QStringLiteral("D"));
    if (shown) {
        QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
        // C is the first of its page, so its marker is 1. The list has more than one record, so
        // the way back is offered as well.
        QCOMPARE(Ctl<ImageButton>(w, QStringLiteral("Img_1R_Num"))->picture(), FaceMarqueur1);
        QVERIFY(!Ctl<ImageButton>(w, QStringLiteral("Img_1R_Loupe"))->isHidden());
    }
    QCOMPARE(w.ResultIndex, 2);
}

// ---------------------------------------------------------------------------
// Options and units

void TestGuiSearchResults::optionsIpMode()
{
    SearchWindow f; // BUREAU is declared for 127.0.0.1
    QVERIFY2(f.started(), qPrintable(f.error()));
    // No options are stored yet, so the window opens the options panel by itself.
    auto w = f.Load(); // first launch: the options
    QVERIFY(w);
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    Click(w.get(), Ctl<QRadioButton>(w, QStringLiteral("Ident_IP")));
    // The account is recognised by the address the request comes from. A login or password would
    // serve no purpose, so both boxes are closed.
    QVERIFY(!Ctl<QLineEdit>(w, QStringLiteral("Login"))->isEnabled()
            && !Ctl<QLineEdit>(w, QStringLiteral("MDP"))->isEnabled());
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Bt_Valider")));
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), f.settings()), QStringLiteral("1"));
    // Nothing is stored for the login, so a later start cannot send one by mistake.
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), f.settings()), QString());
    // Only the first two entries are compared; the list can end with an empty one. This account
    // has ordinary units and offered ones.
    QCOMPARE(w->EtatCompte.mid(0, 2), (QStringList{QStringLiteral("COMMANDE;1000"), QStringLiteral("GRATUIT;20")}));
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    // The display groups thousands with a space, while the account state keeps the plain number.
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text(), QStringLiteral("1 000"));

    // A search sends no identification at all.
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    const int mark = f.Mark();
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    // The whole request has to match, so a login or password parameter at its end, even an empty
    // one, would fail here.
    QVERIFY2(f.RequestsSince(mark).contains(QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&indicatif=0123")),
             qPrintable(f.RequestsSince(mark).join(QLatin1Char('\n'))));
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());

    // Reopened, the panel shows the IP option and empty, disabled boxes.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("btOptions")));
    // The panel is filled from the stored settings when it opens, so this checks what was saved
    // and not what was last clicked.
    QVERIFY(Ctl<QRadioButton>(w, QStringLiteral("Ident_IP"))->isChecked());
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("Login"))->text(), QString());
    QVERIFY(!Ctl<QLineEdit>(w, QStringLiteral("Login"))->isEnabled()
            && !Ctl<QLineEdit>(w, QStringLiteral("MDP"))->isEnabled());
}

// Takes a very long password through typing, storing, a lookup and the reopened panel. A cut
// anywhere on the way would give a wrong password, and the service would refuse the account.
void TestGuiSearchResults::optionsLongPassword()
{
    // 120 characters: longer than a 255-character settings buffer once scrambled.
    const QString password = QStringLiteral("motdepasse").repeated(12);
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    auto w = f.Load();
    QVERIFY(w);
    // Typed in small letters on purpose: the box turns them into capitals, and the stored login
    // has to match the account's spelling.
    QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("Login")), QStringLiteral("long"));
    QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("MDP")), password);
    // Return in the password box validates the options like the button, here with Shift held down.
    QTest::keyClick(Ctl<QLineEdit>(w, QStringLiteral("MDP")), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("Login"))->text(), QStringLiteral("LONG"));
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mode"), f.settings()), QStringLiteral("2"));
    const QString stored = LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Mdp"), f.settings());
    // Scrambling gives three characters for each one, plus nine: 3 * 120 + 9 = 369, well above
    // 255. A shorter size here would mean that the value was cut while written or read.
    QCOMPARE(stored.size(), 3 * 120 + 9);
    // The right length does not prove the content, so the stored value is also turned back and
    // compared.
    QCOMPARE(Decrypte(stored, ScrambleKey()), password);
    QCOMPARE(w->EtatCompte.value(0), QStringLiteral("COMMANDE;1000"));

    // The next lookup is identified with the whole password.
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    const int mark = f.Mark();
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    QVERIFY(f.RequestsSince(mark).contains(
        QStringLiteral("/ResultatBox.asp?num=01 23 45 67 89&indicatif=0123&login=LONG&mdp=***")));
    // A record and no error page: the service accepted the password, which the masked request in
    // the log cannot show.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
    // One unit less than after the options were validated, so the lookup was charged to this
    // account.
    QCOMPARE(w->EtatCompte.value(0), QStringLiteral("COMMANDE;999"));

    // Reopened, the panel gives the password back whole.
    w->btOptions_Click();
    QCOMPARE(Ctl<QLineEdit>(w, QStringLiteral("MDP"))->text(), password);
}

void TestGuiSearchResults::optionsKeepShownRecord()
{
    // Options validated while a result's map and street view show: the home
    // view keeps that map, and the result column keeps the record it shows.
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    SearchWindow::Type(w.get(), QStringLiteral("0123456789"));
    Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
    Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->click();
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    // The street view has to be on the record's page before the options are validated. Below, the
    // test waits for its home page in the same way, and the two outcomes differ.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("sv.asp?")));
    w->btOptions_Click();
    // Nothing was changed in the panel. Validating the same account again is enough to bring up
    // the home view.
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Bt_Valider")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Plan"));
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden());
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden()); // not the restricted panel of another moment
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_1P_Nom"))->text(), kPatisserie);

    // Without a result on the map, the column is emptied.
    w->btAccueil_Click();
    // Makes sure that the record's street view is gone before the options are validated a second
    // time.
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));
    w->btOptions_Click();
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Bt_Valider")));
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), QStringLiteral("Informations"));
    // Both detail panels are hidden now. The record is still in the list, but without its map the
    // column is not kept for it.
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("PIC_1P"))->isHidden()
            && Ctl<PictureBox>(w, QStringLiteral("Pic_1R"))->isHidden());
}

// One row for each thing the column can hold when a wrong account is entered: nothing, a
// restricted record, a full one, or a page of a list.
void TestGuiSearchResults::optionsCorrectedOverShownRecord_data()
{
    // clang-format off
    QTest::addColumn<QString>("number");
    QTest::addColumn<bool>("infosPlus");
    QTest::addColumn<QString>("panel"); // the panel that shows the result; "": none
    QTest::addColumn<QString>("title"); // the right pane's title once the account is known
    // Without a search there is no map to keep, so the right pane ends on the home title.
    QTest::newRow("first launch, nothing searched") << "" << false << "" << "Informations";
    QTest::newRow("restricted record") << "0123456789" << false << "Pic_1R" << "Plan";
    QTest::newRow("full record") << "0123456789" << true << "PIC_1P" << "Plan";
    // This number gives more than one record, so a list page is on screen and not a detail.
    QTest::newRow("list page") << "0140000003" << false << "Pic_R1" << "Plan";
    // clang-format on
}

// An unknown account, then the right one, validated in the open panel: with
// a result's map on screen the home view keeps that map and the result, and
// whatever was shown, the unknown account's page and title leave with the
// error they told.
void TestGuiSearchResults::optionsCorrectedOverShownRecord()
{
    QFETCH(QString, number);
    QFETCH(bool, infosPlus);
    QFETCH(QString, panel);
    QFETCH(QString, title);
    SearchWindow f;
    QVERIFY2(f.started(), qPrintable(f.error()));
    // Nothing searched: the first launch, whose options panel opens by itself.
    if (!number.isEmpty())
        f.Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    auto w = f.Load();
    QVERIFY(w);
    // Stays null when nothing was searched, and the check at the end is then skipped.
    QWidget *shown = nullptr;
    if (!number.isEmpty()) {
        SearchWindow::Type(w.get(), number);
        Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("btRechercher")));
        if (infosPlus)
            Ctl<ImageButton>(w, QStringLiteral("Img_1R_InfoPlus"))->click();
        // The row names the control, so it is looked up by that name. A wrong name gives null and
        // fails on the next line, before anything is dereferenced.
        shown = w->findChild<QWidget *>(panel);
        QVERIFY(shown && !shown->isHidden());
        // The home view keeps a result only while its map and street view are there, so the test
        // lets them arrive before it opens the options.
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_SV")), QStringLiteral("sv.asp?")));
        Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("btOptions")));
    }
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    Ctl<QLineEdit>(w, QStringLiteral("Login"))->setText(QStringLiteral("personne"));
    Ctl<QLineEdit>(w, QStringLiteral("MDP"))->setText(QStringLiteral("x"));
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Bt_Valider")));
    // The state of an unknown account is this single entry, and it replaces the units that DEMO
    // had a moment before.
    QCOMPARE(w->EtatCompte, QStringList{QStringLiteral("COMPTE;0")});
    // The panel stays open so that the entry can be corrected at once, with the reason shown
    // beside it.
    QVERIFY(!Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->text(), QStringLiteral("Compte inexistant"));
    // Title, view and the frame around the view are separate controls. They appear together here
    // and have to disappear together at the end.
    QVERIFY(!Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden()
            && !Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden()
            && !Ctl<QWidget>(w, QStringLiteral("pWB_Erreur"))->isHidden());
    QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur")),
                       QStringLiteral("err_compte_inexistant.asp?num=")));
    // The wrong login is stored all the same, in capitals: validation writes the settings whether
    // or not the account exists.
    QCOMPARE(LireINI(QStringLiteral("OPTIONS"), QStringLiteral("Login"), f.settings()), QStringLiteral("PERSONNE"));

    Ctl<QLineEdit>(w, QStringLiteral("Login"))->setText(QStringLiteral("demo"));
    Ctl<QLineEdit>(w, QStringLiteral("MDP"))->setText(QStringLiteral("demo"));
    Click(w.get(), Ctl<ImageButton>(w, QStringLiteral("Bt_Valider")));
    // Only the kind is compared, as the units left depend on how many lookups the row has made.
    QVERIFY(w->EtatCompte.value(0).startsWith(QLatin1String("COMMANDE;")));
    QVERIFY(Ctl<PictureBox>(w, QStringLiteral("frmOptions"))->isHidden());
    QCOMPARE(Ctl<QLabel>(w, QStringLiteral("lblPlan(7)"))->text(), title);
    // The panel that was on screen before the mistake is still the one shown, without a new
    // search.
    if (shown)
        QVERIFY(!shown->isHidden());
    QVERIFY(Ctl<EmbeddedBrowser>(w, QStringLiteral("WB_Erreur"))->isHidden());
    QVERIFY(Ctl<QWidget>(w, QStringLiteral("pWB_Erreur"))->isHidden());
    QVERIFY(Ctl<QLabel>(w, QStringLiteral("lbl_ResultatMsg"))->isHidden());
}

// Rows of account states with the texts expected at successive ticks. Each display starts from
// index 0 and the first tick already moves on, so with several entries the second one is shown
// first.
void TestGuiSearchResults::unitsRotation_data()
{
    QTest::addColumn<QStringList>("etat");
    QTest::addColumn<QStringList>("shown"); // "caption|units|end" for successive displays

    // From 0 the first tick goes to entry 1, the subscription; the next entry is the empty one at
    // the end, so the display turns back to entry 0 and the two alternate. Only a subscription has
    // an end date.
    QTest::newRow("account and subscription alternate")
        << QStringList{"COMMANDE;1500", "ABONNEMENT;30;31/12/2011", ""}
        << QStringList{"Unités \"Jour\" Abonnement :|30|(Fin abonnement : 31/12/2011)", "Unités Compte :|1 500|",
                       "Unités \"Jour\" Abonnement :|30|(Fin abonnement : 31/12/2011)", "Unités Compte :|1 500|"};
    // The first tick shows entry 1. The next would be the trial entry, which is skipped while
    // ordinary units remain, so the same 5 units come up each time.
    QTest::newRow("trial units passed over while the account has some")
        << QStringList{"ESSAI;10", "COMMANDE;5", ""}
        << QStringList{"Unités Compte :|5|", "Unités Compte :|5|", "Unités Compte :|5|"};
    // With no ordinary units left the trial entry is no longer skipped, and the display alternates
    // between 0 and 10.
    QTest::newRow("trial units shown once the account is empty")
        << QStringList{"ESSAI;10", "COMMANDE;0", ""}
        << QStringList{"Unités Compte :|0|", "Unités \"Jour\" Gratuites :|10|", "Unités Compte :|0|",
                       "Unités \"Jour\" Gratuites :|10|"};
    // A single entry has nothing to alternate with and is shown again at each tick.
    QTest::newRow("offered units") << QStringList{"GRATUIT;25", ""}
                                   << QStringList{"Unités Compte Offertes :|25|", "Unités Compte Offertes :|25|"};
}

// Replaces the account state in a running window and records what the units display says at each
// tick.
void TestGuiSearchResults::unitsRotation()
{
    QFETCH(QStringList, etat);
    QFETCH(QStringList, shown);
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    QVERIFY(w->TimerCredit->isActive());
    QCOMPARE(w->TimerCredit->interval(), 5000);
    // Stopped while the state is exchanged, so no tick can fall between the new list and the reset
    // index.
    w->TimerCredit->stop();
    w->EtatCompte = etat;
    w->IndexCredit = 0;

    // Successive ticks of the 5-second timer, run quickly.
    QStringList seen;
    // Slots run in the order they were connected. The window's own was connected first, so the
    // labels already hold the new text when they are read here.
    connect(w->TimerCredit, &QTimer::timeout, this, [&] {
        seen << Ctl<QLabel>(w, QStringLiteral("sCredit"))->text() + QLatin1Char('|')
                + Ctl<QLabel>(w, QStringLiteral("sCreditNb"))->text() + QLatin1Char('|')
                + (Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->isHidden()
                       ? QString()
                       : Ctl<QLabel>(w, QStringLiteral("sFinAbo"))->text());
    });
    // The real interval was checked above, so the rotation can be run at 30 milliseconds without
    // losing anything.
    w->TimerCredit->setInterval(30);
    w->TimerCredit->start();
    // More ticks than needed may come before the loop notices, so the count is a minimum and only
    // the first ones are compared.
    QTRY_VERIFY_WITH_TIMEOUT(seen.size() >= shown.size(), kWait);
    w->TimerCredit->stop();
    QCOMPARE(seen.mid(0, shown.size()), shown);
}

// Spends a unit without the window's knowledge and checks that its periodic account request brings
// the new balance in.
void TestGuiSearchResults::unitsRefreshedEveryMinute()
{
    SearchWindow f;
    auto w = f.LoadAs(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
    QVERIFY2(w, qPrintable(f.error()));
    QCOMPARE(w->TimerCreditRestant->interval(), 60000);
    QVERIFY(w->TimerCreditRestant->isActive());
    // Units spent elsewhere (another computer of the account) show after the next tick.
    QVERIFY(f.service().get(QStringLiteral("ResultatBox.asp?num=0123456789&indicatif=0123&login=DEMO&mdp=demo")).status
            == 200);
    // The window has not asked again yet, so it still holds the old balance. Without this check
    // the comparison below could pass on a value that was already there.
    QCOMPARE(w->EtatCompte.value(0), QStringLiteral("COMMANDE;5000"));
    const int mark = f.Mark();
    // Changing the interval of a running timer restarts it with the new value, so the tick comes
    // after 100 milliseconds and not after a minute.
    w->TimerCreditRestant->setInterval(100);
    QTRY_COMPARE_WITH_TIMEOUT(w->EtatCompte.value(0), QStringLiteral("COMMANDE;4999"), kWait);
    w->TimerCreditRestant->stop();
    // Several ticks may have passed before the timer was stopped, so at least one request is
    // required and not exactly one.
    QVERIFY(CountStartingWith(f.RequestsSince(mark), QStringLiteral("/verifuser.asp?Login=DEMO")) >= 1);
}

WEBVIEW_TEST_MAIN(TestGuiSearchResults)

#include "tst_gui_search_results.moc"
