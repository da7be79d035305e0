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

// Positions of the fields of a subscriber record and of an "ANCIEN" line.
// Nothing outside this file counts fields.
enum : int {
    kKind = 0,
    kName = 1,
    kStreet = 2,
    kPostcode = 3,
    kTown = 4,
    kNumber = 5,
    kFax = 6,
    kActivity = 7,
    kFirstDetail = 8,  // 8 to 15 the details, 16 the former-holder flag
    kFormDecider = 12, // exactly "1" or "0": the restricted form
    kDetailCost = 17,
    kMarketingOptOut = 18,
    kFirstFormerHolder = 19,
};
constexpr int kRowFields = 12; // fields a line needs to be a row of the batch result file

bool FlagTrue(const QStringList &fields, int i)
{
    // "1" true, "0" false; a non-number reads as 0, hence false.
    return FieldInt16(fields, i) != 0;
}

QString StreetLines(QString street)
{
    return street.replace(kLineBreakTag, kCrLf);
}

} // namespace

QString FormerHolder::name() const
{
    return text.section(kCrLf, 0, 0);
}

QStringList FormerHolder::addressLines() const
{
    QStringList lines = text.split(kCrLf);
    lines.removeFirst();
    return lines;
}

QStringList SubscriberRecord::addressLines() const
{
    return addressBlock().split(kCrLf);
}

QString SubscriberRecord::addressBlock() const
{
    return StreetLines(street) + kCrLf + postcode + QLatin1Char(' ') + town;
}

QString SubscriberRecord::activityLine() const
{
    const QString shown = shownActivity();
    return shown.isEmpty() ? QString() : QStringLiteral("Activité : ") + shown;
}

QString SubscriberRecord::shownActivity() const
{
    if (TrimSpaces(activity).isEmpty())
        return QString();
    if (activity.toLower().contains(QLatin1String("personne morale ou physique")))
        return QString();
    return activity;
}

bool SubscriberRecord::faxShown() const
{
    return !TrimSpaces(fax).isEmpty();
}

QString SubscriberRecord::mapAddress() const
{
    return street + QLatin1Char(',') + postcode + QLatin1Char(' ') + town + QStringLiteral(",France");
}

SubscriberRecord ReadRecord(const QString &line)
{
    const QStringList f = SplitFields(line);
    SubscriberRecord r;
    r.kind = Field(f, kKind);
    r.name = Field(f, kName);
    r.street = Field(f, kStreet);
    r.postcode = Field(f, kPostcode);
    r.town = Field(f, kTown);
    r.number = Field(f, kNumber);
    r.fax = Field(f, kFax);
    r.activity = Field(f, kActivity);
    const QString form = Field(f, kFormDecider);
    r.restricted = form == QLatin1String("1") || form == QLatin1String("0");
    r.marketingOptOut = FieldInt16(f, kMarketingOptOut);
    if (r.restricted) {
        for (int i = 0; i < kRecordDetailCount; ++i)
            r.held[size_t(i)] = FlagTrue(f, kFirstDetail + i);
        r.hasDetailCost = f.size() > kDetailCost;
        r.detailCost = FieldInt16(f, kDetailCost);
        r.detailCostText = Field(f, kDetailCost);
        return r;
    }
    for (int i = 0; i < kRecordValueCount; ++i) {
        r.values[size_t(i)] = Field(f, kFirstDetail + i);
        r.held[size_t(i)] = !r.values[size_t(i)].isEmpty();
    }
    for (qsizetype i = kFirstFormerHolder; i < f.size(); ++i)
        r.formerHolders.append(FormerHolder{f.at(i)});
    r.held[DetailAncienProprio] = !r.formerHolders.isEmpty();
    return r;
}

const std::array<DetailCaption, kRecordDetailCount> &DetailCaptions()
{
    // One detail a line: JSON key, restricted panel, full panel, tooltip, whether the full
    // panel also shows the value as its tooltip.
    // clang-format off
    static const std::array<DetailCaption, kRecordDetailCount> captions = {{
        {"email", QStringLiteral("Email"), QStringLiteral("Email :"), QStringLiteral("Email de l'abonné"), true},
        {"siret", QStringLiteral("Siret"), QStringLiteral("Siret :"), QStringLiteral("SIRET de l'entreprise"), false},
        {"naf", QStringLiteral("Code NAF"), QStringLiteral("Code NAF :"), QStringLiteral("Code NAF de l'entreprise"), false},
        {"operateur", QStringLiteral("Opérateur"), QStringLiteral("Opérateur :"), QStringLiteral("Opérateur de l'abonné"), true},
        {"dateMaj", QStringLiteral("Date de MAJ"), QStringLiteral("Date de MAJ :"), QStringLiteral("Date de la dernière mise à jour de l'abonnement téléphonique"), false},
        {"designation", QStringLiteral("Désignation compl."), QStringLiteral("Dés. compl. :"), QStringLiteral("Désignation complémentaire"), true},
        {"typeAbonnement", QStringLiteral("Type abonnement"), QStringLiteral("Type abo. :"), QStringLiteral("Type d'abonnement"), true},
        {"nombreRecherches", QStringLiteral("Nb Recherche"), QStringLiteral("Nb Recherche :"), QStringLiteral("Nombre de recherche effectuée sur ce numéro depuis le 01/01/2010"), false},
        {"anciensProprietaires", QStringLiteral("Anciens propriét."), QStringLiteral("Anciens propriétaires :"), QStringLiteral("Anciens propriétaires de ce numéro de téléphone"), false},
    }};
    // clang-format on
    return captions;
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

QString FormerHolderField(const QString &ancienLine)
{
    const QStringList ancien = SplitFields(ancienLine);
    if (ancien.size() < 5)
        return QString();
    return ancien.at(kName) + kCrLf + StreetLines(ancien.at(kStreet)) + kCrLf + ancien.at(kPostcode) + QLatin1Char(' ')
        + ancien.at(kTown);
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
    if (Field(SplitFields(entry), kKind) == QLatin1String("PROCHE"))
        merged = QStringLiteral("PROCHE") + first.mid(firstSep);
    else
        merged = first;

    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (Field(SplitFields(lines.at(i)), kKind) != QLatin1String("ANCIEN"))
            continue;
        const QString holder = FormerHolderField(lines.at(i));
        if (holder.isEmpty())
            continue; // an incomplete former holder adds nothing
        merged += QLatin1Char(';') + holder;
    }
    return merged;
}

bool IsRowRecord(const QString &line)
{
    // Twelve fields at least: a former holder's line of five gives no row.
    return line.count(QLatin1Char(';')) >= kRowFields - 1;
}
