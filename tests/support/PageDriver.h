#pragma once
// What a user does in an embedded page, and what the suites read from it,
// for either form of the window's pages: through the page's own document
// and scripts where a web engine shows it (PageDriver_webengine.cpp),
// through the page pane's links and controls where the window shows it
// itself (PageDriver_pane.cpp). Every call is bounded.
#include "results/gui/EmbeddedBrowser.h"
#include "support/Waits.h"

#include <QList>
#include <QPair>
#include <QString>

namespace searchwindow {

// Bound on one reading inside a polling loop: a script call made while the
// page is being replaced may never be answered, and the loop must get to
// try again well within its own bound.
constexpr int kPolledJsWait = 2000;

// Clicks the first button-styled link (class "bouton") of the page, once the page has one.
bool ClickPageButton(EmbeddedBrowser *browser, int timeoutMs = kPageWait);
// Clicks the page's link whose href is exactly href, once the page has it.
bool ClickPageLink(EmbeddedBrowser *browser, const QString &href, int timeoutMs = kPageWait);
// Once the page has a form holding the first field: sets each named field
// and sends that form, as its first button does.
bool SubmitPageForm(EmbeddedBrowser *browser, const QList<QPair<QString, QString>> &fields,
                    int timeoutMs = kPageWait);
// Whether the page shown has an element of that class.
bool PageHasClass(EmbeddedBrowser *browser, const QString &cssClass, int timeoutMs = kPageWait);
// Returns once every reading of the page asked for before (by the window,
// say) has been answered; false after the bound.
bool PageReadsAnswered(EmbeddedBrowser *browser, int timeoutMs = kPageWait);
// "overflow|scroll attribute" of the page's body: "hidden|no" when the page
// is shown without scroll bars, "|" when with them.
QString BodyOverflow(EmbeddedBrowser *browser, int timeoutMs = kPolledJsWait);

} // namespace searchwindow
