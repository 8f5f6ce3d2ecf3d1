// Every test machine of the system's tests starts from the process-wide
// state a fresh client process has (an exam run, no debug mode, no session
// identifier), whatever an earlier test in the same program left behind.
// Compiled into each test program of the system, so that the step is there
// even when nothing else of the system's test support is linked.

#include "TestMachine.h"
#include "app/Tessera.h"
#include "commands/StorageCommands.h"

namespace {

const bool kFreshProcessStepAdded = [] {
  testing_support::TestMachine::AddFreshProcessStep([] {
    RunMode = 1;
    DebugMode = false;
    SessionId.clear();
  });
  return true;
}();

}  // namespace
