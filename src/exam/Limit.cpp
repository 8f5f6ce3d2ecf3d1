/*
 * Switches the task-switch block and the screen-saver flag together; Enabled is set before either
 * call, so it holds the request even when a call fails.
 */
#include "exam/Limit.h"

#include "platform/Desktop.h"
#include "platform/Machine.h"

int TLimit::SetEnabled(bool on) {
  auto& machine = platform::Machine::Current();
  Enabled = on;
  try {
    if (on)
      machine.task_switch().DisableTaskSwitch();
    else
      machine.task_switch().EnableTaskSwitch(0);
  } catch (const std::exception&) {
    return 1;
  }
  return machine.desktop().SetScreenSaverRunning(on) ? 1 : 0;
}
