#pragma once
#include <QString>

// Where the built programs are, for tests that run them.
inline QString TrivaneBinary(const QString &name)
{
    return QStringLiteral(TRIVANE_BIN_DIR) + QLatin1Char('/') + name;
}
