#include "ServiceServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Slice of the wait for a kept-alive connection's next request: how soon a
// stopping server lets its idle connections go.
constexpr int kIdleSliceMs = 50;
// After a refused body, how long and how much of it is read and dropped
// before closing: closing with unread bytes would reset the connection, and
// the peer could lose the reply.
constexpr int kLingerMs = 1000;
constexpr size_t kLingerBytes = 1 << 20;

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

// One accepted connection as the library's request parser reads it. What is
// read from the socket stays here until consumed, across requests.
class ConnectionStream final : public httplib::Stream
{
public:
    ConnectionStream(socket_t sock, int readTimeoutMs, int writeTimeoutMs)
        : m_sock(sock), m_readTimeoutMs(readTimeoutMs), m_writeTimeoutMs(writeTimeoutMs)
    {
    }

    bool is_readable() const override
    {
        return m_begin < m_end || WaitFor(m_sock, POLLIN, m_readTimeoutMs) > 0;
    }

    bool is_writable() const override { return WaitFor(m_sock, POLLOUT, m_writeTimeoutMs) > 0; }

    ssize_t read(char *ptr, size_t size) override
    {
        if (m_begin == m_end) {
            if (!is_readable())
                return -1;
            ssize_t n;
            do {
                n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            } while (n < 0 && errno == EINTR);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = size_t(n);
        }
        const size_t count = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, count);
        m_begin += count;
        return ssize_t(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        if (!is_writable())
            return -1;
        ssize_t n;
        do {
            n = ::send(m_sock, ptr, size, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        return n;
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
        if (m_begin < m_end)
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

private:
    socket_t m_sock;
    int m_readTimeoutMs;
    int m_writeTimeoutMs;
    char m_buffer[16384];
    size_t m_begin = 0;
    size_t m_end = 0;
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

bool ServiceServer::process_and_close_socket(socket_t sock)
{
    ConnectionStream stream(sock, Milliseconds(read_timeout_sec_, read_timeout_usec_),
                            Milliseconds(write_timeout_sec_, write_timeout_usec_));
    const int keepAliveMs = Milliseconds(keep_alive_timeout_sec_, 0);
    bool ok = false;
    bool refusedBody = false;
    for (size_t left = keep_alive_max_count_;
         left > 0 && svr_sock_ != INVALID_SOCKET && stream.waitForRequest(keepAliveMs, svr_sock_); --left) {
        bool closed = false;
        ok = process_request(stream, left == 1, closed, [&refusedBody](httplib::Request &request) {
            refusedBody = RequestHasBody(request);
            if (refusedBody) {
                // The reply says so: this connection ends with it.
                request.headers.erase("Connection");
                request.headers.emplace("Connection", "close");
            }
        });
        if (!ok || closed || refusedBody)
            break;
    }
    if (refusedBody)
        LingeringClose(sock);
    else
        ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}
