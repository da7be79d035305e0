#include "HttpReplyParser.h"

#include "shell/Internet.h"

namespace {

// Chunk-size and trailer lines are short; a longer one is not HTTP.
constexpr qsizetype kMaxLineBytes = 8 * 1024;

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// The end of the head: the first empty line, "\r\n\r\n" or a bare "\n\n".
// Sets *separator to the length of what ends it. One pass over the buffer.
qsizetype FindHeadEnd(const QByteArray &buffer, qsizetype *separator)
{
    const char *d = buffer.constData();
    const qsizetype n = buffer.size();
    for (qsizetype i = buffer.indexOf('\n'); i >= 0 && i + 1 < n; i = buffer.indexOf('\n', i + 1)) {
        if (d[i + 1] == '\n') {
            const bool crlf = i > 0 && d[i - 1] == '\r';
            // "\r\n\n": the head ends at the "\r"
            *separator = crlf ? 3 : 2;
            return crlf ? i - 1 : i;
        }
        if (d[i + 1] == '\r' && i + 2 < n && d[i + 2] == '\n') {
            const bool crlf = i > 0 && d[i - 1] == '\r';
            *separator = crlf ? 4 : 3;
            return crlf ? i - 1 : i;
        }
    }
    return -1;
}

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

bool SameName(const char *a, qsizetype aSize, const char *b, qsizetype bSize)
{
    return aSize == bSize && qstrnicmp(a, aSize, b, bSize) == 0;
}

// Calls item(data, size) for each non-empty element of a comma-separated
// header value, blanks around it trimmed, until item returns false.
template <typename Item>
void ForEachListItem(const char *value, qsizetype size, Item item)
{
    for (qsizetype i = 0; i <= size;) {
        qsizetype end = i;
        while (end < size && value[end] != ',')
            ++end;
        qsizetype from = i, to = end;
        while (from < to && IsBlank(value[from]))
            ++from;
        while (to > from && IsBlank(value[to - 1]))
            --to;
        if (to > from && !item(value + from, to - from))
            return;
        i = end + 1;
    }
}

// Whether a comma-separated header value holds token (any case).
bool HasToken(const char *value, qsizetype size, const char *token)
{
    const qsizetype tokenSize = qsizetype(qstrlen(token));
    bool found = false;
    ForEachListItem(value, size, [&](const char *item, qsizetype itemSize) {
        found = SameName(item, itemSize, token, tokenSize);
        return !found;
    });
    return found;
}

} // namespace

int ChunkedCodings(const char *value, qsizetype size)
{
    int count = 0;
    ForEachListItem(value, size, [&](const char *item, qsizetype itemSize) {
        if (!SameName(item, itemSize, "chunked", 7)) {
            count = -1;
            return false;
        }
        ++count;
        return true;
    });
    return count;
}

void HttpReplyParser::fail()
{
    m_state = State::Failed;
    m_buffer.clear();
    m_body.clear();
}

const HttpReplyParser::Header *HttpReplyParser::find(const char *name, qsizetype size) const
{
    for (const Header &h : m_headers)
        if (SameName(m_head.constData() + h.name, h.nameSize, name, size))
            return &h;
    return nullptr;
}

QByteArray HttpReplyParser::header(const QByteArray &name) const
{
    const Header *h = find(name.constData(), name.size());
    return h ? m_head.mid(h->value, h->valueSize) : QByteArray();
}

bool HttpReplyParser::keepAlive() const
{
    if (m_state != State::Done || m_framing == Framing::UntilClose || m_trailingBytes || m_mustClose)
        return false;
    bool keepAliveAsked = false;
    for (const Header &h : m_headers) {
        if (!SameName(m_head.constData() + h.name, h.nameSize, "Connection", 10))
            continue;
        const char *value = m_head.constData() + h.value;
        if (HasToken(value, h.valueSize, "close"))
            return false;
        keepAliveAsked = keepAliveAsked || HasToken(value, h.valueSize, "keep-alive");
    }
    return m_minorVersion >= 1 || keepAliveAsked;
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
    consumeBody();
}

