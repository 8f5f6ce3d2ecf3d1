#pragma once
// TProcessUtils: the process and window functions the rest of the program
// uses: find a process by name, end a process, list the visible windows,
// end the Office processes. No state; callable from the user-interface
// thread and the process-watch thread.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/MessageLoop.h"

class TProcessUtils {
 public:
  // The last process whose executable file name contains `name` (compared
  // in upper case); 0 when none, -1 when the list cannot be taken.
  static int64_t FindProcess(const std::string& name);
  // 0 when the process was ended, -1 otherwise (and for an id below 1).
  static int KillProcess(int64_t pid);
  // Appends title + "(" + executable path + ")" for every visible, titled
  // top-level window.
  static void GetWindowList(std::vector<std::string>& list);
  // The executable path of the window's process; empty when unknown.
  static std::string GetWindowModule(platform::Hwnd hwnd);
  // Ends running Word, Excel and PowerPoint processes, logging each.
  static void DeleteOfficeProcess();
};
