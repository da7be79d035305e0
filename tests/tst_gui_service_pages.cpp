// The service's pages in the window's own web views: each page the window
// shows fits the view it is shown in, so that no line is cut and no scroll
// bar appears. CTest runs this suite at 100 % and again at 200 %
// (QT_SCALE_FACTOR=2).
#include "results/gui/EmbeddedBrowser.h"
#include "shell/gui/FrmMain.h"
#include "support/PageScript.h"
#include "support/SearchWindow.h"
#include "support/WebViewTestMain.h"
#include "support/WindowControls.h"

#include <QApplication>
#include <QSignalSpy>
#include <QUrl>
#include <QtTest>

#include <memory>

using namespace searchwindow;

namespace {

// Turns one query value into UTF-8 percent-encoding, so that characters with a meaning in an
// address stay part of the value: "Ricard & Fils" becomes "Ricard%20%26%20Fils", where a bare &
// would start another parameter. The encoded bytes are plain ASCII, so reading them back as
// Latin-1 loses nothing. Encode values only, never a whole address, whose own ? and & must stay as
// they are.
QString Enc(const QString &value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

// The longest record the e-mail form is opened for: the demo firm with a
// two-line address.
const QString kMailRecord = QStringLiteral(
    "TROUVE;Ricard & Fils;Zone Artisanale & Commerciale<br />3 bis #2 avenue des Paluds;13011;Marseille;"
    "04 91 23 45 67;04 91 23 45 60;Transports routiers de marchandises;1;1;1;1;1;1;1;1;1;2;0");

} // namespace

// One window serves the whole suite: initTestCase() loads it, pageFitsItsView_data() lists which
// page goes in which view, and pageFitsItsView() navigates that view and measures the result. A
// row starts with whatever page an earlier row left in the same view, so each must wait for its
// own page before it measures.
class TestGuiServicePages : public QObject {
    Q_OBJECT

private:
    // Declared before the window it loads, since members are destroyed in reverse order: even
    // without cleanupTestCase() the window would go first.
    std::unique_ptr<SearchWindow> m_fixture;
    std::unique_ptr<FrmMain> m_window;

