#pragma once
#include <QByteArray>
#include <QString>
#include <optional>

// Query-value encoding: letters and digits kept, space as "+", every other
// character as %XX of its Windows-1252 byte ("?" for what the page lacks).
QString EncodeURL(const QString &text);
// UTF-8 bytes of text.
QByteArray EncodeUTF8(const QString &text);
// Percent-encodes the UTF-8 form of a value for a query ("&", "#", "+", "%"
// and every byte above 127 escaped), so the page receives the text whole.
QString EncodeQueryUtf8(const QString &text);

// Value of a hexadecimal digit of a %XX escape, -1 for any other character.
constexpr int HexDigitValue(char c)
{
    return (c >= '0' && c <= '9') ? c - '0'
        : (c >= 'a' && c <= 'f')  ? c - 'a' + 10
        : (c >= 'A' && c <= 'F')  ? c - 'A' + 10
                                  : -1;
}

// True for an address whose host is this machine (127.0.0.0/8, ::1, localhost).
bool IsLoopbackAddress(const QString &address);

// False only when the system explicitly reports the machine off line (a
// service on this machine always counts as reachable).
bool ConnexionActive();
// Test seam: force the on-line state (std::nullopt restores the system's).
// Returns the override it replaces.
std::optional<bool> SetConnexionOverride(std::optional<bool> online);
