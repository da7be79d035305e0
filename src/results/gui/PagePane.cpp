/*
 * Fetches a web page, shows it as Qt rich text and lays live widgets over the places kept for its
 * form controls. load() asks for the address; pageArrived() sorts the reply by error and content
 * type, has ReadPageMarkup() turn HTML into markup while the widgets are made, then asks for the
 * pictures. When the last picture has ended, showPage() hands the markup to PageText, whose
 * placeControls() puts the widgets in place. Every load takes a new m_generation, and a callback
 * that carries an older number only releases its reply. A load that is not superseded ends in
 * finish(), which emits loadFinished().
 */
#include "PagePane.h"

#include "settings/Config.h"
#include "shell/Cp1252.h"
#include "shell/desktop/OuvrirLien.h"

#include <QAbstractTextDocumentLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The charset a reply names, from its header or else from the page's own
// <meta>; empty when neither says.
QByteArray CharsetOf(const QByteArray &contentType, const QByteArray &body)
{
    // Takes what follows the first "charset=", in any letter case: text/html; charset="UTF-8"
    // gives utf-8. An opening quote is dropped, and the closing one ends the value like any other
    // character outside letters, digits, '-' and '_'.
    const auto after = [](const QByteArray &text) -> QByteArray {
        const qsizetype at = text.toLower().indexOf("charset=");
        if (at < 0)
            return {};
        QByteArray value = text.mid(at + 8);
        value = value.trimmed();
        if (value.startsWith('"') || value.startsWith('\''))
            value.remove(0, 1);
        // The cast matters: isalnum() is undefined for negative values, which bytes above 127 are
        // where char is signed.
        qsizetype end = 0;
        while (end < value.size() && (isalnum(static_cast<unsigned char>(value.at(end))) || value.at(end) == '-'
                                      || value.at(end) == '_'))
            ++end;
        return value.left(end).toLower();
    };
    QByteArray charset = after(contentType);
    // The header wins. Otherwise only the first 2048 bytes are searched, so a charset declared
    // further down counts as none.
    if (charset.isEmpty())
        charset = after(body.left(2048));
    return charset;
}

// Five Latin names go through the Windows-1252 table; every other name, even an unknown one, is
// read as UTF-8. When a charset was named, bad UTF-8 bytes become replacement characters and there
// is no second try.
QString DecodePage(const QByteArray &body, const QByteArray &charset)
{
    if (charset == "windows-1252" || charset == "cp1252" || charset == "iso-8859-1" || charset == "latin1"
        || charset == "iso-8859-15")
        return FromCp1252(body);
    // hasError() tells something only after decode() has run over the body, so the UTF-8 attempt
    // has to come before the fallback test.
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8.decode(body);
    // A page that says nothing and is not UTF-8 is, from this service, Windows-1252.
    if (charset.isEmpty() && utf8.hasError())
        return FromCp1252(body);
    return text;
}

// The gate for everything the pane fetches: pages in load(), links in followLink(), pictures in
// pageArrived(). showNotice() uses it too before offering the browser. QUrl keeps schemes in lower
// case, so exact comparison is enough.
bool IsWebAddress(const QUrl &url)
{
    return url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https");
}

} // namespace

