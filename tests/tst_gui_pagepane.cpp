// The window's own page pane, as the Windows window shows the service's
// pages: what it shows, what it sends, what it hands to the browser, and
// what it says when a page does not come.
#include "results/gui/PagePane.h"
#include "settings/Config.h"
#include "shell/desktop/OuvrirLien.h"
#include "support/FakeHttpServer.h"
#include "support/Waits.h"

#include <QAbstractTextDocumentLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBrowser>
#include <QtTest>

namespace {

// The body goes in as it stands, so callers write their own markup and entities. The page names
// UTF-8 in its head, hence a test about another charset must not build its body here.
QByteArray Html(const QByteArray &body)
{
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Page</title></head><body>" + body
        + "</body></html>";
}

// Assigning the headers replaces the whole list that text() gave, so Content-Type is the one
// header set here. Header and meta tag both say UTF-8.
FakeResponse HtmlPage(const QByteArray &body)
{
    FakeResponse r = FakeResponse::text(Html(body));
    r.headers = {{"Content-Type", "text/html; charset=utf-8"}};
    return r;
}

// A 1x1 PNG.
QByteArray Png()
{
    // Three wide and two high: showsTextLinksTablesAndPictures() compares the fetched picture with
    // QSize(3, 2), so the two must change together. Unequal sides also tell width from height.
    QImage image(3, 2, QImage::Format_ARGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes, which is therefore complete as soon as save()
    // returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

QTextBrowser *Text(PagePane &pane)
{
    // The cast gives null if the pane's content is of another type. The tests use the result
    // unchecked, so a new content type needs a change here first.
    return qobject_cast<QTextBrowser *>(pane.content());
}

// The pane's controls in page order.
template <typename T>
QList<T *> Controls(PagePane &pane)
{
    // findChildren() also returns widgets that do not belong to the page. A widget without the
    // pageControl property gives an invalid QVariant and is left out.
    QList<T *> found;
    for (T *w : pane.findChildren<T *>())
        if (w->property("pageControl").isValid())
            found << w;
    // findChildren() follows the widget tree, which need not be the page's order. Sorting by the
    // number in pageControl lets the tests take first() for the first such control of the page.
    std::sort(found.begin(), found.end(), [](T *a, T *b) {
        return a->property("pageControl").toInt() < b->property("pageControl").toInt();
    });
    return found;
}

} // namespace

// QtTest runs init() and cleanup() around each test, and around each row of a test with a _data()
// function. So each row starts with its own server, an empty list of opened addresses and a new
// ScopedConfig.
class TestGuiPagePane : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void showsTextLinksTablesAndPictures();
    void decodesTheCharsetItIsGiven_data();
    void decodesTheCharsetItIsGiven();
    void followsLinksInThePane();
    void mailLinksGoToTheUsersProgram();
    void sendsAGetForm();
    void enterSendsTheFormAsItsFirstButton();
    void controlsSitAtTheirPlaceAndFollowScrolling();
    void pagesItCannotShowGoToTheBrowser_data();
    void pagesItCannotShowGoToTheBrowser();
    void aRedirectEndsWhereItLeads();
    void failuresSayWhatHappened_data();
    void failuresSayWhatHappened();
    void aNewerLoadWins();
    void blankPageEndsLikeAnyOther();
    void scrollBarsOnAndOff();

private:
    // Made in init() and deleted in cleanup(). The fixture is also its parent, which would free it
    // only at the end of the whole run.
    FakeHttpServer *m_server = nullptr;
    // Addresses the pane handed to the opener, in order. The tests read it to tell a page shown in
    // the pane from one sent outside.
    QList<QString> m_opened;
    // The opener that was in place before the test, kept so that cleanup() can put it back.
    OuvrirLienHandler m_previousOpener;
    // Held by pointer so that it lives exactly from init() to cleanup(), around the timeout that
    // failuresSayWhatHappened() changes.
    std::unique_ptr<ScopedConfig> m_config;
};

// A QVERIFY that fails here leaves init() at once, and QtTest then does not run the test's body.
void TestGuiPagePane::init()
{
    m_server = new FakeHttpServer(this);
    QVERIFY(m_server->listen());
    m_opened.clear();
    m_previousOpener = SetOuvrirLienHandler([this](const QString &target) { m_opened << target; });
    m_config = std::make_unique<ScopedConfig>();
}

// A failed QVERIFY only returns from the test function, and QtTest still calls cleanup().
// Restoring the opener here rather than at the end of each test keeps one failure from spoiling
// the next test.
void TestGuiPagePane::cleanup()
{
    SetOuvrirLienHandler(m_previousOpener);
    m_config.reset();
    // Deleted now rather than left to its parent, or each test would leave one more server behind.
    // The panes are locals of the tests, so they are already gone.
    delete m_server;
    m_server = nullptr;
}

// One page carries a heading, a link, a table and a picture, so a single load checks the text, the
// list of links, the kept source and the fetched image.
void TestGuiPagePane::showsTextLinksTablesAndPictures()
{
    // Both addresses in the page are relative. From /page.asp, img/logo.png leads to
    // /img/logo.png, the path registered for the picture below.
    m_server->setResponse(QStringLiteral("/page.asp"),
                          HtmlPage("<h1>Mentions l&eacute;gales</h1><p>Texte <a href=\"autre.asp?x=1&amp;y=2\">lien</a>"
                                   "</p><table><tr><td>Cellule</td></tr></table><img src=\"img/logo.png\">"));
    FakeResponse png = FakeResponse::text(Png());
    png.headers = {{"Content-Type", "image/png"}};
    m_server->setResponse(QStringLiteral("/img/logo.png"), png);

    PagePane pane;
    pane.resize(400, 300);
    pane.show();
    // The spy is made before load(), so no signal can be missed however early it comes.
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("page.asp")));
    // Checked before the event loop runs: load() itself must mark the pane as loading, not the
    // first bytes of the answer.
    QVERIFY(pane.isLoading());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished.first().at(0).toBool(), true);
    QVERIFY(!pane.isLoading());
    QCOMPARE(pane.notice(), QString());
    const QString text = Text(pane)->toPlainText();
    QVERIFY2(text.contains(QStringLiteral("Mentions légales")), qPrintable(text));
    QVERIFY(text.contains(QStringLiteral("Cellule")));
    // The entity is decoded (&amp; becomes &), but the address stays relative as the page wrote
    // it. Resolving it is left to the click.
    QCOMPARE(pane.links(), QStringList{QStringLiteral("autre.asp?x=1&y=2")});
    // The page is kept as it came, for whoever reads it.
    QVERIFY(pane.html().contains(QLatin1String("<h1>Mentions l&eacute;gales</h1>")));
    // The picture was fetched before the load was told finished, and is in the page.
    int pictureRequests = 0;
    // Counts the requests for the picture alone. The total must be exactly 1, so a picture fetched
    // twice fails as surely as one never fetched.
    for (const RecordedRequest &request : m_server->requests())
        pictureRequests += request.path == QLatin1String("/img/logo.png") ? 1 : 0;
    QCOMPARE(pictureRequests, 1);
    // The document is asked under the relative address written in the img tag, not the full one it
    // was fetched from. A picture stored under another key would not be found.
    const QVariant picture = Text(pane)->document()->resource(
        QTextDocument::ImageResource, QUrl(QStringLiteral("img/logo.png")));
    QCOMPARE(picture.value<QImage>().size(), QSize(3, 2));
}

