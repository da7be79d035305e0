#include "EtatCompte.h"

#include "shell/Internet.h"

#include <limits>
#include <optional>

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The digits of a whole number (optional sign, decimal digits, surrounding
// white space tolerated), without leading zeros; nullopt when the text is not one.
struct WholeNumber {
    bool negative = false;
    QString digits; // at least "0"
};

std::optional<WholeNumber> ReadWholeNumber(const QString &field)
{
    const QString text = field.trimmed();
    qsizetype pos = 0;
    WholeNumber n;
    if (pos < text.size() && (text.at(pos) == QLatin1Char('+') || text.at(pos) == QLatin1Char('-'))) {
        n.negative = text.at(pos) == QLatin1Char('-');
        ++pos;
    }
    if (pos >= text.size())
        return std::nullopt;
    for (qsizetype i = pos; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    while (pos < text.size() - 1 && text.at(pos) == QLatin1Char('0'))
        ++pos;
    n.digits = text.mid(pos);
    if (n.digits == QLatin1String("0"))
        n.negative = false;
    return n;
}

// The value of a whole number, saturated to the 64-bit range; 0 when the
// text is not a whole number.
qint64 WholeNumberValue(const QString &field)
{
    const auto n = ReadWholeNumber(field);
    if (!n)
        return 0;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (QChar c : n->digits) {
        const int d = c.unicode() - u'0';
        if (value > (kMax - d) / 10) {
            value = kMax;
            break;
        }
        value = value * 10 + d;
    }
    return n->negative ? -value : value;
}

qint64 SaturatingAdd(qint64 a, qint64 b)
{
    qint64 sum;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// Units of the kinds that rule out showing the free ones, looked for in the
// lines 0 to last - 1 by plain substring tests.
bool OtherUnitsHeld(const QStringList &lines, int last)
{
    for (int i = 0; i < last && i < lines.size(); ++i) {
        const QString &line = lines.at(i);
        if (line.contains(QLatin1String("ABONNEMENT")) && !line.contains(QLatin1String("ABONNEMENT;0")))
            return true;
        if (line.contains(QLatin1String("COMMANDE")) && !line.contains(QLatin1String("COMMANDE;0")))
            return true;
    }
    return false;
}

CreditLabels LabelsFor(const QStringList &fields)
{
    CreditLabels labels;
    const QString kind = fields.value(0);
    QString caption;
    if (kind == QLatin1String("COMMANDE"))
        caption = QStringLiteral("Unités Compte :");
    else if (kind == QLatin1String("ABONNEMENT"))
        caption = QStringLiteral("Unités \"Jour\" Abonnement :");
    else if (kind == QLatin1String("ESSAI"))
        caption = QStringLiteral("Unités \"Jour\" Gratuites :");
    else if (kind == QLatin1String("GRATUIT"))
        caption = QStringLiteral("Unités Compte Offertes :");
    else
        return labels;

    const QString units = FormatUnits(fields.value(1));
    if (units.isEmpty())
        return labels; // a line that cannot be shown leaves every label blank

    labels.credit = caption;
    labels.units = units;
    // A subscription line that lacks its end date still shows its units;
    // only the end-date label stays hidden.
    if (kind == QLatin1String("ABONNEMENT") && fields.size() > 2) {
        labels.finAbo = QStringLiteral("(Fin abonnement : ") + fields.at(2) + QLatin1Char(')');
        labels.finAboVisible = true;
    }
    return labels;
}

} // namespace

StatusReplyKind ClassifyStatusReply(const QString &reply)
{
    static const char *const kKinds[] = {"COMMANDE", "GRATUIT", "ESSAI", "ABONNEMENT"};
    for (const char *kind : kKinds) {
        if (reply.contains(QLatin1String(kind)))
            return StatusReplyKind::Units;
    }
    if (reply == QLatin1String("COMPTE\r\n"))
        return StatusReplyKind::Compte;
    if (reply == QLatin1String("CONFIRMATION\r\n"))
        return StatusReplyKind::Confirmation;
    return StatusReplyKind::Unusable;
}

QStringList EtatCompteFromReply(const QString &reply)
{
    switch (ClassifyStatusReply(reply)) {
    case StatusReplyKind::Units: {
        QString body = reply;
        if (body.endsWith(kCrLf))
            body.chop(2);
        return body.split(kCrLf);
    }
    case StatusReplyKind::Compte:
        return {QStringLiteral("COMPTE;0")};
    case StatusReplyKind::Confirmation:
        return {QStringLiteral("CONFIRMATION;0")};
    case StatusReplyKind::Unusable:
        break;
    }
    return {QStringLiteral(";")};
}

QString VerifUserAddress(const QString &serviceBase, const QString &mode, const QString &login)
{
    if (mode.isEmpty())
        return QString();
    QString address = serviceBase + QStringLiteral("verifuser.asp");
    if (mode == QLatin1String("2"))
        address += QStringLiteral("?Login=") + EncodeURL(login);
    return address;
}

QString ConfirmationAddress(const QString &serviceBase, const QString &login)
{
    // Encoded: a login holding "&", "#" or "+" would otherwise cut or change the address.
    return serviceBase + QStringLiteral("confirmation.asp?login=") + EncodeURL(login);
}

CreditLabels AfficheCredit(const QStringList &etatCompte, int &indexCredit)
{
    if (etatCompte.isEmpty())
        return CreditLabels();
    const int last = int(qMin<qsizetype>(etatCompte.size() - 1, std::numeric_limits<int>::max() - 1));
    // The wrap happens on reaching the last index; an index from outside the
    // list (a shorter list after a refill) starts again at 0.
    const auto advance = [&] {
        indexCredit = (indexCredit < 0 || indexCredit >= last - 1) ? 0 : indexCredit + 1;
    };

    // Passing over free units may repeat; one pass over the list is enough for
    // every well-formed list, and ends a list whose free-unit lines also name
    // another kind of units.
    const qsizetype attempts = etatCompte.size();
    for (qsizetype attempt = 0; attempt < attempts; ++attempt) {
        advance();
        if (etatCompte.at(indexCredit).isEmpty())
            advance();
        const QStringList fields = etatCompte.at(indexCredit).split(QLatin1Char(';'));
        const QString kind = fields.value(0);
        const bool freeUnits = kind == QLatin1String("ESSAI") || kind == QLatin1String("GRATUIT");
        if (freeUnits && last >= 2 && OtherUnitsHeld(etatCompte, last))
            continue;
        return LabelsFor(fields);
    }
    return CreditLabels();
}

QString FormatUnits(const QString &field)
{
    const auto n = ReadWholeNumber(field);
    if (!n)
        return QString();
    const QString &digits = n->digits;
    QString out;
    out.reserve(digits.size() + digits.size() / 3 + 1);
    if (n->negative)
        out.append(QLatin1Char('-'));
    for (qsizetype i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out.append(QLatin1Char(' '));
        out.append(digits.at(i));
    }
    return out;
}

qint64 BatchUnits(const QStringList &etatCompte, bool *accountMissing)
{
    if (accountMissing)
        *accountMissing = false;
    qint64 total = 0;
    for (const QString &line : etatCompte) {
        if (line.isEmpty())
            continue;
        if (line == QLatin1String("COMPTE;0") && accountMissing)
            *accountMissing = true;
        const QStringList fields = line.split(QLatin1Char(';'));
        const QString kind = fields.value(0);
        if (kind == QLatin1String("COMMANDE") || kind == QLatin1String("ABONNEMENT"))
            total = SaturatingAdd(total, WholeNumberValue(fields.value(1)));
    }
    return total;
}
