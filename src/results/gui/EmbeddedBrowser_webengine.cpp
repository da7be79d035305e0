#include "EmbeddedBrowser.h"

#include "chrome/FrmMsgBox.h"
#include "chrome/FrmProxyLogin.h"
#include "http/InetControl.h"
#include "http/MessageEchec.h"
#include "http/ProxyLogin.h"
#include "shell/Internet.h"

#include <QApplication>
#include <QAuthenticator>
#include <QHash>
#include <QLabel>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QSslError>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineCertificateError>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineUrlRequestInterceptor>
#include <QWebEngineView>

#include <utility>

namespace {

// Where the web views stand with one proxy that asks for a login, shared by
// every view (the engine keeps a login it was given for all of them).
struct WebProxyState {
    ProxyLoginEntry login;
    bool hasLogin = false;
    QSet<QUrl> given;                      // the addresses the login went out for
    bool asked = false;                    // the user was asked (once)
    bool asking = false;                   // and is being asked now
    bool refused = false;                  // given up: later requests are cancelled
    FailureCause why = FailureCause::None; // and why, for the panes
};

// The engine asks again for an address whose login the proxy refused, and
// asks for every address sent before it kept a login that passed: a bound on
// those, in case a proxy never lets a login pass yet never refuses it twice.
constexpr int kMaxAddressesPerLogin = 512;

QHash<QString, WebProxyState> &WebProxies()
{
    static QHash<QString, WebProxyState> states;
    return states;
}

// Views stopped while the user was being asked, with the address each was
// loading: they load it again once the login is known.
QList<QPair<QPointer<EmbeddedBrowser>, QUrl>> &WaitingForLogin()
{
    static QList<QPair<QPointer<EmbeddedBrowser>, QUrl>> views;
    return views;
}

// The proxy given up on that url would go through, or null.
const WebProxyState *GivenUpProxy(const QUrl &url, QString *name)
{
    if (WebProxies().isEmpty()) // no proxy ever asked: every request goes as it is
        return nullptr;
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https"))
        return nullptr;
    if (IsLoopbackAddress(url.toString()))
        return nullptr;
    const QNetworkProxy proxy = ProxyFor(url);
    if (proxy.type() == QNetworkProxy::NoProxy)
        return nullptr;
    *name = ProxyName(proxy.hostName(), proxy.port());
    const auto it = WebProxies().constFind(name->toLower());
    return it != WebProxies().constEnd() && it->refused ? &*it : nullptr;
}

// Once a proxy's login is given up, nothing more is sent through it: the
// engine would meet its question again for every request (and, left
// unanswered, ask again up to 32 times each).
class ProxyGate : public QWebEngineUrlRequestInterceptor {
public:
    void interceptRequest(QWebEngineUrlRequestInfo &info) override
    {
        QString name;
        if (GivenUpProxy(info.requestUrl(), &name))
            info.block(true);
    }
};

ProxyGate *Gate()
{
    static ProxyGate *gate = new ProxyGate; // lives as long as the pages, to the end of the program
    return gate;
}

} // namespace

// A page that never shows a dialog of its own: script alerts, confirms and
// prompts are dropped, new windows are refused. Certificate errors and proxy
// logins are answered by EmbeddedBrowser.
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

struct EmbeddedBrowser::Private {
    explicit Private(EmbeddedBrowser *owner) : q(owner) {}

    void ProxyLogin(const QUrl &requestUrl, QAuthenticator *authenticator, const QString &proxyHost);
    void CertificateError(const QWebEngineCertificateError &error);
    void ShowAvis(const QString &title, const QString &body);
    // Goes on to the address that waited for the blank page; false if none did.
    bool BlankDone();

    // How long a navigation waits at most for a blank page ahead of it: only
    // a safety net, as the engine reports every blank page loaded, but the
    // first page of a view starts the page process, slow on a loaded machine.
    static constexpr int kBlankGuardMs = 10000;

    EmbeddedBrowser *q;
    QWebEngineView *m_view = nullptr;
    SilentPage *m_page = nullptr;
    QTimer *m_blankGuard = nullptr;
    QLabel *m_avis = nullptr;
    bool m_loading = false;
    bool m_blankPending = false; // a blank page is being committed
    QUrl m_next;                 // the address asked for meanwhile
};

