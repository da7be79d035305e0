/*
 * Answers the requests of the demo directory: scrambled or plain lookup data, the HTML pages
 * around a lookup, and a small public site. handle wraps dispatch, which picks a handler by path;
 * the handler reads the query, often calls identify to find the account, and works on the shared
 * Store for units, purchases, orders and messages. Records travel as semicolon-separated lines
 * whose field positions RecordLine writes and RecordText reads back, so the two must change
 * together. Paying by code takes two requests: allopass creates an order, and allopassOk checks it
 * before showing the details.
 */
#include "Pages.h"

#include "DemoData.h"
#include "Geo.h"

#include "account/Cryptage.h"
#include "shell/Cp1252.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringList>

#include <exception>

namespace {

// Ends the lines of the plain replies, and also separates the lines of a former holder inside one
// merged record, where RecordText splits on it.
const QString kCrLf = QStringLiteral("\r\n");
// The charset named here must match the ToCp1252 conversion in PlainReply and lookupReply.
const QByteArray kPlainType = "text/plain; charset=windows-1252";
// Matches the UTF-8 bytes that PageHtml and ViewPage produce, and the meta tag they write.
const QByteArray kHtmlType = "text/html; charset=utf-8";

PageReply HtmlReply(const QByteArray &body, int status = 200)
{
    return PageReply{status, kHtmlType, body, {}};
}

// Sends the text in clear whatever the service options say, unlike lookupReply, which may scramble
// it.
PageReply PlainReply(const QString &text, int status = 200)
{
    return PageReply{status, kPlainType, ToCp1252(text), {}};
}

// The location must already be percent-encoded, because it goes into the reply as it is. The
// callers here mostly pass a bare page name with a query, which the browser resolves against the
// current address. The body repeats the target as a link for a client that does not follow
// redirects.
PageReply Redirect(const QString &location)
{
    PageReply reply;
    reply.status = 302;
    reply.contentType = kHtmlType;
    reply.location = location.toUtf8();
    reply.body = PageHtml(QStringLiteral("Redirection"),
                          QStringLiteral("<p><a href=\"%1\">Continuer</a></p>").arg(Esc(location)));
    return reply;
}

// The message is plain text; ErrorPageHtml escapes it.
PageReply BadRequest(const QString &title, const QString &message, Site site = Site::Application)
{
    return HtmlReply(ErrorPageHtml(title, message, site), 400);
}

// Takes an address and a label as plain text and escapes both, so callers must not escape them
// first. An "&" in the address becomes "&amp;" in the attribute and the browser turns it back.
QString Button(const QString &href, const QString &label, bool grey = false)
{
    return QStringLiteral("<a class=\"bouton%1\" href=\"%2\">%3</a>")
        .arg(grey ? QStringLiteral(" gris") : QString(), Esc(href), Esc(label));
}

// The query exactly as the caller sent it, made safe to stand in an address:
// bytes that cannot appear raw are percent-encoded, nothing else changes.
QString RawQuery(const PageRequest &r)
{
    const QByteArray &raw = r.query.raw();
    QString out;
    for (const char ch : raw) {
        const auto c = static_cast<unsigned char>(ch);
        // The percent sign is not in the list, so escapes already present are not encoded twice. A
        // raw byte E9 becomes %E9, which keeps the sender's Windows-1252 value; decoding and
        // encoding it again would yield the UTF-8 form %C3%A9.
        if (c <= 0x20 || c >= 0x7F || c == '"' || c == '<' || c == '>' || c == '#' || c == '\\')
            out += QStringLiteral("%%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(char(c));
    }
    return out;
}

QString Clean(const QString &field)
{
    // A field can never hold the record's separators.
    QString out = field;
    // Replacing the semicolon keeps the number of fields constant: a name "A;B" becomes "A,B" and
    // the fields after it stay in place. The "<br />" marks of an address are left alone, as later
    // steps split on them.
    out.replace(QLatin1Char(';'), QLatin1Char(','));
    out.replace(QLatin1Char('\r'), QLatin1Char(' '));
    out.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return out;
}

// Stands in for a detail that has not been bought: "1" tells that a value exists without giving
// it.
QString Flag(bool held) { return held ? QStringLiteral("1") : QStringLiteral("0"); }

bool IsEmail(const QString &text)
{
    // One compiled pattern per server thread, never one matched from several at once.
    static thread_local const QRegularExpression re(QStringLiteral(
        "^[A-Za-z0-9._%+'\\-]+@[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9\\-]*[A-Za-z0-9])?)+$"));
    return text.size() <= 254 && re.match(text).hasMatch();
}

// Zero, negative numbers, text and values too large for an int give the fallback. With the default
// of -1, callers can reject a missing position by testing for less than 1; map passes 1 and
// siteOrder passes 0 instead.
int PositiveInt(const QString &text, int fallback = -1)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok && v >= 1 ? v : fallback;
}

// Six digits are shown as two groups of three, "123 456"; other lengths go in pairs, so
// "0123456789" becomes "01 23 45 67 89" and "1234" becomes "12 34".
QString Grouped(const QString &digits)
{
    if (digits.size() == 6)
        return digits.left(3) + QLatin1Char(' ') + digits.mid(3);
    QStringList pairs;
    for (int i = 0; i < digits.size(); i += 2)
        pairs << digits.mid(i, 2);
    return pairs.join(QLatin1Char(' '));
}

// Accepts what NumberDigits accepts and gives an empty string for the rest, which errorPage takes
// as a missing number.
QString NumberOrUnknown(const QString &num)
{
    const QString digits = NumberDigits(num);
    return digits.isEmpty() ? QString() : Grouped(digits);
}

// A readable text of a record, for the e-mail and the print page.
QString RecordText(const QStringList &f)
{
    // An index past the end reads as empty. envoyerMail accepts a record from the query with as
    // few as six fields, so the positions below cannot be assumed to exist.
    auto field = [&](int i) { return i < f.size() ? f.at(i).trimmed() : QString(); };
    QStringList lines;
    // The name must stay the first line: print drops that line because it shows the name
    // separately in bold. Field 0, the kind of result, is left out.
    lines << field(1);
    for (const QString &line : field(2).split(QStringLiteral("<br />"), Qt::SkipEmptyParts, Qt::CaseInsensitive))
        lines << line.trimmed();
    lines << (field(3) + QLatin1Char(' ') + field(4)).trimmed();
    lines << QStringLiteral("Tél. : ") + field(5);
    if (!field(6).isEmpty())
        lines << QStringLiteral("Fax : ") + field(6);
    // An activity holding this phrase is treated like an empty one and gets no line.
    if (!field(7).isEmpty() && !field(7).contains(QLatin1String("personne morale ou physique"), Qt::CaseInsensitive))
        lines << QStringLiteral("Activité : ") + field(7);
    // Tells the two forms of a record apart. Field 12 is the update text in a full record but a
    // "0" or "1" flag in a restricted one, where fields 8 to 16 are flags and would print as
    // meaningless digits.
    const bool restricted = field(12) == QLatin1String("0") || field(12) == QLatin1String("1");
    if (!restricted && f.size() >= 19) {
        const char *labels[] = {"E-mail", "SIRET", "Code NAF", "Opérateur", "Mise à jour", "Désignation",
                                "Abonnement", "Recherches depuis 2010"};
        // Fields 8 to 15 follow the order of the labels, hence the i - 8: field 8 is the e-mail,
        // field 15 the number of searches. A change to RecordLine's order must be repeated here.
        for (int i = 8; i <= 15; ++i)
            if (!field(i).isEmpty())
                lines << QString::fromUtf8(labels[i - 8]) + QStringLiteral(" : ") + field(i);
        // The fixed fields end at 18. MergedRecord and print add one field per former holder after
        // them, whose inner line breaks become commas here.
        for (int i = 19; i < f.size(); ++i)
            lines << QStringLiteral("Ancien titulaire : ") + f.at(i).split(kCrLf).join(QStringLiteral(", "));
    }
    return lines.join(QLatin1Char('\n'));
}

// ---- drawings ---------------------------------------------------------------------

struct ParsedAddress
{
    // Trimmed and not empty, in the order of the address.
    QStringList streetLines;
    QString postcode;
    QString town;
};

// Splits an address from its end. "12 rue X<br />Bât. B,69001 Lyon,France" first loses the
// country, then yields postcode "69001", town "Lyon" and the street lines "12 rue X" and "Bât. B".
ParsedAddress ParseMapAddress(const QString &text)
{
    ParsedAddress a;
    QString rest = text.trimmed();
    // The lengths cut are those of the two spellings: seven characters without the space, eight
    // with it.
    if (rest.endsWith(QLatin1String(",France"), Qt::CaseInsensitive))
        rest.chop(7);
    else if (rest.endsWith(QLatin1String(", France"), Qt::CaseInsensitive))
        rest.chop(8);
    // The last comma is the one that counts, since a street may hold commas itself, as in "12, rue
    // X, 69001 Lyon". Without a comma the whole text is taken as the place and there are no street
    // lines.
    const qsizetype comma = rest.lastIndexOf(QLatin1Char(','));
    const QString place = (comma < 0 ? rest : rest.mid(comma + 1)).trimmed();
    const QString street = comma < 0 ? QString() : rest.left(comma);
    static thread_local const QRegularExpression pcRe(QStringLiteral("^(\\d{5})\\s*(.*)$"));
    const auto m = pcRe.match(place);
    if (m.hasMatch()) {
        a.postcode = m.captured(1);
        a.town = m.captured(2).trimmed();
    } else {
        // Without a leading postcode the whole place is the town. PlaceTown then fails on the
        // empty postcode, and the map page says that the address was not located.
        a.town = place;
    }
    for (const QString &line : street.split(QStringLiteral("<br />"), Qt::SkipEmptyParts, Qt::CaseInsensitive))
        if (!line.trimmed().isEmpty())
            a.streetLines << line.trimmed();
    return a;
}

QString Elide(const QString &text, int max)
{
    // The result has at most max characters, the ellipsis included: with a limit of 28, a longer
    // name keeps 27. Callers shorten before escaping, so an HTML entity is not cut in half.
    return text.size() <= max ? text : text.left(max - 1) + QChar(0x2026);
}

// The map takes the height its page's column leaves it (see ViewPage).
QString FranceSvg(const QString &markerLabel, bool withMarker, double lon, double lat, const QString &town,
                  const QString &extra = {})
{
    // The viewBox uses the size that FranceMap::Project works in, so projected points can be
    // written without conversion. SVG paints in document order: background, outline, grey town
    // dots, the caller's extra markup, then the marker on top.
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 %1 %2\" width=\"100%\" "
        "style=\"display:block;flex:1 1 0;min-height:40px\" role=\"img\" aria-label=\"Carte de France\">"
        "<rect width=\"%1\" height=\"%2\" fill=\"#eef3f7\"/>"
        "<path d=\"%3\" fill=\"#f4f4f4\" stroke=\"#808080\" stroke-width=\"1.2\" stroke-linejoin=\"round\"/>")
                      .arg(FranceMap::kWidth).arg(FranceMap::kHeight).arg(FranceMap::OutlinePath());
    for (const char *code : {"75", "13", "69", "31", "33", "59", "44", "67", "06", "34", "35", "21", "63", "29"}) {
        // The result is used without a null test, so a code added to this list must exist in the
        // département table.
        const Departement *d = FindDepartement(QString::fromLatin1(code));
        const QPointF p = FranceMap::Project(d->lon, d->lat);
        svg += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"1.6\" fill=\"#c0c0c0\"/>").arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
    }
    // Inserted as markup without escaping; homeMap passes the circles it has built.
    svg += extra;
    if (withMarker) {
        const QPointF p = FranceMap::Project(lon, lat);
        // From 186 of the 300 units onward the town's name goes to the left of the marker, so a
        // long name does not run over the right edge.
        const bool right = p.x() > FranceMap::kWidth * 0.62;
        // The marker's tip is at the group's origin, which translate puts on the projected point.
        // The name is drawn twice, first with a thick white stroke and then in grey, for a halo
        // that keeps it readable. The coordinates are filled first and the texts in one last call,
        // so a "%4" in a town's name is not taken for a placeholder.
        svg += QStringLiteral(
                   "<g transform=\"translate(%1,%2)\"><path d=\"M0,0 C-3,-6 -8,-9 -8,-16 A8,8 0 1 1 8,-16 C8,-9 3,-6 0,0 Z\" "
                   "fill=\"#e87716\" stroke=\"#ffffff\" stroke-width=\"1\"/>"
                   "<text x=\"0\" y=\"-12.5\" text-anchor=\"middle\" font-family=\"Arial\" font-size=\"10\" "
                   "font-weight=\"bold\" fill=\"#ffffff\">%3</text>"
                   "<text x=\"%4\" y=\"-10\" text-anchor=\"%5\" font-family=\"Arial\" font-size=\"11\" "
                   "font-weight=\"bold\" fill=\"#ffffff\" stroke=\"#ffffff\" stroke-width=\"3\">%6</text>"
                   "<text x=\"%4\" y=\"-10\" text-anchor=\"%5\" font-family=\"Arial\" font-size=\"11\" "
                   "font-weight=\"bold\" fill=\"#404040\">%6</text></g>")
                   .arg(p.x(), 0, 'f', 1)
                   .arg(p.y(), 0, 'f', 1)
                   .arg(Esc(markerLabel), right ? QStringLiteral("-11") : QStringLiteral("11"),
                        right ? QStringLiteral("end") : QStringLiteral("start"), Esc(Elide(town, 28)));
    }
    return svg + QStringLiteral("</svg>");
}

