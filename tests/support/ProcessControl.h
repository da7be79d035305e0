#pragma once
// What a test does to a program it started, or to its own process, where
// the two systems differ: Ctrl+C to the program or to the test itself, a cap
// on the size of the files it writes, reading back the process's own Ctrl+C
// handler, and a terminal to type on (ProcessControl_posix.cpp,
// ProcessControl_win.cpp). A kill needs nothing
// here: QProcess::kill() is SIGKILL, or TerminateProcess.
#include <QProcess>
#include <QtGlobal>

#include <optional>

// Before start(): lets Interrupt() reach the program (on Windows it shares
// the test's own console, which no other program has).
void MakeInterruptible(QProcess &process);

// The user's Ctrl+C: SIGINT to the program; on Windows a Ctrl+C on the
// test's console, heard by every program made interruptible that still runs.
bool Interrupt(QProcess &process);

// Before start(): a write past `bytes` fails (EFBIG) instead of killing the
// program, as a full disk makes it fail. False, nothing done, where the
// system has no per-process cap (Windows).
bool LimitFileSize(QProcess &process, qint64 bytes);

// The process's own Ctrl+C handler, to compare before and after; nullopt
// where it cannot be read back (Windows keeps a console's handlers to itself).
std::optional<quintptr> CtrlCHandler();
#ifdef Q_OS_WIN
constexpr bool kCtrlCHandlerReadable = false;
#else
constexpr bool kCtrlCHandlerReadable = true;
#endif

// The user's Ctrl+C to the test's own process: SIGINT, or a Ctrl+C on the
// test's own console. The test must be ready to hear it (a handler of its
// own), or it ends.
bool InterruptSelf();

// The null device, where the C library's isatty() says "terminal" too.
const char *NullDevice();

// A descriptor on a terminal as a user's shell has one: the far end of a new
// pseudo-terminal, or the input of the test's own console; -1 on failure.
int OpenTerminalInput();
void CloseTerminalInput(int fd);
// Whether what is typed on that terminal shows; -1 when it cannot be told.
int EchoOn(int fd);
// Wine gives a program started without a terminal a console that keeps no
// modes: they cannot be checked there.
bool ConsoleKeepsNoModes(int fd);

// Whether the test runs as root (Qt WebEngine's sandbox refuses it); never on Windows.
bool RunsAsRoot();
// Whether a folder's read-only mode keeps the test from creating files in it:
// not for root, and not on Windows, where the mode is not the folder's access list.
bool FolderModesHold();

// The Qt platform the window's suites use unless told: offscreen on Linux;
// on Windows the system's own (under wine, drawn on the run's X display).
// Null: Qt's default.
const char *DefaultTestPlatform();
