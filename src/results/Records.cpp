#include "Records.h"

#include <limits>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kLineBreakTag = QStringLiteral("<br />");

// Leading and trailing spaces only, as the service pads its fields with them.
QString TrimSpaces(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text.at(begin) == QLatin1Char(' '))
        ++begin;
    while (end > begin && text.at(end - 1) == QLatin1Char(' '))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

QStringList SplitFields(const QString &record)
{
    return record.split(QLatin1Char(';'));
}

QString Field(const QStringList &fields, int i)
{
    if (i < 0 || i >= fields.size())
        return QString();
    return fields.at(i);
}

int FieldInt16(const QStringList &fields, int i)
{
    // A whole number is an optional sign followed by decimal digits, spaces
    // around it tolerated. Anything else reads as 0. A value beyond the 16-bit
    // range is clamped to it rather than wrapped, so a huge count stays
    // positive (and a huge negative one stays negative).
    const QString text = TrimSpaces(Field(fields, i));
    qsizetype pos = 0;
    bool negative = false;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
        negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    if (pos >= text.size())
        return 0;
    constexpr qint64 kMax = std::numeric_limits<qint16>::max();
    constexpr qint64 kMin = std::numeric_limits<qint16>::min();
    qint64 value = 0;
    for (; pos < text.size(); ++pos) {
        const QChar c = text.at(pos);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        if (value <= -kMin) // saturated already: keep checking the digits only
            value = value * 10 + (c.unicode() - u'0');
    }
    if (negative)
        return int(qMax(kMin, -value));
    return int(qMin(kMax, value));
}

bool IsSubscriberKind(const QStringList &fields)
{
    const QString kind = Field(fields, 0);
    return kind == QLatin1String("TROUVE") || kind == QLatin1String("PROCHE");
}

bool IsRestricted(const QStringList &fields)
{
    const QString f = Field(fields, 12);
    return f == QLatin1String("1") || f == QLatin1String("0");
}

bool FlagTrue(const QStringList &fields, int i)
{
    // "1" true, "0" false; a non-number reads as 0, hence false.
    return FieldInt16(fields, i) != 0;
}

QStringList BuildResultList(const QString &block)
{
    // An empty reply (a failed fetch) is no list at all.
    if (block.isEmpty())
        return QStringList();
    return block.split(kCrLf);
}

int RecordCount(const QStringList &list)
{
    return list.isEmpty() ? 0 : int(list.size() - 1);
}

QString FormerHolderField(const QStringList &ancien)
{
    if (ancien.size() < 5)
        return QString();
    QString street = ancien.at(2);
    street.replace(kLineBreakTag, kCrLf);
    return ancien.at(1) + kCrLf + street + kCrLf + ancien.at(3) + QLatin1Char(' ') + ancien.at(4);
}

QString MergeDetail(const QString &entry, const QString &reply)
{
    const QStringList lines = reply.split(kCrLf);
    const QString &first = lines.first();
    const qsizetype firstSep = first.indexOf(QLatin1Char(';'));
    // A first line without ";" is no record (an empty reply from a failed
    // fetch, a stray word): the entry keeps what it had, whatever its kind,
    // rather than being wiped out by it.
    if (firstSep < 0)
        return entry;

    // The kind is judged on the entry's first field, not on a "PROCHE;"
    // anywhere in the text, so a name or town ending in "PROCHE" does not
    // turn a found subscriber into a nearest number.
    QString merged;
    if (Field(SplitFields(entry), 0) == QLatin1String("PROCHE"))
        merged = QStringLiteral("PROCHE") + first.mid(firstSep);
    else
        merged = first;

    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QStringList fields = SplitFields(lines.at(i));
        if (Field(fields, 0) != QLatin1String("ANCIEN"))
            continue;
        if (fields.size() < 5)
            continue; // an incomplete former holder adds nothing
        merged += QLatin1Char(';') + FormerHolderField(fields);
    }
    return merged;
}

QString AddressBlock(const QStringList &fields)
{
    QString street = Field(fields, 2);
    street.replace(kLineBreakTag, kCrLf);
    return street + kCrLf + Field(fields, 3) + QLatin1Char(' ') + Field(fields, 4);
}

QString ActivityLine(const QStringList &fields)
{
    const QString activity = Field(fields, 7);
    if (TrimSpaces(activity).isEmpty())
        return QString();
    if (activity.toLower().contains(QLatin1String("personne morale ou physique")))
        return QString();
    return QStringLiteral("Activité : ") + activity;
}

bool FaxCaptionShown(const QStringList &fields)
{
    return !TrimSpaces(Field(fields, 6)).isEmpty();
}

QString MapAddressText(const QStringList &fields)
{
    return Field(fields, 2) + QLatin1Char(',') + Field(fields, 3) + QLatin1Char(' ') + Field(fields, 4)
        + QStringLiteral(",France");
}