QString StreetSvg(const QString &streetLine, const QString &town, const QString &seed)
{
    // The seed decides widths, heights and colours, so one address shows the same street each
    // time. Sizes taken from a random generator would change on each reload.
    const QByteArray h = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Sha1);
    // Yields 0 to 255. The houses use indices 0 to 17 of the 20 SHA-1 bytes; the remainder keeps a
    // higher index within the array.
    auto byte = [&](int i) { return int(static_cast<unsigned char>(h.at(i % h.size()))); };
    static thread_local const QRegularExpression numRe(QStringLiteral("^(\\d+\\s*(?:bis|ter)?)\\s*,?\\s*(.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QString houseNumber, streetName = streetLine;
    // Splits "12 bis, rue des Lilas" into the number "12 bis" and the name "rue des Lilas".
    // Without a leading number the whole line is the street name and the door plate shows "?".
    const auto m = numRe.match(streetLine);
    if (m.hasMatch()) {
        houseNumber = m.captured(1).trimmed();
        streetName = m.captured(2).trimmed();
    }
    const char *walls[] = {"#e9dcc9", "#d8c3a5", "#f0e6d2", "#c9b79c", "#e4d5b7", "#d6d6d6", "#e8d0c0"};
    const char *roofs[] = {"#8a5a44", "#6d6d6d", "#9c4f3c", "#5a5a5a"};
    // The houses at both ends run past the picture: it is clipped to its
    // frame, which the view centres in whatever width it has.
    QString svg = QStringLiteral(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 400 150\" width=\"100%\" "
        "style=\"display:block;flex:1 1 0;min-height:40px\" role=\"img\" aria-label=\"Vue de la rue\">"
        "<defs><clipPath id=\"cadre\"><rect width=\"400\" height=\"150\"/></clipPath></defs><g clip-path=\"url(#cadre)\">"
        "<rect width=\"400\" height=\"150\" fill=\"#d6e8f5\"/><rect y=\"60\" width=\"400\" height=\"90\" fill=\"#e8f1f8\"/>");
    // Starts left of the frame so that the first house is cut by its edge.
    int x = -10;
    for (int b = 0; b < 6; ++b) {
        // Widths run from 62 to 91 and heights from 62 to 113. The top is measured up from 124,
        // the line where the pavement begins, so the houses stand on it and the tallest still
        // starts at 11.
        const int w = 62 + byte(b) % 30;
        const int height = 62 + byte(b + 6) % 52;
        const int top = 124 - height;
        // The second rectangle is the roof, a strip 5 high that starts 4 above the wall and so
        // overlaps it by one unit, leaving no gap.
        svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\" stroke=\"#a0a0a0\" stroke-width=\"0.6\"/>"
                              "<rect x=\"%1\" y=\"%6\" width=\"%3\" height=\"5\" fill=\"%7\"/>")
                   .arg(x).arg(top).arg(w).arg(height)
                   .arg(QString::fromLatin1(walls[byte(b + 12) % 7]))
                   .arg(top - 4)
                   .arg(QString::fromLatin1(roofs[byte(b + 3) % 4]));
        // Rows stop before 104, where the door begins, and the test on wx leaves a margin at the
        // right wall. Wider and taller houses therefore get more windows.
        for (int wy = top + 8; wy < 104; wy += 18)
            for (int wx = x + 8; wx + 10 < x + w - 4; wx += 17)
                svg += QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"9\" height=\"11\" fill=\"#7fa7c9\" stroke=\"#ffffff\" stroke-width=\"1\"/>")
                           .arg(wx).arg(wy);
        // The third house begins between 114 and 172 whatever the widths before it, so the door is
        // inside the frame and the early exit below cannot skip it.
        if (b == 2) {
            // The subscriber's door, with its number.
            const int door = x + w / 2 - 8;
            // Drawn after the windows, so it covers those it overlaps. The plate is 22 wide and
            // starts 3 left of the 16 wide door, which centres both on door + 8, where the number
            // is anchored.
            svg += QStringLiteral("<rect x=\"%1\" y=\"104\" width=\"16\" height=\"20\" fill=\"#5b3a29\"/>"
                                  "<rect x=\"%2\" y=\"93\" width=\"22\" height=\"9\" rx=\"2\" fill=\"#e87716\"/>"
                                  "<text x=\"%3\" y=\"100\" text-anchor=\"middle\" font-family=\"Arial\" font-size=\"7\" "
                                  "font-weight=\"bold\" fill=\"#ffffff\">%4</text>")
                       .arg(door).arg(door - 3).arg(door + 8)
                       .arg(Esc(Elide(houseNumber.isEmpty() ? QStringLiteral("?") : houseNumber, 7)));
        }
        x += w;
        // Wide houses can fill the picture before the sixth one; the rest would be clipped away.
        if (x > 400)
            break;
    }
    // Pavement, road and street sign come last so that they lie over the houses. The limits of 34
    // and 40 characters keep the texts to the sign's width, and an empty street name is replaced
    // by a notice.
    svg += QStringLiteral(
               "<rect x=\"0\" y=\"124\" width=\"400\" height=\"8\" fill=\"#b8b8b8\"/>"
               "<rect x=\"0\" y=\"132\" width=\"400\" height=\"18\" fill=\"#5f5f5f\"/>"
               "<line x1=\"0\" y1=\"141\" x2=\"400\" y2=\"141\" stroke=\"#ffffff\" stroke-width=\"1.5\" stroke-dasharray=\"14 10\"/>"
               "<rect x=\"230\" y=\"8\" width=\"162\" height=\"32\" rx=\"3\" fill=\"#1f4e8c\" stroke=\"#ffffff\" stroke-width=\"1.5\"/>"
               "<text x=\"311\" y=\"22\" text-anchor=\"middle\" font-family=\"Arial\" font-size=\"9.5\" font-weight=\"bold\" fill=\"#ffffff\">%1</text>"
               "<text x=\"311\" y=\"34\" text-anchor=\"middle\" font-family=\"Arial\" font-size=\"7.5\" fill=\"#dfe8f3\">%2</text>"
               "</g></svg>")
               .arg(Esc(Elide(streetName.isEmpty() ? QStringLiteral("Adresse inconnue") : streetName, 34)),
                    Esc(Elide(town, 40)));
    return svg;
}

// A bare page for the map and street views: no title line, the client shows
// its own. The page is a column as tall as the view: the address lines take
// what they need and the picture the rest, so nothing goes below the view.
QByteArray ViewPage(const QString &title, const QString &body)
{
    // The title is escaped and the body is not. The drawings rely on this flex column: their
    // "flex:1 1 0" takes effect only when the svg is a direct child of the body.
    return QStringLiteral(
               "<!DOCTYPE html>\n<html lang=\"fr\"><head><meta charset=\"utf-8\"><title>%1</title><style>"
               "html,body{height:100%}"
               "body{margin:0;padding:2px;box-sizing:border-box;display:flex;flex-direction:column;"
               "font:11px Arial,Helvetica,sans-serif;color:#404040;background:#fff}"
               ".adresse{flex:none;margin:2px 4px;color:#404040}.adresse b{color:#e87716}.note{color:#808080}"
               "</style></head><body>%2</body></html>\n")
        .arg(Esc(title), body)
        .toUtf8();
}

} // namespace

// ---- records ------------------------------------------------------------------------

QString RecordLine(const Subscriber &s, const QString &kind, bool full)
{
    // Builds a record of 19 fields in both forms, so a reader finds a given detail at the same
    // index whether it was bought or not. Full gives the values; otherwise the details are reduced
    // to flags.
    QStringList f;
    f.reserve(19);
    // Fields 0 to 7, sent in both forms: kind, name, address, postcode, town, number, fax and
    // activity.
    f << kind << Clean(s.name) << Clean(s.address) << Clean(s.postcode) << Clean(s.town) << s.grouped()
      << Clean(s.fax) << Clean(s.activity);
    if (full) {
        // Fields 8 to 16. A search count of zero is sent as an empty field, while the count of
        // former holders is written even when it is 0.
        f << Clean(s.email) << Clean(s.siret) << Clean(s.naf) << Clean(s.operatorName) << Clean(s.updated)
          << Clean(s.designation) << Clean(s.subscription)
          << (s.searches > 0 ? QString::number(s.searches) : QString()) << QString::number(s.formerCount);
    } else {
        // The same nine positions as above, in the same order. A detail added to one branch needs
        // its partner in the other, or the price and opposition behind them would shift.
        f << Flag(!s.email.isEmpty()) << Flag(!s.siret.isEmpty()) << Flag(!s.naf.isEmpty())
          << Flag(!s.operatorName.isEmpty()) << Flag(!s.updated.isEmpty()) << Flag(!s.designation.isEmpty())
          << Flag(!s.subscription.isEmpty()) << Flag(s.searches > 0) << Flag(s.formerCount > 0);
    }
    // Fields 17 and 18. The price is given in the restricted form too, where the details are still
    // to be bought.
    f << QString::number(s.price) << QString::number(s.opposition);
    return f.join(QLatin1Char(';'));
}

