/*
 * Wraps the platform's process and desktop services in stateless helpers: name lookups over a
 * process snapshot, ending a process by id, and window lists that tag each title with its
 * executable path. DeleteOfficeProcess chains FindProcess and KillProcess for each Office
 * executable.
 */
#include "exam/ProcessUtils.h"

#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace {
// Titles are read up to this many characters, as the window text buffer holds.
constexpr size_t kTitleLimit = 259;
}

int64_t TProcessUtils::FindProcess(const std::string& name) {
  bool ok = true;
  auto list = platform::Machine::Current().processes().Snapshot(&ok);
  if (!ok) return -1;
  std::string wanted = platform::UpperAscii(name);
  int64_t found = 0;
  // Substring match, so "EXCEL" also matches "EXCEL.EXE", and the last match in the snapshot wins.
  for (const auto& p : list)
    if (platform::UpperAscii(p.exe_name).find(wanted) != std::string::npos) found = p.pid;
  return found;
}

int TProcessUtils::KillProcess(int64_t pid) {
  if (pid < 1) return -1;
  return platform::Machine::Current().processes().Terminate(static_cast<uint32_t>(pid), 0) ? 0 : -1;
}

std::string TProcessUtils::GetWindowModule(platform::Hwnd hwnd) {
  auto& machine = platform::Machine::Current();
  uint32_t pid = machine.desktop().GetWindowProcessId(hwnd);
  if (pid == 0) return {};
  // The program's own process is answered from its executable path instead of a process lookup.
  if (pid == machine.desktop().OwnProcessId()) return machine.system().ExecutablePath();
  auto p = machine.processes().Find(pid);
  return p ? p->path : std::string();
}

void TProcessUtils::GetWindowList(std::vector<std::string>& list) {
  auto& desktop = platform::Machine::Current().desktop();
  desktop.EnumWindows([&](platform::Hwnd hwnd) {
    std::string title = platform::Utf8Prefix(desktop.GetWindowText(hwnd), kTitleLimit);
    // Invisible or untitled windows are skipped; returning true keeps the enumeration going.
    if (desktop.IsWindowVisible(hwnd) && !title.empty()) list.push_back(title + "(" + GetWindowModule(hwnd) + ")");
    return true;
  });
}

void TProcessUtils::DeleteOfficeProcess() {
  for (const char* name : {"WINWORD.EXE", "EXCEL.EXE", "POWERPNT.EXE"}) {
    int64_t pid = FindProcess(name);
    // Zero (none found) and -1 (no snapshot) both skip; at most one process per name is ended per
    // call.
    if (pid <= 0) continue;
    LogWrite(std::string("TProcessUtils.DeleteOfficeProcess(I): ") + name + " Process発見");
    KillProcess(pid);
    LogWrite(std::string("TProcessUtils.DeleteOfficeProcess(I): ") + name + " Process終了");
  }
}