EmbeddedBrowser::EmbeddedBrowser(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>(this))
{
    QWebEngineView *const m_view = d->m_view = new QWebEngineView(this);
    SilentPage *const m_page = d->m_page = new SilentPage(m_view);
    QTimer *const m_blankGuard = d->m_blankGuard = new QTimer(this);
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
            [this](const QWebEngineCertificateError &error) { d->CertificateError(error); });
    connect(m_page, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *authenticator, const QString &host) {
                d->ProxyLogin(url, authenticator, host);
            });
    m_page->setUrlRequestInterceptor(Gate());
    QLabel *const m_avis = d->m_avis = new QLabel(this);
    m_avis->setObjectName(QStringLiteral("lblAvis"));
    m_avis->setTextFormat(Qt::PlainText);
    m_avis->setWordWrap(true);
    m_avis->setAlignment(Qt::AlignCenter);
    m_avis->setMargin(16);
    m_avis->setAutoFillBackground(true);
    QPalette avisPalette = m_avis->palette();
    avisPalette.setColor(QPalette::Window, Qt::white);
    avisPalette.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    m_avis->setPalette(avisPalette);
    m_avis->hide();
    connect(m_page, &QWebEnginePage::loadStarted, this, [this] { d->m_loading = true; });
    m_blankGuard->setSingleShot(true);
    m_blankGuard->setInterval(Private::kBlankGuardMs);
    connect(m_blankGuard, &QTimer::timeout, this, [this] { d->BlankDone(); });
    connect(m_page, &QWebEnginePage::loadFinished, this, [this](bool ok) {
        // A blank page followed by another is only a step on the way: no event.
        if (d->m_blankPending && d->BlankDone())
            return;
        // A page not sent to a proxy given up on: the pane says why.
        QString proxyName;
        if (!ok)
            if (const WebProxyState *proxy = GivenUpProxy(url(), &proxyName)) {
                const MessageEchec message = MessagePourEchec({proxy->why, proxyName, QString()});
                d->ShowAvis(message.titre, message.texte);
            }
        d->m_loading = false;
        Loaded();
    });
}

EmbeddedBrowser::~EmbeddedBrowser() = default;

void EmbeddedBrowser::Navigate(const QUrl &url)
{
    d->m_loading = true;
    d->m_avis->hide();
    // A blank page is committed without a request. For a navigation asked
    // for before that commit, the engine reports only the blank page's end:
    // the newer page never gets a load-finished event of its own, so the
    // window never reacts to it (its scroll bars stay, for one). So a newer
    // address waits for the blank page (bounded).
    if (d->m_blankPending) {
        d->m_next = url;
        return;
    }
    d->m_blankPending = url.scheme() == QLatin1String("about");
    if (d->m_blankPending)
        d->m_blankGuard->start();
    d->m_view->setUrl(url);
}

bool EmbeddedBrowser::Private::BlankDone()
{
    m_blankPending = false;
    m_blankGuard->stop();
    if (m_next.isEmpty())
        return false;
    q->Navigate(std::exchange(m_next, QUrl()));
    return true;
}

QUrl EmbeddedBrowser::url() const
{
    return d->m_next.isEmpty() ? d->m_view->url() : d->m_next;
}

bool EmbeddedBrowser::Busy() const
{
    return d->m_loading;
}

void EmbeddedBrowser::Refresh()
{
    d->m_loading = true;
    d->m_avis->hide();
    d->m_view->reload();
}

void EmbeddedBrowser::ReadHtml(std::function<void(const QString &)> done)
{
    // While the engine reports a finished load it runs no script: the HTML
    // comes back later, and only to a view still there.
    QPointer<EmbeddedBrowser> self(this);
    d->m_page->runJavaScript(QStringLiteral("document.documentElement ? document.documentElement.innerHTML : ''"),
                             [self, done = std::move(done)](const QVariant &result) {
                                 if (self)
                                     done(result.toString());
                             });
}

QWidget *EmbeddedBrowser::page() const
{
    return d->m_view;
}

void EmbeddedBrowser::SetBodyScroll(const QString &value)
{
    const bool off = value.compare(QLatin1String("no"), Qt::CaseInsensitive) == 0;
    d->m_page->runJavaScript(off ? QStringLiteral("if (document.body) { document.body.setAttribute('scroll','no');"
                                               " document.documentElement.style.overflow='hidden';"
                                               " document.body.style.overflow='hidden'; }")
                              : QStringLiteral("if (document.body) { document.body.removeAttribute('scroll');"
                                               " document.documentElement.style.overflow='';"
                                               " document.body.style.overflow=''; }"));
}

QString EmbeddedBrowser::Avis() const
{
    return d->m_avis->isVisible() ? d->m_avis->text() : QString();
}

void EmbeddedBrowser::Private::ShowAvis(const QString &title, const QString &body)
{
    m_avis->setText(title + QStringLiteral("\n\n")
                    + QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    m_avis->setGeometry(q->rect());
    m_avis->show();
    m_avis->raise();
}

void EmbeddedBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    d->m_avis->setGeometry(rect());
}