// The page's text: Qt's rich text with the pictures the pane fetched, and an
// empty place of the right size for each control, which the pane's real
// control covers.
class PageText : public QTextBrowser {
public:
    explicit PageText(PagePane *pane) : QTextBrowser(pane)
    {
        // With this off, a click only emits anchorClicked() and QTextBrowser does not navigate by
        // itself; PagePane::followLink() decides what happens.
        setOpenLinks(false);
        setOpenExternalLinks(false);
        setFrameShape(QFrame::NoFrame);
        setUndoRedoEnabled(false);
        setTextInteractionFlags(Qt::TextBrowserInteraction);
        // Wrapping can change without a scroll or a resize, for instance when new HTML is laid
        // out, so the layout's own signal moves the controls too. The connection belongs to this
        // document's layout: replacing the document would lose it.
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::update, this, [this] { placeControls(); });
    }

    // The page's address after redirects. Picture names are resolved against it, so showPage()
    // sets it before the HTML.
    QUrl base;
    // Borrowed from the pane, which fills and clears the map; null until the pane's constructor
    // sets it, and until then no picture is found.
    const QHash<QUrl, QImage> *images = nullptr;
    // Borrowed as well. The number in a control's image name is an index into this list.
    const QList<QWidget *> *controls = nullptr;

    // Answers for images only and never calls the base class, which would look for the name among
    // local files. Style sheets and other resources therefore come back empty.
    QVariant loadResource(int type, const QUrl &name) override
    {
        if (type != QTextDocument::ImageResource)
            return {};
        const QString text = name.toString();
        // A control's place is an image with a made-up address. One transparent pixel is enough,
        // since the real widget is drawn over it.
        if (text.startsWith(QLatin1String("trivane-control:"))) {
            QImage empty(1, 1, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            return empty;
        }
        // The key must be built as pageArrived() built it, by resolving the written address
        // against the page's. A picture that failed, was skipped or could not be decoded gives an
        // empty answer.
        const QImage image = images ? images->value(base.resolved(name)) : QImage();
        return image.isNull() ? QVariant() : QVariant(image);
    }

    // Each control over its place in the text, as the text scrolls and wraps.
    void placeControls()
    {
        // Walks the whole document, finds the images that stand for controls and moves each widget
        // so that its bottom edge sits on the text's baseline. Positions are worked out afresh
        // each time, so calling it again does no harm.
        if (!controls)
            return;
        QAbstractTextDocumentLayout *layout = document()->documentLayout();
        const QPoint scroll(horizontalScrollBar()->value(), verticalScrollBar()->value());
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
            const QTextLayout *lines = block.layout();
            // A block not laid out yet has no lines to measure. Its controls stay as they are
            // until a later call, such as the one from the layout's update signal.
            if (!lines || lines->lineCount() == 0)
                continue;
            const QPointF origin = layout->blockBoundingRect(block).topLeft();
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                const QTextCharFormat format = fragment.charFormat();
                if (!format.isImageFormat())
                    continue;
                const QString name = format.toImageFormat().name();
                if (!name.startsWith(QLatin1String("trivane-control:")))
                    continue;
                // The prefix is 16 characters long, so "trivane-control:3" gives index 3.
                const int index = name.mid(16).toInt();
                // value() gives null for an index outside the list, and the list itself holds null
                // for hidden controls; both are passed over.
                QWidget *control = controls->value(index);
                if (!control)
                    continue;
                // Fragment positions count from the start of the document, while QTextLayout
                // counts from the start of its block.
                const int offset = fragment.position() - block.position();
                const QTextLine line = lines->lineForTextPosition(offset);
                if (!line.isValid())
                    continue;
                const qreal x = origin.x() + line.cursorToX(offset);
                // With a block at 40, a line at 5 within it and an ascent of 15, the baseline is
                // at 60. A control 20 high gets its top at 40, and at 10 once the text is scrolled
                // by 30.
                const qreal baseline = origin.y() + line.y() + line.ascent();
                control->move(QPoint(qRound(x), qRound(baseline - control->height())) - scroll);
                // The one place where a page's control becomes visible; pageArrived() makes them
                // hidden so that none appears at the viewport's corner before it has a position.
                control->show();
            }
        }
    }

protected:
    void scrollContentsBy(int dx, int dy) override
    {
        // The base class goes first, so that the controls are placed for the scrolled text.
        QTextBrowser::scrollContentsBy(dx, dy);
        placeControls();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QTextBrowser::resizeEvent(event);
        placeControls();
    }
};