void TestGuiPagePane::decodesTheCharsetItIsGiven_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // In Windows-1252, byte E9 is é and byte 80 is €. Byte 80 tells this charset from Latin-1,
    // where it is a control character, and E9 followed by "s" is not valid UTF-8.
    const QByteArray cp1252 = "<p>R\xe9sum\xe9 \x80</p>";
    QTest::newRow("UTF-8 named") << QByteArray("text/html; charset=utf-8") << QByteArray("<p>Résumé €</p>");
    QTest::newRow("Windows-1252 named") << QByteArray("text/html; charset=windows-1252") << cp1252;
    // The header names no charset here, so the meta tag is the only hint.
    QTest::newRow("named by the page") << QByteArray("text/html")
                                       << QByteArray("<meta charset=\"windows-1252\">") + cp1252;
    // Neither header nor page names a charset. The bytes fail as UTF-8, and the expected text can
    // then only come from reading them as Windows-1252.
    QTest::newRow("unnamed, not UTF-8") << QByteArray("text/html") << cp1252;
}

void TestGuiPagePane::decodesTheCharsetItIsGiven()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    // The row's body is sent bare: wrapping it with Html() would add a meta tag naming UTF-8 and
    // contradict most rows.
    FakeResponse r = FakeResponse::text(body);
    r.headers = {{"Content-Type", contentType}};
    m_server->setResponse(QStringLiteral("/p.asp"), r);
    PagePane pane;
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("p.asp")));
    QVERIFY(finished.wait(kWait));
    QVERIFY2(Text(pane)->toPlainText().contains(QStringLiteral("Résumé €")), qPrintable(Text(pane)->toPlainText()));
}

