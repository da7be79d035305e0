#include "ServiceServer.h"

#include "RequestLimits.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Slice of the wait for a kept-alive connection's next request: how soon a
// stopping server lets its idle connections go.
constexpr int kIdleSliceMs = 50;
// After a refusal, how long and how much of what the peer still sends is
// read and dropped before closing: closing with unread bytes would reset the
// connection, and the peer could lose the reply. A client that wrote a large
// head before the answer came (tens of megabytes buffered on its side) still
// reads its 431; the time bounds what a hostile one holds a thread.
constexpr int kLingerMs = 2000;
constexpr size_t kLingerBytes = size_t(64) << 20;

int Milliseconds(time_t sec, time_t usec)
{
    return int(std::min<long long>(static_cast<long long>(sec) * 1000 + usec / 1000, 1 << 30));
}

// poll() on one socket, EINTR retried; >0 ready, 0 timed out, <0 error.
int WaitFor(socket_t sock, short events, int timeoutMs)
{
    pollfd p{sock, events, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const int rc = ::poll(&p, 1, timeoutMs);
        if (rc >= 0 || errno != EINTR)
            return rc;
        timeoutMs = int(std::max<long long>(
            0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count()));
    }
}

void Address(const sockaddr_storage &addr, socklen_t len, std::string &ip, int &port)
{
    char host[NI_MAXHOST] = {};
    char service[NI_MAXSERV] = {};
    if (getnameinfo(reinterpret_cast<const sockaddr *>(&addr), len, host, sizeof host, service, sizeof service,
                    NI_NUMERICHOST | NI_NUMERICSERV)
        == 0) {
        ip = host;
        port = std::atoi(service);
    }
}

// Statuses after which a connection is not reused: what the peer sent next
// cannot be trusted to start a request.
bool ClosesConnection(int status)
{
    return status == 400 || status == 408 || status == 413 || status == 414 || status == 431;
}

const char *Reason(int status)
{
    switch (status) {
    case 400: return "Bad Request";
    case 408: return "Request Timeout";
    case 414: return "URI Too Long";
    case 431: return "Request Header Fields Too Large";
    default: return "Error";
    }
}

const char *RefusalText(int status)
{
    switch (status) {
    case 408: return "Requête trop lente : son en-tête n'est pas arrivé à temps.\n";
    case 414: return "Adresse trop longue.\n";
    case 431: return "En-têtes de la requête trop grands.\n";
    default: return "Requête mal formée.\n";
    }
}

// RFC 9110 token characters: methods and header names.
bool IsTokenChar(unsigned char c)
{
    if (c >= '0' && c <= '9')
        return true;
    if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z')
        return true;
    return std::strchr("!#$%&'*+-.^_`|~", c) != nullptr && c != 0;
}

// "METHOD SP target SP HTTP/d.d", single spaces. Which methods and versions
// are served is the library's to say.
bool ValidRequestLine(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && IsTokenChar(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == 0 || i >= line.size() || line[i] != ' ')
        return false;
    const size_t target = ++i;
    while (i < line.size() && static_cast<unsigned char>(line[i]) > 0x20 && line[i] != 0x7f)
        ++i;
    if (i == target || i >= line.size() || line[i] != ' ')
        return false;
    const std::string_view version = line.substr(i + 1);
    return version.size() == 8 && version.substr(0, 5) == "HTTP/"
        && std::isdigit(static_cast<unsigned char>(version[5])) && version[6] == '.'
        && std::isdigit(static_cast<unsigned char>(version[7]));
}

// "name:value": the name a token right up to its colon (whitespace there
// would hide Content-Length or Transfer-Encoding from the library while a
// proxy in front sees them), no folded line, no control character in the
// value but tabs.
bool ValidHeaderLine(std::string_view line)
{
    size_t i = 0;
    while (i < line.size() && IsTokenChar(static_cast<unsigned char>(line[i])))
        ++i;
    if (i == 0 || i >= line.size() || line[i] != ':')
        return false;
    for (++i; i < line.size(); ++i) {
        const auto c = static_cast<unsigned char>(line[i]);
        if ((c < 0x20 && c != '\t') || c == 0x7f)
            return false;
    }
    return true;
}