bool HttpReplyParser::parseHead(const QByteArray &head)
{
    // Headers are kept as spans of the head: no copy per header.
    m_head = head;
    m_headers.clear();
    char *d = m_head.data();
    const qsizetype n = m_head.size();

    qsizetype eol = m_head.indexOf('\n');
    qsizetype lineEnd = eol < 0 ? n : eol;
    if (lineEnd > 0 && d[lineEnd - 1] == '\r')
        --lineEnd;
    // "HTTP/1.x SSS reason"
    if (lineEnd < 12 || qstrncmp(d, "HTTP/1.", 7) != 0 || !IsDigit(d[7]) || d[8] != ' ' || !IsDigit(d[9])
        || !IsDigit(d[10]) || !IsDigit(d[11]) || (lineEnd > 12 && d[12] != ' '))
        return false;
    m_minorVersion = d[7] - '0';
    m_status = (d[9] - '0') * 100 + (d[10] - '0') * 10 + (d[11] - '0');
    if (m_status < 100)
        return false;

    for (qsizetype pos = eol < 0 ? n : eol + 1; pos < n;) {
        eol = m_head.indexOf('\n', pos);
        const qsizetype next = eol < 0 ? n : eol + 1;
        lineEnd = eol < 0 ? n : eol;
        if (lineEnd > pos && d[lineEnd - 1] == '\r')
            --lineEnd;
        if (IsBlank(d[pos])) {
            // An old-style folded line continues the previous value: the line
            // break before it becomes spaces, as the standard allows.
            if (m_headers.isEmpty())
                return false;
            Header &previous = m_headers.last();
            for (qsizetype i = previous.value + previous.valueSize; i < pos; ++i)
                d[i] = ' ';
            qsizetype to = lineEnd;
            while (to > pos && IsBlank(d[to - 1]))
                --to;
            previous.valueSize = to - previous.value;
            pos = next;
            continue;
        }
        qsizetype colon = pos;
        while (colon < lineEnd && d[colon] != ':')
            ++colon;
        if (colon == pos || colon == lineEnd)
            return false;
        for (qsizetype i = pos; i < colon; ++i)
            if (d[i] <= ' ' || d[i] == 0x7F)
                return false;
        qsizetype from = colon + 1, to = lineEnd;
        while (from < to && IsBlank(d[from]))
            ++from;
        while (to > from && IsBlank(d[to - 1]))
            --to;
        m_headers.append(Header{pos, colon - pos, from, to - from});
        pos = next;
    }

    if (m_status == 204 || m_status == 304 || m_status < 200) {
        m_framing = Framing::None;
        return true;
    }
    // Every Transfer-Encoding line counts, as one list. Only chunked is
    // understood; other codings would hand back bytes that are not the reply.
    int codingLines = 0, codings = 0;
    for (const Header &h : m_headers) {
        if (!SameName(d + h.name, h.nameSize, "Transfer-Encoding", 17))
            continue;
        const int chunked = ChunkedCodings(d + h.value, h.valueSize);
        if (chunked < 0)
            return false;
        ++codingLines;
        codings += chunked;
    }
    if (codingLines > 0) {
        if (codings == 0)
            return false;
        // The body is read as chunked, but a reply framed in a way that
        // another reader (a proxy on the way) could delimit differently -- a
        // length beside the coding, the coding named more than once, a coding
        // in an HTTP/1.0 reply -- leaves the connection unfit for reuse.
        m_mustClose = codings > 1 || codingLines > 1 || m_minorVersion == 0 || find("Content-Length", 14);
        m_framing = Framing::Chunked;
        m_chunkStep = ChunkStep::Size;
        return true;
    }
    qint64 length = -1;
    for (const Header &h : m_headers) {
        if (!SameName(d + h.name, h.nameSize, "Content-Length", 14))
            continue;
        if (h.valueSize == 0 || h.valueSize > 18)
            return false;
        qint64 parsed = 0;
        for (qsizetype i = h.value; i < h.value + h.valueSize; ++i) {
            if (!IsDigit(d[i]))
                return false;
            parsed = parsed * 10 + (d[i] - '0');
        }
        // Two lengths that disagree: no way to know where the reply ends.
        if (length >= 0 && parsed != length)
            return false;
        length = parsed;
    }
    if (length > m_maxBody) {
        m_bodyTooLarge = true;
        return false;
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
    case Framing::None: m_state = State::Done; break;
    case Framing::Length:
        if (takeCounted())
            m_state = State::Done;
        break;
    case Framing::UntilClose:
        if (m_buffer.size() > m_maxBody - m_body.size()) {
            m_bodyTooLarge = true;
            fail();
            return;
        }
        m_body.append(m_buffer);
        m_buffer.clear();
        return;
    case Framing::Chunked:
        if (!consumeChunked()) {
            fail();
            return;
        }
        break;
    }
    if (m_state == State::Done && !m_buffer.isEmpty()) {
        m_trailingBytes = true;
        m_buffer.clear();
    }
}

bool HttpReplyParser::takeCounted()
{
    const qsizetype take = qsizetype(qMin<qint64>(m_remaining, m_buffer.size()));
    m_body.append(m_buffer.constData(), take);
    m_buffer.remove(0, take);
    m_remaining -= take;
    return m_remaining == 0;
}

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
            const qsizetype extension = line.indexOf(';');
            if (extension >= 0)
                line.truncate(extension);
            line = line.trimmed();
            // 15 hex digits stay below 2^60: no overflow.
            if (line.isEmpty() || line.size() > 15)
                return false;
            qint64 size = 0;
            for (char c : line) {
                const int v = HexDigitValue(c);
                if (v < 0)
                    return false;
                size = size * 16 + v;
            }
            // The chunks together are one body: refused as soon as a size
            // says the sum goes over the bound.
            if (size > m_maxBody - m_body.size()) {
                m_bodyTooLarge = true;
                return false;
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
            if (!takeCounted())
                return true;
            m_chunkStep = ChunkStep::DataEnd;
            break;
        }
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
    if (m_state == State::Body && m_framing == Framing::UntilClose)
        m_state = State::Done;
    else if (m_state == State::Head || m_state == State::Body)
        fail();
}
