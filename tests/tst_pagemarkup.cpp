// Reading a service page without a web engine: what the page pane may show,
// the controls of its forms, and the address a form sends.
#include "results/PageMarkup.h"

#include <QtTest>

namespace {

// Gives controls sizes known in advance, as width and height, so that the markup can be compared
// exactly. Buttons get 80 by 24 and the rest 120 by 20, which lets a test tell which kind a
// placeholder belongs to.
QPair<int, int> FixedSize(const PageControl &control)
{
    return control.type == PageControl::Submit ? QPair<int, int>{80, 24} : QPair<int, int>{120, 20};
}

} // namespace

// Follows a form from page to address: ReadPageMarkup finds the controls, FormFields picks the
// name and value pairs to send, and FormSubmitUrl puts them in a URL. Each step is tested apart,
// with the slots ending in _data supplying rows to the slot of the same name.
class TestPageMarkup : public QObject {
    Q_OBJECT
private slots:
    void showable_data();
    void showable();
    void formControls();
    void placeholdersAndImages();
    void entities_data();
    void entities();
    void submitUrl_data();
    void submitUrl();
    void fieldsSent();
};

void TestPageMarkup::showable_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<bool>("showable");
    // The word given as the reason for a refusal; empty when the page may be shown.
    QTest::addColumn<QString>("why");

    QTest::newRow("text, links, table, picture")
        << "<html><head><title>T</title><style>p{color:red}</style></head><body><p>Texte <a href=\"x.asp\">lien</a>"
           "</p><table><tr><td>1</td></tr></table><img src=\"logo.png\"></body></html>"
        << true << "";
    QTest::newRow("GET form") << "<form method=\"GET\" action=\"a.asp\"><input name=q><input type=submit></form>"
                              << true << "";
    QTest::newRow("form without method") << "<form action=\"a.asp\"><input name=q></form>" << true << "";
    // The button is left out but does not count against the page, unlike the script button further
    // down, which refuses it.
    QTest::newRow("reset button dropped") << "<form><input type=reset></form>" << true << "";
    QTest::newRow("comment holding a script word") << "<p>x</p><!--<script>alert(1)</script>-->" << true << "";
    // The upper-case tag shows that element names match in any case. Its document.write text is
    // what showable() then looks for in the resulting markup.
    QTest::newRow("script") << "<p>x</p><SCRIPT>document.write(1)</SCRIPT>" << false << "script";
    // An event attribute is enough to refuse the page, even with no script element in it.
    QTest::newRow("event attribute") << "<a href=\"#\" onclick=\"window.print()\">Imprimer</a>" << false << "script";
    // The leading space and mixed case must not hide the scheme, since browsers ignore both.
    QTest::newRow("javascript link") << "<a href=\" JavaScript:go()\">x</a>" << false << "script";
    QTest::newRow("frame") << "<iframe src=\"carte.asp\"></iframe>" << false << "cadre";
    QTest::newRow("drawing") << "<svg viewBox=\"0 0 10 10\"><circle r=\"3\"/></svg>" << false << "dessin";
    QTest::newRow("plug-in") << "<object data=\"x.swf\"></object>" << false << "module";
    // FormSubmitUrl carries fields in the query of an address, which fits GET only, so a form with
    // another method cannot be served.
    QTest::newRow("POST form") << "<form method=\"post\" action=\"a.asp\"><input name=q></form>" << false
                               << "formulaire";
    QTest::newRow("file input") << "<form><input type=\"file\" name=f></form>" << false << "formulaire";
    QTest::newRow("script button") << "<form><button type=\"button\">x</button></form>" << false << "formulaire";
    QTest::newRow("timed redirect") << "<meta http-equiv=\"Refresh\" content=\"0;url=x\">" << false
                                    << "redirection";
}

void TestPageMarkup::showable()
{
    QFETCH(QString, html);
    QFETCH(bool, showable);
    QFETCH(QString, why);
    const PageMarkup page = ReadPageMarkup(html, FixedSize);
    QCOMPARE(page.showable, showable);
    QCOMPARE(page.why, why);
    // Nothing of a script is kept in what would be drawn.
    QVERIFY(!page.html.contains(QLatin1String("document.write")));
}

