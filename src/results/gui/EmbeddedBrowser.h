#pragma once
// The window's embedded web views: a thin wrapper over QWebEngineView giving
// exactly what the window relies on -- navigate, current address, loading
// state, reload, the body's scroll bars and the load-finished events -- and
// nothing that can open a dialog of its own.
#include <QString>
#include <QUrl>
#include <QWidget>

class QAuthenticator;
class QLabel;
class QTimer;
class QWebEngineCertificateError;
class QWebEngineView;
class SilentPage;

class EmbeddedBrowser : public QWidget {
    Q_OBJECT
public:
    explicit EmbeddedBrowser(QWidget *parent = nullptr);

    // address as the program builds it (raw spaces, %XX escapes kept).
    void Navigate(const QString &address);
    void Navigate(const QUrl &url);
    // The address loaded now, fully encoded.
    QString LocationURL() const;
    QUrl url() const;
    bool Busy() const;  // a page is loading
    void Refresh();
    // Scroll bars off ("no") or on ("yes"/"auto").
    void SetBodyScroll(const QString &value);

    QWebEngineView *view() const { return m_view; }

    // What the pane says in place of a page it could not show (a proxy that
    // refuses the login, a certificate not recognised); "" when it shows the page.
    QString Avis() const;

signals:
    // The page finished loading (ok or not), with the address then loaded.
    void DocumentComplete(const QString &address);
    void DownloadComplete(const QString &address);

private:
    void ProxyLogin(const QUrl &requestUrl, QAuthenticator *authenticator, const QString &proxyHost);
    void CertificateError(const QWebEngineCertificateError &error);
    void ShowAvis(const QString &title, const QString &body);
    void resizeEvent(QResizeEvent *event) override;

    // Goes on to the address that waited for the blank page; false if none did.
    bool BlankDone();

    // How long a navigation waits at most for a blank page ahead of it: only
    // a safety net, as the engine reports every blank page loaded, but the
    // first page of a view starts the page process, slow on a loaded machine.
    static constexpr int kBlankGuardMs = 10000;

    QWebEngineView *m_view;
    SilentPage *m_page;
    QTimer *m_blankGuard;
    QLabel *m_avis;
    bool m_loading = false;
    bool m_blankPending = false; // a blank page is being committed
    QUrl m_next;                 // the address asked for meanwhile
};
