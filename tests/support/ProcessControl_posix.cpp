#include "ProcessControl.h"

#include <csignal>
#include <sys/resource.h>

void MakeInterruptible(QProcess &)
{
}

bool Interrupt(QProcess &process)
{
    return ::kill(pid_t(process.processId()), SIGINT) == 0;
}

bool LimitFileSize(QProcess &process, qint64 bytes)
{
    process.setChildProcessModifier([bytes] {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {rlim_t(bytes), rlim_t(bytes)};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    return true;
}

std::optional<quintptr> CtrlCHandler()
{
    struct sigaction action = {};
    if (sigaction(SIGINT, nullptr, &action) != 0)
        return std::nullopt;
    return reinterpret_cast<quintptr>(action.sa_handler);
}