void TestPageMarkup::formControls()
{
    // Mixes double, single and absent quotes around attributes, leaves the options unclosed and
    // puts a last control after the form, so that the reader has to cope with each of these in one
    // page.
    const QString html = QStringLiteral(
        "<title>Envoi &amp; fiche</title>"
        "<form method=get action=\"envoyer_mail.asp\">"
        "<input type=\"hidden\" name=\"login\" value=\"D&eacute;MO\">"
        "<input type=text name='email' size=\"34\" maxlength=\"254\" value=\"a@b.fr\">"
        "<input type=\"password\" name=\"mdp\">"
        "<textarea name=\"texte\" rows=\"4\" cols=\"50\">\nligne 1 &lt;b&gt;\nligne 2</textarea>"
        "<input type=\"checkbox\" name=\"copie\" checked>"
        "<input type=\"radio\" name=\"r\" value=\"1\"><input type=\"radio\" name=\"r\" value=\"2\" checked>"
        "<select name=\"pack\"><option value=\"100\">100 unités<option selected>500 unités</select>"
        "<input type=\"submit\">"
        "<button name=\"b\" value=\"x\"><b>Valider</b> tout</button>"
        "</form>"
        "<input type=text name=outside>");
    const PageMarkup page = ReadPageMarkup(html, FixedSize);
    QVERIFY(page.showable);
    QCOMPARE(page.title, QStringLiteral("Envoi & fiche"));
    QCOMPARE(page.forms.size(), 1);
    QCOMPARE(page.forms.at(0).action, QStringLiteral("envoyer_mail.asp"));
    // In page order: 0 login, 1 email, 2 mdp, 3 texte, 4 copie, 5 and 6 the two radio buttons, 7
    // pack, 8 the plain submit, 9 the button element, 10 outside. Options do not count as
    // controls.
    QCOMPARE(page.controls.size(), 11);

    const PageControl &hidden = page.controls.at(0);
    QCOMPARE(hidden.type, PageControl::Hidden);
    // Entities are decoded in attribute values as well as in text.
    QCOMPARE(hidden.value, QStringLiteral("DéMO"));
    const PageControl &email = page.controls.at(1);
    QCOMPARE(email.type, PageControl::Text);
    QCOMPARE(email.name, QStringLiteral("email"));
    QCOMPARE(email.value, QStringLiteral("a@b.fr"));
    QCOMPARE(email.size, 34);
    QCOMPARE(email.maxLength, 254);
    QCOMPARE(page.controls.at(2).type, PageControl::Password);
    const PageControl &area = page.controls.at(3);
    QCOMPARE(area.type, PageControl::TextArea);
    // The line break right after the tag is not part of the text.
    QCOMPARE(area.value, QStringLiteral("ligne 1 <b>\nligne 2"));
    QCOMPARE(area.rows, 4);
    QCOMPARE(area.cols, 50);
    const PageControl &box = page.controls.at(4);
    QCOMPARE(box.type, PageControl::Checkbox);
    QVERIFY(box.checked);
    // The checkbox has no value attribute; "on" is the HTML default sent for a checked box.
    QCOMPARE(box.value, QStringLiteral("on"));
    QVERIFY(!page.controls.at(5).checked);
    QVERIFY(page.controls.at(6).checked);
    const PageControl &select = page.controls.at(7);
    QCOMPARE(select.type, PageControl::Select);
    QCOMPARE(select.optionLabels, QStringList({QStringLiteral("100 unités"), QStringLiteral("500 unités")}));
    // An option without a value sends its label.
    QCOMPARE(select.optionValues, QStringList({QStringLiteral("100"), QStringLiteral("500 unités")}));
    // An index into optionLabels and optionValues, counted from 0: the second option carries the
    // selected attribute.
    QCOMPARE(select.selected, 1);
    QCOMPARE(page.controls.at(8).type, PageControl::Submit);
    // A submit input without a value still needs a caption, and gets this default one.
    QCOMPARE(page.controls.at(8).value, QStringLiteral("Envoyer"));
    const PageControl &button = page.controls.at(9);
    QCOMPARE(button.type, PageControl::Submit);
    // The caption is the text of the element, with the inner bold tags removed and the words after
    // them kept.
    QCOMPARE(button.value, QStringLiteral("Valider tout"));
    QCOMPARE(button.name, QStringLiteral("b"));
    for (int i = 0; i < 10; ++i)
        QCOMPARE(page.controls.at(i).form, 0);
    // -1 marks a control that belongs to no form; the ten before it carry index 0, the place of
    // their form in page.forms.
    QCOMPARE(page.controls.at(10).form, -1);
}

