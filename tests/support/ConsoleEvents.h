#pragma once
// What a user does to a console, done by a test to its own process: the
// Ctrl+C of a terminal (SIGINT) or of a Windows console (CTRL_C_EVENT).
// The one place where the suites tell the two systems apart.
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <windows.h>

// A console of the process's own, so that the event reaches no other program
// (a console inherited from the test runner is shared with it).
inline bool SendCtrlC()
{
    FreeConsole();
    if (!AllocConsole())
        return false;
    // A process started in a new group ignores Ctrl+C until told otherwise.
    SetConsoleCtrlHandler(nullptr, FALSE);
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

// The null device, where the C library's isatty() says "terminal" too.
inline const char *NullDevice() { return "NUL"; }
#else
#include <csignal>

inline bool SendCtrlC()
{
    return ::raise(SIGINT) == 0;
}

inline const char *NullDevice() { return "/dev/null"; }
#endif
