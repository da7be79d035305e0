#pragma once
// What one client may make the service hold: how long and how large a
// request head may be, and how many connections are served at once. The
// tests read the same figures to go just past them.
#include <cstddef>

namespace RequestLimits {

// From the first byte of a request to the blank line that ends its head;
// one byte a second would otherwise hold a worker for ever.
constexpr int kHeadDeadlineMs = 4000;
// The request line (method, target, version); a longer one is answered 414.
constexpr std::size_t kRequestLineMax = 8192;
// One header line, CR LF included; longer: 431.
constexpr std::size_t kHeaderLineMax = 8192;
// Header lines of one request; more: 431.
constexpr int kHeaderLinesMax = 100;
// The whole head, request line and blank line included; larger: 431.
constexpr std::size_t kHeadMax = 32768;
// Connections served at once, below the worker threads so that a new
// client always finds one. Past it the idle and slowest are closed first.
constexpr int kConnectionsMax = 100;
// Past the cap, a connection whose head has been coming for this long counts
// as slow and may be closed for a newcomer; one younger is a client like any
// other, and the newcomer waits for a place instead, at most kAdmitWaitMs.
constexpr int kSlowHeadMs = 500;
constexpr int kAdmitWaitMs = 3000;

} // namespace RequestLimits
