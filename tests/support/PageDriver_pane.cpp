/*
 * Drives the pages the pane shows without a script engine, by reading its HTML, link list and
 * control widgets. The three acting calls wrap one attempt in a step that Until() repeats while
 * the pane is absent, loading or without the target. A step looks the pane up afresh at each try
 * and returns true once it has acted, so the action is not repeated. The reading calls look once
 * and leave their time bound unused.
 */
#include "PageDriver.h"

#include "results/PageMarkup.h"
#include "results/gui/PagePane.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <algorithm>
#include <functional>

namespace searchwindow {

namespace {

PagePane *Pane(EmbeddedBrowser *browser)
{
    return browser->findChild<PagePane *>();
}

// Tries `step` until it succeeds, the event loop turning meanwhile.
bool Until(const std::function<bool()> &step, int timeoutMs)
{
    // The clock is checked before each try and a try is never cut short. With a bound of 200 and
    // the 50 ms pause, quick steps get about four tries; with 0, none.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (step())
            return true;
        QTest::qWait(50);
    }
    return false;
}

// The page's controls of one form, in page order.
QList<QWidget *> Controls(PagePane *pane, int form)
{
    QList<QWidget *> controls;
    // The isValid() test matters for form 0: a widget without these properties gives toInt() 0 and
    // would pass for one of its controls.
    for (QWidget *w : pane->findChildren<QWidget *>())
        if (w->property("pageControl").isValid() && w->property("pageForm").toInt() == form)
            controls << w;
    // findChildren() follows the object tree, not the page. Controls numbered 4, 1, 2 come out as
    // 1, 2, 4, which lets SubmitPageForm() take the first button it meets.
    std::sort(controls.begin(), controls.end(), [](QWidget *a, QWidget *b) {
        return a->property("pageControl").toInt() < b->property("pageControl").toInt();
    });
    return controls;
}

} // namespace

bool ClickPageButton(EmbeddedBrowser *browser, int timeoutMs)
{
    return Until(
        [browser] {
            PagePane *pane = Pane(browser);
            if (!pane || pane->isLoading())
                return false;
            static const QRegularExpression button(QStringLiteral("<a\\b[^>]*class=\"bouton[^\"]*\"[^>]*>"),
                                                   QRegularExpression::CaseInsensitiveOption);
            // Searched in the matched opening tag alone, so the address cannot come from another
            // link.
            static const QRegularExpression href(QStringLiteral("href=\"([^\"]*)\""));
            const QRegularExpressionMatch a = button.match(pane->html());
            const QRegularExpressionMatch target = a.hasMatch() ? href.match(a.captured(0)) : QRegularExpressionMatch();
            if (!target.hasMatch())
                return false;
            // The raw attribute still has its entities: "a.asp?x=1&amp;y=2" must become
            // "a.asp?x=1&y=2" to be found in links().
            const QString link = DecodeHtmlEntities(target.captured(1));
            if (!pane->links().contains(link))
                return false;
            pane->followLink(link);
            return true;
        },
        timeoutMs);
}

bool ClickPageLink(EmbeddedBrowser *browser, const QString &href, int timeoutMs)
{
    return Until(
        [browser, href] {
            PagePane *pane = Pane(browser);
            if (!pane || pane->isLoading() || !pane->links().contains(href))
                return false;
            pane->followLink(href);
            return true;
        },
        timeoutMs);
}

bool SubmitPageForm(EmbeddedBrowser *browser, const QList<QPair<QString, QString>> &fields, int timeoutMs)
{
    // The step reads fields.first(), which needs at least one entry.
    if (fields.isEmpty())
        return false;
    return Until(
        [browser, fields] {
            PagePane *pane = Pane(browser);
            if (!pane || pane->isLoading())
                return false;
            QWidget *first = nullptr;
            for (QWidget *w : pane->findChildren<QWidget *>())
                if (w->property("pageField").toString() == fields.first().first)
                    first = w;
            if (!first)
                return false;
            // The first field's widget decides the form, so a field of the same name in another
            // form keeps its text.
            const QList<QWidget *> controls = Controls(pane, first->property("pageForm").toInt());
            for (const auto &field : fields)
                for (QWidget *w : controls)
                    if (w->property("pageField").toString() == field.first) {
                        // Only line edits and plain text edits are filled; a field that matches
                        // another kind of control, or none, is passed over.
                        if (auto *edit = qobject_cast<QLineEdit *>(w))
                            edit->setText(field.second);
                        else if (auto *area = qobject_cast<QPlainTextEdit *>(w))
                            area->setPlainText(field.second);
                    }
            // Reached after all the fields are set, so the click sends the new values. Without a
            // button the step fails and the next try fills the form again.
            for (QWidget *w : controls)
                if (auto *button = qobject_cast<QPushButton *>(w)) {
                    button->click();
                    return true;
                }
            return false;
        },
        timeoutMs);
}

bool PageHasClass(EmbeddedBrowser *browser, const QString &cssClass, int)
{
    PagePane *pane = Pane(browser);
    // The name is escaped to be taken literally and may stand anywhere in the attribute: "grille"
    // is found in class="large grille", with either kind of quote.
    const QRegularExpression withClass(QStringLiteral("class\\s*=\\s*[\"'][^\"']*\\b%1\\b")
                                           .arg(QRegularExpression::escape(cssClass)),
                                       QRegularExpression::CaseInsensitiveOption);
    return pane && withClass.match(pane->html()).hasMatch();
}

bool PageReadsAnswered(EmbeddedBrowser *, int)
{
    return true; // the pane hands its HTML over at once
}

QString BodyOverflow(EmbeddedBrowser *browser, int)
{
    auto *text = qobject_cast<QAbstractScrollArea *>(browser->page());
    if (!text)
        return QStringLiteral("nobody");
    // Puts the scroll bar policy into the words the web engine's form of this call reads from the
    // body.
    return text->verticalScrollBarPolicy() == Qt::ScrollBarAlwaysOff ? QStringLiteral("hidden|no") : QStringLiteral("|");
}

} // namespace searchwindow
