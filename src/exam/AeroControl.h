#pragma once
// TAeroControl: switches desktop composition off for the exam and back on,
// and records whether it was on.
//
// One instance for the program's life (the global `AeroControl`).
// Thread: user-interface thread.

#include <string>

class TAeroControl {
 public:
  // "True" or "False" ("False" also when the query fails); "null" when the
  // query cannot be made at all (logged "Can not get aero settings.").
  std::string Survey();
  // Does nothing where the system has no composition switch.
  void SetEnabled(bool on);

  bool Enabled = false;
};

extern TAeroControl* AeroControl;
