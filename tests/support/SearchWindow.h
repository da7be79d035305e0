#pragma once
// Header-only helpers for the suites that drive the real main window: a
// fresh olmero-service per test with the test's own surroundings
// (WindowTestScope), bounded waits on the embedded pages, the pointer as the
// user moves it, and the service's request log read as a list of pages.
//
//     SearchWindow f;                      // service started, settings empty
//     auto w = f.LoadAs("2", "DEMO", "demo");
//     QVERIFY2(w, qPrintable(f.error()));  // Identify + Form_Load + show
//     f.Type(w.get(), "0123456789");
//     Ctl<ImageButton>(w, QStringLiteral("btRechercher"))->click();
//     QVERIFY(f.WaitRequest("/ResultatBox.asp?num=01 23 45 67 89&"));
#include "account/Options.h"
#include "chrome/FrmMsgBox.h"
#include "chrome/ImageButton.h"
#include "results/gui/EmbeddedBrowser.h"
#include "settings/Config.h"
#include "shell/Internet.h"
#include "shell/gui/FrmMain.h"
#include "shell/gui/PictureBox.h"
#include "support/PageDriver.h"
#include "support/ServiceProcess.h"
#include "support/Waits.h"
#include "support/WindowControls.h"
#include "support/WindowTestEnv.h"

#include <QElapsedTimer>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace searchwindow {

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

// Where the log stands now, once the service has been quiet a moment: the
// pages of what the test does next come after it.
inline int LogMark(ServiceProcess &service)
{
    return int(service.requestLog().size());
}

inline QStringList RequestsSince(ServiceProcess &service, int mark)
{
    return Requests(service.requestLog().mid(mark));
}

// The first page logged after mark that starts with prefix, once there is
// one; a null string after the bound. The event loop turns meanwhile.
inline QString WaitRequest(ServiceProcess &service, const QString &prefix, int mark = 0, int timeoutMs = kWait)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const QStringList pages = Requests(service.requestLog(0, 0).mid(mark));
        const int i = IndexStartingWith(pages, prefix);
        if (i >= 0)
            return pages.at(i);
        if (t.elapsed() >= timeoutMs)
            return QString();
        QTest::qWait(50);
    }
}

// True once the service logged needle anywhere; the event loop turns meanwhile.
inline bool WaitLogged(ServiceProcess &service, const QString &needle, int timeoutMs = kWait)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (service.requestLog(0, 0).contains(needle))
            return true;
        if (t.elapsed() >= timeoutMs)
            return false;
        QTest::qWait(50);
    }
}

// True once the view shows an address holding needle and has finished loading.
inline bool WaitLoaded(EmbeddedBrowser *browser, const QString &needle, int timeoutMs = kPageWait)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        if (browser->LocationURL().contains(needle) && !browser->Busy())
            return true;
        if (t.elapsed() >= timeoutMs)
            return false;
        QTest::qWait(20);
    }
}


inline QPoint CentreIn(QWidget *window, QWidget *w)
{
    return w->mapTo(window, w->rect().center());
}

// A whole-window pointer move, routed by the window to the control under it.
inline void MoveOver(QWidget *window, QWidget *w, QPoint at = QPoint(-1, -1))
{
    const QPoint pos = at.x() < 0 ? CentreIn(window, w) : w->mapTo(window, at);
    QTest::mouseMove(window->windowHandle(), pos);
    QCoreApplication::processEvents();
}

// A click where the user clicks: on the window, at the control's centre.
inline void Click(QWidget *window, QWidget *w)
{
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, CentreIn(window, w));
    QCoreApplication::processEvents();
}

class SearchWindow {
public:
    explicit SearchWindow(const QStringList &serviceArgs = {})
        : m_service(std::make_unique<ServiceProcess>(serviceArgs))
    {
        m_started = m_service->start();
        PointConfigAtService(*m_service);
    }

    bool started() const { return m_started; }
    // Why the service did not start, or why the window of LoadAs did not.
    QString error() const
    {
        return m_started ? QStringLiteral("the window refused to start") : m_service->errorString();
    }
    ServiceProcess &service() { return *m_service; }
    WindowTestScope &scope() { return m_scope; }
    MessageBoxSeam &seam() { return m_scope.seam(); }
    QString settings() const { return m_scope.settings(); }

    // Writes the identification as the options panel does ("1" IP, "2" login, "" none).
    bool Identify(const QString &mode, const QString &login = QString(), const QString &password = QString())
    {
        return m_scope.Identify(mode, login, password);
    }

    // The real start-up of the window (with the number of its command line,
    // if any); null when it refused to start.
    std::unique_ptr<FrmMain> Load(const QString &numero = QString()) { return m_scope.Load(numero); }

    // The window of an account: null when the service is not there, the
    // identification refused or the window refused to start.
    std::unique_ptr<FrmMain> LoadAs(const QString &mode, const QString &login = QString(),
                                    const QString &password = QString())
    {
        if (!m_started || !Identify(mode, login, password))
            return {};
        return Load();
    }

    // For a window never started (so no start-up requests): the programs
    // talk to the scripted service at serviceUrl, and the window has this
    // test's settings and an account with units.
    void UseScriptedService(FrmMain &w, const QString &serviceUrl)
    {
        Config().serviceUrl = serviceUrl;
        w.sFicOptions = settings();
        w.EtatCompte = QStringList{QStringLiteral("COMMANDE;10"), QString()};
    }

    // Types into the number box as a user does, after emptying it.
    static void Type(FrmMain *w, const QString &keys)
    {
        Ctl<QLineEdit>(w, QStringLiteral("sNumero"))->clear();
        QTest::keyClicks(Ctl<QLineEdit>(w, QStringLiteral("sNumero")), keys);
    }

    int Mark() { return LogMark(*m_service); }
    QStringList RequestsSince(int mark) { return searchwindow::RequestsSince(*m_service, mark); }
    QStringList AllRequests() { return Requests(m_service->requestLog()); }
    // Waits until the service logged a page starting with prefix (after mark).
    bool WaitRequest(const QString &prefix, int mark = 0, int timeoutMs = kWait)
    {
        return !searchwindow::WaitRequest(*m_service, prefix, mark, timeoutMs).isNull();
    }

private:
    std::unique_ptr<ServiceProcess> m_service;
    bool m_started = false;
    WindowTestScope m_scope;
};

} // namespace searchwindow