// Both pages sit in a folder so that the relative link has something to resolve against: b.asp?n=1
// seen from /dossier/a.asp must become /dossier/b.asp?n=1, not /b.asp?n=1.
void TestGuiPagePane::followsLinksInThePane()
{
    m_server->setResponse(QStringLiteral("/dossier/a.asp"), HtmlPage("<a href=\"b.asp?n=1\">B</a>"));
    m_server->setResponse(QStringLiteral("/dossier/b.asp"), HtmlPage("<p>Page B</p>"));
    PagePane pane;
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("dossier/a.asp")));
    QVERIFY(finished.wait(kWait));
    // A click on the link, as the user makes it.
    emit Text(pane)->anchorClicked(QUrl(QStringLiteral("b.asp?n=1")));
    // The spy still holds the first load's signal, so the followed link brings the count to 2.
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
    QCOMPARE(pane.url().toString(), m_server->baseUrl() + QStringLiteral("dossier/b.asp?n=1"));
    QVERIFY(Text(pane)->toPlainText().contains(QStringLiteral("Page B")));
    QVERIFY(m_opened.isEmpty());
}

void TestGuiPagePane::mailLinksGoToTheUsersProgram()
{
    m_server->setResponse(QStringLiteral("/a.asp"), HtmlPage("<a href=\"mailto:support@example.fr\">Écrire</a>"));
    PagePane pane;
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("a.asp")));
    QVERIFY(finished.wait(kWait));
    // followLink() is called directly, and the opener must have been reached by the time it
    // returns, since the next check does not wait.
    pane.followLink(QStringLiteral("mailto:support@example.fr"));
    QCOMPARE(m_opened, QStringList{QStringLiteral("mailto:support@example.fr")});
    QVERIFY(!pane.isLoading());
    // A page never opens a file or a program of this machine.
    for (const QString &href : {QStringLiteral("file:///C:/Windows/System32/calc.exe"),
                                QStringLiteral("ms-settings:privacy")})
        pane.followLink(href);
    // Still the mail link alone: neither address reached the opener.
    QCOMPARE(m_opened.size(), 1);
}

// The form's action is the page itself, so sending it loads the same page again and gives a second
// loadFinished to wait for.
void TestGuiPagePane::sendsAGetForm()
{
    m_server->setResponse(
        QStringLiteral("/envoyer_mail.asp"),
        HtmlPage("<form method=\"get\" action=\"envoyer_mail.asp\"><input type=\"hidden\" name=\"login\" value=\"DEMO\">"
                 "<p>Adresse : <input type=\"text\" name=\"email\" maxlength=\"10\"></p>"
                 "<textarea name=\"mot\">Bonjour</textarea><input type=\"checkbox\" name=\"copie\">"
                 "<select name=\"pack\"><option>100<option>500</select>"
                 "<input type=\"submit\" value=\"Envoyer\"></form>"));
    PagePane pane;
    pane.resize(500, 400);
    pane.show();
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("envoyer_mail.asp")));
    QVERIFY(finished.wait(kWait));

    // The hidden input gets no line edit, yet its value must still be sent. That is why one edit
    // is expected although the form has two inputs with text values.
    const auto edits = Controls<QLineEdit>(pane);
    QCOMPARE(edits.size(), 1);
    QCOMPARE(edits.first()->accessibleName(), QStringLiteral("email"));
    QCOMPARE(edits.first()->maxLength(), 10);
    // Typed key by key, as a user would, so the field's limit applies. These 8 characters fit
    // within its 10.
    QTest::keyClicks(edits.first(), QStringLiteral("a b@c.fr"));
    Controls<QPlainTextEdit>(pane).first()->setPlainText(QStringLiteral("Un\nDeux"));
    Controls<QCheckBox>(pane).first()->setChecked(true);
    Controls<QComboBox>(pane).first()->setCurrentIndex(1);
    const auto buttons = Controls<QPushButton>(pane);
    QCOMPARE(buttons.size(), 1);
    QCOMPARE(buttons.first()->text(), QStringLiteral("Envoyer"));
    buttons.first()->click();
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
    const RecordedRequest sent = m_server->requests().last();
    // Fields go in page order, hidden one included. The space becomes +, @ becomes %40, and the
    // line break is sent as CR LF (%0D%0A). A ticked box without a value sends "on", an option
    // without one sends its text, and the unnamed button adds nothing.
    QCOMPARE(sent.rawQuery, QByteArray("login=DEMO&email=a+b%40c.fr&mot=Un%0D%0ADeux&copie=on&pack=500"));
    QCOMPARE(pane.url().query(QUrl::FullyEncoded), QString::fromLatin1(sent.rawQuery));
}