PagePane::PagePane(QWidget *parent)
    : QWidget(parent), m_network(new QNetworkAccessManager(this)), m_text(new PageText(this)), m_notice(new QWidget(this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_text);
    layout->addWidget(m_notice);
    m_text->setObjectName(QStringLiteral("pageTexte"));
    m_text->images = &m_images;
    m_text->controls = &m_controlWidgets;
    // Redirects are followed, but not from https down to http.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    QFont font;
    font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("Arial"), QStringLiteral("Helvetica")});
    font.setPixelSize(13);
    m_text->document()->setDefaultFont(font);

    // In place of a page the pane cannot show or could not load.
    m_notice->setObjectName(QStringLiteral("pageAvis"));
    m_notice->setAutoFillBackground(true);
    QPalette palette = m_notice->palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::WindowText, QColor(0x40, 0x40, 0x40));
    m_notice->setPalette(palette);
    auto *noticeLayout = new QVBoxLayout(m_notice);
    noticeLayout->setContentsMargins(16, 16, 16, 16);
    noticeLayout->addStretch();
    m_noticeText = new QLabel(m_notice);
    m_noticeText->setObjectName(QStringLiteral("lblAvis"));
    m_noticeText->setTextFormat(Qt::PlainText);
    m_noticeText->setWordWrap(true);
    m_noticeText->setAlignment(Qt::AlignCenter);
    noticeLayout->addWidget(m_noticeText);
    m_openInBrowser = new QPushButton(QStringLiteral("Ouvrir dans le navigateur"), m_notice);
    m_openInBrowser->setObjectName(QStringLiteral("btNavigateur"));
    m_openInBrowser->setAccessibleName(m_openInBrowser->text());
    noticeLayout->addWidget(m_openInBrowser, 0, Qt::AlignHCenter);
    noticeLayout->addStretch();
    m_notice->hide();
    // m_url is read at the click, so the button opens the address the last load ended on and not
    // the one asked for at first.
    connect(m_openInBrowser, &QPushButton::clicked, this, [this] { OuvrirLien(m_url.toString(QUrl::FullyEncoded)); });

    // Clicks take the same path as a caller of followLink(), so both obey the same limits.
    connect(m_text, &QTextBrowser::anchorClicked, this,
            [this](const QUrl &link) { followLink(link.toString(QUrl::FullyEncoded)); });
}

// Walks the text fragment by fragment. A link that is partly bold spans several fragments, and two
// links may share an address: each href is listed once, in order of first appearance.
QStringList PagePane::links() const
{
    QStringList hrefs;
    for (QTextBlock block = m_text->document()->begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !format.anchorHref().isEmpty() && !hrefs.contains(format.anchorHref()))
                hrefs << format.anchorHref();
        }
    return hrefs;
}

void PagePane::followLink(const QString &href)
{
    // A bare fragment only scrolls: no request is made and loadFinished() is not emitted.
    if (href.startsWith(u'#')) {
        m_text->scrollToAnchor(href.mid(1));
        return;
    }
    // A relative href is resolved against the final address after redirects, and the scheme is
    // tested on the result, not on the href as written.
    const QUrl target = m_url.resolved(QUrl(href, QUrl::TolerantMode));
    if (IsWebAddress(target))
        load(target);
    else if (target.scheme() == QLatin1String("mailto"))
        OuvrirLien(target.toString(QUrl::FullyEncoded)); // the user's own mail program
    // Anything else (a file of this machine, a program's scheme) a page of
    // the service has no business opening: nothing happens, as in a browser.
}

PagePane::~PagePane()
{
    // Makes every pending callback stale: one that still runs from here on finds another number
    // and does not go on to pageArrived() or imageArrived().
    ++m_generation;
}

QWidget *PagePane::content() const
{
    return m_text;
}

QString PagePane::notice() const
{
    // isVisibleTo() asks whether the notice would show if the pane did, so the answer holds even
    // while the pane itself is hidden.
    return m_notice->isVisibleTo(this) ? m_noticeText->text() : QString();
}

void PagePane::setScrollBarsShown(bool shown)
{
    const Qt::ScrollBarPolicy policy = shown ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff;
    m_text->setVerticalScrollBarPolicy(policy);
    m_text->setHorizontalScrollBarPolicy(policy);
}