QString AncienLine(const FormerHolder &f)
{
    // In a lookup reply these lines follow the record they belong to. The address keeps its "<br
    // />" marks, unlike in MergedRecord.
    return QStringList{QStringLiteral("ANCIEN"), Clean(f.name), Clean(f.address), Clean(f.postcode), Clean(f.town)}
        .join(QLatin1Char(';'));
}

// Puts a full record and its former holders in one string: each holder becomes one more field from
// index 19 on, with its name, address lines and town separated by CR LF.
QString MergedRecord(const Subscriber &s, const QString &kind, const QList<FormerHolder> &former)
{
    QString text = RecordLine(s, kind, true);
    for (const FormerHolder &f : former) {
        // Clean must run before the line breaks go in, because it turns CR and LF into spaces.
        QString address = Clean(f.address);
        address.replace(QStringLiteral("<br />"), kCrLf);
        text += QLatin1Char(';') + Clean(f.name) + kCrLf + address + kCrLf + Clean(f.postcode) + QLatin1Char(' ')
            + Clean(f.town);
    }
    return text;
}

// Reduces a typed number to its digits, accepting spaces, dots and hyphens between them. "01.23-45
// 67 89" gives "0123456789"; a "+" or a letter makes the whole number invalid instead of being
// skipped.
QString NumberDigits(const QString &num)
{
    QString digits;
    for (const QChar c : num) {
        // isDigit also accepts the digits of other scripts, so the second test limits the result
        // to 0 to 9.
        if (c.isDigit() && c.unicode() < 128)
            digits += c;
        else if (c != u' ' && c != u'.' && c != u'-')
            return {};
    }
    // Only lengths 4, 6 and 10 exist in the directory; others give an empty string, which callers
    // read as invalid.
    return digits.size() == 4 || digits.size() == 6 || digits.size() == 10 ? digits : QString();
}

bool IsValidAllopassCode(const QString &code)
{
    return code == QLatin1String("123456") || code == QLatin1String("234567");
}

// ---- dispatch -----------------------------------------------------------------------

Pages::Pages(Store &store, const ServiceOptions &options)
    : m_store(store), m_options(options)
{
}

// The boundary for exceptions: whatever a handler throws becomes a 500 page with a general
// message, so nothing escapes to the code that called handle.
PageReply Pages::handle(const PageRequest &request)
{
    try {
        return dispatch(request);
    } catch (const std::exception &e) {
        return HtmlReply(ErrorPageHtml(QStringLiteral("Erreur du service"),
                                       QStringLiteral("La page n'a pas pu être produite. Veuillez réessayer plus tard.")),
                         500);
    } catch (...) {
        // Catches thrown values that do not derive from std::exception, with the same reply.
        return HtmlReply(ErrorPageHtml(QStringLiteral("Erreur du service"),
                                       QStringLiteral("La page n'a pas pu être produite. Veuillez réessayer plus tard.")),
                         500);
    }
}

PageReply Pages::dispatch(const PageRequest &r)
{
    // Lower case lets "/ResultatBox.asp" and "/resultatbox.asp" reach the same handler, so the
    // names below must be written in lower case or they would not match.
    const QString path = r.path.toLower();
    if (path == QLatin1String("/resultatbox.asp"))
        return resultatBox(r);
    if (path == QLatin1String("/verifuser.asp"))
        return verifUser(r);
    if (path == QLatin1String("/confirmation.asp"))
        return confirmation(r);
    if (path == QLatin1String("/textes.htm"))
        return PlainReply(QStringLiteral("topligne1=Olmero Pro - Service de démonstration\r\n"
                                         "topligne2=Annuaire inversé : abonnés fictifs, villes réelles\r\n"
                                         "topligne3=Comptes de démonstration : DEMO / demo\r\n"));
    if (path == QLatin1String("/version.htm"))
        return PlainReply(m_options.versionPage);
    // Takes the whole family of error pages and passes the name without its slash, already in
    // lower case. errorPage decides which names exist and answers 404 for the others.
    if (path.startsWith(QLatin1String("/err_")) && path.endsWith(QLatin1String(".asp")))
        return errorPage(path.mid(1), r);
    if (path == QLatin1String("/commande.asp"))
        return commande(r);
    if (path == QLatin1String("/allopass.asp"))
        return allopass(r);
    if (path == QLatin1String("/allopass_ok.asp"))
        return allopassOk(r);
    if (path == QLatin1String("/traitement_auto.asp"))
        return traitementAuto(r);
    if (path == QLatin1String("/envoyer_mail.asp"))
        return envoyerMail(r);
    if (path == QLatin1String("/boite_envoi.asp"))
        return boiteEnvoi(r);
    if (path == QLatin1String("/print.asp"))
        return print(r);
    if (path == QLatin1String("/gm.asp"))
        return map(r);
    if (path == QLatin1String("/sv.asp"))
        return streetView(r);
    if (path == QLatin1String("/accueil_gm.asp"))
        return homeMap(r);
    if (path == QLatin1String("/accueil_sv.asp"))
        return homeStreet(r);
    if (path == QLatin1String("/apropos.asp"))
        return about(r);
    if (path == QLatin1String("/mentionslegales.asp"))
        return legal(r);
    if (path == QLatin1String("/partager.asp"))
        return share(r);
    if (path == QLatin1String("/signalerprobleme.asp"))
        return report(r);
    if (path == QLatin1String("/") || path == QLatin1String("/index.asp"))
        return index(r);
    // The site's home is matched with its final slash only, so the bare form is sent there.
    if (path == QLatin1String("/site"))
        return Redirect(QStringLiteral("/site/"));
    if (path == QLatin1String("/site/") || path == QLatin1String("/site/index.asp"))
        return siteHome(r);
    if (path == QLatin1String("/site/pro/espacepro.asp"))
        return siteSpace(r);
    if (path == QLatin1String("/site/pro/commande.asp"))
        return siteOrder(r);
    if (path == QLatin1String("/site/pro/inscription.asp"))
        return siteSignUp(r);
    // An unknown page under /site/ gets the public frame with its footer links, others the
    // application's. The message shows the path as it was sent, not the lower-case copy.
    const Site site = path.startsWith(QLatin1String("/site/")) ? Site::Public : Site::Application;
    return HtmlReply(ErrorPageHtml(QStringLiteral("Page introuvable"),
                                   QStringLiteral("La page « %1 » n'existe pas sur ce service.").arg(r.path), site),
                     404);
}

// Finds the account of a request, by login and password or by the caller's address. A request in
// login mode does not fall back to the address when the login fails. An account waiting for
// confirmation is still returned, so a page can name it, but callers must test for Ok before
// serving it.
Pages::Identity Pages::identify(const PageRequest &r, bool strictLogin)
{
    Identity id;
    // In strict mode the mere presence of the parameter selects login mode, so "login=" with no
    // value is an unknown account. Otherwise an empty login counts as absent and the address
    // decides.
    const bool loginMode = strictLogin ? r.query.has(QStringLiteral("login"))
                                       : !r.query.value(QStringLiteral("login")).isEmpty();
    if (loginMode) {
        const QString login = r.query.value(QStringLiteral("login")).trimmed();
        const auto account = login.isEmpty() ? std::nullopt : m_store.accountByLogin(login);
        // The order matters: account is dereferenced only once it is known to exist. A missing
        // account, one without a password and a wrong password give the same status, so the reply
        // does not tell them apart.
        if (!account || !account->hasPassword
            || !m_store.checkPassword(account->id, r.query.value(QStringLiteral("mdp")))) {
            id.status = Ident::Unknown;
            return id;
        }
        id.account = *account;
        id.status = account->confirmed ? Ident::Ok : Ident::AwaitingConfirmation;
        return id;
    }
    // No login was given: the account is the one registered for the caller's address, and no
    // password is involved.
    const auto account = m_store.accountByIp(r.remoteAddr);
    if (!account) {
        id.status = Ident::WrongAddress;
        return id;
    }
    id.account = *account;
    id.status = account->confirmed ? Ident::Ok : Ident::AwaitingConfirmation;
    return id;
}

PageReply Pages::lookupReply(const QString &text) const
{
    // The conversion to Windows-1252 comes first because the scrambling works on bytes. The short
    // answers such as COMPTE, IP, CREDIT and NONE go through here like the records; the plain
    // option leaves them readable.
    const QByteArray bytes = ToCp1252(text);
    return PageReply{200, kPlainType, m_options.plain ? bytes : CrypteXorBytes(bytes, -1), {}};
}

bool Pages::orderedRecord(const QString &digits, int idx, Subscriber *s, QString *kind)
{
    // The length goes along with the value because the conversion drops leading zeros: "0123"
    // becomes 123, and only the length 4 tells it from another number.
    const QList<Subscriber> records = m_store.recordsOf(int(digits.size()), digits.toLongLong());
    if (records.isEmpty())
        return false;
    // Positions count from 1. With two records, position 2 gives the second as TROUVE, and
    // position 3 falls back to the first, marked PROCHE. False is returned only when the number
    // has no record, and then the outputs are untouched.
    const bool inRange = idx >= 1 && idx <= records.size();
    *s = inRange ? records.at(idx - 1) : records.first();
    *kind = inRange ? QStringLiteral("TROUVE") : QStringLiteral("PROCHE");
    return true;
}

// ---- plain replies ------------------------------------------------------------------

