/*
 * Reads and changes the task bar through the desktop's app-bar state and the tray window; Survey
 * records the flags that ResumeTaskBar later restores.
 */
#include "exam/TaskBarControl.h"

#include <stdexcept>

#include "exam/Environment.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

TTaskBar* TaskBar = nullptr;

namespace {
platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }
}  // namespace

void TTaskBar::Survey(TProperties& list) {
  uint32_t state = Desk().AppBarState();
  Topmost = (state & platform::ABS_ALWAYSONTOP) != 0;
  AutoHide = (state & platform::ABS_AUTOHIDE) != 0;
  list.SetValue("env.topmost", BoolText(Topmost));
  list.SetValue("env.autohide", BoolText(AutoHide));
}

void TTaskBar::SetAutoHide(bool on) {
  uint32_t state = Desk().AppBarState();
  // Other state bits, such as always-on-top, are kept; only the auto-hide bit changes.
  Desk().SetAppBarState(on ? state | platform::ABS_AUTOHIDE : state & ~platform::ABS_AUTOHIDE);
}

void TTaskBar::SetVisible(bool on) {
  platform::Hwnd tray = Desk().FindWindow("Shell_TrayWnd");
  if (!tray) throw std::runtime_error("TTaskBar.SetVisible(235):task bar window handle not found.");
  if (!on) Desk().ShowWindow(tray, platform::SW_SHOWNA);
  Desk().ShowWindow(tray, on ? platform::SW_SHOWNA : platform::SW_HIDE);
  if (Environment->IsVista() || Environment->IsWin7()) {
    // The Start button is looked up by class and caption; when it is absent, only the tray
    // changes.
    if (platform::Hwnd start = Desk().FindWindow("Button", "スタート"))
      Desk().ShowWindow(start, on ? platform::SW_SHOW : platform::SW_HIDE);
  }
  // Visible changes only after the tray was found, since a missing tray raises above.
  Visible = on;
}
