/*
 * Turns the bytes of an HTTP/1.x reply, fed in pieces of any size, into a status, headers and a
 * body. feed() gathers bytes in m_buffer until parseHead() can read a whole head and choose how
 * the body is delimited; consumeBody() and consumeChunked() then move bytes to m_body until the
 * state is Done or Failed. The caller reports the peer's closing through closed(), which completes
 * a reply that has no declared end, and calls reset() before the next reply.
 */
#include "HttpReplyParser.h"

namespace {

// Chunk-size and trailer lines are short; a longer one is not HTTP.
constexpr qsizetype kMaxLineBytes = 8 * 1024;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The end of the head: the first empty line, "\r\n\r\n" or a bare "\n\n".
// Sets *separator to the length of what ends it.
qsizetype FindHeadEnd(const QByteArray &buffer, qsizetype *separator)
{
    const qsizetype crlf = buffer.indexOf("\r\n\r\n");
    const qsizetype lf = buffer.indexOf("\n\n");
    // The earlier of the two wins: in "HTTP/1.1 200 OK\n\nab\r\n\r\n" the head ends at 15, and the
    // later CR LF pair belongs to the body.
    if (lf >= 0 && (crlf < 0 || lf < crlf)) {
        *separator = 2;
        return lf;
    }
    *separator = 4;
    return crlf;
}

bool HasToken(const QByteArray &list, const char *token)
{
    for (const QByteArray &item : list.split(','))
        if (item.trimmed().compare(token, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

void HttpReplyParser::reset()
{
    *this = HttpReplyParser();
}

// Drops the partial body so that it cannot pass for a reply; feed() then ignores further bytes
// until reset().
void HttpReplyParser::fail()
{
    m_state = State::Failed;
    m_buffer.clear();
    m_body.clear();
}

QByteArray HttpReplyParser::header(const QByteArray &name) const
{
    for (const auto &h : m_headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

bool HttpReplyParser::keepAlive() const
{
    // A reply that ends with the connection, or one followed by bytes that belong to nothing,
    // leaves no connection to reuse.
    if (m_state != State::Done || m_framing == Framing::UntilClose || m_trailingBytes)
        return false;
    QByteArray connection;
    for (const auto &h : m_headers)
        if (h.first.compare("Connection", Qt::CaseInsensitive) == 0)
            connection += h.second + ',';
    // "close" wins over "keep-alive"; with neither, HTTP/1.1 stays open and HTTP/1.0 does not.
    if (HasToken(connection, "close"))
        return false;
    return m_minorVersion >= 1 || HasToken(connection, "keep-alive");
}

void HttpReplyParser::feed(const char *data, qsizetype size)
{
    if (size <= 0)
        return;
    m_sawAnyByte = true;
    if (m_state == State::Failed)
        return;
    if (m_state == State::Done) {
        m_trailingBytes = true;
        return;
    }
    m_buffer.append(data, size);

    while (m_state == State::Head) {
        // Bytes that cannot begin a status line fail at once, without waiting
        // for the peer to close or the time-out.
        static const QByteArray prefix("HTTP/");
        // Only the bytes present are compared: "HT" goes on waiting, "<h" fails.
        const qsizetype n = qMin(m_buffer.size(), prefix.size());
        if (m_buffer.left(n) != prefix.left(n)) {
            fail();
            return;
        }
        qsizetype separator = 0;
        const qsizetype end = FindHeadEnd(m_buffer, &separator);
        if (end < 0) {
            if (m_buffer.size() > kMaxHeadBytes)
                fail();
            return;
        }
        if (end > kMaxHeadBytes || !parseHead(m_buffer.left(end))) {
            fail();
            return;
        }
        m_buffer.remove(0, end + separator);
        if (m_status >= 100 && m_status < 200) {
            // An interim reply (100 Continue, 103 Early Hints): the real one
            // follows. Switching protocols is nothing this client asked for.
            if (m_status == 101) {
                fail();
                return;
            }
            m_headers.clear();
            m_status = 0;
            continue;
        }
        m_state = State::Body;
    }
    // Needed even with an empty buffer: a 204 or a zero Content-Length is complete as soon as its
    // head is.
    consumeBody();
}

bool HttpReplyParser::parseHead(const QByteArray &head)
{
    QList<QByteArray> lines = head.split('\n');
    for (QByteArray &line : lines)
        if (line.endsWith('\r'))
            line.chop(1);

    // "HTTP/1.x SSS reason"
    const QByteArray &statusLine = lines.constFirst();
    // "HTTP/1.1 200" is exactly 12 characters, so the reason may be missing; the minor version is
    // at 7, the status at 9 to 11.
    if (statusLine.size() < 12 || !statusLine.startsWith("HTTP/1.") || !IsDigit(statusLine.at(7))
        || statusLine.at(8) != ' ' || !IsDigit(statusLine.at(9)) || !IsDigit(statusLine.at(10))
        || !IsDigit(statusLine.at(11)) || (statusLine.size() > 12 && statusLine.at(12) != ' '))
        return false;
    m_minorVersion = statusLine.at(7) - '0';
    m_status = (statusLine.at(9) - '0') * 100 + (statusLine.at(10) - '0') * 10 + (statusLine.at(11) - '0');
    if (m_status < 100)
        return false;

    m_headers.clear();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray &line = lines.at(i);
        if (line.startsWith(' ') || line.startsWith('\t')) {
            // An old-style folded line continues the previous value.
            if (m_headers.isEmpty())
                return false;
            m_headers.last().second += ' ' + line.trimmed();
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            return false;
        const QByteArray name = line.left(colon);
        // A space before the colon ends up in the name, so "Length : 5" is refused.
        for (char c : name)
            if (c <= ' ' || c == 0x7F)
                return false;
        m_headers.append({name, line.mid(colon + 1).trimmed()});
    }

    // The order matters: these statuses have no body whatever their headers say, a 304 with a
    // Content-Length included. After them Transfer-Encoding goes before Content-Length, and with
    // neither the body runs to the close.
    if (m_status == 204 || m_status == 304 || m_status < 200) {
        m_framing = Framing::None;
        return true;
    }
    const QByteArray coding = header("Transfer-Encoding");
    if (!coding.isEmpty()) {
        // Only chunked is understood; other codings would hand back bytes
        // that are not the reply.
        const QList<QByteArray> codings = coding.split(',');
        if (codings.size() != 1 || codings.constFirst().trimmed().compare("chunked", Qt::CaseInsensitive) != 0)
            return false;
        m_framing = Framing::Chunked;
        m_chunkStep = ChunkStep::Size;
        return true;
    }
    qint64 length = -1;
    for (const auto &h : m_headers) {
        if (h.first.compare("Content-Length", Qt::CaseInsensitive) != 0)
            continue;
        const QByteArray &value = h.second;
        // Eighteen digits stay below 2^63, so parsed cannot overflow. A repeated header with the
        // same number is accepted, while "5, 5" in one header fails on the comma.
        if (value.isEmpty() || value.size() > 18)
            return false;
        qint64 parsed = 0;
        for (char c : value) {
            if (!IsDigit(c))
                return false;
            parsed = parsed * 10 + (c - '0');
        }
        // Two lengths that disagree: no way to know where the reply ends.
        if (length >= 0 && parsed != length)
            return false;
        length = parsed;
    }
    if (length >= 0) {
        m_framing = Framing::Length;
        m_remaining = length;
    } else {
        m_framing = Framing::UntilClose;
    }
    return true;
}

void HttpReplyParser::consumeBody()
{
    if (m_state != State::Body)
        return;
    switch (m_framing) {
    case Framing::None:
        m_state = State::Done;
        break;
    case Framing::Length: {
        // With 10 bytes due and 4 in the buffer, 4 are taken, m_remaining falls to 6 and the state
        // stays Body for the next feed().
        const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
        m_body.append(m_buffer.constData(), take);
        m_buffer.remove(0, take);
        m_remaining -= take;
        if (m_remaining == 0)
            m_state = State::Done;
        break;
    }
    case Framing::UntilClose:
        m_body.append(m_buffer);
        m_buffer.clear();
        // The state stays Body: only closed() can complete this reply.
        return;
    case Framing::Chunked:
        if (!consumeChunked()) {
            fail();
            return;
        }
        break;
    }
    // Bytes past the end of the reply are not kept, only noted, so that keepAlive() says no.
    if (m_state == State::Done && !m_buffer.isEmpty()) {
        m_trailingBytes = true;
        m_buffer.clear();
    }
}

// Returns false for malformed input, true when more bytes are needed or the reply is complete;
// m_chunkStep and m_remaining let the next call resume midway. "5\r\nhello\r\n0\r\n\r\n" goes
// through Size, Data, DataEnd, Size and Trailer, and leaves "hello" in the body.
bool HttpReplyParser::consumeChunked()
{
    for (;;) {
        switch (m_chunkStep) {
        case ChunkStep::Size: {
            const qsizetype eol = m_buffer.indexOf('\n');
            if (eol < 0)
                return m_buffer.size() <= kMaxLineBytes;
            QByteArray line = m_buffer.left(eol);
            m_buffer.remove(0, eol + 1);
            if (line.endsWith('\r'))
                line.chop(1);
            // "1A;x=y" is cut to "1A", which the loop below turns into 1 * 16 + 10 = 26.
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            line = line.trimmed();
            // 15 hex digits stay below 2^60: no overflow.
            if (line.isEmpty() || line.size() > 15)
                return false;
            qint64 size = 0;
            for (char c : line) {
                const int v = HexValue(c);
                if (v < 0)
                    return false;
                size = size * 16 + v;
            }
            if (size == 0) {
                m_chunkStep = ChunkStep::Trailer;
            } else {
                m_remaining = size;
                m_chunkStep = ChunkStep::Data;
            }
            break;
        }
        case ChunkStep::Data: {
            const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
            m_body.append(m_buffer.constData(), take);
            m_buffer.remove(0, take);
            m_remaining -= take;
            if (m_remaining > 0)
                return true;
            m_chunkStep = ChunkStep::DataEnd;
            break;
        }
        // The line end may be split between two feeds: an empty buffer or a lone CR waits for
        // more. Anything else means the chunk is longer than its size said.
        case ChunkStep::DataEnd:
            if (m_buffer.startsWith("\r\n")) {
                m_buffer.remove(0, 2);
            } else if (m_buffer.startsWith('\n')) {
                m_buffer.remove(0, 1);
            } else if (m_buffer.isEmpty() || m_buffer == "\r") {
                return true;
            } else {
                return false;
            }
            m_chunkStep = ChunkStep::Size;
            break;
        case ChunkStep::Trailer: {
            const qsizetype eol = m_buffer.indexOf('\n');
            if (eol < 0)
                return m_buffer.size() <= kMaxLineBytes;
            const bool empty = eol == 0 || (eol == 1 && m_buffer.at(0) == '\r');
            m_buffer.remove(0, eol + 1);
            m_remaining += eol + 1; // trailer bytes so far, bounded like a head
            if (m_remaining > kMaxHeadBytes)
                return false;
            if (empty) {
                m_state = State::Done;
                return true;
            }
            break;
        }
        }
    }
}

void HttpReplyParser::closed()
{
    // Only a body without a declared end is completed by the close; a head or a body cut short
    // fails, even when no byte came. Done and Failed stay as they are.
    if (m_state == State::Body && m_framing == Framing::UntilClose)
        m_state = State::Done;
    else if (m_state == State::Head || m_state == State::Body)
        fail();
}
