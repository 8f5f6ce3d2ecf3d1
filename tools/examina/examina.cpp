// The task-switch library: while switching is disabled, the desktop refuses
// to switch to another application's window (foreground requests, Alt+Tab,
// Alt+Esc, Ctrl+Esc, the Windows keys). The client calls DisableTaskSwitch
// when its limiter is switched on and EnableTaskSwitch(0) when it is
// switched off, and relies on neither result. The library keeps the state;
// the desktop asks it through TaskSwitchDisabled before every switch.
// It writes no log of its own.

#include <atomic>

namespace {
std::atomic<int> g_disabled{0};
}

extern "C" {

__attribute__((visibility("default"))) int DisableTaskSwitch() {
  g_disabled = 1;
  return 1;
}

__attribute__((visibility("default"))) int EnableTaskSwitch(int /*reserved*/) {
  g_disabled = 0;
  return 1;
}

__attribute__((visibility("default"))) int TaskSwitchDisabled() { return g_disabled.load(); }

}  // extern "C"
