#pragma once
// Reads one HTTP/1.x reply as its bytes arrive: status line, headers, and a
// body delimited by Content-Length, chunked coding or the close of the
// connection. A reply that breaks off or is not HTTP is a failure, never a
// short body: a batch must not take half a record for an answer. So is a
// body over the bound, as soon as it is known to be. One object per reply.
#include <QByteArray>
#include <QVarLengthArray>

class HttpReplyParser {
public:
    enum class State { Head, Body, Done, Failed };

    // Takes the next bytes of the connection. Bytes after a complete reply are
    // not read (nothing is pipelined); they only make the connection unfit
    // for another request.
    void feed(const char *data, qsizetype size);
    void feed(const QByteArray &bytes) { feed(bytes.constData(), bytes.size()); }
    // The peer closed the connection: completes a body that runs to the
    // close, fails anything unfinished.
    void closed();

    State state() const { return m_state; }
    bool isDone() const { return m_state == State::Done; }
    bool hasFailed() const { return m_state == State::Failed; }
    bool sawAnyByte() const { return m_sawAnyByte; }
    // The reply failed because its body is, or was announced, over the bound.
    bool bodyTooLarge() const { return m_bodyTooLarge; }

    int status() const { return m_status; }
    QByteArray header(const QByteArray &name) const; // case-insensitive, first value
    const QByteArray &body() const { return m_body; }
    // The connection can carry another request once this reply is done.
    bool keepAlive() const;

    // Larger heads are refused: real ones are a few hundred bytes.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    // Larger bodies are refused, whatever their framing: the largest real
    // reply is a few kilobytes, and a broken or hostile server must not make
    // the program hold gigabytes.
    static constexpr qint64 kMaxBodyBytes = 16 * 1024 * 1024;
    // Before the first byte; tests lower it so as not to send megabytes.
    void setMaxBodyBytes(qint64 bytes) { m_maxBody = bytes; }

private:
    enum class Framing { Length, Chunked, UntilClose, None };
    enum class ChunkStep { Size, Data, DataEnd, Trailer };
    struct Header {
        qsizetype name, nameSize, value, valueSize; // spans of m_head
    };

    const Header *find(const char *name, qsizetype size) const;

    bool parseHead(const QByteArray &head);
    void consumeBody();
    bool consumeChunked();
    // Moves up to m_remaining buffered bytes into the body; true once none remain.
    bool takeCounted();
    void fail();

    State m_state = State::Head;
    QByteArray m_buffer; // bytes received and not yet consumed
    bool m_sawAnyByte = false;

    int m_status = 0;
    int m_minorVersion = 1;
    QByteArray m_head; // status line and headers, without the empty line
    QVarLengthArray<Header, 16> m_headers;
    Framing m_framing = Framing::None;
    qint64 m_remaining = 0; // body bytes still expected (Length, chunk Data)
    ChunkStep m_chunkStep = ChunkStep::Size;
    bool m_trailingBytes = false;
    bool m_mustClose = false; // framing that two readers could see differently
    bool m_bodyTooLarge = false;
    qint64 m_maxBody = kMaxBodyBytes;
    QByteArray m_body;
};

// How many codings a Transfer-Encoding value lists when all of them are
// chunked (several lines of the header read as one list); -1 when it names
// any other coding, which this client cannot undo.
int ChunkedCodings(const char *value, qsizetype size);
inline int ChunkedCodings(const QByteArray &value)
{
    return ChunkedCodings(value.constData(), value.size());
}