void TestPageMarkup::placeholdersAndImages()
{
    const QString html = QStringLiteral("<img src=\"a.png\"><form><input type=hidden name=h value=1>"
                                        "<p>Code : <input name=code></p><input type=submit value=OK></form>"
                                        "<img src=\"b.png\"><img src=\"a.png\">");
    const PageMarkup page = ReadPageMarkup(html, FixedSize);
    // Pictures are listed once each, in order of first use: a, b, a gives a, b. Placeholders are
    // not among them, though they are image tags too.
    QCOMPARE(page.images, QStringList({QStringLiteral("a.png"), QStringLiteral("b.png")}));
    // Each visible control stands in the text at its place, with its size;
    // the hidden one takes none.
    QVERIFY(!page.html.contains(QLatin1String("<input")));
    QVERIFY(!page.html.contains(ControlImageName(0)));
    // Placeholder names follow the index in page.controls, so the hidden control uses up 0 and the
    // first visible one is 1.
    const qsizetype code = page.html.indexOf(
        QStringLiteral("<img src=\"%1\" width=\"120\" height=\"20\">").arg(ControlImageName(1)));
    const qsizetype ok =
        page.html.indexOf(QStringLiteral("<img src=\"%1\" width=\"80\" height=\"24\">").arg(ControlImageName(2)));
    // indexOf gives -1 for text it does not find, so a placeholder absent from the markup fails
    // these order checks too.
    QVERIFY(code > page.html.indexOf(QLatin1String("Code : ")));
    QVERIFY(ok > code);
    QVERIFY(page.html.indexOf(QLatin1String("b.png")) > ok);
}

void TestPageMarkup::entities_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded");
    QTest::newRow("named Latin-1") << "caf&eacute; &Agrave; &nbsp;" << QStringLiteral("café À \u00a0");
    // The three forms all name U+00E9: 233 is E9 in hexadecimal, and the x may be of either case.
    QTest::newRow("decimal and hex") << "&#233;&#xE9;&#XE9;" << "ééé";
    QTest::newRow("euro and quotes") << "&euro;&rsquo;&laquo;" << QStringLiteral("€’«");
    // Decoding is a single pass: the ampersand it produces must not join the letters behind it to
    // form a new entity.
    QTest::newRow("once only") << "&amp;lt;" << "&lt;";
    QTest::newRow("unknown kept") << "&foo; & &;" << "&foo; & &;";
    // The semicolon is required, so a name that runs into a space stays as written.
    QTest::newRow("no terminator") << "a &eacute b" << "a &eacute b";
    // Code point 0, a lone surrogate and 110000, one past the last Unicode code point 10FFFF, are
    // no characters to insert, so their text stays.
    QTest::newRow("null and surrogate refused") << "&#0;&#xD800;&#x110000;" << "&#0;&#xD800;&#x110000;";
    // This code point takes two UTF-16 units in a QString; cutting it to one QChar would give
    // another character.
    QTest::newRow("beyond the first plane") << "&#x1F600;" << QString::fromUcs4(U"\U0001F600");
}

void TestPageMarkup::entities()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    QCOMPARE(DecodeHtmlEntities(text), decoded);
}

