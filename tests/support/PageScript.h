#pragma once
// A script run in an embedded page's document, for the suites that look
// into what only a web engine has (the document's own state, the engine's
// events). The suites that drive the window on every system use PageDriver.h.
#include "results/gui/EmbeddedBrowser.h"
#include "support/Waits.h"

#include <QElapsedTimer>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <memory>

namespace searchwindow {

// Runs a script in the view's page and returns its result as text, "<timeout>" after the bound.
inline QString RunJs(EmbeddedBrowser *browser, const QString &script, int timeoutMs = kPageWait)
{
    auto *view = qobject_cast<QWebEngineView *>(browser->page());
    if (!view)
        return QStringLiteral("<no engine>");
    auto result = std::make_shared<QString>(QStringLiteral("<pending>"));
    view->page()->runJavaScript(script, [result](const QVariant &v) { *result = v.toString(); });
    QElapsedTimer t;
    t.start();
    while (*result == QLatin1String("<pending>") && t.elapsed() < timeoutMs)
        QTest::qWait(20);
    return *result == QLatin1String("<pending>") ? QStringLiteral("<timeout>") : *result;
}

} // namespace searchwindow
