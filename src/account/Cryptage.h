#pragma once
// The program's scrambled text forms: the three-digit form (written and read)
// and the older shift form (read only). Not a cipher: the key travels inside
// the scrambled text.
#include <QByteArray>
#include <QString>

// The one-byte key used to store the password (a build setting).
int ScrambleKey();

// Three-digit form of text; key 0..255, or -1 for a random key from 13 to 110.
QString CrypteXor(const QString &text, int key);
QString Crypte(const QString &text, int key);
// Plain text of a valid three-digit form, else the input unchanged.
QString DecrypteXor(const QString &text);
// Three-digit form when the input is one, else the shift form.
QString Decrypte(const QString &text, int shift);
QString DecaleTexte(const QString &text, int shift);

// Byte-level forms for bulk data (service replies, tokens): Windows-1252 bytes in and out.
QByteArray CrypteXorBytes(const QByteArray &plain, int key);
// Returns the plain bytes and true for a valid three-digit form, else false.
bool DecrypteXorBytes(const QByteArray &scrambled, QByteArray *plain);