PageReply Pages::resultatBox(const PageRequest &r)
{
    // The account is settled before the number is looked at, so a caller without a usable account
    // gets COMPTE or IP even when the number is invalid.
    const Identity id = identify(r, true);
    if (id.status == Ident::Unknown || id.status == Ident::AwaitingConfirmation)
        return lookupReply(QStringLiteral("COMPTE"));
    if (id.status == Ident::WrongAddress)
        return lookupReply(QStringLiteral("IP"));

    const QString digits = NumberDigits(r.query.value(QStringLiteral("num")));
    // Sent in clear with status 400, unlike the coded answers around it.
    if (digits.isEmpty())
        return PlainReply(QStringLiteral("Numéro invalide : le paramètre num doit contenir 4, 6 ou 10 chiffres."), 400);
    const qint64 accountId = id.account.id;
    // The length is kept beside the value for the leading zeros, as in orderedRecord.
    const int len = int(digits.size());
    const qint64 value = digits.toLongLong();
    const QList<Subscriber> records = m_store.recordsOf(len, value);

    // "plus" is the position, counted from 1, of the record whose details are wanted. Missing,
    // zero, negative or unreadable, it leaves the request an ordinary lookup.
    bool plusOk = false;
    const int plus = r.query.value(QStringLiteral("plus")).trimmed().toInt(&plusOk);
    if (plusOk && plus > 0) {
        if (records.isEmpty())
            return lookupReply(QStringLiteral("NONE"));
        // A position past the last record falls back to the first one; records is known not to be
        // empty here.
        const Subscriber &s = plus <= records.size() ? records.at(plus - 1) : records.first();
        // The purchase comes before the text is built, so an account short of units gets CREDIT
        // and no part of the details.
        if (m_store.buyDetails(accountId, s.id, s.price) == Store::Purchase::Short)
            return lookupReply(QStringLiteral("CREDIT"));
        QString text = RecordLine(s, QStringLiteral("TROUVE"), true) + kCrLf;
        // Former holders are part of the bought details and follow as separate ANCIEN lines.
        for (const FormerHolder &f : m_store.formerHolders(s.id))
            text += AncienLine(f) + kCrLf;
        return lookupReply(text);
    }

    if (!records.isEmpty()) {
        // One charge per request, however many records share the number, and before anything is
        // shown. If it fails the reply is CREDIT.
        if (!m_store.chargeLookup(accountId))
            return lookupReply(QStringLiteral("CREDIT"));
        QString text;
        // Each record is sent in full if this account bought its details earlier, and with flags
        // otherwise, so one reply can mix both forms.
        for (const Subscriber &s : records)
            text += RecordLine(s, QStringLiteral("TROUVE"), m_store.hasBought(accountId, s.id)) + kCrLf;
        return lookupReply(text);
    }

    // Neighbours are searched only when the number itself has no record and the caller asked with
    // proche=1. Up to 5 are requested, for a single charge.
    if (r.query.value(QStringLiteral("proche")).trimmed() == QLatin1String("1")) {
        const QList<Subscriber> near = m_store.nearest(len, value, 5);
        // Tested before charging, so a search without neighbours falls through to NONE at no cost.
        if (!near.isEmpty()) {
            if (!m_store.chargeLookup(accountId))
                return lookupReply(QStringLiteral("CREDIT"));
            QString text;
            for (const Subscriber &s : near)
                text += RecordLine(s, QStringLiteral("PROCHE"), m_store.hasBought(accountId, s.id)) + kCrLf;
            return lookupReply(text);
        }
    }
    // Reached without a call to chargeLookup: a number that is not found costs nothing.
    return lookupReply(QStringLiteral("NONE"));
}

PageReply Pages::verifUser(const PageRequest &r)
{
    std::optional<Account> account;
    // The presence of the parameter decides, as in strict identification: an empty Login leads to
    // COMPTE and not to a search by address.
    if (r.query.has(QStringLiteral("Login"))) {
        const QString login = r.query.value(QStringLiteral("Login")).trimmed();
        if (!login.isEmpty())
            account = m_store.accountByLogin(login);
        // An account known by its address alone cannot be used with a login.
        if (account && !account->hasPassword)
            account.reset();
    } else {
        account = m_store.accountByIp(r.remoteAddr);
    }
    if (!account)
        return PlainReply(QStringLiteral("COMPTE\r\n"));
    // Unlike the lookup, which answers COMPTE in both cases, this reply tells an unconfirmed
    // account from an unknown one.
    if (!account->confirmed)
        return PlainReply(QStringLiteral("CONFIRMATION\r\n"));
    QString text;
    // One line per kind of units, such as "COMMANDE;100". Only ABONNEMENT carries a third field,
    // its end date.
    for (const UnitLine &line : m_store.units(account->id)) {
        text += line.kind + QLatin1Char(';') + QString::number(line.units);
        if (line.kind == QLatin1String("ABONNEMENT"))
            text += QLatin1Char(';') + line.endDate;
        text += kCrLf;
    }
    // An account without any kind of units still exists: it shows no units.
    if (text.isEmpty())
        text = QStringLiteral("COMMANDE;0") + kCrLf;
    // The status page closes its list with an empty line; the client's units
    // display cycles over every line but the last, so this keeps each kind shown.
    return PlainReply(text + kCrLf);
}

// ---- account confirmation -----------------------------------------------------------

PageReply Pages::confirmation(const PageRequest &r)
{
    // Confirms an account in two steps: the first visit shows a button, and the button repeats the
    // address with valider=1, which does the work. Merely opening the page therefore changes
    // nothing.
    const QString login = r.query.value(QStringLiteral("login")).trimmed();
    const QString title = QStringLiteral("Validation de compte");
    if (login.isEmpty())
        return BadRequest(title, QStringLiteral("Aucun identifiant n'a été indiqué : la validation est impossible."));
    const auto account = m_store.accountByLogin(login);
    // An account without a password is reported as not existing, since a login cannot be used with
    // it.
    if (!account || !account->hasPassword)
        return HtmlReply(ErrorPageHtml(title, QStringLiteral("Le compte « %1 » n'existe pas.").arg(login)), 404);
    // An account already confirmed gets a success page, so repeating the link or reloading the
    // result is harmless and writes nothing.
    if (account->confirmed)
        return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"ok\">Le compte %1 est validé.</p>"
                                                        "<p>Vous pouvez lancer vos recherches dans Trivane.</p>")
                                             .arg(Esc(account->login))));
    if (r.query.value(QStringLiteral("valider")) == QLatin1String("1")) {
        m_store.confirmAccount(account->id);
        return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"ok\">Merci ! Le compte %1 est maintenant validé.</p>"
                                                        "<p>Vous pouvez lancer vos recherches dans Trivane.</p>")
                                             .arg(Esc(account->login))));
    }
    // The login is percent-encoded because it may hold accents or an "&" that would split the
    // query. Button then adds the HTML escaping, which has to be the outer layer.
    const QString href = QStringLiteral("confirmation.asp?login=") + UrlEncode(login) + QStringLiteral("&valider=1");
    return HtmlReply(PageHtml(
        title, QStringLiteral("<p>Bienvenue sur Olmero Pro. Votre compte <b>%1</b> a bien été créé, "
                              "mais il doit être validé avant votre première recherche.</p>"
                              "<div class=\"cadre\"><p>En validant votre compte, vous acceptez les conditions "
                              "d'utilisation du service.</p><p>%2</p></div>")
                   .arg(Esc(account->login), Button(href, QStringLiteral("Valider mon compte")))));
}

// ---- pages of a lookup outcome ------------------------------------------------------

PageReply Pages::errorPage(const QString &page, const PageRequest &r)
{
    // Explains why a lookup gave no result. The name in page arrives in lower case and without its
    // slash; the texts differ by page, but they share the number, checked first, and the link to
    // order units.
    const QString num = r.query.value(QStringLiteral("num"));
    const QString grouped = NumberOrUnknown(num);
    // Comes before the page name is examined, so an unknown error page without a valid number
    // answers 400, not 404.
    if (grouped.isEmpty())
        return BadRequest(QStringLiteral("Numéro manquant"),
                          QStringLiteral("Le numéro recherché est absent ou invalide (4, 6 ou 10 chiffres attendus)."));
    // Ready-made HTML, inserted below without further escaping.
    const QString n = QStringLiteral("<b>%1</b>").arg(Esc(grouped));
    const QString login = r.query.value(QStringLiteral("login"));
    // Passes the login on so that the order page can fill in its form; without one the link has no
    // query.
    const QString orderLink = QStringLiteral("/site/pro/commande.asp")
        + (login.isEmpty() ? QString() : QStringLiteral("?login=") + UrlEncode(login));
    QString title, body;
    if (page == QLatin1String("err_compte_inexistant.asp")) {
        title = QStringLiteral("Compte inexistant");
        body = QStringLiteral("<p>La recherche du %1 n'a pas abouti : votre compte n'a pas été reconnu.</p>"
                              "<div class=\"cadre\">Vérifiez votre identifiant et votre mot de passe en cliquant sur "
                              "le bouton « Options ».<br>Pas encore de compte ? %2</div>")
                   .arg(n, Button(QStringLiteral("/site/pro/inscription.asp"), QStringLiteral("Inscription gratuite")));
    } else if (page == QLatin1String("err_compte_epuise_proche.asp")) {
        title = QStringLiteral("Compte épuisé - Abonné localisé !");
        body = QStringLiteral("<p>Des abonnés proches du %1 ont été localisés, mais votre compte n'a plus "
                              "d'unités disponibles.</p><div class=\"cadre\">Rechargez votre compte pour afficher "
                              "les numéros les plus proches.<br>%2</div>")
                   .arg(n, Button(orderLink, QStringLiteral("Commander des unités")));
    } else if (page == QLatin1String("err_compte_epuise.asp")) {
        title = QStringLiteral("Compte épuisé - Abonné identifié !");
        body = QStringLiteral("<p>L'abonné du %1 a été identifié, mais votre compte n'a plus d'unités "
                              "disponibles.</p><div class=\"cadre\">Rechargez votre compte pour afficher "
                              "ses coordonnées.<br>%2</div>")
                   .arg(n, Button(orderLink, QStringLiteral("Commander des unités")));
    } else if (page == QLatin1String("err_compte_ip.asp")) {
        title = QStringLiteral("Erreur d'identification de compte");
        body = QStringLiteral("<p>La recherche du %1 n'a pas abouti : l'adresse IP <b>%2</b> n'est associée à "
                              "aucun compte Olmero Pro.</p><div class=\"cadre\">Si votre site dispose d'une adresse "
                              "IP fixe, déclarez-la dans votre espace. Sinon, choisissez l'identification par "
                              "identifiant et mot de passe dans les « Options ».</div>")
                   .arg(n, Esc(r.remoteAddr));
    } else if (page == QLatin1String("err_portable_introuvable.asp")) {
        title = QStringLiteral("Numéro non répertorié");
        body = QStringLiteral("<p>Le numéro de portable %1 n'est pas répertorié dans l'annuaire.</p>"
                              "<div class=\"cadre\">Les numéros de portable ne figurent dans l'annuaire que si "
                              "leur titulaire l'a demandé. Aucune unité n'a été décomptée.</div>")
                   .arg(n);
    } else if (page == QLatin1String("err_fixe_introuvable.asp")) {
        title = QStringLiteral("Numéro non répertorié");
        body = QStringLiteral("<p>Le numéro %1 n'est pas répertorié dans l'annuaire.</p>"
                              "<div class=\"cadre\">Les numéros spéciaux (08, 09) ne sont pas toujours attribués "
                              "à un abonné identifiable. Aucune unité n'a été décomptée.</div>")
                   .arg(n);
    } else if (page == QLatin1String("err_proche.asp")) {
        title = QStringLiteral("Numéro non répertorié - Abonné localisable !");
        // The page has two states. Without OK=OK it offers the search for neighbours; with it, it
        // only announces that the search is running. The search itself is done by resultatBox with
        // proche=1, not here.
        if (r.query.value(QStringLiteral("OK")) == QLatin1String("OK")) {
            body = QStringLiteral("<p>Recherche des numéros les plus proches du %1 en cours…</p>").arg(n);
        } else {
            // Sends the caller's query back as it came and adds OK=OK. Using the raw bytes keeps
            // values written in Windows-1252 as they were.
            const QString href = QStringLiteral("err_proche.asp?") + RawQuery(r) + QStringLiteral("&OK=OK");
            body = QStringLiteral("<p>Le %1 n'est pas répertorié dans l'annuaire.</p>"
                                  "<div class=\"cadre\">Olmero Pro peut vous proposer les abonnés dont le numéro est "
                                  "le plus proche (jusqu'à 5 numéros, 1 unité).<p>%2</p></div>")
                       .arg(n, Button(href, QStringLiteral("Afficher les numéros proches")));
        }
    } else {
        // A name with the right shape but no text above: the same wording as dispatch uses for an
        // unknown path.
        return HtmlReply(ErrorPageHtml(QStringLiteral("Page introuvable"),
                                       QStringLiteral("La page « %1 » n'existe pas sur ce service.").arg(page)),
                         404);
    }
    return HtmlReply(PageHtml(title, body));
}

