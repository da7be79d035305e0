#pragma once
// How far a batch run got, kept in a small file beside its result file, so
// that a run cut short (Stop, a lost connection, exhausted units, the window
// closed, the process killed, the machine switched off) can be taken up where
// it stopped without buying again what the result file already holds.
//
// The file holds a header, a "hot" record rewritten for every number, a
// checkpoint record written every few seconds once both files are on disk,
// and a log of entries (numbers in error, errors since answered, replies kept
// for numbers past the point reached). A record describes the state before
// and after the number it settles, and is written before that number's rows:
// whichever of the two the result file matches is the state to go on from,
// so the record never makes a resume trust more than the result file holds.
#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

struct BatchProgressState {
    // Every valid number of the source before this byte offset has its
    // outcome (rows, or an entry in error) settled.
    qint64 sourceOffset = 0;
    quint64 sourceDigest = 0;  // FNV-1a of those bytes of the source
    qint64 resultEnd = 0;      // bytes of the result file holding the rows so far
    quint64 resultTail = 0;    // FNV-1a of the last (up to kTailBytes) of them
    qint64 answered = 0, unanswered = 0, found = 0, processed = 0;
    qint64 logEnd = 0;         // bytes of the entry log that count

    static constexpr qsizetype kTailBytes = 256;
    bool operator==(const BatchProgressState &) const = default;
};

struct BatchProgressEntry {
    enum class Kind : quint32 {
        Error = 1,   // the number ended in error: to be sent again
        Cleared = 2, // an earlier error since answered
        // 3: a reply kept without its number, by an earlier version; such a
        // reply is not trusted, its number is looked up again.
        Parked = 4, // a reply kept for a number past the point reached
    };
    Kind kind = Kind::Error;
    qint64 lineStart = 0; // the number's line in the source
    QString num;          // Error, Parked: the grouped number
    QByteArray reply;     // Parked: the decoded reply, Windows-1252
};

// A reply paid for by an earlier run, and the number it answers: it stands
// for a line only while that line still holds that number.
struct BatchKeptReply {
    QString num;
    QByteArray reply;
};

// What an unfinished run leaves to take up.
struct BatchResumePlan {
    enum class Verdict { Nothing, Resume, Refused };
    Verdict verdict = Verdict::Nothing;
    QString reason;                 // Refused: why, for the user (French)
    BatchProgressState state;       // the state to go on from
    qint64 cutResultTo = -1;        // the result file's half-written tail to cut off, -1: none
    QList<BatchProgressEntry> errors;    // numbers still in error, in source order
    QHash<qint64, BatchKeptReply> parked; // kept replies, by line start
    quint64 seq = 0;                // last record written
};

// Reads the progress of an earlier run and checks it against the result file
// (the source is checked by the caller, which reads it anyway). A missing
// file is Nothing; a damaged one, one from a newer program, one of a run
// with the other record mode, one whose counts cannot be, or one the result
// file no longer matches is Refused. Only a log cut short at its end (the
// machine went down while it grew) goes back to the last checkpoint; a
// record damaged anywhere else is refused. Nothing is changed on disk.
BatchResumePlan ReadBatchProgress(const QString &progressPath, const QString &resultPath, bool premierSeul);

class BatchProgressWriter {
public:
    // A new file for a run that starts afresh.
    bool create(const QString &path, bool premierSeul, const BatchProgressState &initial, QString *error);
    // The file of a run taken up again, from the plan ReadBatchProgress made.
    bool reopen(const QString &path, const BatchResumePlan &plan, QString *error);

    // Appends an entry after the log's last counted byte; it counts once a
    // record's state names the new logEnd().
    bool append(const BatchProgressEntry &entry, QString *error);
    qint64 logEnd() const { return m_logEnd; }

    // The number about to be written: the state before it and after it.
    bool record(const BatchProgressState &before, const BatchProgressState &after, QString *error);
    // A state whose rows and entries are on disk (sync() the result file
    // first): what a machine switched off goes back to.
    bool checkpoint(const BatchProgressState &state, QString *error);
    bool sync();
    void close() { m_file.close(); }

private:
    bool writeAt(qint64 offset, const QByteArray &bytes, QString *error);

    QFile m_file;
    quint64 m_seq = 0;
    qint64 m_logEnd = 0;
};

// Puts what was written to a file on the disk itself; false when it fails.
bool SyncToDisk(QFile &file);
