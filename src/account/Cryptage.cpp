/*
 * Turns text into decimal digit groups and back. Writing converts text to Windows-1252 bytes, XORs
 * each with a one-byte key and emits the key, a "$" marker, the bytes last to first and a closing
 * marker. Reading takes the key from the first group and checks the markers, so no key has to be
 * supplied. Text that fails this check can still be read as a plain byte shift.
 */
#include "Cryptage.h"

#include "shell/Cp1252.h"

#include <QRandomGenerator>

#ifndef TRIVANE_SCRAMBLE_KEY
#define TRIVANE_SCRAMBLE_KEY 77
#endif

int ScrambleKey()
{
    // The mask keeps any build setting within 0 to 255; outside that range CrypteXorBytes would
    // pick a random key instead.
    return (TRIVANE_SCRAMBLE_KEY) & 0xFF;
}

namespace {

int RandomKey()
{
    // Rounding makes the two end values, 13 and 110, half as likely as the others.
    const double r = QRandomGenerator::global()->generateDouble();
    return qRound(r * 97) + 13;
}

inline void AppendThreeDigits(QByteArray &out, int value)
{
    out.append(char('0' + value / 100));
    out.append(char('0' + (value / 10) % 10));
    out.append(char('0' + value % 10));
}

inline int DigitValue(char16_t c)
{
    return (c >= u'0' && c <= u'9') ? int(c - u'0') : -1;
}

inline char16_t Unit(char c) { return static_cast<unsigned char>(c); }
inline char16_t Unit(QChar c) { return c.unicode(); }

// Reads three digits at p; -1 when they are not all digits.
template <typename Ch>
inline int ReadGroup(const Ch *p)
{
    const int a = DigitValue(Unit(p[0])), b = DigitValue(Unit(p[1])), c = DigitValue(Unit(p[2]));
    if (a < 0 || b < 0 || c < 0)
        return -1;
    return a * 100 + b * 10 + c;
}

// Shared decoder over any character sequence. Groups that are not three
// digits, or whose value XOR the key falls outside a byte, add nothing; the
// "$" pair then decides whether the decoding is accepted.
template <typename Ch>
bool DecodeThreeDigit(const Ch *data, qsizetype size, QByteArray *plain)
{
    if (size < 3)
        return false;
    const int key = ReadGroup(data);
    if (key < 0)
        return false;
    // Written through a pointer: every lookup reply comes through here.
    QByteArray decoded((size - 3) / 3, Qt::Uninitialized);
    char *o = decoded.data();
    // Walking back from the end restores the byte order; one or two stray characters after the key
    // are ignored.
    for (qsizetype end = size; end - 3 >= 3; end -= 3) {
        const int group = ReadGroup(data + end - 3);
        if (group < 0)
            continue;
        const int value = group ^ key;
        if (value >= 0 && value <= 255)
            *o++ = char(value);
    }
    decoded.truncate(o - decoded.constData());
    // A lone "$" would pass as both markers, hence the size test.
    if (decoded.size() < 2 || decoded.front() != '$' || decoded.back() != '$')
        return false;
    *plain = decoded.mid(1, decoded.size() - 2);
    return true;
}

} // namespace

QByteArray CrypteXorBytes(const QByteArray &plain, int key)
{
    if (key < 0 || key > 255)
        key = RandomKey();
    QByteArray out;
    out.reserve(3 * (plain.size() + 3));
    AppendThreeDigits(out, key);
    AppendThreeDigits(out, '$' ^ key);
    // With key 77, "A" gives 077 105 012 105: key, marker, 65 XOR 77, marker.
    for (qsizetype i = plain.size() - 1; i >= 0; --i)
        AppendThreeDigits(out, static_cast<unsigned char>(plain.at(i)) ^ key);
    AppendThreeDigits(out, '$' ^ key);
    return out;
}

bool DecrypteXorBytes(const QByteArray &scrambled, QByteArray *plain)
{
    return DecodeThreeDigit(scrambled.constData(), scrambled.size(), plain);
}

QString CrypteXor(const QString &text, int key)
{
    return QString::fromLatin1(CrypteXorBytes(ToCp1252(text), key));
}

QString Crypte(const QString &text, int key)
{
    return CrypteXor(text, key);
}

QString DecrypteXor(const QString &text)
{
    if (text.isEmpty())
        return QString();
    QByteArray plain;
    if (!DecodeThreeDigit(text.constData(), text.size(), &plain))
        return text;
    return FromCp1252(plain);
}

QString Decrypte(const QString &text, int shift)
{
    if (text.size() % 3 == 0) {
        const QString decoded = DecrypteXor(text);
        // DecrypteXor hands back its input on failure; a successful decoding is always shorter, so
        // a difference proves success.
        if (decoded != text)
            return decoded;
    }
    return DecaleTexte(text, shift);
}

QString DecaleTexte(const QString &text, int shift)
{
    QByteArray bytes = ToCp1252(text);
    // Wraps modulo 256: 250 shifted by 10 gives 4, and the opposite shift restores it.
    for (char &b : bytes)
        b = char((static_cast<unsigned char>(b) + shift) & 0xFF);
    return FromCp1252(bytes);
}
