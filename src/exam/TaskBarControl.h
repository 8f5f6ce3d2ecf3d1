#pragma once
// TTaskBar: hides and restores the task bar (and on Vista or 7 the Start
// button) and records its settings for the environment list.
//
// One instance for the program's life (the global `TaskBar`).
// Thread: user-interface thread.

#include "exam/Properties.h"

class TTaskBar {
 public:
  // Reads the app-bar state and writes "env.topmost" and "env.autohide".
  void Survey(TProperties& list);
  void SetAutoHide(bool on);
  // Raises when there is no task-bar window.
  void SetVisible(bool on);

  bool Visible = true;
  bool Topmost = false;
  bool AutoHide = false;
};

extern TTaskBar* TaskBar;

// "True" or "False", as the environment list writes flags.
inline const char* BoolText(bool b) { return b ? "True" : "False"; }
