// The embedded web views where no web engine is to be had: the window's own
// PagePane shows the service's simple pages and offers the others to the
// user's browser.
#include "EmbeddedBrowser.h"

#include "PagePane.h"

#include <QVBoxLayout>

struct EmbeddedBrowser::Private {
    PagePane *pane = nullptr;
};

EmbeddedBrowser::EmbeddedBrowser(QWidget *parent) : QWidget(parent), d(std::make_unique<Private>())
{
    d->pane = new PagePane(this);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(d->pane);
    connect(d->pane, &PagePane::loadFinished, this, [this] { Loaded(); });
}

EmbeddedBrowser::~EmbeddedBrowser() = default;

void EmbeddedBrowser::Navigate(const QUrl &url)
{
    d->pane->load(url);
}

QUrl EmbeddedBrowser::url() const
{
    return d->pane->url();
}

bool EmbeddedBrowser::Busy() const
{
    return d->pane->isLoading();
}

void EmbeddedBrowser::Refresh()
{
    d->pane->reload();
}

void EmbeddedBrowser::SetBodyScroll(const QString &value)
{
    d->pane->setScrollBarsShown(value.compare(QLatin1String("no"), Qt::CaseInsensitive) != 0);
}

void EmbeddedBrowser::ReadHtml(std::function<void(const QString &)> done)
{
    done(d->pane->html());
}

QWidget *EmbeddedBrowser::page() const
{
    return d->pane->content();
}

QString EmbeddedBrowser::Avis() const
{
    return d->pane->notice();
}

void EmbeddedBrowser::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
}