// Every request of the pane goes through here, so the time limit, the redirect limit and the size
// limit hold for pages and pictures alike. The caller connects finished() and releases the reply.
QNetworkReply *PagePane::get(const QUrl &url, qint64 maxBytes)
{
    QNetworkRequest request(url);
    request.setTransferTimeout(Config().httpTimeoutMs);
    request.setMaximumRedirectsAllowed(10);
    request.setHeader(QNetworkRequest::UserAgentHeader,
                      QStringLiteral("Trivane/%1.%2.%3").arg(VersionMajor()).arg(VersionMinor()).arg(VersionRevision()));
    QNetworkReply *reply = m_network->get(request);
    // Checks both the bytes received and the announced total, so a page announced at 5 MB is
    // stopped at the first progress signal. An unknown total is -1 and never trips the test; the
    // count of received bytes then decides.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
        if (received > maxBytes || total > maxBytes) {
            // Set before abort(), which emits finished() at once: pageArrived() reads this
            // property to tell an oversized page from a timeout, as both end in
            // OperationCanceledError.
            reply->setProperty("tooLarge", true);
            reply->abort();
        }
    });
    return reply;
}

void PagePane::load(const QUrl &url)
{
    // Taken before anything else, so that callbacks of the load being dropped no longer match.
    const quint64 generation = ++m_generation;
    if (m_reply) {
        // Disconnecting comes before abort(), because abort() emits finished() and would run the
        // old callback. That callback would also have released the reply, so deleteLater() is
        // called here instead.
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    // exchange() empties the member first; the loop runs over the old list, and the new page
    // starts counting its pictures from none.
    for (QNetworkReply *reply : std::exchange(m_imageReplies, {})) {
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    m_url = url;
    m_loading = true;
    if (url.scheme() == QLatin1String("about")) {
        // A blank page: nothing to fetch, but its end is told like any other's.
        m_source.clear();
        clearControls();
        m_text->clear();
        m_notice->hide();
        m_text->show();
        // Put off to the event loop so that loadFinished() comes after load() has returned, as it
        // does for a fetched page. If another load starts in between, the number no longer matches
        // and this end is not told.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation == m_generation)
                finish(true);
        });
        return;
    }
    if (!IsWebAddress(url)) {
        // The refusal is put off for the same reason. The browser button is not offered, since the
        // address is not one for a browser.
        QTimer::singleShot(0, this, [this, generation] {
            if (generation != m_generation)
                return;
            showNotice(QStringLiteral("Page non affichée"),
                       QStringLiteral("L'adresse %1 n'est pas une page web.").arg(m_url.toDisplayString()), false);
            finish(false);
        });
        return;
    }
    m_reply = get(url, kMaxPageBytes);
    QNetworkReply *reply = m_reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, generation] {
        // Released before the generation test, so a stale reply is freed too; deleteLater() leaves
        // it readable for pageArrived().
        reply->deleteLater();
        if (generation != m_generation)
            return;
        // Cleared before pageArrived(), whose loadFinished() may make a listener call load()
        // again: that load must not abort this finished reply, nor have its own m_reply wiped
        // afterwards.
        m_reply = nullptr;
        pageArrived(reply);
    });
}

void PagePane::reload()
{
    // After a redirect this asks for the address it led to, since pageArrived() stored that one in
    // m_url.
    load(m_url);
}