PageReply Pages::commande(const PageRequest &r)
{
    // Offers to pay for the details of one record when the account lacks the units. The query
    // names the record by number and position, and is handed on through the links so that the
    // payment concerns the same record.
    const QString title = QStringLiteral("Crédit insuffisant");
    if (r.query.value(QStringLiteral("type")) != QLatin1String("plus"))
        return BadRequest(title, QStringLiteral("Type de commande inconnu : seule la commande « plus » est proposée."));
    const QString digits = NumberDigits(r.query.value(QStringLiteral("num")));
    const int idx = PositiveInt(r.query.value(QStringLiteral("idx")));
    // An unreadable position came back as -1, so this one test covers missing, zero and invalid
    // values.
    if (digits.isEmpty() || idx < 1)
        return BadRequest(title, QStringLiteral("La commande est incomplète : numéro ou position du résultat manquant."));
    Subscriber s;
    QString kind;
    // Fails only when the number has no record; a position past the end gives the first one. The
    // kind is required by the call but not shown on this page.
    if (!orderedRecord(digits, idx, &s, &kind))
        return HtmlReply(ErrorPageHtml(title, QStringLiteral("Aucun abonné n'est répertorié sous le %1.").arg(Grouped(digits))), 404);
    // The presence of Show is enough, whatever its value. It marks the second visit, made through
    // the button built below.
    if (r.query.has(QStringLiteral("Show")))
        return HtmlReply(PageHtml(QStringLiteral("Paiement par code Allopass"),
                                  QStringLiteral("<p>Saisissez votre code Allopass dans le panneau de droite pour "
                                                 "afficher les informations complémentaires de <b>%1</b>.</p>")
                                      .arg(Esc(s.name))));
    // Repeats the whole query so that type, num and idx are still there on the next visit.
    const QString href = QStringLiteral("commande.asp?") + RawQuery(r) + QStringLiteral("&Show=Allopass");
    const QString login = r.query.value(QStringLiteral("login"));
    const QString orderLink = QStringLiteral("/site/pro/commande.asp")
        + (login.isEmpty() ? QString() : QStringLiteral("?login=") + UrlEncode(login));
    // The price is followed by a plural mark when needed: 1 gives "1 unité", 3 gives "3 unités".
    return HtmlReply(PageHtml(
        title, QStringLiteral("<p>Les informations complémentaires de <b>%1</b> (%2) coûtent <b>%3 unité%4</b>. "
                              "Votre compte n'en dispose pas (les unités « Jour » d'essai ne sont pas acceptées).</p>"
                              "<div class=\"cadre\"><p>Payez-les tout de suite par code Allopass :</p><p>%5</p>"
                              "<p class=\"note\">ou <a href=\"%6\">rechargez votre compte</a>.</p></div>")
                   .arg(Esc(s.name), Esc(s.grouped()), QString::number(s.price),
                        s.price > 1 ? QStringLiteral("s") : QString(),
                        Button(href, QStringLiteral("Payer par code Allopass")), Esc(orderLink))));
}

PageReply Pages::allopass(const PageRequest &r)
{
    // Shows the form for a payment code and handles its submission. Without a code, or with a
    // refused one, the form is shown, in the second case with a message; an accepted code creates
    // an order and redirects to the page that displays the details.
    const QString title = QStringLiteral("Code Allopass");
    const QString digits = NumberDigits(r.query.value(QStringLiteral("num")));
    const int idx = PositiveInt(r.query.value(QStringLiteral("idx")));
    if (r.query.value(QStringLiteral("type")) != QLatin1String("plus") || digits.isEmpty() || idx < 1)
        return BadRequest(title, QStringLiteral("La commande est incomplète : type, numéro ou position du résultat manquant."));
    Subscriber s;
    QString kind;
    if (!orderedRecord(digits, idx, &s, &kind))
        return HtmlReply(ErrorPageHtml(title, QStringLiteral("Aucun abonné n'est répertorié sous le %1.").arg(Grouped(digits))), 404);

    QString message;
    // Absent on the first visit, so the form appears without a complaint; a field submitted empty
    // gets the message about six digits.
    if (r.query.has(QStringLiteral("code"))) {
        const QString code = r.query.value(QStringLiteral("code")).trimmed();
        static thread_local const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
        // The shape is tested before the value, so a typing slip and a refused code get different
        // messages.
        if (!sixDigits.match(code).hasMatch()) {
            message = QStringLiteral("Le code doit comporter 6 chiffres.");
        } else if (!IsValidAllopassCode(code)) {
            message = QStringLiteral("Code refusé : ce code n'est pas valable.");
        } else {
            // The code pays by itself; an identified account also keeps the details.
            const Identity id = identify(r, false);
            // Zero stands for an order without an account. An account that is unconfirmed or not
            // recognised does not block the payment; the purchase is just not recorded for it.
            const qint64 accountId = id.status == Ident::Ok ? id.account.id : 0;
            if (accountId > 0)
                m_store.recordPurchase(accountId, s.id);
            // The order keeps the subscriber, position and number, and allopassOk compares them
            // with the token. Its reference is what proves the payment on the next page.
            const QString ref = m_store.createOrder(s.id, idx, digits, accountId);
            // The token holds, for example, "plus_0123456789_1", scrambled. allopassOk splits it
            // on the underscores, so the order of the three parts is fixed.
            const QString token = QString::fromLatin1(
                CrypteXorBytes(ToCp1252(QStringLiteral("plus_%1_%2").arg(digits).arg(idx)), -1));
            // The redirect leaves the code out of the final address, so reloading the result page
            // does not create a second order.
            return Redirect(QStringLiteral("allopass_ok.asp?DATAS=") + token + QStringLiteral("&ref=") + ref);
        }
    }
    QString hidden;
    // A form sent with GET replaces the query of its action, so the parameters must travel as
    // hidden fields or type, num and idx would be lost.
    for (const auto &item : r.query.items()) {
        // The old code must not be repeated: it would stand before the newly typed one, and Query
        // takes the first occurrence, so a refused code could not be corrected.
        if (item.first.compare(QLatin1String("code"), Qt::CaseInsensitive) == 0)
            continue;
        hidden += QStringLiteral("<input type=\"hidden\" name=\"%1\" value=\"%2\">").arg(Esc(item.first), Esc(item.second));
    }
    return HtmlReply(PageHtml(
        title, QStringLiteral("<p>Informations complémentaires de <b>%1</b> (%2).</p>%3"
                              "<div class=\"cadre\"><form method=\"get\" action=\"allopass.asp\">%4"
                              "<p>1. Appelez le 08 99 00 00 00 (service de démonstration, aucun appel n'est facturé).</p>"
                              "<p>2. Saisissez le code obtenu : <input type=\"text\" name=\"code\" maxlength=\"6\" "
                              "size=\"7\" inputmode=\"numeric\" autocomplete=\"off\"> "
                              "<input class=\"bouton\" type=\"submit\" value=\"Valider\"></p></form></div>"
                              "<p class=\"note\">Démonstration : le code 123456 est accepté, 000000 est refusé.</p>")
                   .arg(Esc(s.name), Esc(s.grouped()),
                        message.isEmpty() ? QString() : QStringLiteral("<p class=\"erreur\">%1</p>").arg(Esc(message)),
                        hidden)));
}

PageReply Pages::allopassOk(const PageRequest &r)
{
    // Shows what a code has paid for. The token, the order found by its reference and the current
    // directory must agree before the full record is given out; no account is needed at this
    // point.
    const QString title = QStringLiteral("Paiement accepté");
    QByteArray plain;
    const QByteArray token = r.query.value(QStringLiteral("DATAS")).toLatin1();
    // A token that is missing or cannot be unscrambled ends here, and plain is used only after
    // success.
    if (token.isEmpty() || !DecrypteXorBytes(token, &plain))
        return BadRequest(QStringLiteral("Paiement"), QStringLiteral("La confirmation de paiement est illisible."));
    const QStringList parts = FromCp1252(plain).split(QLatin1Char('_'));
    // The size is tested before part 2 is read, and -1 makes a short token fail the check that
    // follows.
    const int idx = parts.size() >= 3 ? PositiveInt(parts.at(2)) : -1;
    if (parts.size() < 3 || parts.at(0) != QLatin1String("plus") || idx < 1)
        return BadRequest(QStringLiteral("Paiement"), QStringLiteral("La confirmation de paiement est illisible."));
    const auto order = m_store.order(r.query.value(QStringLiteral("ref")));
    // The reference alone is not enough: number and position in the token must be those of the
    // order.
    if (!order || order->digits != parts.at(1) || order->idx != idx)
        return HtmlReply(ErrorPageHtml(QStringLiteral("Paiement"),
                                       QStringLiteral("Aucun paiement ne correspond à cette confirmation.")),
                         404);
    Subscriber s;
    QString kind;
    // The position is resolved again, and orderedRecord may fall back to the first record.
    // Comparing the subscriber's id ensures that the details shown belong to the subscriber who
    // was paid for, even if the records have changed since.
    if (!orderedRecord(order->digits, order->idx, &s, &kind) || s.id != order->subscriberId)
        return HtmlReply(ErrorPageHtml(QStringLiteral("Paiement"),
                                       QStringLiteral("L'abonné de cette commande n'est plus répertorié.")),
                         404);
    // The full form with former holders, as the code has paid for the details.
    const QString record = MergedRecord(s, kind, m_store.formerHolders(s.id));
    // Scrambled like the lookup replies and placed in an HTML comment at the end of the page,
    // where a browser does not display it.
    const QString embedded = QString::fromLatin1(CrypteXorBytes(ToCp1252(record), -1));
    return HtmlReply(PageHtml(
        title, QStringLiteral("<p class=\"ok\">Votre code a été accepté. Merci !</p>"
                              "<div class=\"cadre\"><b>%1</b><br>%2<br>%3 %4<br>Tél. : %5</div>"
                              "<p>Les informations complémentaires sont affichées dans la fiche du résultat.</p>"
                              "<!--1036%6//-->")
                   .arg(Esc(s.name), EscLines(s.address), Esc(s.postcode), Esc(s.town), Esc(s.grouped()), embedded)));
}

