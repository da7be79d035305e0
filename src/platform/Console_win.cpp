#include "Console.h"

#include <QMetaObject>
#include <QPointer>

#include <atomic>
#include <cstdlib>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Console {

namespace {

HANDLE HandleOf(int fd)
{
    return fd >= 0 ? reinterpret_cast<HANDLE>(_get_osfhandle(fd)) : INVALID_HANDLE_VALUE;
}

bool IsConsole(HANDLE h)
{
    DWORD mode = 0;
    return h != INVALID_HANDLE_VALUE && h != nullptr && GetFileType(h) == FILE_TYPE_CHAR && GetConsoleMode(h, &mode);
}

// The console belongs to the shell that started the program too: what the
// program changes in it is put back when the program ends.
UINT g_outputCodePage = 0;
UINT g_inputCodePage = 0;
HANDLE g_modeHandles[2] = {nullptr, nullptr};
DWORD g_savedModes[2] = {0, 0};

void RestoreConsole()
{
    if (g_outputCodePage)
        SetConsoleOutputCP(g_outputCodePage);
    if (g_inputCodePage)
        SetConsoleCP(g_inputCodePage);
    for (int i = 0; i < 2; ++i) {
        if (g_modeHandles[i])
            SetConsoleMode(g_modeHandles[i], g_savedModes[i]);
    }
}

} // namespace

void PrepareStandardStreams()
{
    // The C library's text mode would write "\r\n" for "\n" and stop reading
    // at a Ctrl+Z: the program's bytes go out and come in as they are.
    for (int fd : {0, 1, 2})
        _setmode(fd, _O_BINARY);
    if (!IsConsole(HandleOf(0)) && !IsConsole(HandleOf(1)) && !IsConsole(HandleOf(2)))
        return;
    g_outputCodePage = GetConsoleOutputCP();
    g_inputCodePage = GetConsoleCP();
    SetConsoleOutputCP(CP_UTF8);
    SetConsoleCP(CP_UTF8);
    // The progress bar redraws its line with the terminal's control sequences.
    for (int i = 0; i < 2; ++i) {
        const HANDLE h = HandleOf(i + 1);
        DWORD mode = 0;
        if (IsConsole(h) && GetConsoleMode(h, &mode)) {
            g_modeHandles[i] = h;
            g_savedModes[i] = mode;
            SetConsoleMode(h, mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
        }
    }
    std::atexit(RestoreConsole);
}

bool IsTerminal(int fd)
{
    // _isatty() also says yes for NUL: only a console is a terminal here.
    return IsConsole(HandleOf(fd));
}

int Width(int fd)
{
    CONSOLE_SCREEN_BUFFER_INFO info;
    const HANDLE h = HandleOf(fd);
    if (IsConsole(h) && GetConsoleScreenBufferInfo(h, &info)) {
        const int columns = info.srWindow.Right - info.srWindow.Left + 1;
        if (columns > 20)
            return columns;
    }
    return 80;
}

// ---- Echo off. The console's control handler runs on a thread of its own.
namespace {
std::atomic<HANDLE> g_silentInput{nullptr};
DWORD g_savedMode = 0;
std::atomic<int> g_silentErrorFd{-1};

BOOL WINAPI RestoreConsoleAndQuit(DWORD event)
{
    const HANDLE h = g_silentInput.load();
    if (!h)
        return FALSE;
    SetConsoleMode(h, g_savedMode);
    const int errorFd = g_silentErrorFd.load();
    if (errorFd >= 0) {
        DWORD written = 0;
        WriteFile(HandleOf(errorFd), "\n", 1, &written, nullptr);
    }
    (void)event;
    RestoreConsole();
    ExitProcess(130);
}
} // namespace

SilentInput::SilentInput(int fd, int errorFd)
{
    const HANDLE h = HandleOf(fd);
    if (!IsConsole(h) || !GetConsoleMode(h, &g_savedMode))
        return;
    g_silentErrorFd = errorFd;
    g_silentInput = h;
    SetConsoleCtrlHandler(RestoreConsoleAndQuit, TRUE);
    SetConsoleMode(h, (g_savedMode & ~DWORD(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT);
    m_active = true;
}

SilentInput::~SilentInput()
{
    if (!m_active)
        return;
    const HANDLE h = g_silentInput.exchange(nullptr);
    SetConsoleMode(h, g_savedMode);
    SetConsoleCtrlHandler(RestoreConsoleAndQuit, FALSE);
    // A terminal without echo still shows the line end (ECHONL elsewhere).
    const int errorFd = g_silentErrorFd.load();
    if (errorFd >= 0) {
        DWORD written = 0;
        WriteFile(HandleOf(errorFd), "\n", 1, &written, nullptr);
    }
}

// ---- Ctrl+C, Ctrl+Break, closing the console.
struct InterruptWatch::Private {
    HANDLE finished = nullptr;
};

namespace {
std::atomic<InterruptWatch *> g_watch{nullptr};
std::atomic<HANDLE> g_finished{nullptr};
std::atomic<bool> g_interruptedOnce{false};

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    InterruptWatch *watch = g_watch.load();
    if (!watch)
        return FALSE;
    const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
    // A second Ctrl+C: the system's own handler ends the program.
    if (!closing && g_interruptedOnce.exchange(true))
        return FALSE;
    QMetaObject::invokeMethod(watch, "interrupted", Qt::QueuedConnection);
    if (closing) {
        // The system ends the program when this returns: let the number in
        // flight be written first.
        if (const HANDLE done = g_finished.load())
            WaitForSingleObject(done, 4000);
    }
    return TRUE;
}
} // namespace

InterruptWatch::InterruptWatch(QObject *parent) : QObject(parent), d(new Private)
{
    d->finished = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_finished = d->finished;
    g_interruptedOnce = false;
    g_watch = this;
    // A program started in a new process group ignores Ctrl+C until told
    // otherwise; the run's Stop must work however it was started.
    SetConsoleCtrlHandler(nullptr, FALSE);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

InterruptWatch::~InterruptWatch()
{
    finished();
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
    g_watch = nullptr;
    g_finished = nullptr;
    if (d->finished)
        CloseHandle(d->finished);
    delete d;
}

void InterruptWatch::finished()
{
    if (d->finished)
        SetEvent(d->finished);
}

} // namespace Console

#include "moc_Console.cpp"
