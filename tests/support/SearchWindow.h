#pragma once
// Header-only helpers for the suites that drive the real main window
// (tst_gui_search*; the action and batch suites share its page waits): a fresh olmero-service per test, the window's
// settings in a temporary file, the message-box seam, bounded waits on the
// embedded pages, and the service's request log read as a list of pages.
//
//     SearchWindow f;                      // service started, settings empty
//     f.Identify("2", "DEMO", "demo");
//     auto w = f.Load();                   // Form_Load + show
//     f.Type(w.get(), "0123456789");
//     w->btRechercher->click();
//     QVERIFY(f.Logged("/ResultatBox.asp?num=01 23 45 67 89&"));
#include "account/Options.h"
#include "chrome/FrmMsgBox.h"
#include "results/gui/EmbeddedBrowser.h"
#include "shell/Config.h"
#include "shell/Internet.h"
#include "chrome/ImageButton.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/PictureBox.h"
#include "support/ServiceProcess.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtTest>

#include <memory>

namespace searchwindow {

constexpr int kWait = 15000; // bound on every wait for a page, a request or a reply
// Bound on one script call inside a polling loop: a call made while the page
// is being replaced may never be answered, and the loop must get to try again
// well within its own bound.
constexpr int kPolledJsWait = 2000;

// Every page the service logged, in order ("/path?decoded query").
inline QStringList Requests(const QString &log)
{
    QStringList pages;
    for (const QString &line : log.split(QLatin1Char('\n'))) {
        const qsizetype get = line.indexOf(QLatin1String(" GET /"));
        if (get < 0)
            continue;
        const qsizetype end = line.indexOf(QLatin1String(" -> "), get);
        pages << line.mid(get + 5, end - get - 5);
    }
    return pages;
}

inline int CountStartingWith(const QStringList &pages, const QString &prefix)
{
    int n = 0;
    for (const QString &page : pages)
        n += page.startsWith(prefix) ? 1 : 0;
    return n;
}

inline int IndexStartingWith(const QStringList &pages, const QString &prefix, int from = 0)
{
    for (int i = from; i < pages.size(); ++i)
        if (pages.at(i).startsWith(prefix))
            return i;
    return -1;
}

// True once the view shows an address holding needle and has finished loading.
inline bool WaitLoaded(EmbeddedBrowser *browser, const QString &needle, int timeoutMs = kWait)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (browser->LocationURL().contains(needle) && !browser->Busy())
            return true;
        QTest::qWait(20);
    }
    return false;
}

// Runs a script in the view's page and returns its result as text, "<timeout>" after the bound.
inline QString RunJs(EmbeddedBrowser *browser, const QString &script, int timeoutMs = kWait)
{
    auto result = std::make_shared<QString>(QStringLiteral("<pending>"));
    browser->view()->page()->runJavaScript(script, [result](const QVariant &v) { *result = v.toString(); });
    QElapsedTimer t;
    t.start();
    while (*result == QLatin1String("<pending>") && t.elapsed() < timeoutMs)
        QTest::qWait(20);
    return *result == QLatin1String("<pending>") ? QStringLiteral("<timeout>") : *result;
}

// Clicks the first button of the service's page once the page has one.
inline bool ClickPageButton(EmbeddedBrowser *browser, int timeoutMs = kWait)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < timeoutMs) {
        if (RunJs(browser, QStringLiteral("var a = document.querySelector('a.bouton'); if (a) a.click(); !!a"),
                  kPolledJsWait)
            == QLatin1String("true"))
            return true;
        QTest::qWait(50);
    }
    return false;
}

// "overflow|scroll attribute" of the page's body; meant to be polled.
inline QString BodyOverflow(EmbeddedBrowser *browser)
{
    return RunJs(browser,
                 QStringLiteral("document.body ? document.body.style.overflow + '|' + "
                                "(document.body.getAttribute('scroll') || '') : 'nobody'"),
                 kPolledJsWait);
}

class SearchWindow {
public:
    explicit SearchWindow(const QStringList &serviceArgs = {})
        : m_service(std::make_unique<ServiceProcess>(serviceArgs))
    {
        m_started = m_service->start();
        m_settings = m_dir.filePath(QStringLiteral("Trivane.ini"));
        Config().serviceUrl = m_service->baseUrl();
        Config().siteUrl = m_service->siteUrl();
        Config().settingsFile = m_settings;
        Config().httpTimeoutMs = 10000;
        qputenv("TRIVANE_INSTANCE_LOCK", m_dir.filePath(QStringLiteral("Trivane.lock")).toLocal8Bit());
        SetConnexionOverride(true);
    }
    ~SearchWindow() { SetConnexionOverride(std::nullopt); }

    bool started() const { return m_started; }
    QString error() const { return m_service->errorString(); }
    ServiceProcess &service() { return *m_service; }
    MessageBoxSeam &seam() { return m_seam; }
    QString settings() const { return m_settings; }

    // Writes the identification as the options panel does ("1" IP, "2" login, "" none).
    void Identify(const QString &mode, const QString &login = QString(), const QString &password = QString())
    {
        if (mode == QLatin1String("1"))
            ValidateAndWriteOptions(m_settings, true, QString(), QString());
        else if (mode == QLatin1String("2"))
            ValidateAndWriteOptions(m_settings, false, login, password);
    }

    // The real start-up of the window (with the number of its command line,
    // if any); null when it refused to start.
    std::unique_ptr<FrmMain> Load(const QString &numero = QString())
    {
        auto w = std::make_unique<FrmMain>();
        if (!w->Form_Load(numero))
            return {};
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get(), kWait))
            qWarning("window not exposed");
        return w;
    }

    // Types into the number box as a user does, after emptying it.
    static void Type(FrmMain *w, const QString &keys)
    {
        w->sNumero->clear();
        QTest::keyClicks(w->sNumero, keys);
    }

    int Mark() { return int(m_service->requestLog().size()); }
    QStringList RequestsSince(int mark) { return Requests(m_service->requestLog().mid(mark)); }
    QStringList AllRequests() { return Requests(m_service->requestLog()); }
    // Waits until the service logged a page starting with prefix (after mark).
    bool WaitRequest(const QString &prefix, int mark = 0, int timeoutMs = kWait)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < timeoutMs) {
            if (IndexStartingWith(RequestsSince(mark), prefix) >= 0)
                return true;
            QTest::qWait(50);
        }
        return false;
    }

private:
    QTemporaryDir m_dir;
    std::unique_ptr<ServiceProcess> m_service;
    bool m_started = false;
    QString m_settings;
    MessageBoxSeam m_seam;
};

} // namespace searchwindow
