/*
 * Ends the process by a signal that no handler can catch.
 */
#include "Process.h"

#include <csignal>
#include <cstdlib>

namespace Process {

void EndAbruptly()
{
    ::raise(SIGKILL);
    std::abort();
}

} // namespace Process
