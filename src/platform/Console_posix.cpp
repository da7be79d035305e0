/*
 * Puts the terminal under termios and SIGINT control in two separate ways. While a password is
 * typed, the handler itself restores the echo and ends the process; during a run, it wakes the
 * event loop through a pipe, and a socket notifier turns that into interrupted(). Both keep their
 * state in file-wide variables, since a signal handler gets no object, so one SilentInput and one
 * InterruptWatch may live at a time.
 */
#include "Console.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace Console {

void PrepareStandardStreams() {}

bool IsTerminal(int fd)
{
    return fd >= 0 && isatty(fd) == 1;
}

int Width(int fd)
{
    struct winsize ws = {};
    // A width of 20 or less, including the 0 of a terminal that reports no size, falls through to
    // 80; 21 is returned as it is.
    if (fd >= 0 && ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 20)
        return ws.ws_col;
    return 80;
}

// ---- Echo off. The signal handler may only touch these.
namespace {
struct termios g_savedTerminal;
volatile sig_atomic_t g_echoOff = 0;
volatile sig_atomic_t g_terminal = -1;
volatile sig_atomic_t g_errorFd = -1;
struct sigaction g_previousSigint = {};

void RestoreTerminalAndQuit(int)
{
    if (g_echoOff)
        tcsetattr(g_terminal, TCSAFLUSH, &g_savedTerminal);
    static const char nl = '\n';
    if (g_errorFd >= 0)
        (void)!write(g_errorFd, &nl, 1);
    // 128 + 2 gives 130. _exit() may be called in a signal handler, unlike exit(), which would run
    // atexit handlers and static destructors.
    _exit(128 + SIGINT);
}
} // namespace

SilentInput::SilentInput(int fd, int errorFd)
{
    if (!IsTerminal(fd) || tcgetattr(fd, &g_savedTerminal) != 0)
        return;
    g_terminal = fd;
    g_errorFd = errorFd;
    struct sigaction sa = {};
    sa.sa_handler = RestoreTerminalAndQuit;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, &g_previousSigint);
    struct termios silent = g_savedTerminal;
    silent.c_lflag &= ~tcflag_t(ECHO);
    silent.c_lflag |= ECHONL;
    if (tcsetattr(fd, TCSAFLUSH, &silent) == 0)
        g_echoOff = 1;
    m_active = true;
}

SilentInput::~SilentInput()
{
    if (!m_active)
        return;
    if (g_echoOff) {
        tcsetattr(g_terminal, TCSAFLUSH, &g_savedTerminal);
        g_echoOff = 0;
    }
    sigaction(SIGINT, &g_previousSigint, nullptr);
}

// ---- Ctrl+C: the handler only writes one byte to a pipe; the event loop
// reads it and does the rest.
namespace {
int g_sigintPipe[2] = {-1, -1};

void OnSigint(int)
{
    const int saved = errno;
    const char byte = 1;
    (void)!write(g_sigintPipe[1], &byte, 1);
    errno = saved;
}
} // namespace

struct InterruptWatch::Private {
    QSocketNotifier *notifier = nullptr;
    struct sigaction previous = {};
    bool installed = false;
};

InterruptWatch::InterruptWatch(QObject *parent) : QObject(parent), d(new Private)
{
    // Non-blocking at both ends: the read loop below stops once the pipe is empty, and the handler
    // cannot hang on a full one. On failure no handler is installed and SIGINT keeps its former
    // action.
    if (pipe2(g_sigintPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    d->notifier = new QSocketNotifier(g_sigintPipe[0], QSocketNotifier::Read, this);
    connect(d->notifier, &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        while (read(g_sigintPipe[0], buffer, sizeof buffer) > 0) {
        }
        // A second Ctrl+C ends the program at once; the result file is
        // whole after every number, so nothing written is lost.
        struct sigaction dfl = {};
        // Set before the signal is emitted, so it already holds while the connected slots run.
        dfl.sa_handler = SIG_DFL;
        sigemptyset(&dfl.sa_mask);
        sigaction(SIGINT, &dfl, nullptr);
        emit interrupted();
    });
    struct sigaction sa = {};
    sa.sa_handler = OnSigint;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &d->previous);
    d->installed = true;
}

InterruptWatch::~InterruptWatch()
{
    // The handler goes first, so that it cannot write to a descriptor closed below.
    if (d->installed)
        sigaction(SIGINT, &d->previous, nullptr);
    delete d->notifier;
    for (int &fd : g_sigintPipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
    delete d;
}

void InterruptWatch::finished() {}

} // namespace Console

#include "moc_Console.cpp"