// The reply header block head with "Connection: close" in place of what the
// library said about keeping the connection.
std::string WithConnectionClose(std::string_view head)
{
    const size_t statusEnd = head.find("\r\n");
    if (statusEnd == std::string_view::npos)
        return std::string(head);
    std::string out(head.substr(0, statusEnd + 2));
    out += "Connection: close\r\n";
    size_t at = statusEnd + 2;
    while (at < head.size()) {
        size_t end = head.find("\r\n", at);
        if (end == std::string_view::npos || end == at) {
            out += head.substr(at);
            break;
        }
        const std::string_view line = head.substr(at, end + 2 - at);
        const auto named = [line](std::string_view name) {
            if (line.size() <= name.size() || line[name.size()] != ':')
                return false;
            for (size_t i = 0; i < name.size(); ++i)
                if (std::tolower(static_cast<unsigned char>(line[i])) != name[i])
                    return false;
            return true;
        };
        if (!named("connection") && !named("keep-alive"))
            out += line;
        at = end + 2;
    }
    return out;
}

// One accepted connection as the library's request parser reads it. What is
// read from the socket stays here until consumed, across requests.
class ConnectionStream final : public httplib::Stream
{
public:
    ConnectionStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
        : m_sock(sock), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    bool is_readable() const override { return m_pos < m_data.size() || WaitFor(m_sock, POLLIN, m_readTimeoutMs) > 0; }

    bool is_writable() const override { return WaitFor(m_sock, POLLOUT, m_writeTimeoutMs) > 0; }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_pos == m_data.size()) {
            if (!is_readable())
                return -1;
            const ssize_t n = receive();
            if (n <= 0)
                return n;
        }
        const size_t count = std::min(size, m_data.size() - m_pos);
        std::memcpy(ptr, m_data.data() + m_pos, count);
        m_pos += count;
        return ssize_t(count);
    }

    // The library writes a reply's status line and headers in one call, and
    // does not look at how much of them went: all of it is sent here. The
    // reply to a request that ends its connection says so.
    ssize_t write(const char *ptr, size_t size) override
    {
        if (m_replyStarts) {
            const std::string_view text(ptr, size);
            const int status = text.size() > 12 && text.substr(0, 5) == "HTTP/" ? std::atoi(ptr + 9) : 0;
            // A "100 Continue" comes before the reply itself.
            m_replyStarts = status >= 100 && status < 200;
            if (ClosesConnection(status)) {
                m_closeAfterReply = true;
                const std::string head = WithConnectionClose(text);
                return sendAll(head.data(), head.size()) ? ssize_t(size) : -1;
            }
        }
        return sendAll(ptr, size) ? ssize_t(size) : -1;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            Address(addr, len, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage addr{};
        socklen_t len = sizeof addr;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
            Address(addr, len, ip, port);
    }

    socket_t socket() const override { return m_sock; }

    // Waits at most keepAliveMs for the next request; bytes already read
    // are one. False as soon as the server stops.
    bool waitForRequest(int keepAliveMs, const std::atomic<socket_t> &listener) const
    {
        if (m_pos < m_data.size())
            return true;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(keepAliveMs);
        while (listener != INVALID_SOCKET) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return false;
            const int rc = WaitFor(m_sock, POLLIN, int(std::min<long long>(left, kIdleSliceMs)));
            if (rc != 0)
                return rc > 0;
        }
        return false;
    }

    // Reads until the next request's head is whole, by the deadline and
    // within the bounds. 0 when it is whole and well formed, ready for the
    // library; else the status to refuse it with, or -1 when the peer went
    // away first.
    int readHead(std::chrono::steady_clock::time_point deadline)
    {
        using namespace RequestLimits;
        compact();
        size_t lineStart = 0;
        size_t scanAt = 0;
        int lines = 0;
        for (;;) {
            const std::string_view head = std::string_view(m_data).substr(m_pos);
            for (; scanAt < head.size(); ++scanAt) {
                if (head[scanAt] != '\n')
                    continue;
                const size_t length = scanAt + 1 - lineStart;
                if (length < 2 || head[scanAt - 1] != '\r')
                    return 400;
                const std::string_view line = head.substr(lineStart, length - 2);
                if (lines == 0) {
                    if (length > kRequestLineMax)
                        return 414;
                    if (!ValidRequestLine(line))
                        return 400;
                } else if (line.empty()) {
                    return scanAt + 1 > kHeadMax ? 431 : 0;
                } else if (length > kHeaderLineMax || lines > kHeaderLinesMax) {
                    return 431;
                } else if (!ValidHeaderLine(line)) {
                    return 400;
                }
                ++lines;
                lineStart = scanAt + 1;
            }
            // A line or a head that can only end past its bound is refused
            // before the rest of it is read.
            if (lines == 0 && head.size() - lineStart >= kRequestLineMax)
                return 414;
            if (head.size() >= kHeadMax || (lines > 0 && head.size() - lineStart >= kHeaderLineMax))
                return 431;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                                    - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0)
                return 408;
            const int rc = WaitFor(m_sock, POLLIN, int(left));
            if (rc == 0)
                return 408;
            if (rc < 0 || receive() <= 0)
                return -1;
        }
    }

    // Answers a head refused by readHead; the connection ends after it.
    void refuse(int status)
    {
        const std::string body = RefusalText(status);
        const std::string reply = "HTTP/1.1 " + std::to_string(status) + ' ' + Reason(status)
            + "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size())
            + "\r\nConnection: close\r\n\r\n" + body;
        sendAll(reply.data(), reply.size());
    }

    // Called before each request is handed to the library.
    void replyStarts() { m_replyStarts = true; }
    bool closeAfterReply() const { return m_closeAfterReply; }