// ---- batch and e-mail forms ---------------------------------------------------------

PageReply Pages::traitementAuto(const PageRequest &r)
{
    // Only explains and confirms the batch run: nothing is looked up or charged here, and the
    // answer depends on the query alone.
    const QString title = QStringLiteral("Traitement automatique d'un fichier");
    if (r.query.value(QStringLiteral("OK")).compare(QLatin1String("OK"), Qt::CaseInsensitive) == 0) {
        // Despite its name, first=1 selects every record of each number; without it, just the
        // first record is taken. The two buttons below rely on this reading.
        const bool all = r.query.value(QStringLiteral("first")) == QLatin1String("1");
        return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"ok\">Traitement confirmé (%1).</p>"
                                                        "<p>Choisissez le fichier de numéros à traiter.</p>")
                                             .arg(all ? QStringLiteral("toutes les fiches de chaque numéro")
                                                      : QStringLiteral("première fiche de chaque numéro"))));
    }
    return HtmlReply(PageHtml(
        title,
        QStringLiteral("<p>Trivane recherche un à un les numéros d'un fichier texte (un numéro par ligne) et "
                       "écrit les abonnés trouvés dans un fichier de résultat placé à côté.</p>"
                       "<div class=\"cadre\"><p><b>Coût : 1 unité par numéro traité.</b> Les numéros non "
                       "répertoriés ne sont pas décomptés. Pour lancer le traitement, votre compte doit disposer "
                       "d'au moins autant d'unités Compte ou Abonnement que de numéros valides.</p>"
                       "<p>%1 %2</p></div>")
            .arg(Button(QStringLiteral("traitement_auto.asp?OK=OK"), QStringLiteral("Première fiche seulement")),
                 Button(QStringLiteral("traitement_auto.asp?OK=OK&first=1"), QStringLiteral("Toutes les fiches"), true))));
}

PageReply Pages::envoyerMail(const PageRequest &r)
{
    // Shows a form for sending one record by e-mail, stores the message, then redirects to a short
    // result page. The record itself arrives in the query as a semicolon-separated line.
    const QString title = QStringLiteral("Envoyer le résultat par email");
    // OK and KO are tested before the record because the redirects below carry nothing else;
    // further down they would be rejected for lacking a record.
    if (r.query.value(QStringLiteral("OK")) == QLatin1String("OK"))
        return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"ok\">Votre message a bien été envoyé.</p>")));
    if (r.query.value(QStringLiteral("KO")) == QLatin1String("KO"))
        return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"erreur\">L'adresse e-mail indiquée n'est pas "
                                                        "valide : le message n'a pas été envoyé.</p>")));
    const QString resultat = r.query.value(QStringLiteral("resultat"));
    const QStringList fields = resultat.split(QLatin1Char(';'));
    // The form shows fields 1 and 5, the name and the number, so at least six fields are needed.
    if (resultat.trimmed().isEmpty() || fields.size() < 6)
        return BadRequest(title, QStringLiteral("Aucun résultat à envoyer : la fiche est absente ou incomplète."));
    const QString login = r.query.value(QStringLiteral("login"));
    // The presence of the address marks a submission; without it the form is shown.
    if (r.query.has(QStringLiteral("email"))) {
        const QString recipient = r.query.value(QStringLiteral("email")).trimmed();
        if (!IsEmail(recipient))
            return Redirect(QStringLiteral("envoyer_mail.asp?KO=KO"));
        // Keeps the record as received and its readable text. The redirect that follows means that
        // reloading the last page does not store the message twice.
        m_store.addOutbox(login, recipient, resultat, RecordText(fields));
        return Redirect(QStringLiteral("envoyer_mail.asp?OK=OK"));
    }
    // The record goes back into a hidden field so that the submission still contains it; Esc
    // protects its quotes and its "<br />" marks in the attribute.
    return HtmlReply(PageHtml(
        title, QStringLiteral("<p>Fiche de <b>%1</b> (%2).</p><div class=\"cadre\"><form method=\"get\" "
                              "action=\"envoyer_mail.asp\"><input type=\"hidden\" name=\"login\" value=\"%3\">"
                              "<input type=\"hidden\" name=\"resultat\" value=\"%4\">"
                              "<p>Adresse e-mail du destinataire :<br><input type=\"text\" name=\"email\" size=\"34\" "
                              "maxlength=\"254\"></p><p><input class=\"bouton\" type=\"submit\" value=\"Envoyer\"></p>"
                              "</form></div>")
                   .arg(Esc(fields.value(1)), Esc(fields.value(5)), Esc(login), Esc(resultat))));
}

PageReply Pages::boiteEnvoi(const PageRequest &)
{
    QString rows;
    // Shows at most 50 stored messages. They hold text taken from requests, hence the escaping of
    // each cell, and the pre element keeps the line breaks that RecordText wrote.
    for (const OutboxMessage &m : m_store.outbox(50))
        rows += QStringLiteral("<tr><td>%1</td><td>%2</td><td>%3</td><td><pre>%4</pre></td></tr>")
                    .arg(Esc(m.at), Esc(m.login), Esc(m.recipient), Esc(m.body));
    return HtmlReply(PageHtml(
        QStringLiteral("Boîte d'envoi (démonstration)"),
        QStringLiteral("<p class=\"note\">Aucun courrier ne quitte ce service : les messages sont conservés ici.</p>"
                       "<table><tr><th>Date</th><th>Compte</th><th>Destinataire</th><th>Message</th></tr>%1</table>")
            .arg(rows.isEmpty() ? QStringLiteral("<tr><td colspan=\"4\">Aucun message.</td></tr>") : rows)));
}

// ---- print --------------------------------------------------------------------------

PageReply Pages::print(const PageRequest &r)
{
    // Prints one record named by a scrambled token of three parts, for example "0123456789_2_P":
    // the number, the position counted from 1, and P or S. P asks for the bought details, S for
    // the record without them.
    const QString title = QStringLiteral("Impression");
    QByteArray plain;
    const QByteArray token = r.query.value(QStringLiteral("DATAS")).toLatin1();
    if (token.isEmpty() || !DecrypteXorBytes(token, &plain))
        return BadRequest(title, QStringLiteral("Le lien d'impression est invalide : la fiche ne peut pas être imprimée."));
    const QStringList parts = FromCp1252(plain).split(QLatin1Char('_'));
    // A token with another number of parts leaves digits empty, so the test below stops before it
    // reads part 2.
    const QString digits = parts.size() == 3 ? NumberDigits(parts.at(0)) : QString();
    const int position = parts.size() == 3 ? PositiveInt(parts.at(1)) : -1;
    // Comparing digits with the part itself requires the number without separators: "01 23 45 67
    // 89" would pass NumberDigits but is refused here.
    if (digits.isEmpty() || digits != parts.at(0) || position < 1
        || (parts.at(2) != QLatin1String("P") && parts.at(2) != QLatin1String("S")))
        return BadRequest(title, QStringLiteral("Le lien d'impression est invalide : la fiche ne peut pas être imprimée."));
    Subscriber s;
    QString kind;
    if (!orderedRecord(digits, position, &s, &kind))
        return HtmlReply(ErrorPageHtml(title, QStringLiteral("Aucun abonné n'est répertorié sous le %1.").arg(Grouped(digits))), 404);

    // The token is not a secret (anyone can build one), so bought details are
    // printed only for an account this request identifies by itself.
    bool details = false;
    if (parts.at(2) == QLatin1String("P")) {
        const Identity id = identify(r, false);
        // hasBought is asked only for a confirmed account, since id.account is not filled when
        // nobody was identified.
        details = id.status == Ident::Ok && m_store.hasBought(id.account.id, s.id);
    }
    // Goes through the text form so that RecordText gets the same 19 positions as elsewhere. Clean
    // has removed semicolons from the text fields, so the split gives back exactly those fields.
    QStringList fields = RecordLine(s, kind, details).split(QLatin1Char(';'));
    // Appends the former holders as fields 19 and up, in the layout MergedRecord uses. They are
    // added to the list after the split, so a semicolon in them cannot break the record.
    if (details)
        for (const FormerHolder &f : m_store.formerHolders(s.id))
            fields << f.name + kCrLf + QString(f.address).replace(QStringLiteral("<br />"), kCrLf) + kCrLf + f.postcode
                    + QLatin1Char(' ') + f.town;
    QString rows;
    // Drops the first line, the name, which the page prints in bold above. Each line is escaped
    // before its <br> is added.
    for (const QString &line : RecordText(fields).split(QLatin1Char('\n')).mid(1))
        rows += Esc(line) + QStringLiteral("<br>");
    QString note;
    // Explains why the flags' details are missing when the token asked for them but this request's
    // account has not bought them.
    if (parts.at(2) == QLatin1String("P") && !details)
        note = QStringLiteral("<p class=\"note\">Les informations complémentaires ne s'impriment que depuis le "
                              "compte qui les a achetées.</p>");
    return HtmlReply(PageHtml(
        QStringLiteral("Olmero Pro - Fiche abonné"),
        QStringLiteral("<div class=\"cadre\" style=\"max-width:480px\"><p style=\"font-size:14px\"><b>%1</b></p><p>%2</p></div>"
                       "%3<p class=\"note\">Fiche n° %4 du résultat, imprimée depuis Olmero Pro.</p>"
                       "<p><a class=\"bouton\" href=\"#\" onclick=\"window.print();return false;\">Imprimer</a></p>")
            .arg(Esc(s.name), rows, note, QString::number(position))));
}

// ---- map and street view ------------------------------------------------------------

PageReply Pages::map(const PageRequest &r)
{
    const QString address = r.query.value(QStringLiteral("adresse"));
    // A missing or unreadable result number is shown as 1.
    const int resultNum = PositiveInt(r.query.value(QStringLiteral("ResultNum")), 1);
    // Without an address the map is still drawn, with no marker.
    if (address.trimmed().isEmpty())
        return HtmlReply(ViewPage(QStringLiteral("Plan"), FranceSvg({}, false, 0, 0, {})
                                      + QStringLiteral("<p class=\"adresse note\">Aucune adresse à afficher.</p>")));
    const ParsedAddress a = ParseMapAddress(address);
    double lon = 0, lat = 0;
    // When this fails, lon and lat stay 0, but placed also tells FranceSvg to leave the marker
    // out, so the zeros are not drawn.
    const bool placed = PlaceTown(a.postcode, a.town, &lon, &lat);
    QString text;
    for (const QString &line : a.streetLines)
        text += Esc(line) + QStringLiteral(", ");
    // Trimming removes the space left when there is no postcode.
    text += Esc((a.postcode + QLatin1Char(' ') + a.town).trimmed());
    // The marker bears the same number as the address line, which ties the two together. An
    // address that could not be placed keeps its text and gets a note under the map.
    return HtmlReply(ViewPage(
        QStringLiteral("Plan"),
        QStringLiteral("<p class=\"adresse\"><b>%1</b> %2</p>").arg(QString::number(resultNum), text)
            + FranceSvg(QString::number(resultNum), placed, lon, lat, a.town)
            + (placed ? QString() : QStringLiteral("<p class=\"adresse note\">Adresse non localisée sur la carte.</p>"))));
}

