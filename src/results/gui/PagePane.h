#pragma once
// A page of the service shown by the window itself, where no web engine is
// to be had (the Windows build): text, links, pictures, tables and plain GET
// forms, read by PageMarkup and drawn by Qt's rich text with real controls
// laid over their places. A page it cannot show (a script, a frame, a map)
// is named in the pane with a button that opens it in the user's browser.
// Every request is bounded in time and size, and a failure says what happened.
#include "results/PageMarkup.h"

#include <QHash>
#include <QImage>
#include <QUrl>
#include <QWidget>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class QPushButton;
class PageText;

class PagePane : public QWidget {
    Q_OBJECT
public:
    explicit PagePane(QWidget *parent = nullptr);
    ~PagePane() override;

    // Starts loading url; a load still running is dropped without a signal.
    void load(const QUrl &url);
    void reload();
    // The address shown, or being loaded; after a redirect, where it led.
    QUrl url() const { return m_url; }
    bool isLoading() const { return m_loading; }
    // The page's HTML as it came (empty for a page not shown here).
    QString html() const { return m_source; }
    // What the pane says in place of the page; "" when it shows the page.
    QString notice() const;
    void setScrollBarsShown(bool shown);
    // What takes the focus and what a reader reads.
    QWidget *content() const;
    // The links of the page shown (their href as written), and following one
    // as a click on it does.
    QStringList links() const;
    void followLink(const QString &href);

    // Bounds: a page or picture larger fails; at most this many pictures a page.
    static constexpr qint64 kMaxPageBytes = 4 * 1024 * 1024;
    static constexpr qint64 kMaxImageBytes = 2 * 1024 * 1024;
    static constexpr int kMaxImages = 40;

signals:
    void loadFinished(bool ok);

private:
    QNetworkReply *get(const QUrl &url, qint64 maxBytes);
    void pageArrived(QNetworkReply *reply);
    void imageArrived(QNetworkReply *reply, const QUrl &url);
    void showPage(const PageMarkup &page);
    void showNotice(const QString &title, const QString &body, bool offerBrowser);
    void finish(bool ok);
    void clearControls();
    void submit(int form, int pressed);

    QNetworkAccessManager *m_network;
    PageText *m_text;
    QWidget *m_notice;
    QLabel *m_noticeText;
    QPushButton *m_openInBrowser;
    QUrl m_url;
    QString m_source;
    bool m_loading = false;
    int m_status = 0; // the HTTP status of the page waiting for its pictures
    quint64 m_generation = 0; // a load's replies carry its number; older ones are dropped
    QNetworkReply *m_reply = nullptr;
    QList<QNetworkReply *> m_imageReplies;
    PageMarkup m_page;        // the page waiting for its pictures, then the one shown
    QList<QWidget *> m_controlWidgets; // same indexes as m_page.controls; null for hidden ones
    QHash<QUrl, QImage> m_images;
};
