#include "EmbeddedBrowser.h"

#include "shell/InetControl.h"

#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include <utility>

// A page that never shows a dialog of its own: script alerts, confirms and
// prompts are dropped, new windows are refused, certificate errors rejected.
class SilentPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    void javaScriptAlert(const QUrl &, const QString &) override {}
    bool javaScriptConfirm(const QUrl &, const QString &) override { return false; }
    bool javaScriptPrompt(const QUrl &, const QString &, const QString &, QString *) override { return false; }
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString &, int, const QString &) override {}
    QWebEnginePage *createWindow(WebWindowType) override { return nullptr; }
};

EmbeddedBrowser::EmbeddedBrowser(QWidget *parent)
    : QWidget(parent), m_view(new QWebEngineView(this)), m_page(new SilentPage(m_view)), m_blankGuard(new QTimer(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_view);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    QWebEngineSettings *s = m_page->settings();
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::PluginsEnabled, false);
    s->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    connect(m_page, &QWebEnginePage::certificateError, this,
            [](const QWebEngineCertificateError &error) { auto e = error; e.rejectCertificate(); });
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { m_loading = true; });
    m_blankGuard->setSingleShot(true);
    m_blankGuard->setInterval(kBlankGuardMs);
    connect(m_blankGuard, &QTimer::timeout, this, [this] { BlankDone(); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool) {
        // A blank page followed by another is only a step on the way: no event.
        if (m_blankPending && BlankDone())
            return;
        m_loading = false;
        const QString address = LocationURL();
        emit DownloadComplete(address);
        emit DocumentComplete(address);
    });
}

void EmbeddedBrowser::Navigate(const QString &address)
{
    Navigate(AddressToUrl(address));
}

void EmbeddedBrowser::Navigate(const QUrl &url)
{
    m_loading = true;
    // A blank page is committed without a request. For a navigation asked
    // for before that commit, the engine reports only the blank page's end:
    // the newer page never gets a load-finished event of its own, so the
    // window never reacts to it (its scroll bars stay, for one). So a newer
    // address waits for the blank page (bounded).
    if (m_blankPending) {
        m_next = url;
        return;
    }
    m_blankPending = url.scheme() == QLatin1String("about");
    if (m_blankPending)
        m_blankGuard->start();
    m_view->setUrl(url);
}

bool EmbeddedBrowser::BlankDone()
{
    m_blankPending = false;
    m_blankGuard->stop();
    if (m_next.isEmpty())
        return false;
    Navigate(std::exchange(m_next, QUrl()));
    return true;
}

QUrl EmbeddedBrowser::url() const
{
    return m_next.isEmpty() ? m_view->url() : m_next;
}

QString EmbeddedBrowser::LocationURL() const
{
    return url().toString(QUrl::FullyEncoded);
}

bool EmbeddedBrowser::Busy() const
{
    return m_loading;
}

void EmbeddedBrowser::Refresh()
{
    m_loading = true;
    m_view->reload();
}

void EmbeddedBrowser::SetBodyScroll(const QString &value)
{
    const bool off = value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0;
    m_page->runJavaScript(off ? QStringLiteral("if (document.body) { document.body.setAttribute('scroll','no');"
                                               " document.documentElement.style.overflow='hidden';"
                                               " document.body.style.overflow='hidden'; }")
                              : QStringLiteral("if (document.body) { document.body.removeAttribute('scroll');"
                                               " document.documentElement.style.overflow='';"
                                               " document.body.style.overflow=''; }"));
}