// The engine keeps a certificate store of its own, which knows nothing of a
// company's authority installed in the system: the chain is checked again
// against the store the lookups use, and the page is shown only when that
// check passes. Otherwise the pane says why instead of staying blank.
void EmbeddedBrowser::Private::CertificateError(const QWebEngineCertificateError &error)
{
    QWebEngineCertificateError answer = error;
    const QList<QSslCertificate> chain = error.certificateChain();
    const QList<QSslError> errors = chain.isEmpty() ? QList<QSslError>{QSslError(QSslError::UnspecifiedError)}
                                                    : QSslCertificate::verify(chain, error.url().host());
    if (errors.isEmpty() && error.isOverridable()) {
        answer.acceptCertificate();
        return;
    }
    answer.rejectCertificate();
    QStringList reasons;
    for (const QSslError &e : errors)
        reasons.append(e.errorString());
    reasons.removeDuplicates();
    if (reasons.isEmpty())
        reasons.append(error.description());
    const MessageEchec message = MessagePourEchec(
        {FailureCause::Certificate, error.url().host(), reasons.join(QStringLiteral("; "))});
    ShowAvis(message.titre, message.texte);
}

// The login of the proxy address answers first, as it does for the lookups;
// with none, or one refused, the user is asked once; a login the user gave
// and the proxy refused ends in a plain message, not a new question. Every
// refusal leads to at most one new try.
void EmbeddedBrowser::Private::ProxyLogin(const QUrl &requestUrl, QAuthenticator *authenticator, const QString &proxyHost)
{
    QNetworkProxy proxy = ProxyFor(requestUrl);
    if (proxy.hostName().compare(proxyHost, Qt::CaseInsensitive) != 0)
        proxy = QNetworkProxy(QNetworkProxy::HttpProxy, proxyHost, 0); // one the engine found by itself
    const QString host = proxy.hostName();
    const int port = proxy.port();
    const QString name = ProxyName(host, port);
    WebProxyState &state = WebProxies()[name.toLower()];

    // A question left unanswered cancels the request, but the engine asks
    // again for it at once: the load is stopped as well.
    const auto stopLoading = [this] {
        QTimer::singleShot(0, q, [this] { m_page->triggerAction(QWebEnginePage::Stop); });
    };
    if (state.refused) {
        stopLoading();
        const MessageEchec message = MessagePourEchec({state.why, name, QString()});
        ShowAvis(message.titre, message.texte);
        return;
    }
    if (state.asking) {
        bool listed = false;
        for (const auto &waiting : std::as_const(WaitingForLogin()))
            listed = listed || waiting.first == q;
        if (!listed)
            WaitingForLogin().append({q, q->url()});
        stopLoading();
        return;
    }
    if (!state.hasLogin) {
        if (const auto stored = StoredProxyLogin(host, port)) {
            state.login = *stored;
            state.hasLogin = true;
        } else if (!proxy.user().isEmpty()) {
            state.login = {proxy.user(), proxy.password()};
            state.hasLogin = true;
        }
    }
    if (state.hasLogin && !state.given.contains(requestUrl) && state.given.size() < kMaxAddressesPerLogin) {
        state.given.insert(requestUrl);
        authenticator->setUser(state.login.user);
        authenticator->setPassword(state.login.password);
        return;
    }

    if (state.asked) {
        // The user's own login was refused too.
        state.refused = true;
        state.why = FailureCause::ProxyLoginRefused;
        ForgetProxyLogin(host, port);
        stopLoading();
        const MessageEchec message = MessagePourEchec({FailureCause::ProxyLoginRefused, name, QString()});
        ShowAvis(message.titre, message.texte);
        QTimer::singleShot(0, qApp, [message] { AfficheMessage(message.titre, message.texte); });
        return;
    }

    state.asked = true;
    state.asking = true;
    QPointer<EmbeddedBrowser> self(q);
    const std::optional<ProxyLoginAnswer> answer = DemandeLoginProxy(name, q->window());
    WebProxyState &after = WebProxies()[name.toLower()];
    after.asking = false;
    const auto waiting = std::exchange(WaitingForLogin(), {});
    if (!answer) {
        after.refused = true;
        after.why = FailureCause::ProxyLoginNeeded;
        const MessageEchec message = MessagePourEchec({FailureCause::ProxyLoginNeeded, name, QString()});
        if (self) {
            stopLoading();
            ShowAvis(message.titre, message.texte);
        }
        for (const auto &view : waiting)
            if (view.first && view.first != self)
                view.first->d->ShowAvis(message.titre, message.texte);
        return;
    }
    // Kept for the lookups as well, in memory only.
    SetProxyLogin(host, port, answer->user, answer->password);
    after.login = {answer->user, answer->password};
    after.hasLogin = true;
    after.given = {requestUrl};
    authenticator->setUser(answer->user);
    authenticator->setPassword(answer->password);
    for (const auto &view : waiting)
        if (view.first && view.first != self)
            view.first->Navigate(view.second);
}
