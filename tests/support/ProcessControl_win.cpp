#include "ProcessControl.h"

#include <io.h>
#include <windows.h>

namespace {

BOOL WINAPI LetItPass(DWORD event)
{
    // The test's own Ctrl+C is meant for the programs it started.
    return event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT;
}

// A console of the test's own, which only the programs made interruptible
// share: a Ctrl+C there reaches no other program (a console inherited from
// the test runner is shared with it).
bool OwnConsole()
{
    static const bool ready = [] {
        FreeConsole();
        if (!AllocConsole())
            return false;
        // Inherited by the programs started next: they hear Ctrl+C even
        // when the test was started in a group of its own, which ignores it.
        SetConsoleCtrlHandler(nullptr, FALSE);
        // Not inherited: the test itself goes on.
        SetConsoleCtrlHandler(LetItPass, TRUE);
        return true;
    }();
    return ready;
}

} // namespace

void MakeInterruptible(QProcess &process)
{
    OwnConsole();
    // On the test's console: without a console window (wine never gives
    // one) QProcess would give the program a hidden console of its own.
    process.setCreateProcessArgumentsModifier([](QProcess::CreateProcessArguments *args) {
        args->flags &= ~DWORD(CREATE_NO_WINDOW | CREATE_NEW_CONSOLE | DETACHED_PROCESS);
    });
}

// Ctrl+C to the whole console rather than Ctrl+Break to the program's own
// process group: wine delivers no Ctrl+Break to a group (the call fails).
bool Interrupt(QProcess &)
{
    return OwnConsole() && GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

bool LimitFileSize(QProcess &, qint64)
{
    return false;
}

std::optional<quintptr> CtrlCHandler()
{
    return std::nullopt;
}

bool InterruptSelf()
{
    if (!OwnConsole())
        return false;
    // This Ctrl+C is meant for the test itself: it no longer lets it pass.
    SetConsoleCtrlHandler(LetItPass, FALSE);
    return GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != 0;
}

const char *NullDevice()
{
    return "NUL";
}

int OpenTerminalInput()
{
    if (!OwnConsole())
        return -1;
    const HANDLE h = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, 0, nullptr);
    return h == INVALID_HANDLE_VALUE ? -1 : _open_osfhandle(reinterpret_cast<intptr_t>(h), 0);
}

void CloseTerminalInput(int fd)
{
    _close(fd);
}

int EchoOn(int fd)
{
    DWORD mode = 0;
    if (!GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(fd)), &mode))
        return -1;
    return (mode & ENABLE_ECHO_INPUT) ? 1 : 0;
}

bool ConsoleKeepsNoModes(int fd)
{
    return GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "wine_get_version") != nullptr && EchoOn(fd) < 0;
}

bool RunsAsRoot()
{
    return false;
}

bool FolderModesHold()
{
    return false;
}

const char *DefaultTestPlatform()
{
    return nullptr;
}