PageReply Pages::streetView(const PageRequest &r)
{
    // Draws an invented street for an address; the address is the seed of the drawing, so it looks
    // the same on each visit.
    const QString address = r.query.value(QStringLiteral("adresse"));
    if (address.trimmed().isEmpty())
        return HtmlReply(ViewPage(QStringLiteral("Vue 3D"),
                                  StreetSvg({}, QStringLiteral("Olmero Pro"), QStringLiteral("vide"))
                                      + QStringLiteral("<p class=\"adresse note\">Aucune adresse à afficher.</p>")));
    const ParsedAddress a = ParseMapAddress(address);
    QString streetLine;
    // Takes the first line that begins with a digit, as it is likely to hold the house number: of
    // "Résidence X" and "12 rue Y" the second is chosen. The empty test protects the access to the
    // first character.
    for (const QString &line : a.streetLines)
        if (streetLine.isEmpty() && !line.isEmpty() && line.at(0).isDigit())
            streetLine = line;
    // Falls back to the last street line. With no lines at all the index is -1, for which value()
    // returns an empty string, and the sign then reads "Adresse inconnue".
    if (streetLine.isEmpty())
        streetLine = a.streetLines.value(a.streetLines.size() - 1);
    // Serves both as the second line of the street sign and as the end of the caption.
    const QString place = (a.postcode + QLatin1Char(' ') + a.town).trimmed();
    QString text;
    for (const QString &line : a.streetLines)
        text += Esc(line) + QStringLiteral(", ");
    return HtmlReply(ViewPage(QStringLiteral("Vue 3D"),
                              StreetSvg(streetLine, place, address)
                                  + QStringLiteral("<p class=\"adresse\">%1%2</p>").arg(text, Esc(place))));
}

PageReply Pages::homeMap(const PageRequest &)
{
    QString dots;
    // These eight codes are also among the grey dots of FranceSvg. The larger orange circles are
    // added after those and cover them. As there, each code must exist in the table, because d is
    // not tested.
    for (const char *code : {"75", "13", "69", "31", "33", "59", "44", "67"}) {
        const Departement *d = FindDepartement(QString::fromLatin1(code));
        const QPointF p = FranceMap::Project(d->lon, d->lat);
        dots += QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"3\" fill=\"#e87716\" opacity=\"0.8\"/>")
                    .arg(p.x(), 0, 'f', 1).arg(p.y(), 0, 'f', 1);
    }
    // As the map page: a column as tall as the view, the texts take what
    // they need whatever the fonts, the map the rest, so the last line is
    // never pushed below the view (424 x 285 in the window).
    const QString column = QStringLiteral(
        "<style>html,body{height:100%}"
        "body{margin:0;padding:4px;box-sizing:border-box;display:flex;flex-direction:column}"
        "body>p{flex:none}</style>");
    // Uses PageHtml for its title, and so has to pass the column layout itself: FranceSvg sizes
    // its drawing by the flex column that ViewPage would otherwise supply. The extra style follows
    // the common one and overrides its body margin.
    return HtmlReply(PageHtml(
        QStringLiteral("Bienvenue sur Olmero Pro"),
        QStringLiteral("<p>Saisissez un numéro de téléphone (4, 6 ou 10 chiffres) pour identifier son titulaire "
                       "et le localiser sur la carte.</p>")
            + FranceSvg({}, false, 0, 0, {}, dots)
            + QStringLiteral("<p class=\"note\">Service de démonstration : les abonnés sont fictifs, les villes "
                             "réelles.</p>"),
        Site::Application, column));
}

PageReply Pages::homeStreet(const PageRequest &)
{
    // A fixed seed, so the welcome picture does not change. The text is split like a real address:
    // the door shows 1 and the sign the rest.
    return HtmlReply(ViewPage(QStringLiteral("Vue 3D"),
                              StreetSvg(QStringLiteral("1 place Olmero Pro"), QStringLiteral("L'annuaire inversé"),
                                        QStringLiteral("accueil"))));
}

// ---- information pages --------------------------------------------------------------

PageReply Pages::about(const PageRequest &r)
{
    // The installed version is what the caller states in v; it is displayed but not compared with
    // the current one.
    const QString v = r.query.value(QStringLiteral("v")).trimmed();
    return HtmlReply(PageHtml(
        QStringLiteral("À propos de Trivane"),
        QStringLiteral("<p>Trivane, le logiciel de l'annuaire inversé Olmero Pro.</p>"
                       "<div class=\"cadre\">Version installée : <b>%1</b><br>Dernière version : <b>%2</b></div>"
                       "<p class=\"note\">Service de démonstration. Données des communes : Etalab, "
                       "« découpage administratif » (licence MIT).</p>")
            .arg(v.isEmpty() ? QStringLiteral("inconnue") : Esc(v), Esc(m_options.versionPage))));
}

PageReply Pages::legal(const PageRequest &)
{
    return HtmlReply(PageHtml(
        QStringLiteral("Mentions légales"),
        QStringLiteral("<p><b>Olmero Pro</b> - service de démonstration de l'annuaire inversé.</p>"
                       "<h2>Données</h2><p>Les abonnés, leurs numéros, noms et adresses sont fictifs, produits par "
                       "un générateur. Les noms et codes postaux des communes proviennent des données publiques "
                       "d'Etalab (paquet « @etalab/decoupage-administratif » 6.0.0, licence MIT).</p>"
                       "<h2>Vie privée</h2><p>Les mots de passe sont conservés sous forme d'empreinte salée et lente "
                       "(PBKDF2) ; aucun "
                       "courrier électronique n'est réellement envoyé.</p>"
                       "<h2>Opposition au démarchage</h2><p>Les abonnés opposés au démarchage sont signalés dans "
                       "chaque fiche.</p>")));
}

PageReply Pages::share(const PageRequest &r)
{
    // Shows the invitation form and stores a valid submission in the same outbox as the records
    // sent by e-mail.
    const QString title = QStringLiteral("Partager Olmero Pro");
    QString message;
    if (r.query.has(QStringLiteral("email"))) {
        const QString email = r.query.value(QStringLiteral("email")).trimmed();
        if (IsEmail(email)) {
            // Stored without a login or a record. The text is cut to 1000 characters here as well,
            // because the form's maxlength binds only the browser.
            m_store.addOutbox(QString(), email, QString(),
                              QStringLiteral("Un collègue vous recommande Olmero Pro, l'annuaire inversé.\n")
                                  + r.query.value(QStringLiteral("message")).left(1000));
            return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"ok\">Merci ! Votre invitation a été "
                                                            "envoyée à %1.</p>").arg(Esc(email))));
        }
        // Falls through to the form, which is shown again under this message with empty fields.
        message = QStringLiteral("<p class=\"erreur\">Cette adresse e-mail n'est pas valide.</p>");
    }
    return HtmlReply(PageHtml(
        title, message + QStringLiteral(
                             "<p>Faites découvrir Olmero Pro à un collègue.</p><div class=\"cadre\"><form method=\"get\" "
                             "action=\"partager.asp\"><p>Son adresse e-mail :<br><input type=\"text\" name=\"email\" "
                             "size=\"32\" maxlength=\"254\"></p><p>Votre message (facultatif) :<br><textarea "
                             "name=\"message\" rows=\"3\" cols=\"34\" maxlength=\"1000\"></textarea></p>"
                             "<p><input class=\"bouton\" type=\"submit\" value=\"Envoyer l'invitation\"></p></form></div>")));
}

PageReply Pages::report(const PageRequest &r)
{
    // Takes a problem report. The description is required, while the e-mail may be left empty but
    // must be valid when given.
    const QString title = QStringLiteral("Signaler un problème");
    QString message;
    if (r.query.has(QStringLiteral("description"))) {
        const QString description = r.query.value(QStringLiteral("description")).trimmed();
        const QString email = r.query.value(QStringLiteral("email")).trimmed();
        if (description.isEmpty())
            message = QStringLiteral("<p class=\"erreur\">Décrivez le problème rencontré.</p>");
        else if (!email.isEmpty() && !IsEmail(email))
            message = QStringLiteral("<p class=\"erreur\">Cette adresse e-mail n'est pas valide.</p>");
        else {
            // Cut to the 4000 characters that the form allows, since a request can be made without
            // the form.
            m_store.addReport(QStringLiteral("probleme"), email, description.left(4000));
            return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"ok\">Merci, votre signalement a été "
                                                            "enregistré.</p>")));
        }
    }
    return HtmlReply(PageHtml(
        title, message + QStringLiteral(
                             "<div class=\"cadre\"><form method=\"get\" action=\"signalerprobleme.asp\">"
                             "<p>Problème rencontré :<br><textarea name=\"description\" rows=\"4\" cols=\"36\" "
                             "maxlength=\"4000\"></textarea></p><p>Votre e-mail (facultatif) :<br><input type=\"text\" "
                             "name=\"email\" size=\"32\" maxlength=\"254\"></p><p><input class=\"bouton\" "
                             "type=\"submit\" value=\"Envoyer\"></p></form></div>")));
}

PageReply Pages::index(const PageRequest &)
{
    return HtmlReply(PageHtml(
        QStringLiteral("Olmero Pro - service de démonstration"),
        QStringLiteral("<p>Ce service répond aux pages utilisées par Trivane.</p><ul>"
                       "<li><a href=\"accueil_gm.asp\">Accueil</a></li>"
                       "<li><a href=\"ResultatBox.asp?num=01%2023%2045%2067%2089&amp;indicatif=0123&amp;login=DEMO&amp;mdp=demo\">"
                       "Recherche du 01 23 45 67 89</a> (réponse brouillée sauf avec --plain)</li>"
                       "<li><a href=\"verifuser.asp?Login=DEMO\">Unités du compte DEMO</a></li>"
                       "<li><a href=\"traitement_auto.asp\">Traitement automatique</a></li>"
                       "<li><a href=\"boite_envoi.asp\">Boîte d'envoi</a></li>"
                       "<li><a href=\"/site/\">Site public</a></li></ul>")));
}

// ---- public site --------------------------------------------------------------------