private:
    // Drops what has been consumed, so that a head is read from the start of
    // the buffer and the buffer never holds more than one head and a read.
    void compact()
    {
        if (m_pos == m_data.size()) {
            m_data.clear();
            if (m_data.capacity() > kReadSize * 2)
                m_data.shrink_to_fit();
        } else if (m_pos > 0) {
            m_data.erase(0, m_pos);
        }
        m_pos = 0;
    }

    ssize_t receive()
    {
        compact();
        const size_t old = m_data.size();
        m_data.resize(old + kReadSize);
        ssize_t n;
        do {
            n = ::recv(m_sock, m_data.data() + old, kReadSize, 0);
        } while (n < 0 && errno == EINTR);
        m_data.resize(old + size_t(std::max<ssize_t>(n, 0)));
        return n;
    }

    bool sendAll(const char *ptr, size_t size)
    {
        while (size > 0) {
            if (!is_writable())
                return false;
            ssize_t n;
            do {
                n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
            } while (n < 0 && errno == EINTR);
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
                return false;
            if (n > 0) {
                ptr += n;
                size -= size_t(n);
            }
        }
        return true;
    }

    static constexpr size_t kReadSize = 16384;

    socket_t m_sock;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    std::string m_data;
    size_t m_pos = 0;
    bool m_replyStarts = false;
    bool m_closeAfterReply = false;
};

// Sends our end's FIN after the reply, then drops what the peer still sends
// (bounded), so that the close does not reset the connection under the reply.
void LingeringClose(socket_t sock)
{
    ::shutdown(sock, SHUT_WR);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLingerMs);
    size_t dropped = 0;
    char sink[4096];
    while (dropped < kLingerBytes) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0 || WaitFor(sock, POLLIN, int(left)) <= 0)
            break;
        const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n <= 0 && !(n < 0 && errno == EINTR))
            break;
        dropped += size_t(std::max<ssize_t>(n, 0));
    }
}

} // namespace

bool RequestHasBody(const httplib::Request &request)
{
    if (request.has_header("Transfer-Encoding"))
        return true;
    const size_t count = request.get_header_value_count("Content-Length");
    for (size_t i = 0; i < count; ++i) {
        const std::string value = request.get_header_value("Content-Length", i);
        if (value.empty() || value.find_first_not_of('0') != std::string::npos)
            return true;
    }
    return false;
}

// The open connections and what each waits for, so that a newcomer past
// the cap can take the place of the one least likely to be a client being
// served: one kept alive with nothing to say, else the one whose request has
// been coming for the longest, once it has been coming for a while. A
// connection whose request is being answered, or whose head has only just
// begun, is never taken: the newcomer waits for a place instead.
class ServiceServer::Connections
{
public:
    enum class Phase { Idle, Head, Answering };

