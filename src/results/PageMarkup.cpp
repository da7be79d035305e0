/*
 * Turns a page's HTML into markup with an image in place of each visible form control, and works
 * out the address a filled form leads to. ReadPageMarkup makes one pass with a single index, which
 * ReadTag and RawUntilClose move past what they consume, and gathers controls, forms, title and
 * image addresses on the way. Something that cannot be shown marks the page with the first reason
 * met, but the reading goes on to the end. For sending, FormFields picks name and value pairs out
 * of the controls, and FormSubmitUrl encodes them; both rely on the form numbers and list
 * positions set during the reading.
 */
#include "PageMarkup.h"

#include <QHash>

namespace {

struct Tag {
    QString name; // lower case, without "/"
    bool closing = false;
    QList<QPair<QString, QString>> attributes; // names lower case, values decoded
    // The tag exactly as written, from "<" through ">", so that it can be copied to the output
    // unchanged.
    QString raw;

    // The first attribute of that name wins when a tag repeats it. The key must be given in lower
    // case, as ReadTag stores names that way.
    QString attribute(const char *key, const QString &fallback = QString()) const
    {
        for (const auto &a : attributes)
            if (a.first == QLatin1String(key))
                return a.second;
        return fallback;
    }
    // Tells a missing attribute from an empty one, which attribute() alone cannot: value="" on a
    // checkbox stays empty, while no value at all becomes "on".
    bool has(const char *key) const
    {
        for (const auto &a : attributes)
            if (a.first == QLatin1String(key))
                return true;
        return false;
    }
};

bool IsNameStart(QChar c)
{
    // ASCII letters only, not QChar::isLetter: in "<é" the "<" is plain text, not the start of a
    // tag.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Reads the tag starting at html[pos] ('<'); returns the index after its '>'
// (or the end of the text for a tag never closed).
qsizetype ReadTag(const QString &html, qsizetype pos, Tag *tag)
{
    const qsizetype n = html.size();
    qsizetype i = pos + 1;
    if (i < n && html.at(i) == u'/') {
        tag->closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && !html.at(i).isSpace() && html.at(i) != u'>' && html.at(i) != u'/')
        ++i;
    tag->name = html.mid(nameStart, i - nameStart).toLower();
    // Each turn consumes at least one character, even for a stray "=": the key is then empty, the
    // value after it is read, and the pair is dropped below.
    while (i < n && html.at(i) != u'>') {
        if (html.at(i).isSpace() || html.at(i) == u'/') {
            ++i;
            continue;
        }
        const qsizetype keyStart = i;
        while (i < n && !html.at(i).isSpace() && html.at(i) != u'=' && html.at(i) != u'>')
            ++i;
        const QString key = html.mid(keyStart, i - keyStart).toLower();
        // Spaces are allowed on both sides of "=", so the key's end is not yet proof that it has
        // no value. When no "=" follows, the attribute is kept with an empty value, as for
        // "checked".
        while (i < n && html.at(i).isSpace())
            ++i;
        QString value;
        if (i < n && html.at(i) == u'=') {
            ++i;
            while (i < n && html.at(i).isSpace())
                ++i;
            if (i < n && (html.at(i) == u'"' || html.at(i) == u'\'')) {
                const QChar quote = html.at(i);
                // A quoted value runs to the same quote mark, so a ">" or the other quote inside
                // it does not end the tag: title="a > b" is one value. A quote never closed takes
                // the rest of the text.
                const qsizetype end = html.indexOf(quote, i + 1);
                const qsizetype stop = end < 0 ? n : end;
                value = html.mid(i + 1, stop - i - 1);
                i = end < 0 ? n : end + 1;
            } else {
                // Without quotes only white space or ">" ends the value; a "/" belongs to it, as
                // in href=/a/b.
                const qsizetype valueStart = i;
                while (i < n && !html.at(i).isSpace() && html.at(i) != u'>')
                    ++i;
                value = html.mid(valueStart, i - valueStart);
            }
        }
        if (!key.isEmpty())
            tag->attributes.append({key, DecodeHtmlEntities(value)});
    }
    const qsizetype end = i < n ? i + 1 : n;
    tag->raw = html.mid(pos, end - pos);
    return end;
}

// The text up to the closing tag of `name` (case-insensitive), from `pos`;
// *after is set past that closing tag (or to the end).
QString RawUntilClose(const QString &html, qsizetype pos, const QString &name, qsizetype *after)
{
    // No ">" in the search text, since white space may stand before it, as in "</title >". The
    // position comes by value, so the caller may pass the same index as both pos and after.
    const QString close = QStringLiteral("</") + name;
    const qsizetype end = html.indexOf(close, pos, Qt::CaseInsensitive);
    if (end < 0) {
        *after = html.size();
        return html.mid(pos);
    }
    const qsizetype gt = html.indexOf(u'>', end);
    *after = gt < 0 ? html.size() : gt + 1;
    return html.mid(pos, end - pos);
}

// Text without its tags, entities decoded and white space folded, as a
// caption reads.
QString PlainText(const QString &html)
{
    // Tags go first and entities are decoded last: "&lt;b&gt; <i>x</i>" gives "<b> x". The other
    // order would take the decoded "<b>" for a tag and lose it.
    QString out;
    bool inTag = false;
    for (const QChar c : html) {
        if (c == u'<')
            inTag = true;
        else if (c == u'>')
            inTag = false;
        else if (!inTag)
            out += c;
    }
    return DecodeHtmlEntities(out).simplified();
}

// Elements the pane cannot stand in for: the page goes to the browser.
const char *Unshowable(const QString &name)
{
    // Maps an element to the reason reported for it; several elements share one reason. nullptr
    // means that the element is no obstacle.
    static const QHash<QString, const char *> names = {
        {QStringLiteral("script"), "script"},   {QStringLiteral("noscript"), "script"},
        {QStringLiteral("iframe"), "cadre"},    {QStringLiteral("frame"), "cadre"},
        {QStringLiteral("frameset"), "cadre"},  {QStringLiteral("object"), "module"},
        {QStringLiteral("embed"), "module"},    {QStringLiteral("applet"), "module"},
        {QStringLiteral("canvas"), "dessin"},   {QStringLiteral("video"), "vidéo"},
        {QStringLiteral("audio"), "son"},       {QStringLiteral("svg"), "dessin"},
        {QStringLiteral("math"), "formule"},
    };
    const auto it = names.constFind(name);
    return it == names.constEnd() ? nullptr : it.value();
}

// The empty string stands for an input with no type, which is a text field in HTML. A type missing
// from this list and not handled by ReadPageMarkup makes the page refused, rather than shown as
// text.
bool IsTextInput(const QString &type)
{
    for (const char *t : {"", "text", "email", "search", "tel", "url", "number"})
        if (type == QLatin1String(t))
            return true;
    return false;
}

// 0 means "not given": a missing, negative, zero or non-numeric value all end there. " 20 " gives
// 20, "50%" gives 0.
int IntAttribute(const Tag &tag, const char *key)
{
    bool ok = false;
    const int value = tag.attribute(key).trimmed().toInt(&ok);
    return ok && value > 0 ? value : 0;
}

void AppendPercentEncoded(QByteArray &out, const QString &text)
{
    // The whole text, CR LF for every line break, as browsers send a textarea.
    QString normalised = text;
    // Every break is first brought to a lone LF, then widened. "a\r\nb\rc" becomes "a\nb\nc", then
    // "a\r\nb\r\nc"; widening directly would turn an existing CR LF into CR CR LF.
    normalised.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    normalised.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : normalised.toUtf8()) {
        // Unsigned, because a UTF-8 byte above 127 may be negative as a char and would then index
        // outside the hex digits. "é" is the bytes C3 A9: 0xC3 gives digits 12 and 3, so "%C3",
        // then "%A9".
        const auto c = static_cast<unsigned char>(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_') {
            out.append(char(c));
        } else if (c == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(hex[c >> 4]);
            out.append(hex[c & 15]);
        }
    }
}

} // namespace

