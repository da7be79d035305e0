/*
 * Turns each call into a short script whose last expression is the answer, which RunJs() brings
 * back as text. The acting calls repeat their script through UntilTrue(), since the element may
 * not be there yet; the reading calls ask once. Texts given by the test enter a script through
 * JsString().
 */
#include "PageDriver.h"

#include "PageScript.h"

namespace searchwindow {

namespace {

// Runs script until it answers "true" (the page may not hold what it looks
// for yet: the address changes before the document does).
bool UntilTrue(EmbeddedBrowser *browser, const QString &script, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        // "false", "<timeout>" and "<no engine>" all count as not yet. A try begun just before the
        // bound may still wait its own kPolledJsWait.
        if (RunJs(browser, script, kPolledJsWait) == QLatin1String("true"))
            return true;
        QTest::qWait(50);
    }
    return false;
}

QString JsString(const QString &text)
{
    QString out = text;
    // Backslashes go first, or those added for quotes and line ends would be doubled in turn: it's
    // must become 'it\'s', not a literal that ends early.
    out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('\''), QStringLiteral("\\'"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n")).replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return QLatin1Char('\'') + out + QLatin1Char('\'');
}

} // namespace

bool ClickPageButton(EmbeddedBrowser *browser, int timeoutMs)
{
    // Declared with var because the script may run again in the same page, where a second
    // top-level let would be an error.
    return UntilTrue(browser, QStringLiteral("var a = document.querySelector('a.bouton'); if (a) a.click(); !!a"),
                     timeoutMs);
}

bool ClickPageLink(EmbeddedBrowser *browser, const QString &href, int timeoutMs)
{
    // getAttribute() gives the href as the page wrote it; a.href would give the resolved absolute
    // address.
    return UntilTrue(browser,
                     QStringLiteral("var a = Array.from(document.querySelectorAll('a')).find("
                                    "function(a){return a.getAttribute('href')===%1;}); if (a) a.click(); !!a")
                         .arg(JsString(href)),
                     timeoutMs);
}

bool SubmitPageForm(EmbeddedBrowser *browser, const QList<QPair<QString, QString>> &fields, int timeoutMs)
{
    if (fields.isEmpty())
        return false;
    QString sets;
    // A name the form lacks makes the script throw, so it never answers "true" and is retried
    // until the bound.
    for (const auto &field : fields)
        sets += QStringLiteral("f.elements[%1].value = %2;").arg(JsString(field.first), JsString(field.second));
    // Clicking the submit button also sends its own name and value and runs the submit handlers,
    // which f.submit() skips.
    return UntilTrue(browser,
                     QStringLiteral("var i = document.querySelector('[name=\"' + %1 + '\"]'); var f = i && i.form;"
                                    "if (f) { %2 var b = f.querySelector('[type=submit]');"
                                    " if (b) b.click(); else f.submit(); } !!f")
                         .arg(JsString(fields.first().first), sets),
                     timeoutMs);
}

bool PageHasClass(EmbeddedBrowser *browser, const QString &cssClass, int timeoutMs)
{
    // No answer in time reads as false, like a missing class.
    return RunJs(browser, QStringLiteral("!!document.querySelector('.' + %1)").arg(JsString(cssClass)), timeoutMs)
        == QLatin1String("true");
}

bool PageReadsAnswered(EmbeddedBrowser *browser, int timeoutMs)
{
    // The engine answers a page's scripts in the order they were asked.
    return RunJs(browser, QStringLiteral("'read'"), timeoutMs) == QLatin1String("read");
}

QString BodyOverflow(EmbeddedBrowser *browser, int timeoutMs)
{
    // Only the inline style is read: overflow "hidden" with scroll="no" gives "hidden|no", neither
    // gives "|".
    return RunJs(browser,
                 QStringLiteral("document.body ? document.body.style.overflow + '|' + "
                                "(document.body.getAttribute('scroll') || '') : 'nobody'"),
                 timeoutMs);
}

} // namespace searchwindow
