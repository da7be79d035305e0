#include "Process.h"

#include <cstdlib>

#include <windows.h>

namespace Process {

void EndAbruptly()
{
    // abort() would end with 3, an exit code trivane-cli gives for an unknown
    // account: an NTSTATUS failure code is what a crash ends with.
    TerminateProcess(GetCurrentProcess(), 0xC0000409);
    std::abort();
}

} // namespace Process
