#pragma once
// The HTTP server of olmero-service: cpp-httplib with a connection loop of
// our own. The library (0.11, Debian 12) never reads the body of a GET or of
// a request its pre-routing handler answers, and on a kept-alive connection
// it then reads that body as the next request: a GET whose body is a second
// request gets both answered. Here a request that announces a body is
// answered (the pages refuse it) and its connection is closed, so what
// follows the headers is never read as a request. The loop also keeps the
// bytes it has read ahead across requests, so pipelined requests are all
// answered.
//
// The library bounds each read but not a request head as a whole, nor its
// number of lines, and takes "Content-Length : 5" for some other header. So
// the loop reads every head itself, within a deadline and the bounds of
// RequestLimits.h, refuses a malformed one (400, 414, 431, 408 when too
// slow) and hands the library only a whole, well-formed head. After any
// 400, 408, 413, 414 or 431 the connection is closed, as its reply says.
// Connections are counted: past the cap, the idle ones and then those whose
// head has been coming for the longest are closed to make room.
#include <httplib.h>

#include <functional>
#include <memory>
#include <string>

// Whether a request announces a body: any Transfer-Encoding, or a
// Content-Length other than 0.
bool RequestHasBody(const httplib::Request &request);

class ServiceServer : public httplib::Server
{
public:
    ServiceServer();
    ~ServiceServer() override;

    // Called for a request refused before the library saw it (a head too
    // slow, too large or malformed): its address and the status answered.
    void set_refusal_logger(httplib::Logger logger);

private:
    class Connections;

    bool process_and_close_socket(socket_t sock) override;

    std::unique_ptr<Connections> m_connections;
    httplib::Logger m_refusalLogger;
};
