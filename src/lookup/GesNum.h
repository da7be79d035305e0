#pragma once
// Telephone numbers: digits only, grouped for reading.
#include <QString>

QString ChiffresSeuls(const QString &text, int max);
QString EspaceNumero(const QString &text);
// Grouped form of 4, 6 or 10 digits, else "". text is left holding the digits only.
QString FormateNumero(QString &text);

// Caret position after the number box rewrote its text: s the caret before,
// l0 the length the user left, l1 the length after the rewrite.
int CaretAfterRewrite(int s, int l0, int l1);