// Both buttons share the name "go", so the value sent shows which one Enter stood for. The second
// form's field x must not appear in the query.
void TestGuiPagePane::enterSendsTheFormAsItsFirstButton()
{
    m_server->setResponse(QStringLiteral("/code.asp"),
                          HtmlPage("<form action=\"code.asp\"><input name=\"code\">"
                                   "<input type=\"submit\" name=\"go\" value=\"Valider\">"
                                   "<input type=\"submit\" name=\"go\" value=\"Annuler\"></form>"
                                   "<form action=\"autre.asp\"><input name=\"x\"></form>"));
    PagePane pane;
    pane.show();
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("code.asp")));
    QVERIFY(finished.wait(kWait));
    const auto edits = Controls<QLineEdit>(pane);
    // An input without a type is a text field, so each form gives one edit. Page order makes
    // first() the field named code.
    QCOMPARE(edits.size(), 2);
    edits.first()->setText(QStringLiteral("123456"));
    QTest::keyClick(edits.first(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
    QCOMPARE(m_server->requests().last().rawQuery, QByteArray("code=123456&go=Valider"));
}

void TestGuiPagePane::controlsSitAtTheirPlaceAndFollowScrolling()
{
    QByteArray filler;
    // Sixty paragraphs make the page much taller than the 200-pixel pane, so the last button
    // starts out of sight and there is something to scroll.
    for (int i = 0; i < 60; ++i)
        filler += "<p>Ligne " + QByteArray::number(i) + "</p>";
    m_server->setResponse(QStringLiteral("/long.asp"),
                          HtmlPage("<p>Haut</p><form><table><tr><td>Identifiant</td><td><input name=\"login\"></td>"
                                   "</tr></table></form>"
                                   + filler + "<form><input type=\"submit\" value=\"Bas\"></form>"));
    PagePane pane;
    pane.resize(400, 200);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("long.asp")));
    QVERIFY(finished.wait(kWait));
    QTextBrowser *text = Text(pane);
    QLineEdit *login = Controls<QLineEdit>(pane).first();
    QPushButton *bottom = Controls<QPushButton>(pane).first();
    // Right of its label in the table's row, within the visible page.
    QTRY_VERIFY_WITH_TIMEOUT(login->isVisible(), kWait);
    const QRect viewport = text->viewport()->rect();
    QVERIFY2(viewport.contains(login->geometry().topLeft()), qPrintable(QStringLiteral("%1,%2").arg(login->x()).arg(login->y())));
    // This is the width of the word alone, without the page's margin or the cell's padding, so it
    // is a lower bound for where the input may start.
    const int labelRight =
        QFontMetrics(text->document()->defaultFont()).horizontalAdvance(QStringLiteral("Identifiant"));
    QVERIFY2(login->x() > labelRight, qPrintable(QStringLiteral("%1 %2").arg(login->x()).arg(labelRight)));
    // The last button is far below, out of sight; scrolling brings it up and takes the first along.
    QVERIFY(bottom->y() > viewport.bottom());
    // Taken before any scrolling, so the distance moved later equals the scroll bar's value.
    const int loginY = login->y();
    text->verticalScrollBar()->setValue(text->verticalScrollBar()->maximum());
    const int moved = text->verticalScrollBar()->value();
    QVERIFY(moved > 0);
    // If the field stood at 40 and the bar moved to 1500, it must now be at -1460. Nothing waits
    // here, so the controls have to move while setValue() runs.
    QCOMPARE(login->y(), loginY - moved);
    QVERIFY2(viewport.intersects(bottom->geometry()), qPrintable(QString::number(bottom->y())));
}

