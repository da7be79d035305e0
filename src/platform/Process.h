#pragma once
// Ending the program at once, as a kill from outside would: no exit
// handler runs and no buffer is written, and the parent sees a crash, not an
// exit code the program could have chosen. For the tests that stop a run at
// a chosen point, on every system.

namespace Process {

[[noreturn]] void EndAbruptly();

} // namespace Process