    // Counts sock in, waiting for its first request. False when no place
    // came within kAdmitWaitMs: the cap reached, every other connection
    // answering or only just begun.
    bool admit(socket_t sock)
    {
        std::unique_lock lock(m_mutex);
        const Clock::time_point start = Clock::now();
        for (;;) {
            if (m_open < RequestLimits::kConnectionsMax)
                break;
            const Clock::time_point now = Clock::now();
            auto victim = m_entries.end();
            for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
                const Entry &e = it->second;
                if (e.dropped || e.phase == Phase::Answering
                    || (e.phase == Phase::Head && now - e.since < std::chrono::milliseconds(RequestLimits::kSlowHeadMs)))
                    continue;
                if (victim == m_entries.end() || e.phase < victim->second.phase
                    || (e.phase == victim->second.phase && e.since < victim->second.since))
                    victim = it;
            }
            if (victim != m_entries.end()) {
                // Its own thread sees the connection end and closes it; until
                // then the descriptor stays listed, so it cannot be reused
                // under us.
                victim->second.dropped = true;
                --m_open;
                ::shutdown(victim->first, SHUT_RDWR);
                break;
            }
            if (now - start >= std::chrono::milliseconds(RequestLimits::kAdmitWaitMs))
                return false;
            // A place frees when a connection ends; a head becomes slow with time.
            m_freed.wait_for(lock, std::chrono::milliseconds(50));
        }
        m_entries[sock] = {Phase::Head, Clock::now(), false};
        ++m_open;
        return true;
    }

    void set(socket_t sock, Phase phase)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(sock);
        if (it != m_entries.end() && !it->second.dropped)
            it->second = {phase, Clock::now(), false};
    }

    // Before the descriptor is closed.
    void remove(socket_t sock)
    {
        std::lock_guard lock(m_mutex);
        const auto it = m_entries.find(sock);
        if (it == m_entries.end())
            return;
        if (!it->second.dropped)
            --m_open;
        m_entries.erase(it);
        m_freed.notify_one();
    }

private:
    using Clock = std::chrono::steady_clock;
    struct Entry
    {
        Phase phase;
        Clock::time_point since;
        bool dropped;
    };

    std::mutex m_mutex;
    std::condition_variable m_freed;
    std::unordered_map<socket_t, Entry> m_entries;
    int m_open = 0;
};

ServiceServer::ServiceServer() : m_connections(std::make_unique<Connections>())
{
}

ServiceServer::~ServiceServer() = default;

void ServiceServer::set_refusal_logger(httplib::Logger logger)
{
    m_refusalLogger = std::move(logger);
}

bool ServiceServer::process_and_close_socket(socket_t sock)
{
    using Phase = Connections::Phase;
    if (!m_connections->admit(sock)) {
        ::close(sock);
        return false;
    }
    ConnectionStream stream(sock, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                            Milliseconds(write_timeout_sec_, write_timeout_usec_));
    const int keepAliveMs = Milliseconds(keep_alive_timeout_sec_, 0);
    bool ok = false;
    bool linger = false;
    for (size_t left = keep_alive_max_count_; left > 0 && svr_sock_ != INVALID_SOCKET; --left) {
        const bool first = left == keep_alive_max_count_;
        if (!first)
            m_connections->set(sock, Phase::Idle);
        if (!stream.waitForRequest(keepAliveMs, svr_sock_))
            break;
        if (!first)
            m_connections->set(sock, Phase::Head);
        const int refusal = stream.readHead(std::chrono::steady_clock::now()
                                            + std::chrono::milliseconds(RequestLimits::kHeadDeadlineMs));
        if (refusal < 0)
            break;
        if (refusal > 0) {
            stream.refuse(refusal);
            if (m_refusalLogger) {
                httplib::Request request;
                stream.get_remote_ip_and_port(request.remote_addr, request.remote_port);
                httplib::Response response;
                response.status = refusal;
                m_refusalLogger(request, response);
            }
            linger = true;
            break;
        }
        m_connections->set(sock, Phase::Answering);
        stream.replyStarts();
        bool closed = false;
        bool refusedBody = false;
        ok = process_request(stream, left == 1, closed, [&refusedBody](httplib::Request &request) {
            refusedBody = RequestHasBody(request);
            if (refusedBody) {
                // The reply says so: this connection ends with it.
                request.headers.erase("Connection");
                request.headers.emplace("Connection", "close");
            }
        });
        if (refusedBody || stream.closeAfterReply()) {
            linger = true;
            break;
        }
        if (!ok || closed)
            break;
    }
    // Lingering, the connection has been answered and may be dropped first.
    m_connections->set(sock, Phase::Idle);
    if (linger)
        LingeringClose(sock);
    else
        ::shutdown(sock, SHUT_RDWR);
    m_connections->remove(sock);
    ::close(sock);
    return ok;
}