void PagePane::pageArrived(QNetworkReply *reply)
{
    // Links, pictures and form actions are resolved against m_url, so it must be the address that
    // really answered.
    m_url = reply->url();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    // An error status comes with the server's own page, shown as a browser
    // shows it; no page at all, or one cut short, is a failure.
    const QNetworkReply::NetworkError error = reply->error();
    const bool tooLarge = reply->property("tooLarge").toBool();
    // Qt numbers its errors by family: network and proxy errors come below ContentAccessDenied,
    // protocol errors between ProtocolUnknownError and InternalServerError. Those are failures, as
    // is a reply without a status. A 404 is ContentNotFoundError, lies in neither range and goes
    // on to be shown.
    if (error != QNetworkReply::NoError
        && (tooLarge || status == 0 || error < QNetworkReply::ContentAccessDenied
            || (error >= QNetworkReply::ProtocolUnknownError && error < QNetworkReply::InternalServerError))) {
        m_source.clear();
        // Size is tested first, because an oversized page also reports OperationCanceledError and
        // would otherwise be called a timeout. The limit reads as 4 Mo: 4194304 / 1048576.
        const QString why = tooLarge
            ? QStringLiteral("la page dépasse %1 Mo").arg(kMaxPageBytes / (1024 * 1024))
            : reply->error() == QNetworkReply::OperationCanceledError
            ? QStringLiteral("pas de réponse en %1 s").arg(Config().httpTimeoutMs / 1000)
            : reply->errorString();
        showNotice(QStringLiteral("Page indisponible"),
                   QStringLiteral("La page %1 n'a pas pu être chargée : %2.").arg(m_url.toDisplayString(), why), true);
        finish(false);
        return;
    }
    const QByteArray body = reply->readAll();
    // "Text/HTML; charset=utf-8" becomes text/html. A missing header gives an empty type, which
    // passes the tests below and is read as HTML.
    const QByteArray type = contentType.split(';').first().trimmed().toLower();
    if (type.startsWith("image/")) {
        m_source.clear();
        m_images.clear();
        // The picture is already here, so it is stored under the page's own address and a
        // one-image page is written around it; loadResource() then finds it without another
        // request.
        m_images.insert(m_url, QImage::fromData(body));
        PageMarkup page;
        page.html = QStringLiteral("<p><img src=\"%1\"></p>").arg(m_url.toString(QUrl::FullyEncoded).toHtmlEscaped());
        showPage(page);
        // An error page is shown like any other, yet loadFinished() carries false for a status of
        // 400 or more.
        finish(status < 400);
        return;
    }
    if (!type.isEmpty() && type != "text/html" && type != "application/xhtml+xml" && type != "text/plain") {
        m_source.clear();
        showNotice(QStringLiteral("Page à ouvrir dans le navigateur"),
                   QStringLiteral("Trivane ne peut pas afficher ce document ici : le bouton ci-dessous l'ouvre "
                                  "dans votre navigateur."),
                   true);
        finish(false);
        return;
    }
    m_source = DecodePage(body, CharsetOf(contentType, body));
    if (type == "text/plain") {
        PageMarkup page;
        page.html = QStringLiteral("<pre>%1</pre>").arg(m_source.toHtmlEscaped());
        showPage(page);
        finish(status < 400);
        return;
    }

    // Must come before the new widgets are listed: they are appended from index 0 and have to
    // match the new page's controls.
    clearControls();
    // The controls are made while the page is read: each one's place in the
    // text takes its size.
    QList<QWidget *> made;
    // Handed to ReadPageMarkup(), which asks it for the size of a control. It makes the real
    // widget, appends it to made and answers with the widget's size. The viewport is the parent,
    // so controls are clipped to the text area.
    const auto sizeOf = [this, &made](const PageControl &control) -> QPair<int, int> {
        QWidget *widget = nullptr;
        const QFontMetrics metrics(m_text->document()->defaultFont());
        switch (control.type) {
        case PageControl::Hidden: return {0, 0};
        case PageControl::Text:
        case PageControl::Password: {
            auto *edit = new QLineEdit(control.value, m_text->viewport());
            if (control.type == PageControl::Password)
                edit->setEchoMode(QLineEdit::Password);
            if (control.maxLength > 0)
                edit->setMaxLength(control.maxLength);
            // A size of 30 at an average character width of 7 gives 7 * 30 + 12 = 222 pixels.
            // Sizes above 80 are cut to 80, so a page cannot ask for an endless field, and a
            // missing size counts as 20.
            const int chars = control.size > 0 ? qMin(control.size, 80) : 20;
            edit->resize(metrics.averageCharWidth() * chars + 12, edit->sizeHint().height());
            widget = edit;
            break;
        }
        case PageControl::TextArea: {
            auto *edit = new QPlainTextEdit(control.value, m_text->viewport());
            // Tab moves on to the next control instead of being typed into the area.
            edit->setTabChangesFocus(true);
            const int cols = control.cols > 0 ? qMin(control.cols, 100) : 40;
            const int rows = control.rows > 0 ? qMin(control.rows, 30) : 3;
            edit->resize(metrics.averageCharWidth() * cols + 16, metrics.lineSpacing() * rows + 12);
            widget = edit;
            break;
        }
        case PageControl::Checkbox: widget = new QCheckBox(m_text->viewport()); break;
        case PageControl::Radio: widget = new QRadioButton(m_text->viewport()); break;
        case PageControl::Select: {
            auto *box = new QComboBox(m_text->viewport());
            box->addItems(control.optionLabels);
            box->setCurrentIndex(control.selected);
            widget = box;
            break;
        }
        case PageControl::Submit: widget = new QPushButton(control.value, m_text->viewport()); break;
        }
        if (auto *button = qobject_cast<QAbstractButton *>(widget); button && control.type != PageControl::Submit)
            button->setChecked(control.checked);
        // The three text kinds were sized above from the page's attributes; the others take the
        // size Qt proposes.
        if (control.type != PageControl::Text && control.type != PageControl::Password
            && control.type != PageControl::TextArea)
            widget->resize(widget->sizeHint());
        widget->hide();
        made.append(widget);
        return {widget->width(), widget->height()};
    };
    PageMarkup page = ReadPageMarkup(m_source, sizeOf);
    if (!page.showable) {
        // These widgets are not in m_controlWidgets yet, so the clearControls() inside
        // showNotice() would not reach them.
        qDeleteAll(made);
        showNotice(QStringLiteral("Page à ouvrir dans le navigateur"),
                   QStringLiteral("Cette page (%1) demande un navigateur complet : Trivane ne peut pas l'afficher "
                                  "ici. Le bouton ci-dessous l'ouvre dans votre navigateur.")
                       .arg(page.title.isEmpty() ? page.why : page.title + QStringLiteral(", ") + page.why),
                   true);
        finish(false);
        return;
    }
    // Widgets line up with the page's controls; hidden ones have none.
    qsizetype next = 0;
    // Hidden controls made no widget but still take a null entry. With controls Hidden, Text,
    // Submit and made holding field and button, the list becomes null, field, button, so one index
    // serves both lists.
    for (const PageControl &control : std::as_const(page.controls))
        m_controlWidgets.append(control.type == PageControl::Hidden ? nullptr : made.value(next++));

    // Radios of one name in one form exclude each other.
    QHash<QString, QButtonGroup *> groups;
    for (int k = 0; k < page.controls.size(); ++k) {
        const PageControl &control = page.controls.at(k);
        QWidget *widget = m_controlWidgets.at(k);
        if (!widget)
            continue;
        widget->setAccessibleName(control.type == PageControl::Submit ? control.value : control.name);
        // What the form sends it as, for whoever drives the page by name.
        widget->setProperty("pageForm", control.form);
        widget->setProperty("pageField", control.name);
        widget->setProperty("pageControl", k);
        if (control.type == PageControl::Radio) {
            // The form number is part of the key, so "0/choix" and "1/choix" are separate groups.
            // Without groups, Qt would treat all radio buttons under the viewport as one set.
            const QString key = QString::number(control.form) + u'/' + control.name;
            QButtonGroup *&group = groups[key];
            if (!group)
                group = new QButtonGroup(widget);
            group->addButton(static_cast<QRadioButton *>(widget));
        } else if (control.type == PageControl::Submit) {
            connect(static_cast<QPushButton *>(widget), &QPushButton::clicked, this,
                    [this, k, form = control.form] { submit(form, k); });
        } else if (control.type == PageControl::Text || control.type == PageControl::Password) {
            connect(static_cast<QLineEdit *>(widget), &QLineEdit::returnPressed, this, [this, form = control.form] {
                // Enter sends the form as its first button would.
                int pressed = -1;
                // Stays at -1 when the form has no submit button; the form is then sent with no
                // button pressed.
                for (int j = 0; j < m_page.controls.size() && pressed < 0; ++j)
                    if (m_page.controls.at(j).form == form && m_page.controls.at(j).type == PageControl::Submit)
                        pressed = j;
                submit(form, pressed);
            });
        }
    }

    // The pictures, then the page, as a browser ends a load once they are in.
    // Each page's are fetched afresh: it shows what its server has now.
    m_page = page;
    m_images.clear();
    const quint64 generation = m_generation;
    int asked = 0;
    for (const QString &src : std::as_const(page.images)) {
        const QUrl url = m_url.resolved(QUrl(src, QUrl::TolerantMode));
        // asked counts only requests really made, so addresses that are not web ones do not use up
        // the limit of kMaxImages.
        if (!IsWebAddress(url) || asked >= kMaxImages)
            continue;
        ++asked;
        QNetworkReply *image = get(url, kMaxImageBytes);
        m_imageReplies.append(image);
        // The address as resolved from the page is kept for the key, not reply->url(): after a
        // redirect the two differ, and loadResource() looks for the one written in the page.
        connect(image, &QNetworkReply::finished, this, [this, image, url, generation] {
            image->deleteLater();
            if (generation != m_generation)
                return;
            imageArrived(image, url);
        });
    }
    m_status = status;
    // With nothing to wait for, no imageArrived() will come, so the load has to end here.
    if (m_imageReplies.isEmpty()) {
        showPage(m_page);
        finish(status < 400);
    }
}

