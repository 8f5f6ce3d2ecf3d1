/*
 * Keeps the client's input-context state in fields loaded from a profile section, and answers the
 * status-window control and the context setters only while an input method is present.
 * ConfigureDialog disables the owner and has StartProgram start each configured program as a
 * simulated process with its own window. running_ holds their pids. The listener registered in the
 * constructor removes a pid however its program ends, so CloseConfiguration terminates only the
 * programs that still run.
 */
#include "platform/Ime.h"

#include "platform/Text.h"

namespace platform {

Ime::Ime(const nlohmann::json& section, Desktop& desktop, Processes& processes)
    : desktop_(desktop), processes_(processes) {
  // A section that is not an object keeps every default from the header, including the two default
  // programs.
  if (!section.is_object()) return;
  present_ = section.value("present", true);
  open_ = section.value("open", false);
  status_window_ = section.value("status_window", true);
  if (section.contains("config_programs") && section["config_programs"].is_array()) {
    // A present array replaces the defaults even when it is empty; entries that are not strings
    // are skipped, so ["X.EXE", 3] gives one program.
    programs_.clear();
    for (const auto& name : section["config_programs"])
      if (name.is_string()) programs_.push_back(name.get<std::string>());
  }
  // A program that ends some other way is no longer ours to close.
  processes_.AddTerminateListener([this](uint32_t pid) { std::erase(running_, pid); });
}

bool Ime::ClientWindow(Hwnd window) const {
  // A window counts as the client's only when it exists and belongs to the desktop's own process.
  return desktop_.IsWindow(window) && desktop_.GetWindowProcessId(window) == desktop_.OwnProcessId();
}

intptr_t Ime::SendControl(uintptr_t command, intptr_t) {
  if (!present_) return 0;
  if (command == IMC_OPENSTATUSWINDOW) status_window_ = true;
  if (command == IMC_CLOSESTATUSWINDOW) status_window_ = false;
  return 0;
}

bool Ime::SetOpenStatus(Hwnd window, bool open) {
  if (!present_ || !ClientWindow(window)) return false;
  open_ = open;
  return true;
}

bool Ime::SetConversionStatus(Hwnd window, uint32_t conversion, uint32_t sentence) {
  if (!present_ || !ClientWindow(window)) return false;
  conversion_ = conversion;
  sentence_ = sentence;
  return true;
}

bool Ime::ConfigureDialog(Hwnd owner, int) {
  if (!present_ || !desktop_.IsWindow(owner)) return false;
  desktop_.EnableWindow(owner, false);
  for (const std::string& exe_name : programs_) StartProgram(exe_name);
  return true;
}

void Ime::StartProgram(const std::string& exe_name) {
  uint32_t pid = processes_.AddSimulated(exe_name, "C:\\Windows\\System32\\IME\\" + exe_name);
  running_.push_back(pid);
  // rfind takes the last dot, so "IMJPUEX.EXE" gives "IMJPUEX"; a name without a dot stays whole,
  // because npos as the length keeps the rest of the string.
  std::string stem = exe_name.substr(0, exe_name.rfind('.'));
  WindowSpec spec;
  spec.class_name = stem;
  spec.title = stem;
  spec.style = WS_VISIBLE | WS_CAPTION;
  spec.rect = Rect{200, 200, 680, 600};
  spec.process_id = pid;
  // Closing its window ends the program; the process list then destroys
  // the window.
  spec.proc = [this, pid](Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) -> intptr_t {
    if (msg == WM_CLOSE) {
      processes_.Terminate(pid, 0);
      return 0;
    }
    return desktop_.DefWindowProc(hwnd, msg, wparam, lparam);
  };
  desktop_.CreateWindow(spec);
}

void Ime::CloseConfiguration() {
  // Copied because each Terminate fires the listener, which erases from running_ while the loop
  // would still be walking it.
  std::vector<uint32_t> running = running_;
  for (uint32_t pid : running) processes_.Terminate(pid, 0);
  running_.clear();
}

}  // namespace platform
