#pragma once
// Reading a batch source line by line, with where each line lies in the file
// and a running digest of the bytes read: what a run taken up again needs to
// know that the source is still the one it began with.
#include <QByteArray>
#include <QFile>
#include <QString>

// 64-bit FNV-1a: cheap enough to run over every byte of a source and of the
// rows written, and its state is a plain number that can be kept per line.
class Fnv64 {
public:
    static constexpr quint64 kStart = 0xcbf29ce484222325ULL;

    explicit Fnv64(quint64 state = kStart) : m_h(state) {}
    void add(const char *data, qsizetype size)
    {
        quint64 h = m_h;
        for (qsizetype i = 0; i < size; ++i) {
            h ^= static_cast<unsigned char>(data[i]);
            h *= 0x100000001b3ULL;
        }
        m_h = h;
    }
    void add(const QByteArray &bytes) { add(bytes.constData(), bytes.size()); }
    quint64 value() const { return m_h; }

    static quint64 of(const QByteArray &bytes)
    {
        Fnv64 f;
        f.add(bytes);
        return f.value();
    }

private:
    quint64 m_h;
};

// Opens a batch source for reading. A folder is no source, nor a device
// (NUL.txt on Windows would read as an empty file, CON wait for a keyboard);
// *error says why when it returns false.
bool OpenBatchSource(QFile &file, const QString &path, QString *error);

// Reads a file line by line without holding more than a chunk and the
// current line. CR LF, LF and a lone CR all end a line; a last line without
// an end counts when it is not empty. A "line" longer than a megabyte (a
// binary file, a file without line breaks) is kept as its first ten digits
// only, which is all its class depends on, so memory stays bounded whatever
// the source holds.
class LineReader {
public:
    enum Result { Line, End, Error };

    bool open(const QString &path);
    // Goes on from a line boundary of an earlier reading: offset bytes in,
    // whose digest was digest.
    bool seek(qint64 offset, quint64 digest);
    QString errorString() const { return m_file.errorString(); }

    Result next(QByteArray *line);

    // Of the line next() returned last: where it starts, and where it ends
    // (after its line break); digest() covers every byte before lineEnd().
    qint64 lineStart() const { return m_lineStart; }
    qint64 lineEnd() const { return m_lineEnd; }
    quint64 digest() const { return m_digest.value(); }

private:
    // The line read ends at `end` in the buffer (after its line break).
    void endLine(qsizetype end);
    void reduce();
    bool fill();
    // Digests the buffer up to `to` (the end of a line, or bytes dropped).
    void digestUpTo(qsizetype to);

    QFile m_file;
    QByteArray m_buf;
    qint64 m_bufBase = 0; // file offset of m_buf's first byte
    qsizetype m_pos = 0;  // start of the current line
    qsizetype m_scan = 0; // where the search for its end goes on
    qsizetype m_digested = 0; // bytes of m_buf already in m_digest
    bool m_eof = false;
    bool m_reduced = false; // the line's start was cut down to its digits
    QByteArray m_digits;
    qint64 m_lineStart = 0;
    qint64 m_lineEnd = 0;
    qint64 m_currentStart = 0; // start of the line being read
    Fnv64 m_digest;
};