// The number is the control's position in PageMarkup::controls. Hidden controls take a position
// but get no image, so the numbers found in the markup can have gaps.
QString ControlImageName(int index)
{
    return QStringLiteral("trivane-control:%1").arg(index);
}

QString DecodeHtmlEntities(const QString &text)
{
    if (!text.contains(u'&'))
        return text;
    // Latin-1's named characters from U+00A0 on, in code order, then the few
    // others French text uses.
    static const QHash<QString, char32_t> named = [] {
        QHash<QString, char32_t> table;
        // The order is the data: each name's place gives its code. "eacute" has 73 names before
        // it, and 0xA0 + 73 is 0xE9. A name added, removed or moved here shifts all those after
        // it.
        const char *latin1[] = {
            "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",
            "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",
            "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12",
            "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil",
            "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde",
            "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",
            "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",
            "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",
            "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
            "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};
        char32_t code = 0xA0;
        for (const char *name : latin1)
            table.insert(QString::fromLatin1(name), code++);
        const QPair<const char *, char32_t> others[] = {
            {"amp", u'&'},     {"lt", u'<'},        {"gt", u'>'},        {"quot", u'"'},     {"apos", u'\''},
            {"euro", 0x20AC},  {"oelig", 0x153},    {"OElig", 0x152},    {"rsquo", 0x2019},  {"lsquo", 0x2018},
            {"ldquo", 0x201C}, {"rdquo", 0x201D},   {"hellip", 0x2026},  {"ndash", 0x2013}, {"mdash", 0x2014},
            {"bull", 0x2022},  {"thinsp", 0x2009},  {"Yuml", 0x178}};
        for (const auto &o : others)
            table.insert(QString::fromLatin1(o.first), o.second);
        return table;
    }();

    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        const qsizetype semi = c == u'&' ? text.indexOf(u';', i + 1) : -1;
        // At most 11 characters may stand between "&" and ";". A lone "&" far from the next
        // semicolon is thus ordinary text and is kept as it is.
        if (semi < 0 || semi - i > 12) {
            out += c;
            continue;
        }
        const QString ref = text.mid(i + 1, semi - i - 1);
        char32_t code = 0;
        bool ok = false;
        if (ref.startsWith(u'#')) {
            // "#xE9" is read as hexadecimal after two characters, "#233" as decimal after one;
            // both give U+00E9. A bare "#" leaves no digits, so the conversion fails.
            const bool hexForm = ref.size() > 1 && (ref.at(1) == u'x' || ref.at(1) == u'X');
            const uint value = ref.mid(hexForm ? 2 : 1).toUInt(&ok, hexForm ? 16 : 10);
            // Zero, the surrogate range and anything past the last Unicode code point are not
            // characters: such a reference stays in the text as written.
            ok = ok && value > 0 && value <= 0x10FFFF && !(value >= 0xD800 && value <= 0xDFFF);
            code = value;
        } else if (const auto it = named.constFind(ref); it != named.constEnd()) {
            code = it.value();
            ok = true;
        }
        // Only the "&" is copied, not the whole reference, so the characters after it are still
        // examined: "&&amp;" gives "&&".
        if (!ok) {
            out += c;
            continue;
        }
        out += QString::fromUcs4(&code, 1);
        // Continues after the semicolon, so decoded text is never decoded again: "&amp;lt;" gives
        // "&lt;", not "<".
        i = semi;
    }
    return out;
}

