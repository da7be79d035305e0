#include "NumeroTransmis.h"

#include "GesNum.h"

#include <QByteArray>
#include <QStringList>

namespace {

bool AllDigits(const QString &s)
{
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return !s.isEmpty();
}

// Blanks of every kind (French pages group numbers with no-break and narrow
// no-break spaces), "-" and "."; parentheses stay for the "(0)" rule.
QString WithoutSeparators(const QString &s)
{
    QString out;
    out.reserve(s.size());
    for (QChar c : s)
        if (!c.isSpace() && c != QLatin1Char('-') && c != QLatin1Char('.'))
            out += c;
    return out;
}

QString WithoutParentheses(QString s)
{
    s.remove(QLatin1Char('('));
    s.remove(QLatin1Char(')'));
    return s;
}

// One pass of %XX decoding; a "%" that starts no escape stays, and then
// fails the digit test like any other sign.
QString PercentDecoded(const QString &s)
{
    if (!s.contains(QLatin1Char('%')))
        return s;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(s.toUtf8()));
}

// The country code a "phone-context" parameter gives a local number: its
// digits when it is a "+" form, "" for a domain name or nothing.
QString ContextCountryDigits(const QString &parameters)
{
    for (const QString &p : parameters.split(QLatin1Char(';'))) {
        if (!p.startsWith(QLatin1String("phone-context="), Qt::CaseInsensitive))
            continue;
        const QString value = WithoutParentheses(WithoutSeparators(PercentDecoded(p.mid(14))));
        if (value.startsWith(QLatin1Char('+')))
            return value.mid(1);
    }
    return QString();
}

} // namespace

NumeroTransmis LireNumeroTransmis(const QString &text)
{
    NumeroTransmis r;
    if (text.size() > kNumeroTransmisMax) {
        r.refus = RefusNumero::TropLong;
        return r;
    }
    QString s = text.trimmed();
    QString contextCountry;
    if (s.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive)) {
        s = s.mid(4);
        // "tel://" is not the standard form, but links are written with it.
        if (s.startsWith(QLatin1String("//")))
            s = s.mid(2);
        // A link's parameters (extension, sub-address, context) follow the
        // number after ";": only the context says something about the number.
        const qsizetype semicolon = s.indexOf(QLatin1Char(';'));
        if (semicolon >= 0) {
            contextCountry = ContextCountryDigits(s.mid(semicolon + 1));
            s.truncate(semicolon);
        }
    }
    s = WithoutSeparators(PercentDecoded(s));
    if (s.isEmpty()) {
        r.refus = RefusNumero::Vide;
        return r;
    }

    QString national;
    if (s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1String("00"))) {
        // No French number of 4, 6 or 10 digits starts with 00: it is the
        // international prefix, as "+" is.
        QString rest = s.mid(s.startsWith(QLatin1Char('+')) ? 1 : 2);
        if (rest.startsWith(QLatin1Char('('))) { // +(33) 1 23 ...
            const qsizetype close = rest.indexOf(QLatin1Char(')'));
            if (close > 0)
                rest = rest.mid(1, close - 1) + rest.mid(close + 1);
        }
        if (!rest.startsWith(QLatin1String("33"))) {
            r.refus = rest.isEmpty() || !rest.at(0).isDigit() ? RefusNumero::Invalide : RefusNumero::Etranger;
            return r;
        }
        rest = rest.mid(2);
        // "+33 (0)1 23 45 67 89": the trunk digit shown for national callers.
        if (rest.startsWith(QLatin1String("(0)")))
            rest = rest.mid(3);
        rest = WithoutParentheses(rest);
        if (!AllDigits(rest)) {
            r.refus = RefusNumero::Invalide;
            return r;
        }
        // Nine digits after the code; ten when the trunk 0 was written
        // without its parentheses ("+33 01 23 45 67 89"), a common slip.
        if (rest.size() == 9 && rest.at(0) != QLatin1Char('0'))
            national = QLatin1Char('0') + rest;
        else if (rest.size() == 10 && rest.at(0) == QLatin1Char('0'))
            national = rest;
        else {
            r.refus = RefusNumero::Invalide;
            return r;
        }
    } else {
        if (!contextCountry.isEmpty() && !contextCountry.startsWith(QLatin1String("33"))) {
            r.refus = RefusNumero::Etranger; // a local number of another country
            return r;
        }
        national = WithoutParentheses(s);
        if (!AllDigits(national)) {
            r.refus = RefusNumero::Invalide;
            return r;
        }
    }

    if (national.size() != 4 && national.size() != 6 && national.size() != 10) {
        r.refus = RefusNumero::Invalide;
        return r;
    }
    r.numero = FormateNumero(national);
    r.refus = r.numero.isEmpty() ? RefusNumero::Invalide : RefusNumero::Aucun;
    return r;
}

QString TitreRefusNumero()
{
    return QStringLiteral("Numéro non reconnu");
}

QString TexteRefusNumero(const NumeroTransmis &n, const QString &text)
{
    // What was received, as the user can read it: short, one line, no
    // control or direction-changing characters.
    constexpr int kShown = 40;
    QString shown;
    for (QChar c : text.trimmed().left(kShown))
        shown += c.isPrint() ? c : QChar(QLatin1Char('?'));
    if (text.trimmed().size() > kShown)
        shown += QChar(0x2026);
    const QString quoted = QStringLiteral("« ") + shown + QStringLiteral(" »");

    switch (n.refus) {
    case RefusNumero::Etranger:
        return QStringLiteral("Le numéro ") + quoted
            + QStringLiteral(" n'est pas un numéro français.\r\n\r\n"
                             "Trivane ne recherche que les numéros de téléphone français à 4, 6 ou 10 chiffres.");
    case RefusNumero::TropLong:
        return QStringLiteral("Le texte reçu est trop long pour être un numéro de téléphone.\r\n\r\n"
                              "Trivane recherche les numéros français à 4, 6 ou 10 chiffres, par exemple "
                              "01 23 45 67 89 ou +33 1 23 45 67 89.");
    case RefusNumero::Vide:
        return QStringLiteral("Aucun numéro de téléphone n'a été reçu.\r\n\r\n"
                              "Trivane recherche les numéros français à 4, 6 ou 10 chiffres, par exemple "
                              "01 23 45 67 89 ou +33 1 23 45 67 89.");
    case RefusNumero::Invalide:
    case RefusNumero::Aucun:
        break;
    }
    return quoted
        + QStringLiteral(" n'est pas un numéro de téléphone reconnu.\r\n\r\n"
                         "Trivane recherche les numéros français à 4, 6 ou 10 chiffres, par exemple "
                         "01 23 45 67 89 ou +33 1 23 45 67 89.");
}
