/*
 * Decodes request queries and builds the escaped HTML frame that the pages share. Query splits the
 * raw bytes first, then undoes the percent-encoding, then chooses a character set, and the order
 * matters because an encoded "&" or "=" must not act as a separator. On the way out, Esc prepares
 * text for HTML, UrlEncode for addresses and LogSafe for the log. PageHtml puts a ready-made body
 * in its frame, so escaping the body is the caller's task.
 */
#include "Html.h"

#include "shell/Cp1252.h"

#include <QStringDecoder>

namespace {

// Returns -1 for a character that is not a hexadecimal digit, which PercentDecode uses to
// recognise a broken escape.
int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Values whose clear text would let a reader of the log log in or pay.
bool SecretInLog(const QString &key)
{
    // Ignores case as Query does, so "MDP" is masked just like "mdp".
    for (const char *secret : {"mdp", "code", "ref"})
        if (key.compare(QLatin1String(secret), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

QString LogSafe(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const QChar::Category category = c.category();
        if (c == u'\r')
            out += QStringLiteral("\\r");
        else if (c == u'\n')
            out += QStringLiteral("\\n");
        else if (c == u'\t')
            out += QStringLiteral("\\t");
        else if (category == QChar::Other_Control && c.unicode() < 0x100)
            // C0, DEL and C1: line breaks and terminal escapes.
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else if (category == QChar::Other_Control || category == QChar::Other_Format
                 || category == QChar::Separator_Line || category == QChar::Separator_Paragraph)
            // Line separators and bidirectional overrides reorder or break what a viewer shows.
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// A percent sign without two hexadecimal digits after it is kept as it stands: "100%" and "%zz"
// come out unchanged, while "%41" becomes "A". The result is raw bytes, whose character set is
// chosen later by DecodeValue.
QByteArray PercentDecode(const QByteArray &encoded)
{
    QByteArray out;
    out.reserve(encoded.size());
    for (qsizetype i = 0; i < encoded.size(); ++i) {
        const char c = encoded.at(i);
        if (c == '+') {
            out.append(' ');
        } else if (c == '%' && i + 2 < encoded.size() && HexValue(encoded.at(i + 1)) >= 0
                   && HexValue(encoded.at(i + 2)) >= 0) {
            out.append(char(HexValue(encoded.at(i + 1)) * 16 + HexValue(encoded.at(i + 2))));
            // Skips the two digits just used; the loop's own step moves past the percent sign.
            i += 2;
        } else {
            out.append(c);
        }
    }
    return out;
}

QString UrlEncode(const QString &value)
{
    return QString::fromLatin1(value.toUtf8().toPercentEncoding());
}

QString DecodeValue(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // The conversion runs on this assignment, so hasError must be asked afterwards. Bytes C3 A9
    // decode to "é" as UTF-8; a lone E9 is an error and is read as Windows-1252, also "é".
    // Stateless makes a sequence cut off at the end count as an error too.
    QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    return FromCp1252(bytes);
}

Query::Query(const QByteArray &rawQuery)
    : m_raw(rawQuery)
{
    for (const QByteArray &piece : rawQuery.split('&')) {
        // Skips the empty pieces left by "a=1&&b=2" or a trailing "&".
        if (piece.isEmpty())
            continue;
        // Only the first "=" separates, so "a=b=c" gives the value "b=c". A piece without "="
        // becomes a key with an empty value: has() is true for it.
        const qsizetype eq = piece.indexOf('=');
        const QByteArray key = eq < 0 ? piece : piece.left(eq);
        const QByteArray value = eq < 0 ? QByteArray() : piece.mid(eq + 1);
        m_items.append({DecodeValue(PercentDecode(key)), DecodeValue(PercentDecode(value))});
    }
}

Query Query::FromTarget(const QByteArray &target)
{
    const qsizetype q = target.indexOf('?');
    return Query(q < 0 ? QByteArray() : target.mid(q + 1));
}

bool Query::has(const QString &key) const
{
    for (const auto &item : m_items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString Query::value(const QString &key) const
{
    for (const auto &item : m_items)
        if (item.first.compare(key, Qt::CaseInsensitive) == 0)
            return item.second;
    // A missing key and an empty value look the same here; callers that must tell them apart use
    // has().
    return {};
}

QString Query::forLog() const
{
    QStringList parts;
    for (const auto &item : m_items) {
        if (SecretInLog(item.first))
            parts << LogSafe(item.first) + QStringLiteral("=***");
        else
            parts << LogSafe(item.first) + QLatin1Char('=') + LogSafe(item.second);
    }
    return parts.join(QLatin1Char('&'));
}

// One pass over the source text, so the "&" of an inserted entity is not escaped again.
QString Esc(const QString &text)
{
    QString out;
    out.reserve(text.size() + 16);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QStringLiteral("&amp;"); break;
        case u'<': out += QStringLiteral("&lt;"); break;
        case u'>': out += QStringLiteral("&gt;"); break;
        case u'"': out += QStringLiteral("&quot;"); break;
        case u'\'': out += QStringLiteral("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

QString EscLines(const QString &text, const QString &separator)
{
    // The split must precede Esc, which would turn the "<br />" marks into visible text. Empty
    // lines are kept, and the separator goes in unescaped because it is markup.
    QStringList lines = text.split(QStringLiteral("<br />"), Qt::KeepEmptyParts, Qt::CaseInsensitive);
    for (QString &line : lines)
        line = Esc(line.trimmed());
    return lines.join(separator);
}

// Escapes the title but inserts body and extraHead as given. The single arg call with four values
// fills the places in one pass, so a "%1" inside the body stays as text. extraHead follows the
// style block, so its rules can override the common ones.
QByteArray PageHtml(const QString &title, const QString &body, Site site, const QString &extraHead)
{
    const QString footer = site == Site::Public
        ? QStringLiteral("<p class=\"pied\"><a href=\"/site/\">Accueil</a> · "
                         "<a href=\"/site/pro/espacepro.asp\">Espace pro</a> · "
                         "<a href=\"/site/pro/commande.asp\">Commander des unités</a> · "
                         "<a href=\"/site/pro/inscription.asp\">Inscription</a></p>")
        : QString();
    const QString html = QStringLiteral(
        "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\">"
        "<meta name=\"viewport\" content=\"width=device-width\">"
        "<title>%1</title><style>"
        "body{margin:4px;font:12px Arial,Helvetica,sans-serif;color:#404040;background:#fff}"
        "h1{font-size:14px;color:#e87716;margin:2px 0 6px;border-bottom:1px solid #c0c0c0;padding-bottom:3px}"
        "h2{font-size:12px;color:#808080;margin:6px 0 3px}"
        "p{margin:4px 0}"
        ".cadre{border:1px solid #c0c0c0;background:#f4f4f4;padding:5px;margin:4px 0}"
        ".bouton{display:inline-block;background:#e87716;color:#fff;padding:4px 10px;"
        "text-decoration:none;border:0;border-radius:3px;font:bold 12px Arial,sans-serif;cursor:pointer}"
        ".bouton.gris{background:#808080}"
        ".note{color:#808080;font-size:11px}"
        ".erreur{color:#b00000;font-weight:bold}"
        ".ok{color:#2e7d32;font-weight:bold}"
        "input[type=text],input[type=email],input[type=password],textarea{border:1px solid #a0a0a0;"
        "padding:2px;font:12px Arial,sans-serif;max-width:95%}"
        "table{border-collapse:collapse}td,th{padding:1px 4px;vertical-align:top;text-align:left}"
        "th{color:#808080;font-weight:normal}"
        "a{color:#e87716}.pied{margin-top:8px;font-size:11px;color:#808080}"
        "</style>%2</head><body><h1>%1</h1>%3%4</body></html>\n")
                             .arg(Esc(title), extraHead, body, footer);
    return html.toUtf8();
}

// Takes a plain-text message and escapes it here. The HTTP status is not set: the caller chooses
// it.
QByteArray ErrorPageHtml(const QString &title, const QString &message, Site site)
{
    return PageHtml(title, QStringLiteral("<p class=\"erreur\">%1</p>").arg(Esc(message)), site);
}
