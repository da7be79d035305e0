#include "GesNum.h"

QString ChiffresSeuls(const QString &text, int max)
{
    if (max <= 0)
        return QString();
    // Written through a pointer: a batch runs every line through here twice.
    QString digits(qMin<qsizetype>(text.size(), max), Qt::Uninitialized);
    QChar *o = digits.data();
    const QChar *const first = o;
    for (QChar c : text) {
        if (o - first >= max)
            break;
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            *o++ = c;
    }
    digits.truncate(o - first);
    return digits;
}

QString EspaceNumero(const QString &text)
{
    if (text.size() == 6)
        return text.left(3) + QLatin1Char(' ') + text.mid(3, 3);
    // Pairs of the first ten characters, one space between pairs; written
    // through a pointer (every line of a batch comes here).
    const qsizetype n = qMin<qsizetype>(text.size(), 10);
    QString out(n + (n > 0 ? (n - 1) / 2 : 0), Qt::Uninitialized);
    QChar *o = out.data();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && i % 2 == 0)
            *o++ = QLatin1Char(' ');
        *o++ = text.at(i);
    }
    return out.trimmed();
}

QString FormateNumero(QString &text)
{
    text = ChiffresSeuls(text, 10);
    const auto n = text.size();
    if (n == 10 || n == 6 || n == 4)
        return EspaceNumero(text);
    return QString();
}

int CaretAfterRewrite(int s, int l0, int l1)
{
    int pos;
    if (s == l0) {
        pos = l1;
    } else if (l1 == l0 - 1) {
        pos = s - 1;
    } else {
        const int e = (l0 == 8) ? s - s / 4 : s - s / 3;
        pos = e + e / 2;
    }
    return pos < 0 ? 0 : pos;
}
