/*
 * Uses signals, a resource limit and a pseudo-terminal to act on a started program or on the
 * test's own process. The calls stand apart, except that descriptors from OpenTerminalInput()
 * share one terminal.
 */
#include "ProcessControl.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

void MakeInterruptible(QProcess &)
{
}

bool Interrupt(QProcess &process)
{
    return ::kill(pid_t(process.processId()), SIGINT) == 0;
}

bool LimitFileSize(QProcess &process, qint64 bytes)
{
    // Runs in the child between fork and exec; the ignored signal and the limit both survive exec,
    // and the test's own stay unchanged.
    process.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    return true;
}

std::optional<quintptr> CtrlCHandler()
{
    // With a null new action, sigaction() only reads the current one.
    struct sigaction action = {};
    if (sigaction(SIGINT, nullptr, &action) != 0)
        return std::nullopt;
    return reinterpret_cast<quintptr>(action.sa_handler);
}

bool InterruptSelf()
{
    return ::raise(SIGINT) == 0;
}

const char *NullDevice()
{
    return "/dev/null";
}

int OpenTerminalInput()
{
    // Kept open between calls: closing the master would hang up the terminal.
    static int master = -1;
    if (master < 0) {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            return -1;
    }
    const char *name = ptsname(master);
    return name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
}

void CloseTerminalInput(int fd)
{
    ::close(fd);
}

int EchoOn(int fd)
{
    struct termios t;
    if (tcgetattr(fd, &t) != 0)
        return -1;
    return (t.c_lflag & ECHO) ? 1 : 0;
}

bool ConsoleKeepsNoModes(int)
{
    return false;
}

bool RunsAsRoot()
{
    return geteuid() == 0;
}

bool FolderModesHold()
{
    return geteuid() != 0;
}

const char *DefaultTestPlatform()
{
    return "offscreen";
}
