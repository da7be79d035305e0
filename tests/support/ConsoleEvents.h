#pragma once
// What a user does to a console, done by a test to its own process: the
// Ctrl+C of a terminal (SIGINT) or of a Windows console (CTRL_C_EVENT).
// The one place where the suites tell the two systems apart.
#include <QtGlobal>

#ifdef Q_OS_WIN
#include <io.h>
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

// A descriptor on the input of a console of the process's own; -1 on failure.
inline int OpenTerminalInput()
{
    FreeConsole();
    if (!AllocConsole())
        return -1;
    const HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
}

// Wine gives a program started without a terminal a console that keeps no
// modes: the modes cannot be checked there.
inline bool ConsoleKeepsNoModes(int fd)
{
    DWORD mode = 0;
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr
        && !GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode);
}

// Whether what is typed on that terminal shows; -1 when it cannot be told.
inline int EchoOn(int fd)
{
    DWORD mode = 0;
    if (!GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode))
        return -1;
    return (mode & ENABLE_ECHO_INPUT) ? 1 : 0;
}

inline void CloseTerminalInput(int fd)
{
    _close(fd);
}
#else
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

inline bool SendCtrlC()
{
    return ::raise(SIGINT) == 0;
}

inline const char *NullDevice() { return "/dev/null"; }

// The far end of a new pseudo-terminal: a terminal as a user's shell has one.
inline int OpenTerminalInput()
{
    static int master = -1;
    if (master < 0) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return -1;
    }
    const char *name = ptsname(master);
    return name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

inline bool ConsoleKeepsNoModes(int)
{
    return false;
}

inline int EchoOn(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return -1;
    return (t.c_lflag & ECHO) ? 1 : 0;
}

inline void CloseTerminalInput(int fd)
{
    ::close(fd);
}
#endif
