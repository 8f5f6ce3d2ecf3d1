#pragma once
// The Office installation of the simulated machine: which applications the
// registry installs and in which release, and the settings the profile's
// "office" section gives them:
//
//   "office": {
//     "backend": "stand-in",         the servers behind the ProgIDs: "stand-in"
//                                    (also "standin") or "libreoffice"
//     "user_name": "Taro",           the Office user name (UserName)
//     "registration_ms": 0,          how long registering as running takes
//     "excel":      {"folder": "C:\\...\\Office16", "file_version": "16.0.4266.1001",
//                    "registration_ms": 0,
//                    "autorecover": {"enabled": true, "time": 10}},
//     "word":       {"folder": ..., "options": {"CreateBackup": false, "SaveNormalPrompt": false,
//                    "BackgroundSave": true, "LocalNetworkFile": false, "SaveInterval": 10,
//                    "AutoCreateNewDrawings": false}},
//     "powerpoint": {"folder": ...},
//     "libreoffice": {"program": "/usr/lib/libreoffice/program/soffice",
//                     "headless": false,   default: true when there is no display
//                     "start_ms": 60000,   how long the suite may take to answer
//                     "call_ms": 30000}    how long one call may take before the
//                                          suite is taken for hung and ended
//   }
//
// An application is installed when HKCR "<ProgID>\CurVer" names a release
// ("Excel.Application.16"). Its folder defaults to the InstallRoot path of
// that release in HKLM, else "C:\Program Files\Microsoft Office\Office<N>".
//
// Pure reading; any thread.

#include <cstdint>
#include <functional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/office/OfficeSuite.h"

namespace platform {

struct OfficeAppSetup {
  bool installed = false;
  int major = 0;               // 9 (2000) ... 16 (2016)
  std::string folder;          // the executable's folder, without a trailing "\"
  std::string file_version;    // of the executable's version resource
  uint32_t registration_ms = 0;
};

struct WordOptions {
  bool create_backup = false;
  bool save_normal_prompt = false;
  bool background_save = true;
  bool local_network_file = false;
  int save_interval = 10;  // minutes, 0 to 120
  bool auto_create_new_drawings = false;
};

// How the real office suite behind the "libreoffice" backend is started.
struct LibreOfficeSetup {
  std::string program = "/usr/lib/libreoffice/program/soffice";
  bool headless = true;
  uint32_t start_ms = 60000;
  uint32_t call_ms = 30000;
};

struct OfficeSetup {
  std::string backend = "stand-in";
  std::string user_name;
  OfficeAppSetup apps[3];  // by OfficeApp
  bool autorecover_enabled = true;
  int autorecover_time = 10;  // minutes, 1 to 120
  WordOptions word_options;
  LibreOfficeSetup libreoffice;
  // Told of each setting the client writes that a backend only keeps as a
  // property, with a line for the log (the platform layer writes none).
  std::function<void(const std::string&)> report_kept_setting;

  OfficeAppSetup& app(OfficeApp a) { return apps[static_cast<int>(a)]; }
  const OfficeAppSetup& app(OfficeApp a) const { return apps[static_cast<int>(a)]; }
};

// What one running application keeps of the settings the client writes;
// unlike the machine's settings above, they end with the instance.
struct OfficeInstanceSettings {
  bool screen_updating = true;
  bool display_alerts = true;
  int workbook_window_state = -4137;  // Excel's ActiveWindow.WindowState
};

// Raises std::runtime_error naming the entry when a value has the wrong
// type or lies out of its range.
OfficeSetup ReadOfficeSetup(const nlohmann::json& section, const Registry& registry);

// The names an application goes by.
struct OfficeAppNames {
  const char* progid;      // "Excel.Application"
  const char* display;     // "Excel"
  const char* exe;         // "EXCEL.EXE"
  const char* collection;  // "Workbooks"
  const char* active;      // "ActiveWorkbook"
};
const OfficeAppNames& NamesOf(OfficeApp app);

// The executable's file name: "WINWORD.EXE", "EXCEL.EXE", "POWERPNT.EXE".
inline const char* ExeNameOf(OfficeApp app) { return NamesOf(app).exe; }

// The application's WindowState values for normal, maximised, minimised.
struct OfficeStateValues {
  int normal, maximized, minimized;
};
OfficeStateValues StateValuesOf(OfficeApp app);

// The class of the main window: "OpusApp", "XLMAIN", "PPTFrameClass" (2010
// on) or "PP<major>FrameClass".
std::string MainWindowClassOf(OfficeApp app, int major);

}  // namespace platform
