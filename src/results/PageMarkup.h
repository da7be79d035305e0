#pragma once
// A service page read without a web engine: whether the window's own page
// pane can show it (text, links, images, tables and plain GET forms), the
// form controls it holds, the pictures it needs, and the address a form
// sends. The pane (results/gui/PagePane) draws what this finds; a page with
// a script, a frame, a plug-in or a form it cannot send goes to the user's
// browser instead, so that nothing of it is lost or half shown.
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>

// One control of a form, as the page gave it.
struct PageControl {
    enum Type { Hidden, Text, Password, TextArea, Checkbox, Radio, Select, Submit };
    Type type = Text;
    int form = -1; // index in PageMarkup::forms; -1: outside any form (shown, never sent)
    QString name;
    QString value;            // initial value; for Submit its caption; for Select the chosen option's value
    bool checked = false;     // Checkbox, Radio
    int size = 0;             // Text, Password: the "size" attribute (characters), 0 when absent
    int maxLength = 0;        // 0: none
    int rows = 0, cols = 0;   // TextArea
    QStringList optionLabels; // Select
    QStringList optionValues;
    int selected = 0;
};

struct PageForm {
    QString action; // as written (relative or absolute); empty: the page itself
};

struct PageMarkup {
    bool showable = true;
    QString why;   // what the pane cannot do, when not showable ("script", "frame", ...)
    QString title; // the <title> text
    // The page with every visible control replaced by a picture named
    // ControlImageName(index) of the size the caller gave, hidden controls
    // dropped, scripts of no use left out.
    QString html;
    QList<PageControl> controls;
    QList<PageForm> forms;
    QStringList images; // the <img src> values, in order, each once (controls excluded)
};

// The picture name standing for control `index` in PageMarkup::html.
QString ControlImageName(int index);
// Reads `html`; sizeOf gives the size in pixels a visible control takes on
// screen (its picture's width and height in the rewritten page).
PageMarkup ReadPageMarkup(const QString &html, const std::function<QPair<int, int>(const PageControl &)> &sizeOf);

// Text of HTML with its character references (&amp;, &eacute;, &#233;, &#xE9;) made characters.
QString DecodeHtmlEntities(const QString &text);

// The address a GET form sends, as a browser builds it: the action resolved
// against the page, its query replaced by the fields, each name and value
// UTF-8 and percent-encoded with "+" for a space (application/x-www-form-urlencoded).
QUrl FormSubmitUrl(const QUrl &page, const QString &action, const QList<QPair<QString, QString>> &fields);

// The fields a form sends: its controls in page order, hidden and text values
// as they stand, checked boxes and radios, the chosen option of a list, and
// the submit button pressed (-1: none, as when Enter sends the form).
// `controls` carry their current state, as the user left them.
QList<QPair<QString, QString>> FormFields(const QList<PageControl> &controls, int form, int pressed);
