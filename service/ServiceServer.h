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
#include <httplib.h>

// Whether a request announces a body: any Transfer-Encoding, or a
// Content-Length other than 0.
bool RequestHasBody(const httplib::Request &request);

class ServiceServer : public httplib::Server
{
private:
    bool process_and_close_socket(socket_t sock) override;
};