// Reads the whole page in one pass. sizeOf is asked once for each visible control, already filled
// in, and gives the width and height of its image.
PageMarkup ReadPageMarkup(const QString &html, const std::function<QPair<int, int>(const PageControl &)> &sizeOf)
{
    PageMarkup page;
    // Keeps the first reason only; later ones change nothing.
    const auto refuse = [&page](const QString &why) {
        if (page.showable) {
            page.showable = false;
            page.why = why;
        }
    };
    const auto placeholder = [&page, &sizeOf](const PageControl &control) {
        // Appended before the image is named, so that the name carries this control's own
        // position, size - 1.
        page.controls.append(control);
        const QPair<int, int> size = sizeOf(control);
        // On the text's base line, as a browser sets a control.
        page.html += QStringLiteral("<img src=\"%1\" width=\"%2\" height=\"%3\">")
                         .arg(ControlImageName(int(page.controls.size() - 1)))
                         .arg(size.first)
                         .arg(size.second);
    };
    // The form that controls now belong to, as an index into page.forms; -1 outside any form. A
    // closing form tag sets it back to -1, whatever came before.
    int form = -1;
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = html.at(i);
        if (c != u'<') {
            const qsizetype next = html.indexOf(u'<', i);
            const qsizetype end = next < 0 ? n : next;
            page.html += QStringView(html).mid(i, end - i);
            i = end;
            continue;
        }
        // Copied whole and before any tag is looked for, so that a form or script inside a comment
        // counts for nothing. A comment never closed runs to the end of the page.
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype end = html.indexOf(QLatin1String("-->"), i + 4);
            const qsizetype after = end < 0 ? n : end + 3;
            page.html += QStringView(html).mid(i, after - i);
            i = after;
            continue;
        }
        const bool tagStart = i + 1 < n
            && (IsNameStart(html.at(i + 1)) || (html.at(i + 1) == u'/' && i + 2 < n && IsNameStart(html.at(i + 2))));
        if (!tagStart) {
            if (i + 1 < n && (html.at(i + 1) == u'!' || html.at(i + 1) == u'?')) { // doctype, processing
                const qsizetype gt = html.indexOf(u'>', i);
                const qsizetype after = gt < 0 ? n : gt + 1;
                page.html += QStringView(html).mid(i, after - i);
                i = after;
            } else {
                // A "<" that opens nothing, as in "a < b", is escaped so that the reader of the
                // output does not take it for a tag. Only this character is consumed.
                page.html += QStringLiteral("&lt;");
                ++i;
            }
            continue;
        }
        Tag tag;
        i = ReadTag(html, i, &tag);
        // ReadTag has lowered the names and decoded the values, so "onClick" is found, and an
        // address partly spelled with entities is compared in its plain form.
        for (const auto &a : tag.attributes) {
            if (a.first.startsWith(QLatin1String("on")))
                refuse(QStringLiteral("script"));
            if ((a.first == QLatin1String("href") || a.first == QLatin1String("src") || a.first == QLatin1String("action"))
                && a.second.trimmed().startsWith(QLatin1String("javascript:"), Qt::CaseInsensitive))
                refuse(QStringLiteral("script"));
        }
        if (const char *why = Unshowable(tag.name)) {
            refuse(QString::fromUtf8(why));
            // The body of these two is skipped, or its code would be read as text and tags. For
            // the other elements only the tag is dropped, and what they enclose is read as usual.
            if (!tag.closing && (tag.name == QLatin1String("script") || tag.name == QLatin1String("noscript")))
                RawUntilClose(html, i, tag.name, &i);
            continue;
        }
        if (tag.closing) {
            if (tag.name == QLatin1String("form"))
                form = -1;
            page.html += tag.raw;
            continue;
        }
        if (tag.name == QLatin1String("style") || tag.name == QLatin1String("title")) {
            // The body is taken raw, since a "<" in it starts no element. RawUntilClose has passed
            // the closing tag, so one is written back below, even when the page had none.
            const QString body = RawUntilClose(html, i, tag.name, &i);
            if (tag.name == QLatin1String("title"))
                page.title = PlainText(body);
            page.html += tag.raw + body + QStringLiteral("</") + tag.name + u'>';
        } else if (tag.name == QLatin1String("meta")) {
            if (tag.attribute("http-equiv").compare(QLatin1String("refresh"), Qt::CaseInsensitive) == 0)
                refuse(QStringLiteral("redirection"));
            page.html += tag.raw;
        } else if (tag.name == QLatin1String("form")) {
            const QString method = tag.attribute("method", QStringLiteral("get")).trimmed().toLower();
            if (method != QLatin1String("get"))
                refuse(QStringLiteral("formulaire"));
            // Recorded even when the method is refused, so that form always indexes a real entry.
            // The action stays as written; FormSubmitUrl resolves it.
            page.forms.append({tag.attribute("action")});
            form = int(page.forms.size() - 1);
            page.html += tag.raw;
        } else if (tag.name == QLatin1String("input")) {
            const QString type = tag.attribute("type").trimmed().toLower();
            PageControl control;
            control.form = form;
            control.name = tag.attribute("name");
            control.value = tag.attribute("value");
            if (type == QLatin1String("hidden")) {
                control.type = PageControl::Hidden;
                // Listed for FormFields to send, but given no placeholder: nothing of it shows on
                // the page.
                page.controls.append(control);
            } else if (IsTextInput(type) || type == QLatin1String("password")) {
                control.type = type == QLatin1String("password") ? PageControl::Password : PageControl::Text;
                control.size = IntAttribute(tag, "size");
                control.maxLength = IntAttribute(tag, "maxlength");
                placeholder(control);
            } else if (type == QLatin1String("checkbox") || type == QLatin1String("radio")) {
                control.type = type == QLatin1String("checkbox") ? PageControl::Checkbox : PageControl::Radio;
                if (!tag.has("value"))
                    control.value = QStringLiteral("on");
                control.checked = tag.has("checked");
                placeholder(control);
            } else if (type == QLatin1String("submit")) {
                control.type = PageControl::Submit;
                // The value is both the button's caption and what is sent for it. An empty value
                // that was given is kept.
                if (!tag.has("value"))
                    control.value = QStringLiteral("Envoyer");
                placeholder(control);
            } else if (type == QLatin1String("reset")) {
                // Nothing to send; the page reads the same without it.
            } else {
                refuse(QStringLiteral("formulaire")); // file, image, button driven by a script...
            }
        } else if (tag.name == QLatin1String("textarea")) {
            PageControl control;
            control.type = PageControl::TextArea;
            control.form = form;
            control.name = tag.attribute("name");
            control.rows = IntAttribute(tag, "rows");
            control.cols = IntAttribute(tag, "cols");
            control.maxLength = IntAttribute(tag, "maxlength");
            // Entities are decoded but tags are left alone: "<b>" typed inside a textarea is part
            // of its text.
            QString body = DecodeHtmlEntities(RawUntilClose(html, i, QStringLiteral("textarea"), &i));
            if (body.startsWith(u'\n')) // the line break after the tag is not part of the text
                body.remove(0, 1);
            control.value = body;
            placeholder(control);
        } else if (tag.name == QLatin1String("select")) {
            PageControl control;
            control.type = PageControl::Select;
            control.form = form;
            control.name = tag.attribute("name");
            const QString body = RawUntilClose(html, i, QStringLiteral("select"), &i);
            qsizetype j = 0;
            int chosen = -1;
            // Looks for opening option tags only, as their closing tags may be left out. From
            // "<option value=1>Un<option selected>Deux" come the labels "Un" and "Deux", the
            // values "1" and "Deux", and the selected index 1.
            while ((j = body.indexOf(QLatin1String("<option"), j, Qt::CaseInsensitive)) >= 0) {
                Tag option;
                j = ReadTag(body, j, &option);
                const qsizetype next = body.indexOf(u'<', j);
                // The label stops at the next "<", be it a closing tag or the next option.
                const QString label = PlainText(body.mid(j, (next < 0 ? body.size() : next) - j));
                control.optionLabels.append(label);
                control.optionValues.append(option.has("value") ? option.attribute("value") : label);
                if (option.has("selected") && chosen < 0)
                    chosen = int(control.optionLabels.size() - 1);
            }
            // With nothing marked, the first option counts as chosen. A select without options
            // keeps index 0, and value() then gives an empty string instead of reading past the
            // list.
            control.selected = qMax(0, chosen);
            control.value = control.optionValues.value(control.selected);
            placeholder(control);
        } else if (tag.name == QLatin1String("button")) {
            const QString type = tag.attribute("type", QStringLiteral("submit")).trimmed().toLower();
            // Read before the type is tested, so that the index is already past the button when
            // the loop continues.
            const QString body = RawUntilClose(html, i, QStringLiteral("button"), &i);
            if (type != QLatin1String("submit")) {
                refuse(QStringLiteral("formulaire"));
                continue;
            }
            PageControl control;
            control.type = PageControl::Submit;
            control.form = form;
            control.name = tag.attribute("name");
            control.value = PlainText(body);
            placeholder(control);
        } else {
            if (tag.name == QLatin1String("img")) {
                const QString src = tag.attribute("src").trimmed();
                // Each address is listed once, as written in the page and not resolved. The tag
                // itself is still copied below, every time it occurs.
                if (!src.isEmpty() && !page.images.contains(src))
                    page.images.append(src);
            }
            page.html += tag.raw;
        }
    }
    return page;
}

