#pragma once
// TSideBarControl: stops and restarts the desktop sidebar on Vista and 7,
// and records whether it ran and showed. Does nothing on other systems.
//
// One instance for the program's life (the global `SideBarControl`).
// Thread: user-interface thread.

#include "exam/Properties.h"

class TSideBarControl {
 public:
  // On Vista or 7: "env.sidebarshow" and "env.sidebarproc".
  void Survey(TProperties& list);
  // Off ends the sidebar; on restarts it when it ran at the survey, and
  // hides its window again (after 7 seconds) when it was not shown.
  void SetRunning(bool on);

  bool Shown = false;
  bool Running = false;
};

extern TSideBarControl* SideBarControl;
