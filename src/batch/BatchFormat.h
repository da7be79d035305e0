#pragma once
// Names, rows and report of a batch run.
#include "results/Records.h"

#include <QString>
#include <QStringList>

// Inserts suffix before the last "." of the file name; a name without "."
// gets the suffix appended to the whole name.
QString BatchOutputName(const QString &sourcePath, const QString &suffix);
QString BatchResultName(const QString &sourcePath);  // "_dest"
QString BatchReportName(const QString &sourcePath);  // "_rapport"
// The progress of an unfinished run, beside its result file.
QString BatchProgressName(const QString &sourcePath); // result file + ".reprise"
// The lock a run holds on its result file for its whole length.
QString BatchLockName(const QString &sourcePath); // result file + ".lock"

enum class LineClass { Valid, Invalid, Ignored };
// num receives the grouped number of a valid line.
LineClass ClassifyLine(const QString &line, QString *num);

QString BatchHeader(); // "NOM;ADRESSE;CODE POSTAL VILLE;TEL;FAX;ACTIVITE"
QString BatchRow(const QString &recordLine);
QString BatchNoneRow(const QString &num);

struct BatchCounts {
    qint64 valid = 0, invalid = 0, answered = 0, unanswered = 0, found = 0, processed = 0;
    // Numbers the service kept answering with an error: neither answered nor
    // processed, so still among the remaining ones.
    qint64 errors = 0;
    qint64 remaining() const { return valid - processed; }
};
// The whole part of part x 100 / whole, for any counts (0 when whole is not
// positive): no product can overflow.
qint64 BatchPercent(qint64 part, qint64 whole);

// The nine report lines, without line ends, and one more right after the
// "NONE" count when some numbers ended in error.
QStringList BatchReportLines(const QString &sourcePath, const QString &resultPath, const BatchCounts &c);
