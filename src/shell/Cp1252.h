#pragma once
// Windows-1252: the single-byte text of the settings file, the service's
// replies, the scrambled forms and the batch files.
#include <QByteArray>
#include <QString>

// Code of c in Windows-1252, or -1 when the code page lacks it.
int Cp1252Code(QChar c);
// Character of a Windows-1252 byte. The five bytes the code page leaves
// undefined map to the control characters of the same value (as Windows
// does), so any byte sequence survives a round trip.
QChar Cp1252Char(unsigned char byte);

// A character the code page lacks becomes "?".
QByteArray ToCp1252(const QString &text);
QString FromCp1252(const QByteArray &bytes);