namespace {

// The login form shared by the account and order pages. The login typed before is filled in again,
// the password is not, and an empty error leaves out the message. The error is added outside the
// arg call, so a percent sign in it cannot be taken for a placeholder.
QString LoginForm(const QString &action, const QString &login, const QString &error)
{
    return (error.isEmpty() ? QString() : QStringLiteral("<p class=\"erreur\">%1</p>").arg(Esc(error)))
        + QStringLiteral("<div class=\"cadre\"><form method=\"get\" action=\"%1\"><table>"
                         "<tr><td>Identifiant</td><td><input type=\"text\" name=\"login\" value=\"%2\" maxlength=\"40\"></td></tr>"
                         "<tr><td>Mot de passe</td><td><input type=\"password\" name=\"mdp\" maxlength=\"200\"></td></tr>"
                         "</table><p><input class=\"bouton\" type=\"submit\" value=\"Connexion\"></p></form></div>"
                         "<p>Pas encore de compte ? <a href=\"/site/pro/inscription.asp\">Inscrivez-vous</a>.</p>")
              .arg(Esc(action), Esc(login));
}

QString UnitsTable(const QList<UnitLine> &units)
{
    QString rows;
    for (const UnitLine &u : units) {
        // Three kinds have their own label; a kind not named here falls under "Offertes", so a new
        // kind needs a branch of its own.
        QString label = u.kind == QLatin1String("COMMANDE") ? QStringLiteral("Unités Compte")
            : u.kind == QLatin1String("ABONNEMENT")         ? QStringLiteral("Unités « Jour » Abonnement")
            : u.kind == QLatin1String("ESSAI")              ? QStringLiteral("Unités « Jour » Gratuites")
                                                            : QStringLiteral("Unités Compte Offertes");
        // The end date is shown for whatever kind has one, where verifUser sends it for ABONNEMENT
        // only.
        if (!u.endDate.isEmpty())
            label += QStringLiteral(" (fin : %1)").arg(u.endDate);
        rows += QStringLiteral("<tr><th>%1</th><td><b>%2</b></td></tr>").arg(Esc(label), QString::number(u.units));
    }
    return QStringLiteral("<table>%1</table>").arg(rows.isEmpty() ? QStringLiteral("<tr><td>Aucune unité.</td></tr>") : rows);
}

} // namespace

PageReply Pages::siteHome(const PageRequest &)
{
    return HtmlReply(PageHtml(
        QStringLiteral("Olmero Pro - l'annuaire inversé des professionnels"),
        QStringLiteral("<p>Identifiez en un instant le titulaire d'un numéro de téléphone : nom, adresse, activité, "
                       "et, sur demande, e-mail, SIRET, code NAF et anciens titulaires.</p>"
                       "<div class=\"cadre\"><p>%1 %2 %3</p></div>"
                       "<p class=\"note\">Service de démonstration : les abonnés sont fictifs.</p>")
            .arg(Button(QStringLiteral("/site/pro/inscription.asp"), QStringLiteral("Inscription")),
                 Button(QStringLiteral("/site/pro/espacepro.asp"), QStringLiteral("Espace pro"), true),
                 Button(QStringLiteral("/site/pro/commande.asp"), QStringLiteral("Commander des unités"), true)),
        Site::Public));
}

PageReply Pages::siteSpace(const PageRequest &r)
{
    const QString title = QStringLiteral("Mon espace pro");
    const QString login = r.query.value(QStringLiteral("login")).trimmed();
    // Asks for a login before identifying. Since login is not empty from here on, identify works
    // in login mode and cannot return WrongAddress, so the two tests below leave only a confirmed
    // account.
    if (login.isEmpty())
        return HtmlReply(PageHtml(title, LoginForm(QStringLiteral("espacepro.asp"), {}, {}), Site::Public));
    const Identity id = identify(r, true);
    if (id.status == Ident::Unknown)
        return HtmlReply(PageHtml(title, LoginForm(QStringLiteral("espacepro.asp"), login,
                                                   QStringLiteral("Identifiant ou mot de passe incorrect.")),
                                  Site::Public),
                         403);
    // The password was right but the account is not confirmed yet, so the page leads to the
    // confirmation step instead of showing units.
    if (id.status == Ident::AwaitingConfirmation)
        return HtmlReply(PageHtml(title, QStringLiteral("<p>Votre compte <b>%1</b> attend sa validation.</p><p>%2</p>")
                                             .arg(Esc(id.account.login),
                                                  Button(QStringLiteral("/confirmation.asp?login=") + UrlEncode(id.account.login),
                                                         QStringLiteral("Valider mon compte"))),
                                  Site::Public));
    return HtmlReply(PageHtml(
        title,
        QStringLiteral("<p>Bonjour <b>%1</b>.</p><h2>Vos unités</h2>%2<p>Fiches détaillées achetées : <b>%3</b></p>"
                       "<p>%4</p><h2>Téléchargement</h2><p>Trivane version %5 est à jour.</p>")
            .arg(Esc(id.account.login), UnitsTable(m_store.units(id.account.id)),
                 QString::number(m_store.purchaseCount(id.account.id)),
                 Button(QStringLiteral("/site/pro/commande.asp?login=") + UrlEncode(id.account.login),
                        QStringLiteral("Commander des unités")),
                 Esc(m_options.versionPage)),
        Site::Public));
}

PageReply Pages::siteOrder(const PageRequest &r)
{
    const QString title = QStringLiteral("Commander des unités");
    const QString login = r.query.value(QStringLiteral("login")).trimmed();
    // A link from another page brings the login without a password: the form then appears with the
    // login filled in and no error, because nothing has been tried yet.
    if (login.isEmpty() || !r.query.has(QStringLiteral("mdp")))
        return HtmlReply(PageHtml(title, LoginForm(QStringLiteral("commande.asp"), login, {}), Site::Public));
    const Identity id = identify(r, true);
    if (id.status == Ident::Unknown)
        return HtmlReply(PageHtml(title, LoginForm(QStringLiteral("commande.asp"), login,
                                                   QStringLiteral("Identifiant ou mot de passe incorrect.")),
                                  Site::Public),
                         403);
    if (id.status == Ident::AwaitingConfirmation)
        return HtmlReply(PageHtml(title, QStringLiteral("<p>Validez d'abord votre compte : "
                                                        "<a href=\"/confirmation.asp?login=%1\">validation</a>.</p>")
                                             .arg(Esc(UrlEncode(id.account.login))),
                                  Site::Public));
    // Zero stands for no offer chosen, and also for an unreadable or negative value. Those show
    // the offers without a message, while pack=200 gets "Cette offre n'existe pas" above them.
    const int pack = PositiveInt(r.query.value(QStringLiteral("pack")), 0);
    if (pack == 100 || pack == 500 || pack == 1000) {
        // The units are added before the table is read for the page, so the new total is
        // displayed.
        m_store.addUnits(id.account.id, QStringLiteral("COMMANDE"), pack);
        return HtmlReply(PageHtml(title, QStringLiteral("<p class=\"ok\">Votre compte a été crédité de %1 unités "
                                                        "(démonstration, rien n'est facturé).</p>%2")
                                             .arg(QString::number(pack), UnitsTable(m_store.units(id.account.id))),
                                  Site::Public));
    }
    QString offers;
    // Each offer is a form of its own. The next request is identified again from its query, so
    // login and password must go with the pack.
    for (const int n : {100, 500, 1000})
        offers += QStringLiteral("<form method=\"get\" action=\"commande.asp\" style=\"margin:3px 0\">"
                                 "<input type=\"hidden\" name=\"login\" value=\"%1\"><input type=\"hidden\" name=\"mdp\" value=\"%2\">"
                                 "<input type=\"hidden\" name=\"pack\" value=\"%3\">"
                                 "<input class=\"bouton\" type=\"submit\" value=\"%3 unités\"></form>")
                      .arg(Esc(login), Esc(r.query.value(QStringLiteral("mdp"))), QString::number(n));
    return HtmlReply(PageHtml(
        title, (pack != 0 ? QStringLiteral("<p class=\"erreur\">Cette offre n'existe pas.</p>") : QString())
            + QStringLiteral("<p>Compte <b>%1</b>.</p>%2<h2>Offres</h2><div class=\"cadre\">%3</div>")
                  .arg(Esc(id.account.login), UnitsTable(m_store.units(id.account.id)), offers),
        Site::Public));
}

PageReply Pages::siteSignUp(const PageRequest &r)
{
    const QString title = QStringLiteral("Inscription");
    QString error;
    const QString login = r.query.value(QStringLiteral("login")).trimmed();
    const QString email = r.query.value(QStringLiteral("email")).trimmed();
    // Without the parameter this is the first visit, and the empty form is shown with status 200.
    if (r.query.has(QStringLiteral("login"))) {
        const QString password = r.query.value(QStringLiteral("mdp"));
        bool printable = true;
        for (const QChar c : login)
            printable = printable && c.isPrint();
        // The checks run from the cheapest to the one that writes: lengths and format first, then
        // the search for an existing login, and last the creation. The password is hashed only
        // once the other checks have passed, and a result of 0 from insertAccount means failure.
        if (login.size() < 2 || login.size() > 40 || !printable)
            error = QStringLiteral("L'identifiant doit comporter de 2 à 40 caractères imprimables.");
        else if (password.size() < 4 || password.size() > 200)
            error = QStringLiteral("Le mot de passe doit comporter de 4 à 200 caractères.");
        else if (!IsEmail(email))
            error = QStringLiteral("L'adresse e-mail n'est pas valide.");
        else if (m_store.accountByLogin(login))
            error = QStringLiteral("Cet identifiant est déjà utilisé.");
        else if (m_store.insertAccount(login, HashPassword(password), QString(), email, false,
                                       {{QStringLiteral("ESSAI"), 10, {}}}) == 0)
            error = QStringLiteral("Le compte n'a pas pu être créé.");
        else
            return HtmlReply(PageHtml(
                title, QStringLiteral("<p class=\"ok\">Votre compte %1 a été créé avec 10 unités d'essai.</p>"
                                      "<p>Renseignez-le dans les Options de Trivane, puis validez-le :</p><p>%2</p>")
                           .arg(Esc(login.toUpper()),
                                Button(QStringLiteral("/confirmation.asp?login=") + UrlEncode(login.toUpper()),
                                       QStringLiteral("Valider mon compte"))),
                Site::Public));
    }
    // After an error the form returns with login and e-mail filled in, the password left blank,
    // and status 400 instead of 200.
    return HtmlReply(PageHtml(
        title, (error.isEmpty() ? QString() : QStringLiteral("<p class=\"erreur\">%1</p>").arg(Esc(error)))
            + QStringLiteral("<p>Créez votre compte Olmero Pro : 10 recherches d'essai offertes.</p>"
                             "<div class=\"cadre\"><form method=\"get\" action=\"inscription.asp\"><table>"
                             "<tr><td>Identifiant</td><td><input type=\"text\" name=\"login\" value=\"%1\" maxlength=\"40\"></td></tr>"
                             "<tr><td>Mot de passe</td><td><input type=\"password\" name=\"mdp\" maxlength=\"200\"></td></tr>"
                             "<tr><td>E-mail</td><td><input type=\"text\" name=\"email\" value=\"%2\" maxlength=\"254\"></td></tr>"
                             "</table><p><input class=\"bouton\" type=\"submit\" value=\"Créer mon compte\"></p></form></div>")
                  .arg(Esc(login), Esc(email)),
        Site::Public),
        error.isEmpty() ? 200 : 400);
}