    // Finds the browser that a row names. A name other than the two tested here falls through to
    // WB_Erreur, so a new view needs its own branch or its rows would be measured in the wrong
    // pane.
    EmbeddedBrowser *view(const QString &name) const
    {
        if (name == QLatin1String("WB_Plan"))
            return Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_Plan"));
        if (name == QLatin1String("WB_SV"))
            return Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_SV"));
        return Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_Erreur"));
    }

private slots:
    void initTestCase()
    {
        m_fixture = std::make_unique<SearchWindow>();
        // A failed check returns from initTestCase() at once and leaves m_window null, which
        // pageFitsItsView_data() tests before it uses the service.
        QVERIFY2(m_fixture->started(), qPrintable(m_fixture->error()));
        m_fixture->Identify(QStringLiteral("2"), QStringLiteral("DEMO"), QStringLiteral("demo"));
        m_window = m_fixture->Load();
        QVERIFY(m_window);
        // Both start pages must be in before the first row: a DocumentComplete from one of them
        // arriving late would end that row's wait too early. The connections to the window are cut
        // only after this, so its own start-up handling still takes place.
        QVERIFY(
            WaitLoaded(Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_Plan")), QStringLiteral("accueil_gm.asp")));
        QVERIFY(WaitLoaded(Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_SV")), QStringLiteral("accueil_sv.asp")));
        // Only the pages are under test: what the window does when a page
        // loads (a lookup, the batch run, a payment, its own views) is not.
        for (EmbeddedBrowser *browser : {Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_Plan")),
                                         Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_SV")),
                                         Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_Erreur"))})
            QObject::disconnect(browser, nullptr, m_window.get(), nullptr);
        // Qt keeps a widget invisible as long as an ancestor is hidden, so the panel is shown as
        // well as the views. The rows compare each page's inner size with its widget's, which
        // needs views that are really laid out.
        Ctl<QWidget>(m_window, QStringLiteral("pWB_Erreur"))->show();
        for (EmbeddedBrowser *browser : {Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_Plan")),
                                         Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_SV")),
                                         Ctl<EmbeddedBrowser>(m_window, QStringLiteral("WB_Erreur"))})
            browser->show();
    }

    void cleanupTestCase()
    {
        m_window.reset();
        m_fixture.reset();
    }

    // Each row pairs a view with an address relative to the service. The part before the ? must be
    // the page where the view ends up, because pageFitsItsView() looks for it in the final
    // address: a page that redirects is listed by its target.
    void pageFitsItsView_data()
    {
        QTest::addColumn<QString>("viewName");
        QTest::addColumn<QString>("page");
        // The table needs the running service, not just the test: the "payment accepted" row asks
        // it for an address while the rows are being built. A skip in a data function skips the
        // test function as a whole.
        if (!m_window)
            QSKIP("the window did not start");
        // A ready query piece, "num=01%2023%2045%2067%2080", to be put right after the ? and
        // extended with further & parameters.
        const QString unlisted = QStringLiteral("num=") + Enc(QStringLiteral("01 23 45 67 80"));
        // One order shared by the code form, the refused code, the accepted code and the order
        // pages, so that these rows differ only by page and by the Show and code parameters added
        // to it.
        const QString order = QStringLiteral("type=plus&idx=2&num=") + Enc(QStringLiteral("01 40 00 00 03"))
            + QStringLiteral("&login=VIDE&mdp=vide");

        // The right pane: home, information pages, forms and their answers, payment, map.
        QTest::newRow("home") << "WB_Plan"
                              << "accueil_gm.asp";
        QTest::newRow("about") << "WB_Plan"
                               << "apropos.asp?v=3.0.6";
        QTest::newRow("legal notice") << "WB_Plan"
                                      << "mentionslegales.asp";
        QTest::newRow("sharing form") << "WB_Plan"
                                      << "partager.asp";
        QTest::newRow("sharing form, bad address") << "WB_Plan"
                                                   << "partager.asp?email=pas-une-adresse";
        // The @ is already written as %40 here, so the address must not go through Enc(), which
        // would turn the % into %25.
        QTest::newRow("sharing sent") << "WB_Plan"
                                      << "partager.asp?email=jean%40exemple.fr";
        QTest::newRow("report form") << "WB_Plan"
                                     << "signalerprobleme.asp";
        QTest::newRow("report form, nothing said") << "WB_Plan"
                                                   << "signalerprobleme.asp?description=&email=x";
        QTest::newRow("batch form") << "WB_Plan"
                                    << "traitement_auto.asp";
        QTest::newRow("batch confirmed") << "WB_Plan"
                                         << "traitement_auto.asp?OK=OK&first=1";
        // The record must be encoded as a whole: it holds &, ; and the # of "#2", and a bare #
        // would start the fragment and cut the rest of the record off the query.
        QTest::newRow("mail form") << "WB_Plan"
                                   << QStringLiteral("envoyer_mail.asp?login=DEMO&resultat=") + Enc(kMailRecord);
        QTest::newRow("mail sent") << "WB_Plan"
                                   << "envoyer_mail.asp?OK=OK";
        QTest::newRow("mail refused") << "WB_Plan"
                                      << "envoyer_mail.asp?KO=KO";
        QTest::newRow("account to confirm") << "WB_Plan"
                                            << "confirmation.asp?login=ATTENTE";
        QTest::newRow("account confirmed") << "WB_Plan"
                                           << "confirmation.asp?login=DEMO";
        QTest::newRow("code form") << "WB_Plan"
                                   << QStringLiteral("allopass.asp?") + order + QStringLiteral("&Show=Allopass");
        QTest::newRow("code refused") << "WB_Plan"
                                      << QStringLiteral("allopass.asp?") + order
                + QStringLiteral("&Show=Allopass&code=000000");
        // The payment page is reached through the redirect of an accepted code.
        const ServiceReply paid = m_fixture->service().get(QStringLiteral("allopass.asp?") + order
                                                           + QStringLiteral("&Show=Allopass&code=123456"));
        // The address is taken from the reply's redirect, not written here. If the service gave
        // none, the row would still exist and fail on the empty-page check in pageFitsItsView(),
        // with a message that says so.
        QTest::newRow("payment accepted") << "WB_Plan" << QString::fromUtf8(paid.location);
        QTest::newRow("map") << "WB_Plan"
                             << QStringLiteral("gm.asp?ResultNum=2&adresse=")
                + Enc(QStringLiteral("Zone Artisanale & Commerciale<br />3 bis #2 avenue des "
                                     "Paluds,13011 Marseille,France"));

        // The bottom strip.
        QTest::newRow("home street") << "WB_SV"
                                     << "accueil_sv.asp";
        QTest::newRow("street view") << "WB_SV"
                                     << QStringLiteral("sv.asp?adresse=")
                + Enc(QStringLiteral("Zone Artisanale & Commerciale<br />3 bis #2 avenue "
                                     "des Paluds,13011 Marseille,France"));

        // The result column: the pages of a lookup's outcome, with the
        // addresses the window builds.
        QTest::newRow("unknown account") << "WB_Erreur"
                                         << "err_compte_inexistant.asp?" + unlisted;
        // The parameter is there but empty, so the page is also measured without a number in its
        // text.
        QTest::newRow("unknown account, no number") << "WB_Erreur"
                                                    << "err_compte_inexistant.asp?num=";
        QTest::newRow("no units, nearest") << "WB_Erreur"
                                           << "err_compte_epuise_proche.asp?" + unlisted + "&login=VIDE&mdp=vide";
        QTest::newRow("no units") << "WB_Erreur"
                                  << "err_compte_epuise.asp?" + unlisted + "&login=VIDE&mdp=vide";
        QTest::newRow("unknown address") << "WB_Erreur"
                                         << "err_compte_ip.asp?" + unlisted;
        QTest::newRow("unlisted mobile") << "WB_Erreur"
                                         << QStringLiteral("err_portable_introuvable.asp?num=")
                + Enc(QStringLiteral("06 12 34 56 78"));
        QTest::newRow("unlisted 08") << "WB_Erreur"
                                     << QStringLiteral("err_fixe_introuvable.asp?num=")
                + Enc(QStringLiteral("08 99 00 00 00"));
        QTest::newRow("nearest offered") << "WB_Erreur"
                                         << "err_proche.asp?" + unlisted;
        QTest::newRow("nearest confirmed") << "WB_Erreur"
                                           << "err_proche.asp?" + unlisted + "&OK=OK";
        QTest::newRow("order") << "WB_Erreur" << QStringLiteral("commande.asp?") + order;
        QTest::newRow("order paid by code")
            << "WB_Erreur" << QStringLiteral("commande.asp?") + order + QStringLiteral("&Show=Allopass");
    }

    // Loads the page, makes sure it is the one asked for, waits for its fonts, then compares the
    // document's size with the view's. The order matters: a measure taken earlier could describe
    // the previous page or a provisional layout.
    void pageFitsItsView()
    {
        QFETCH(QString, viewName);
        QFETCH(QString, page);
        EmbeddedBrowser *browser = view(viewName);
        QVERIFY2(!page.isEmpty(), "no address for this page");
        // The spy is connected before Navigate() so that it is listening when the load ends.
        // wait() counts only signals that arrive while it runs the event loop.
        QSignalSpy loaded(browser, &EmbeddedBrowser::DocumentComplete);
        browser->Navigate(FrmMain::ServicePage(page));
        QVERIFY(loaded.wait(kPageWait));
        // Compares only the part before the first ?, for example "allopass.asp". Without this
        // check, another page that happened to fit, such as the target of a redirect, would pass
        // for the one listed.
        QVERIFY2(browser->LocationURL().contains(page.section(QLatin1Char('?'), 0, 0)),
                 qPrintable(browser->LocationURL()));
        // Measured once the page's fonts are in: a fallback font would give other heights.
        QTRY_COMPARE_WITH_TIMEOUT(RunJs(browser,
                                        QStringLiteral("String(document.readyState == 'complete' && "
                                                       "document.fonts.status == 'loaded')"),
                                        kPolledJsWait),
                                  QStringLiteral("true"), kPageWait);
        // The document is never shorter than its view: taller is a scroll bar, or a cut line.
        const QStringList size = RunJs(browser,
                                       QStringLiteral("[innerWidth, innerHeight, document.documentElement.scrollWidth,"
                                                      " document.documentElement.scrollHeight].join(' ')"))
                                     .split(QLatin1Char(' '));
        // Guards the at() calls below: an empty script result splits into one part, not four, and
        // stops here instead of reading past the list.
        QCOMPARE(size.size(), 4);
        // The page is laid out in the view's own size.
        QCOMPARE(size.at(0).toInt(), browser->width());
        // CSS pixels and Qt's widget units are both independent of the scale factor, so the
        // comparison holds at 200 % too: a view 400 units high covers 800 device pixels, and both
        // sides still say 400.
        QCOMPARE(size.at(1).toInt(), browser->height());
        // All five values go into one arg() call, which replaces the markers in a single pass.
        // With chained calls, an encoded < in the page address, "%3C", would itself be taken for
        // marker %3.
        const QString measured = QStringLiteral("%1: page %2 x %3 in a view of %4 x %5")
                                     .arg(page, size.at(2), size.at(3), size.at(0), size.at(1));
        // Equality passes: a page of 300 in a view of 300 fits, while 301 fails with both sizes in
        // the message.
        QVERIFY2(size.at(3).toInt() <= size.at(1).toInt(), qPrintable(measured));
        QVERIFY2(size.at(2).toInt() <= size.at(0).toInt(), qPrintable(measured));
    }
};

WEBVIEW_TEST_MAIN(TestGuiServicePages)

#include "tst_gui_service_pages.moc"