void TestPageMarkup::submitUrl_data()
{
    using Fields = QList<QPair<QString, QString>>;
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("action");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<QString>("sent");

    // The action replaces page.asp within /dossier/, the page's own query goes, and the @ is sent
    // as %40.
    QTest::newRow("relative action")
        << "http://127.0.0.1:8080/dossier/page.asp?x=1" << "envoyer_mail.asp"
        << Fields{{"login", "DEMO"}, {"email", "a@b.fr"}}
        << "http://127.0.0.1:8080/dossier/envoyer_mail.asp?login=DEMO&email=a%40b.fr";
    // An empty action keeps the path of the page. Both the old query and the fragment go, and only
    // the code field is sent.
    QTest::newRow("no action: the page itself, its query replaced")
        << "http://127.0.0.1:8080/allopass.asp?type=plus&idx=2#haut" << "" << Fields{{"code", "123456"}}
        << "http://127.0.0.1:8080/allopass.asp?code=123456";
    // A space becomes a plus, so a real plus must become %2B to stay distinct; the accented letter
    // is sent as its two UTF-8 bytes, C3 and A9.
    QTest::newRow("spaces, accents and separators")
        << "http://127.0.0.1:8080/a.asp" << "/b.asp"
        << Fields{{"texte", QStringLiteral("Rue é & co = 1+1 #5 %")}}
        << "http://127.0.0.1:8080/b.asp?texte=Rue+%C3%A9+%26+co+%3D+1%2B1+%235+%25";
    // LF, CR LF and CR each give one %0D%0A. The pair must be taken as one break, or "deux" would
    // be followed by two.
    QTest::newRow("line breaks sent as CR LF")
        << "http://127.0.0.1:8080/a.asp" << "a.asp" << Fields{{"t", "un\ndeux\r\ntrois\rquatre"}}
        << "http://127.0.0.1:8080/a.asp?t=un%0D%0Adeux%0D%0Atrois%0D%0Aquatre";
    // The query already in the action is replaced, not extended. An empty name is still written
    // here, as leaving nameless fields out is the work of FormFields.
    QTest::newRow("absolute action, empty values")
        << "http://127.0.0.1:8080/a.asp" << "http://127.0.0.1:9/c.asp?old=1" << Fields{{"a", ""}, {"", "x"}}
        << "http://127.0.0.1:9/c.asp?a=&=x";
    // The question mark stays even with no fields, because the query is set to empty rather than
    // removed.
    QTest::newRow("nothing to send") << "http://127.0.0.1:8080/a.asp?q=1" << "b.asp" << Fields{}
                                     << "http://127.0.0.1:8080/b.asp?";
}

void TestPageMarkup::submitUrl()
{
    using Fields = QList<QPair<QString, QString>>;
    QFETCH(QString, page);
    QFETCH(QString, action);
    QFETCH(Fields, fields);
    QFETCH(QString, sent);
    // Compared fully encoded, as it goes over the wire; a decoded form would hide a wrong or
    // lacking escape.
    QCOMPARE(FormSubmitUrl(QUrl(page), action, fields).toString(QUrl::FullyEncoded), sent);
}

void TestPageMarkup::fieldsSent()
{
    // Indexes used below: 0 login, 1 q, 2 c1, 3 c2, 4 and 5 the radio buttons, 6 the nameless
    // field, 7 s, 8 and 9 the two "go" buttons, 10 and 11 the second form.
    const PageMarkup page = ReadPageMarkup(
        QStringLiteral("<form action=a><input type=hidden name=login value=DEMO><input name=q value=\"x y\">"
                       "<input type=checkbox name=c1><input type=checkbox name=c2 value=oui checked>"
                       "<input type=radio name=r value=1 checked><input type=radio name=r value=2>"
                       "<input name=\"\" value=anonyme>"
                       "<select name=s><option value=a>A<option value=b>B</select>"
                       "<input type=submit name=go value=Un><input type=submit name=go value=Deux></form>"
                       "<form action=b><input name=autre value=1><input type=submit></form>"),
        FixedSize);
    QList<PageControl> controls = page.controls;
    controls[7].selected = 1; // the user chose B
    using Fields = QList<QPair<QString, QString>>;
    // The second button pressed: its name and value go, the first's do not;
    // an unchecked box, a nameless field and the other form's fields stay.
    QCOMPARE(FormFields(controls, 0, 9),
             (Fields{{"login", "DEMO"}, {"q", "x y"}, {"c2", "oui"}, {"r", "1"}, {"s", "b"}, {"go", "Deux"}}));
    // Enter: no button.
    QCOMPARE(FormFields(controls, 0, -1).size(), 5);
    // The submit button of this form was not pressed and has no name, so one field remains.
    QCOMPARE(FormFields(controls, 1, -1), (Fields{{"autre", "1"}}));
    // Asks for the controls outside any form; this page has none, so nothing may come back, least
    // of all the fields of the two forms.
    QCOMPARE(FormFields(controls, -1, -1), Fields{});
}

QTEST_GUILESS_MAIN(TestPageMarkup)
#include "tst_pagemarkup.moc"
