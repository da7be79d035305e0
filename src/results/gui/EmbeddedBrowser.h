#pragma once
// The window's embedded web views: exactly what the window relies on --
// navigate, current address, loading state, reload, the body's scroll bars,
// the page's HTML and the load-finished events -- and nothing that can open
// a dialog of its own. Two forms, one chosen by the build:
// EmbeddedBrowser_webengine.cpp over Qt WebEngine where it exists, and
// EmbeddedBrowser_pane.cpp over the window's own PagePane where it does not
// (the Windows build), which hands what it cannot show to the browser.
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class EmbeddedBrowser : public QWidget {
    Q_OBJECT
public:
    explicit EmbeddedBrowser(QWidget *parent = nullptr);
    ~EmbeddedBrowser() override;

    // address as the program builds it (raw spaces, %XX escapes kept).
    void Navigate(const QString &address);
    void Navigate(const QUrl &url);
    // The address loaded now, fully encoded.
    QString LocationURL() const;
    QUrl url() const;
    bool Busy() const; // a page is loading
    void Refresh();
    // Scroll bars off ("no") or on ("yes"/"auto").
    void SetBodyScroll(const QString &value);
    // The HTML of the page loaded now (its root element's content), handed
    // to `done` once read: maybe later, as a web engine answers when its
    // page's script has run; never if this view goes first.
    void ReadHtml(std::function<void(const QString &html)> done);

    // The widget that takes the focus and that a screen reader reads.
    QWidget *page() const;

    // What the pane says in place of a page it could not show (a proxy that
    // refuses the login, a certificate not recognised, a page that needs a
    // full browser); "" when it shows the page.
    QString Avis() const;

signals:
    // The page finished loading (ok or not), with the address then loaded.
    void DocumentComplete(const QString &address);
    void DownloadComplete(const QString &address);

private:
    void resizeEvent(QResizeEvent *event) override;
    // Tells a finished load, with the address then loaded, as both events.
    void Loaded();

    struct Private;
    std::unique_ptr<Private> d;
};
