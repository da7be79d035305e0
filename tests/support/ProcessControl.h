#pragma once
// What a test does to a program it started, or to its own process, where
// the two systems differ: Ctrl+C to the program, a cap on the size of the
// files it writes, and reading back the process's own Ctrl+C handler
// (ProcessControl_posix.cpp, ProcessControl_win.cpp). A kill needs nothing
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