// The fields replace any query the action had: "find?x=1" with q = "thé vert" gives
// "find?q=th%C3%A9+vert". An empty action means the page's own address.
QUrl FormSubmitUrl(const QUrl &page, const QString &action, const QList<QPair<QString, QString>> &fields)
{
    QUrl target = action.trimmed().isEmpty() ? page : page.resolved(QUrl(action.trimmed(), QUrl::TolerantMode));
    QByteArray query;
    for (const auto &field : fields) {
        // Works as a test for "not the first field" because every field writes at least its "=".
        if (!query.isEmpty())
            query.append('&');
        AppendPercentEncoded(query, field.first);
        query.append('=');
        AppendPercentEncoded(query, field.second);
    }
    // A null string removes the fragment with its "#"; an empty one would leave the "#".
    target.setFragment(QString());
    // As a browser does, an empty form still ends the address with "?".
    target.setQuery(query.isEmpty() ? QStringLiteral("") : QString::fromLatin1(query), QUrl::StrictMode);
    return target;
}

// The pairs come in page order, and a repeated name is sent as often as it occurs. pressed is a
// position in the whole controls list, not within the form; a negative one means no button was
// pressed.
QList<QPair<QString, QString>> FormFields(const QList<PageControl> &controls, int form, int pressed)
{
    QList<QPair<QString, QString>> fields;
    for (int k = 0; k < controls.size(); ++k) {
        const PageControl &c = controls.at(k);
        // Controls outside any form carry -1, so without the test on form a call with -1 would
        // gather them all. A control without a name is never sent.
        if (c.form != form || form < 0 || c.name.isEmpty())
            continue;
        switch (c.type) {
        case PageControl::Hidden:
        case PageControl::Text:
        case PageControl::Password:
        case PageControl::TextArea: fields.append({c.name, c.value}); break;
        case PageControl::Checkbox:
        case PageControl::Radio:
            if (c.checked)
                fields.append({c.name, c.value});
            break;
        case PageControl::Select:
            // Read from the selected index, not from c.value, so a change of selected is enough to
            // change what is sent.
            if (!c.optionValues.isEmpty())
                fields.append({c.name, c.optionValues.value(c.selected)});
            break;
        case PageControl::Submit:
            // Only the button that was used sends its pair; the form's other submit buttons stay
            // out.
            if (k == pressed)
                fields.append({c.name, c.value});
            break;
        }
    }
    return fields;
}
