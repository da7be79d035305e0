#pragma once
// Bounds for the waits of the suites. Every wait is on an event or a
// condition; the bound only keeps a broken run from hanging, so it is set
// for a loaded machine, never for the time a wait takes on a quiet one.

// A request, a reply, a window shown, a control changed.
constexpr int kWait = 15000;
// A page of an embedded web view, loaded (or a script run in it): the web
// engine starts a page process of its own and lays the page out, which a
// loaded machine makes many times slower than anything else a suite waits for.
constexpr int kPageWait = 60000;