// The column "said" holds the word by which the notice gives its reason. The first three rows are
// HTML the pane refuses for what it contains, the last is refused for its type.
void TestGuiPagePane::pagesItCannotShowGoToTheBrowser_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("said");
    QTest::newRow("map with a script") << QByteArray("text/html; charset=utf-8")
                                       << Html("<div id=carte></div><script>dessine()</script>") << "script";
    QTest::newRow("street view in a frame") << QByteArray("text/html; charset=utf-8")
                                            << Html("<iframe src=\"vue.asp\"></iframe>") << "cadre";
    QTest::newRow("a form sent by POST") << QByteArray("text/html; charset=utf-8")
                                         << Html("<form method=post><input name=a></form>") << "formulaire";
    QTest::newRow("a document") << QByteArray("application/pdf") << QByteArray("%PDF-1.4") << "document";
}

void TestGuiPagePane::pagesItCannotShowGoToTheBrowser()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, said);
    FakeResponse r = FakeResponse::text(body);
    r.headers = {{"Content-Type", contentType}};
    m_server->setResponse(QStringLiteral("/gm.asp"), r);
    PagePane pane;
    pane.resize(400, 300);
    pane.show();
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    // The query holds an escaped space and an escaped É. The browser must get them still escaped,
    // so an address rebuilt from a decoded form would fail the comparison below.
    const QString address = m_server->baseUrl() + QStringLiteral("gm.asp?ResultNum=1&adresse=Rue%20%C3%89mile");
    pane.load(QUrl(address));
    QVERIFY(finished.wait(kWait));
    // The pane says so, and why, in place of the page...
    QVERIFY2(pane.notice().contains(QStringLiteral("navigateur")), qPrintable(pane.notice() + Text(pane)->toPlainText()));
    QVERIFY2(pane.notice().contains(said), qPrintable(pane.notice()));
    // The page view is hidden, not just emptied. isVisible() means something here only because the
    // pane itself was shown.
    QVERIFY(!Text(pane)->isVisible());
    // ...and one click opens the same address in the browser.
    auto *open = pane.findChild<QPushButton *>(QStringLiteral("btNavigateur"));
    QVERIFY(open && open->isVisible());
    // The pane must not open the browser by itself; only the click below may do so.
    QVERIFY(m_opened.isEmpty());
    open->click();
    QCOMPARE(m_opened, QStringList{address});
    // The next page the pane can show takes the notice away.
    m_server->setResponse(QStringLiteral("/accueil_gm.asp"), HtmlPage("<p>Accueil</p>"));
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("accueil_gm.asp")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
    QCOMPARE(pane.notice(), QString());
    QVERIFY(Text(pane)->isVisible());
}

void TestGuiPagePane::aRedirectEndsWhereItLeads()
{
    // The answer depends on the query: email=x is redirected to OK=OK, and that second request
    // gets the page. Two requests, but one loadFinished is expected.
    m_server->setHandler(QStringLiteral("/envoyer_mail.asp"), [](const RecordedRequest &request) {
        return request.rawQuery == "OK=OK" ? HtmlPage("<p>Envoyé</p>")
                                           : FakeResponse::redirect("/envoyer_mail.asp?OK=OK");
    });
    PagePane pane;
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("envoyer_mail.asp?email=x")));
    QVERIFY(finished.wait(kWait));
    QCOMPARE(finished.size(), 1);
    QCOMPARE(pane.url().toString(), m_server->baseUrl() + QStringLiteral("envoyer_mail.asp?OK=OK"));
    QVERIFY(Text(pane)->toPlainText().contains(QStringLiteral("Envoyé")));
}

void TestGuiPagePane::failuresSayWhatHappened_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("said");
    QTest::newRow("nobody listens") << 0 << "";
    // The "1 s" comes from the 1000 ms the test sets in Config(), so the two must change together.
    QTest::newRow("no answer within the bound") << 1 << "pas de réponse en 1 s";
    QTest::newRow("a page past the size bound") << 2 << "dépasse 4 Mo";
}