void PagePane::imageArrived(QNetworkReply *reply, const QUrl &url)
{
    // A failed picture is taken off the list as well, or the page would wait for ever. With three
    // pictures the list goes 2, 1, 0, and the page is shown at 0 without the one that failed.
    m_imageReplies.removeOne(reply);
    if (reply->error() == QNetworkReply::NoError)
        m_images.insert(url, QImage::fromData(reply->readAll()));
    if (!m_imageReplies.isEmpty())
        return;
    showPage(m_page);
    finish(m_status < 400);
}

void PagePane::showPage(const PageMarkup &page)
{
    m_notice->hide();
    m_text->show();
    // Both bases are set before setHtml(), since laying out the HTML may ask loadResource() for
    // pictures at once.
    m_text->base = m_url;
    m_text->document()->setBaseUrl(m_url);
    m_text->setHtml(page.html);
    // When the caller passes m_page itself this changes nothing; for a page built around a picture
    // or plain text it replaces the earlier one.
    m_page = page;
    m_text->placeControls();
}

void PagePane::showNotice(const QString &title, const QString &body, bool offerBrowser)
{
    clearControls();
    m_text->clear();
    m_text->hide();
    m_noticeText->setText(title + QStringLiteral("\n\n") + body);
    // Relies on m_url already being the address the notice speaks of; a scheme other than http or
    // https never gets the button.
    m_openInBrowser->setVisible(offerBrowser && IsWebAddress(m_url));
    m_notice->show();
}

