// bench_http_floor: the floor of a batch run. Sends the very lookups that
// `trivane-cli batch` sends for a list of grouped numbers, one after the other
// on one kept-alive connection, reads each reply whole and does nothing else.
// Whatever trivane-cli takes beyond this is the client's own cost.
//
//     bench_http_floor http://127.0.0.1:PORT/ numbers.txt LOGIN PASSWORD
//
// Prints one line: "requests=N ok=N bytes=N connections=N ms=T".
// Plain POSIX sockets on purpose: no HTTP library between the loop and the
// service. Loopback only.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

struct Target {
    std::string host = "127.0.0.1";
    int port = 80;
    std::string basePath = "/";
};

bool ParseBase(const std::string &url, Target *t)
{
    const std::string scheme = "http://";
    if (url.compare(0, scheme.size(), scheme) != 0)
        return false;
    const std::string rest = url.substr(scheme.size());
    const size_t slash = rest.find('/');
    const std::string authority = rest.substr(0, slash);
    t->basePath = slash == std::string::npos ? "/" : rest.substr(slash);
    if (t->basePath.back() != '/')
        t->basePath += '/';
    const size_t colon = authority.rfind(':');
    t->host = authority.substr(0, colon);
    t->port = colon == std::string::npos ? 80 : std::atoi(authority.c_str() + colon + 1);
    return t->port > 0;
}

// The same escaping the client applies to a value of its own (EncodeURL):
// letters and digits kept, a space as "+", everything else %XX.
std::string EncodeValue(const std::string &value)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : value) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += char(c);
        } else if (c == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

class Connection {
public:
    explicit Connection(const Target &target) : m_target(target) {}
    ~Connection() { close(); }

    bool open()
    {
        close();
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        if (m_fd < 0)
            return false;
        int yes = 1;
        ::setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        sockaddr_in addr = {};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(uint16_t(m_target.port));
        if (::inet_pton(AF_INET, m_target.host.c_str(), &addr.sin_addr) != 1)
            return false;
        if (::connect(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0)
            return false;
        m_buffer.clear();
        ++opened;
        return true;
    }

    void close()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = -1;
    }

    // One GET; false when the connection broke before a whole reply came.
    bool get(const std::string &pathAndQuery, int *status, size_t *bodySize, bool *keepAlive)
    {
        // The very headers the client's HTTP stack sends, so that the service
        // does the same work for both (it compresses when asked to).
        const std::string request = "GET " + pathAndQuery + " HTTP/1.1\r\nHost: " + m_target.host + ":"
            + std::to_string(m_target.port)
            + "\r\nConnection: Keep-Alive\r\nAccept-Encoding: identity\r\nAccept-Language: en,*\r\n"
              "User-Agent: Mozilla/5.0\r\n\r\n";
        if (!sendAll(request))
            return false;
        size_t headerEnd;
        while ((headerEnd = m_buffer.find("\r\n\r\n")) == std::string::npos)
            if (!receive())
                return false;
        const std::string head = m_buffer.substr(0, headerEnd);
        *status = head.size() > 12 ? std::atoi(head.c_str() + 9) : 0;
        size_t length = 0;
        *keepAlive = true;
        size_t pos = 0;
        while ((pos = head.find("\r\n", pos)) != std::string::npos) {
            pos += 2;
            const size_t eol = head.find("\r\n", pos);
            std::string line = head.substr(pos, eol == std::string::npos ? std::string::npos : eol - pos);
            for (char &c : line)
                if (c >= 'A' && c <= 'Z')
                    c = char(c - 'A' + 'a');
            if (line.rfind("content-length:", 0) == 0)
                length = std::strtoul(line.c_str() + 15, nullptr, 10);
            else if (line.rfind("connection:", 0) == 0 && line.find("close") != std::string::npos)
                *keepAlive = false;
        }
        const size_t total = headerEnd + 4 + length;
        while (m_buffer.size() < total)
            if (!receive())
                return false;
        *bodySize = length;
        m_buffer.erase(0, total);
        return true;
    }

    int opened = 0;

private:
    bool sendAll(const std::string &data)
    {
        size_t sent = 0;
        while (sent < data.size()) {
            const ssize_t n = ::send(m_fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += size_t(n);
        }
        return true;
    }

    bool receive()
    {
        char chunk[65536];
        const ssize_t n = ::recv(m_fd, chunk, sizeof chunk, 0);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, size_t(n));
        return true;
    }

    Target m_target;
    int m_fd = -1;
    std::string m_buffer;
};

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: bench_http_floor BASE_URL NUMBERS_FILE LOGIN PASSWORD\n");
        return 2;
    }
    Target target;
    if (!ParseBase(argv[1], &target)) {
        std::fprintf(stderr, "bench_http_floor: bad base address %s\n", argv[1]);
        return 2;
    }
    std::ifstream in(argv[2]);
    if (!in) {
        std::fprintf(stderr, "bench_http_floor: cannot read %s\n", argv[2]);
        return 2;
    }
    const std::string credentials = "&login=" + EncodeValue(argv[3]) + "&mdp=" + EncodeValue(argv[4]);

    // Built before the clock starts, as the client builds each address from
    // a number it has in hand.
    std::vector<std::string> targets;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        std::string num, digits;
        for (char c : line) {
            num += c == ' ' ? std::string("%20") : std::string(1, c);
            if (c >= '0' && c <= '9' && digits.size() < 4)
                digits += c;
        }
        targets.push_back(target.basePath + "ResultatBox.asp?num=" + num + "&indicatif=" + digits + credentials);
    }

    Connection connection(target);
    const auto start = std::chrono::steady_clock::now();
    size_t ok = 0, bytes = 0;
    bool connected = false;
    for (const std::string &t : targets) {
        int status = 0;
        size_t size = 0;
        bool keepAlive = true;
        bool done = false;
        // A kept-alive connection the server has just closed is opened again
        // once, as any HTTP client does.
        for (int attempt = 0; attempt < 2 && !done; ++attempt) {
            if (!connected && !(connected = connection.open())) {
                std::fprintf(stderr, "bench_http_floor: cannot connect\n");
                return 1;
            }
            done = connection.get(t, &status, &size, &keepAlive);
            if (!done)
                connected = false;
        }
        if (!done) {
            std::fprintf(stderr, "bench_http_floor: no reply\n");
            return 1;
        }
        if (status == 200)
            ++ok;
        bytes += size;
        if (!keepAlive) {
            connection.close();
            connected = false;
        }
    }
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("requests=%zu ok=%zu bytes=%zu connections=%d ms=%.1f\n", targets.size(), ok, bytes,
                connection.opened, ms);
    return ok == targets.size() ? 0 : 1;
}
