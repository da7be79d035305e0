#pragma once
// The terminal as trivane-cli uses it, the same on every system: raw bytes
// on the standard streams, UTF-8 on a console, the width for the progress
// bar, a password typed without echo, and Ctrl+C as the Stop button.
//
// Console_posix.cpp and Console_win.cpp hold the two forms; nothing else in
// the program asks which system it runs on for these.
#include <QObject>

#include <functional>

namespace Console {

// Called once at start, before anything is written: the standard streams
// carry the program's bytes unchanged (no "\n" made "\r\n", so a redirected
// output is the same file everywhere), and a console shows UTF-8 and the
// progress bar's control sequences.
void PrepareStandardStreams();

// True when the descriptor is an interactive terminal (a console window).
bool IsTerminal(int fd);

// The terminal's width in columns; 80 when it cannot be told.
int Width(int fd);

// While alive, what is typed on the terminal fd is not shown (the line end
// still is). A Ctrl+C meanwhile puts the terminal back as it was, writes a
// line end on errorFd (when >= 0) and ends the program with 130, so a shell
// is never left silent. active() is false when fd is no terminal.
class SilentInput {
public:
    SilentInput(int fd, int errorFd);
    ~SilentInput();
    SilentInput(const SilentInput &) = delete;
    SilentInput &operator=(const SilentInput &) = delete;
    bool active() const { return m_active; }

private:
    bool m_active = false;
};

// Ctrl+C (and, on Windows, Ctrl+Break and closing the console window) as a
// request to stop: interrupted() is emitted on the thread that made the
// watch, from its event loop. A second Ctrl+C ends the program at once.
// Closing a Windows console gives the program a few seconds before the
// system ends it: the watch holds the system back until finished() is
// called, or 4 s at most, so the number in flight is written first.
class InterruptWatch : public QObject {
    Q_OBJECT
public:
    explicit InterruptWatch(QObject *parent = nullptr);
    ~InterruptWatch() override;
    void finished();

signals:
    void interrupted();

private:
    struct Private;
    Private *d = nullptr;
};

} // namespace Console
