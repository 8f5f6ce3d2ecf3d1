#pragma once
// The input method of the simulated desktop: the open status, conversion
// and sentence modes of the client's input context, the status window (the
// default input-method window answers the control message), and the
// configuration dialog of the active keyboard layout. The client's windows
// share one input context, as the windows of one thread do by default.
//
// Opening the configuration disables the owner window, as a modal dialog
// does, and starts the input method's configuration programs as simulated
// processes, each with a visible window whose class is the program's name
// without its extension ("IMJPUEX"). Closing that window (a test, or the
// console host's {"close":"IMJPUEX"}) ends its program. Re-enabling the
// owner is the caller's job once the programs are gone. Profile section:
//
//   "ime": {"present": true, "open": false, "status_window": true,
//           "config_programs": ["IMJPUEX.EXE", "IMJPUTY.EXE"]}
//
// Without an input method ("present": false) the control message is not
// answered, the context cannot be set and the configuration does not open.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/Desktop.h"
#include "platform/Processes.h"

namespace platform {

constexpr uint32_t WM_IME_CONTROL = 0x283;
constexpr uintptr_t IMC_CLOSESTATUSWINDOW = 0x21;
constexpr uintptr_t IMC_OPENSTATUSWINDOW = 0x22;
// Conversion mode bits and sentence modes of an input context.
constexpr uint32_t IME_CMODE_NATIVE = 0x1;
constexpr uint32_t IME_CMODE_FULLSHAPE = 0x8;
constexpr uint32_t IME_CMODE_ROMAN = 0x10;
constexpr uint32_t IME_SMODE_PHRASEPREDICT = 0x8;
// The general page of the configuration dialog.
constexpr int IME_CONFIG_GENERAL = 1;

class Ime {
 public:
  Ime(const nlohmann::json& section, Desktop& desktop, Processes& processes);

  bool present() const { return present_; }
  // The control message to the thread's default input-method window
  // (open or close the status window); 0 without an input method.
  intptr_t SendControl(uintptr_t command, intptr_t data);
  // The input context of one of the client's windows; false for an unknown
  // window or without an input method.
  bool SetOpenStatus(Hwnd window, bool open);
  bool SetConversionStatus(Hwnd window, uint32_t conversion, uint32_t sentence);

  // Opens the configuration (see above); false without an input method or
  // for an unknown owner.
  bool ConfigureDialog(Hwnd owner, int mode);
  // The executable names of the configuration programs.
  const std::vector<std::string>& ConfigurationPrograms() const { return programs_; }

  // State, for tests and the console host.
  bool open() const { return open_; }
  uint32_t conversion() const { return conversion_; }
  uint32_t sentence() const { return sentence_; }
  bool status_window_visible() const { return status_window_; }
  // Ends the configuration programs that still run.
  void CloseConfiguration();

 private:
  bool ClientWindow(Hwnd window) const;
  void StartProgram(const std::string& exe_name);

  Desktop& desktop_;
  Processes& processes_;
  bool present_ = true;
  bool open_ = false;
  bool status_window_ = true;
  uint32_t conversion_ = IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE | IME_CMODE_ROMAN;
  uint32_t sentence_ = IME_SMODE_PHRASEPREDICT;
  std::vector<std::string> programs_{"IMJPUEX.EXE", "IMJPUTY.EXE"};
  std::vector<uint32_t> running_;
};

}  // namespace platform