// Whatever the cause, the outcome is the same: loadFinished(false), no load under way, a notice
// naming the address and the cause, and no page text kept.
void TestGuiPagePane::failuresSayWhatHappened()
{
    QFETCH(int, kind);
    QFETCH(QString, said);
    // Set before the pane loads anything. It must stay shorter than kWait, or the test would give
    // up before the pane does.
    Config().httpTimeoutMs = 1000;
    // Taken while the server still listens, since the first case closes it.
    QString address = m_server->baseUrl() + QStringLiteral("page.asp");
    if (kind == 0) {
        m_server->close(); // the port is free again: a refused connection
    } else if (kind == 1) {
        m_server->setResponse(QStringLiteral("/page.asp"), FakeResponse::failing(FakeResponse::Fault::NeverAnswer));
    } else {
        // Announced past the bound: refused before the body comes.
        m_server->setResponse(QStringLiteral("/page.asp"),
                              FakeResponse::raw("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: "
                                                    + QByteArray::number(PagePane::kMaxPageBytes + 1)
                                                    + "\r\n\r\n<p>debut",
                                                true));
    }
    PagePane pane;
    pane.show();
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(address));
    QVERIFY(finished.wait(kWait));
    QCOMPARE(finished.first().at(0).toBool(), false);
    QVERIFY(!pane.isLoading());
    QVERIFY2(pane.notice().startsWith(QStringLiteral("Page indisponible")), qPrintable(pane.notice()));
    QVERIFY2(pane.notice().contains(address), qPrintable(pane.notice()));
    QVERIFY2(pane.notice().contains(said), qPrintable(pane.notice()));
    // The third case sends the start of a body; none of it may remain as the page.
    QCOMPARE(pane.html(), QString());
}

// The first load is overtaken by the second straight away. Had the first one's end been told, at
// about 400 ms, it would have raised the count to 2 before the 800 ms page arrived, and the text
// check would fail.
void TestGuiPagePane::aNewerLoadWins()
{
    // The lambda is called on the spot by the closing parentheses: what is registered is a ready
    // response with its delay, not a handler.
    m_server->setResponse(QStringLiteral("/lent.asp"), [] {
        FakeResponse r = HtmlPage("<p>Lent</p>");
        r.delayMs = 400;
        return r;
    }());
    m_server->setResponse(QStringLiteral("/vite.asp"), HtmlPage("<p>Vite</p>"));
    m_server->setResponse(QStringLiteral("/plus_lent.asp"), [] {
        FakeResponse r = HtmlPage("<p>Plus lent</p>");
        r.delayMs = 800;
        return r;
    }());
    PagePane pane;
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("lent.asp")));
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("vite.asp")));
    QVERIFY(finished.wait(kWait));
    QVERIFY(pane.url().toString().endsWith(QLatin1String("vite.asp")));
    QVERIFY(Text(pane)->toPlainText().contains(QStringLiteral("Vite")));
    // A page answered after the first one's delay: had the first one's end
    // been told, it would have come before this one's.
    pane.load(QUrl(m_server->baseUrl() + QStringLiteral("plus_lent.asp")));
    QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 2, kWait);
    QVERIFY(pane.url().toString().endsWith(QLatin1String("plus_lent.asp")));
    QVERIFY(Text(pane)->toPlainText().contains(QStringLiteral("Plus lent")));
}

// about:blank needs no server, yet it must go through the same states as a fetched page: loading
// first, then one successful end from the event loop.
void TestGuiPagePane::blankPageEndsLikeAnyOther()
{
    PagePane pane;
    QSignalSpy finished(&pane, &PagePane::loadFinished);
    pane.load(QUrl(QStringLiteral("about:blank")));
    // Told later, as a web view tells it: the caller's own code runs first.
    QCOMPARE(finished.size(), 0);
    QVERIFY(pane.isLoading());
    QVERIFY(finished.wait(kWait));
    QCOMPARE(finished.first().at(0).toBool(), true);
    QCOMPARE(pane.url().toString(), QStringLiteral("about:blank"));
    QCOMPARE(Text(pane)->toPlainText(), QString());
}

// No page is loaded and the pane is never shown: the setting must reach the text view at once.
// Turning the bars on means "as needed", not permanently visible.
void TestGuiPagePane::scrollBarsOnAndOff()
{
    PagePane pane;
    pane.setScrollBarsShown(false);
    QCOMPARE(Text(pane)->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(Text(pane)->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    pane.setScrollBarsShown(true);
    QCOMPARE(Text(pane)->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

// With the widgets module in use, this main() creates a QApplication, which the pane's widgets
// need. The moc file is included below because the Q_OBJECT class is defined in this source file,
// not in a header.
QTEST_MAIN(TestGuiPagePane)
#include "tst_gui_pagepane.moc"
