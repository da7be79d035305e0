/*
 * Cuts a file into lines from a buffer filled in 64 KiB chunks, while it tracks file offsets and a
 * running digest. next() looks for a line break, calls fill() when the buffer holds none, and lets
 * endLine() move the positions on once a line is complete. The indexes count from the buffer's
 * first byte, so fill() and reduce() change them together with m_bufBase.
 */
#include "LineReader.h"

#include "platform/Files.h"

#include <QFileInfo>

namespace {

constexpr qint64 kChunk = 64 * 1024;
constexpr qsizetype kMaxLineBytes = 1 << 20;

bool IsDigitByte(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

bool OpenBatchSource(QFile &file, const QString &path, QString *error)
{
    file.setFileName(path);
    if (Files::IsDeviceName(path)) {
        *error = QStringLiteral("is a device");
        return false;
    }
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return false;
    }
    return true;
}

bool LineReader::open(const QString &path)
{
    QString error;
    return OpenBatchSource(m_file, path, &error);
}

bool LineReader::seek(qint64 offset, quint64 digest)
{
    if (!m_file.seek(offset))
        return false;
    m_buf.clear();
    m_bufBase = offset;
    m_pos = m_scan = m_digested = 0;
    m_eof = false;
    m_reduced = false;
    m_digits.clear();
    m_lineStart = m_lineEnd = m_currentStart = offset;
    // The FNV-1a state is the digest value itself, so the bytes before offset need not be read
    // again.
    m_digest = Fnv64(digest);
    return true;
}

void LineReader::digestUpTo(qsizetype to)
{
    if (to > m_digested) {
        m_digest.add(m_buf.constData() + m_digested, to - m_digested);
        m_digested = to;
    }
}

LineReader::Result LineReader::next(QByteArray *line)
{
    for (;;) {
        const char *d = m_buf.constData();
        const qsizetype n = m_buf.size();
        qsizetype i = m_scan;
        while (i < n && d[i] != '\n' && d[i] != '\r')
            ++i;
        if (i < n) {
            // Ending the line here would turn an LF that opens the next chunk into an empty line.
            // m_scan stays on the CR, which is looked at again after fill(); at the end of the
            // file m_eof is set by then and the CR ends the line alone.
            if (d[i] == '\r' && i + 1 == n && !m_eof) {
                // Is it CR LF? The next chunk tells.
                m_scan = i;
                if (!fill())
                    return Error;
                continue;
            }
            QByteArray l = m_buf.mid(m_pos, i - m_pos);
            if (m_reduced) {
                l.prepend(m_digits);
                m_digits.clear();
                m_reduced = false;
            }
            qsizetype next = i + 1;
            if (d[i] == '\r' && next < n && d[next] == '\n')
                ++next;
            endLine(next);
            *line = l;
            return Line;
        }
        m_scan = n;
        if (m_eof) {
            // A reduced line counts even when the buffer is empty after the cut.
            if (m_pos < n || m_reduced) {
                QByteArray l = m_buf.mid(m_pos);
                l.prepend(m_digits);
                m_digits.clear();
                m_reduced = false;
                endLine(n);
                *line = l;
                return Line;
            }
            return End;
        }
        if (n - m_pos > kMaxLineBytes)
            reduce();
        if (!fill())
            return Error;
    }
}

void LineReader::endLine(qsizetype end)
{
    digestUpTo(end);
    m_lineStart = m_currentStart;
    m_lineEnd = m_bufBase + end;
    m_currentStart = m_lineEnd;
    m_pos = m_scan = end;
}

void LineReader::reduce()
{
    // m_digits carries over when a line is cut more than once; m_currentStart is left alone, so
    // lineStart() stays true.
    for (qsizetype i = m_pos; i < m_buf.size() && m_digits.size() < 10; ++i) {
        if (IsDigitByte(m_buf.at(i)))
            m_digits.append(m_buf.at(i));
    }
    m_reduced = true;
    digestUpTo(m_buf.size()); // the bytes dropped still count
    m_bufBase += m_buf.size();
    m_buf.clear();
    m_pos = m_scan = m_digested = 0;
}

bool LineReader::fill()
{
    // Finished lines go and the indexes follow: m_pos 100 and m_scan 150 become 0 and 50.
    // endLine() has digested up to m_pos, so m_digested cannot fall below zero.
    if (m_pos > 0) {
        m_buf.remove(0, m_pos);
        m_bufBase += m_pos;
        m_scan -= m_pos;
        m_digested -= m_pos;
        m_pos = 0;
    }
    const qsizetype old = m_buf.size();
    m_buf.resize(old + kChunk);
    const qint64 got = m_file.read(m_buf.data() + old, kChunk);
    if (got < 0) {
        m_buf.resize(old);
        return false;
    }
    m_buf.resize(old + got);
    if (got == 0)
        m_eof = true;
    return true;
}
