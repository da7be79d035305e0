#include "GesNum.h"

QString ChiffresSeuls(const QString &text, int max)
{
    QString digits;
    if (max <= 0)
        return digits;
    digits.reserve(qMin<qsizetype>(text.size(), max));
    for (QChar c : text) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            digits.append(c);
        if (digits.size() >= max)
            break;
    }
    return digits;
}

QString EspaceNumero(const QString &text)
{
    if (text.size() == 6)
        return text.left(3) + QLatin1Char(' ') + text.mid(3, 3);
    QString out;
    for (int i = 0; i < 10; i += 2) {
        if (i > 0)
            out.append(QLatin1Char(' '));
        out.append(text.mid(i, 2));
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
