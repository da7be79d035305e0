#include "BatchFormat.h"

#include "lookup/GesNum.h"
#include "results/Records.h"

#include <QDir>

#include <limits>

namespace {

// Start of the file name inside a path. Both separators count: a path typed
// on Windows ("D:\j.dupont\liste.txt") names the same file wherever it is read.
qsizetype FileNameStart(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype backslash = path.lastIndexOf(QLatin1Char('\\'));
    return qMax(slash, backslash) + 1;
}

// One left-to-right pass: each pair of spaces becomes one space, and the
// scan goes on after the pair, so three spaces in a row become two.
QString HalveDoubleSpaces(const QString &text)
{
    // Written through a pointer: every row of a batch goes through here.
    QString out(text.size(), Qt::Uninitialized);
    QChar *o = out.data();
    const QChar *p = text.constData();
    const QChar *const end = p + text.size();
    for (; p < end; ++p) {
        *o++ = *p;
        if (*p == QLatin1Char(' ') && p + 1 < end && p[1] == QLatin1Char(' '))
            ++p;
    }
    out.truncate(o - out.constData());
    return out;
}

// "<br />" in any case becomes " - ". Only a "<" is worth the case-blind
// comparison; a case-blind replace folds the case of every character of the
// row to search it.
QString ReplaceLineBreaks(const QString &row)
{
    static constexpr QStringView kBreak = u"<br />";
    qsizetype at = row.indexOf(QLatin1Char('<'));
    if (at < 0)
        return row;
    QString out;
    out.reserve(row.size());
    qsizetype from = 0;
    for (; at >= 0; at = row.indexOf(QLatin1Char('<'), at)) {
        if (QStringView(row).mid(at, kBreak.size()).compare(kBreak, Qt::CaseInsensitive) == 0) {
            out.append(QStringView(row).mid(from, at - from));
            out.append(QLatin1String(" - "));
            at += kBreak.size();
            from = at;
        } else {
            ++at;
        }
    }
    out.append(QStringView(row).mid(from));
    return out;
}

} // namespace

QString BatchOutputName(const QString &sourcePath, const QString &suffix)
{
    // The "." is looked for in the file name only: a dot in a folder name
    // ("j.dupont") must not cut the path there.
    const qsizetype nameStart = FileNameStart(sourcePath);
    const qsizetype dot = sourcePath.lastIndexOf(QLatin1Char('.'));
    if (dot < nameStart)
        return sourcePath + suffix;
    return sourcePath.left(dot) + suffix + sourcePath.mid(dot);
}

QString BatchResultName(const QString &sourcePath)
{
    return BatchOutputName(sourcePath, QStringLiteral("_dest"));
}

QString BatchReportName(const QString &sourcePath)
{
    return BatchOutputName(sourcePath, QStringLiteral("_rapport"));
}

QString BatchProgressName(const QString &sourcePath)
{
    return BatchResultName(sourcePath) + QStringLiteral(".reprise");
}

QString BatchLockName(const QString &sourcePath)
{
    return BatchResultName(sourcePath) + QStringLiteral(".lock");
}

LineClass ClassifyLine(const QString &line, QString *num)
{
    QString digits = line;
    const QString grouped = FormateNumero(digits);
    if (num)
        *num = grouped;
    if (!grouped.isEmpty())
        return LineClass::Valid;
    // FormateNumero left the line's digits (at most ten) in digits.
    return digits.isEmpty() ? LineClass::Ignored : LineClass::Invalid;
}

QString BatchHeader()
{
    return QStringLiteral("NOM;ADRESSE;CODE POSTAL VILLE;TEL;FAX;ACTIVITE");
}

QString BatchRow(const QString &recordLine)
{
    const SubscriberRecord r = ReadRecord(recordLine);
    const QChar sep = QLatin1Char(';');
    // The fields go as sent; a "<br />" of any of them becomes " - " below.
    QString row = r.name + sep + r.street + sep + r.postcode + QLatin1Char(' ') + r.town + sep + r.number + sep + r.fax
        + sep + r.activity;
    return HalveDoubleSpaces(ReplaceLineBreaks(row));
}

QString BatchNoneRow(const QString &num)
{
    return QStringLiteral(";;;") + num;
}

QStringList BatchReportLines(const QString &sourcePath, const QString &resultPath, const BatchCounts &c)
{
    // The paths as the user's system writes them (D:\\listes\\numeros.txt on Windows).
    QStringList lines = {
        QStringLiteral("Fichier source : ") + QDir::toNativeSeparators(sourcePath),
        QStringLiteral("Fichier résultat : ") + QDir::toNativeSeparators(resultPath),
        QStringLiteral("- Numéros valides à traiter : ") + QString::number(c.valid),
        QStringLiteral("- Numéros invalides (non traités) : ") + QString::number(c.invalid),
        QStringLiteral("- Numéros traités : ") + QString::number(c.processed),
        QStringLiteral("  - Requêtes abouties : ") + QString::number(c.answered),
        QStringLiteral("  - Abonnés identifiés : ") + QString::number(c.found),
        QStringLiteral("  - Requêtes non abouties : ") + QString::number(c.unanswered),
    };
    // Only when some number ended in error: a clean run's report stays as it always was.
    if (c.errors != 0)
        lines << QStringLiteral("  - Requêtes en erreur : ") + QString::number(c.errors);
    lines << QStringLiteral("- Numéros restants à traiter : ") + QString::number(c.remaining());
    return lines;
}

qint64 BatchPercent(qint64 part, qint64 whole)
{
    if (whole <= 0 || part <= 0)
        return 0;
    constexpr qint64 kSafe = std::numeric_limits<qint64>::max() / 100;
    if (part <= kSafe)
        return part * 100 / whole;
    // part and whole both beyond any real file: the proportion is enough.
    return qint64(static_cast<long double>(part) * 100 / static_cast<long double>(whole));
}