void PagePane::finish(bool ok)
{
    // Cleared before the signal, so a listener sees isLoading() false and may call load() at once.
    // Callers do nothing after finish(), because such a load has already replaced the pane's
    // state.
    m_loading = false;
    emit loadFinished(ok);
}

void PagePane::clearControls()
{
    // Widgets and page description go together, since their indexes must match. Button groups go
    // with the radio button that owns them.
    qDeleteAll(m_controlWidgets);
    m_controlWidgets.clear();
    m_page = PageMarkup();
}

void PagePane::submit(int form, int pressed)
{
    // A control outside any form may carry a number that fits none; then nothing is sent.
    if (form < 0 || form >= m_page.forms.size())
        return;
    // The controls as the user left them.
    for (int k = 0; k < m_page.controls.size(); ++k) {
        PageControl &control = m_page.controls[k];
        // Null for a hidden control: each cast below then gives null, and the control keeps the
        // value the page gave it.
        QWidget *widget = m_controlWidgets.value(k);
        if (auto *edit = qobject_cast<QLineEdit *>(widget))
            control.value = edit->text();
        else if (auto *area = qobject_cast<QPlainTextEdit *>(widget))
            control.value = area->toPlainText();
        else if (auto *box = qobject_cast<QComboBox *>(widget))
            control.selected = box->currentIndex();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget); button && button->isCheckable())
            control.checked = button->isChecked();
    }
    load(FormSubmitUrl(m_url, m_page.forms.at(form).action, FormFields(m_page.controls, form, pressed)));
}
