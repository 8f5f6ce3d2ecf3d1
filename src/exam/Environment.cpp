#include "exam/Environment.h"

#include <cstdio>

#include "exam/AeroControl.h"
#include "exam/SideBarControl.h"
#include "exam/TaskBarControl.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

TEnvironment* Environment = nullptr;

namespace {

using platform::RegRoot;

constexpr char kNoValue[] = "null";

platform::Registry& Reg() { return platform::Machine::Current().registry(); }

std::string Format(const char* format, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

// "3" loads the add-in at start: true; "2" does not: false; else unknown.
std::string LoadBehaviour(const std::string& key) {
  auto v = Reg().ReadValue(RegRoot::LocalMachine, key, "LoadBehavior");
  if (!v || !v->dword) return kNoValue;
  if (*v->dword == 3) return "true";
  if (*v->dword == 2) return "false";
  return kNoValue;
}

std::string Megabytes(uint64_t bytes) { return std::to_string(bytes >> 20) + " MB"; }
std::string Gigabytes(uint64_t bytes) { return Format("%.3fGB", static_cast<double>(bytes) / (1024.0 * 1024 * 1024)); }

}  // namespace

TEnvironment::TEnvironment() {
  // The first sub-key that carries both names wins; otherwise the last
  // values read stand.
  const std::string norton = "\\SOFTWARE\\Norton";
  for (const auto& sub : Reg().SubKeys(RegRoot::LocalMachine, norton)) {
    std::string key = norton + "\\" + sub;
    bool both = true;
    for (const char* name : {"PRODUCTNAME", "PRODUCTVERSION"}) {
      bool found = false;
      for (const auto& value_name : Reg().ValueNames(RegRoot::LocalMachine, key)) {
        if (value_name != name) continue;  // exact names only
        std::string text = Reg().ReadValue(RegRoot::LocalMachine, key, value_name)->text;
        (std::string(name) == "PRODUCTNAME" ? norton_name_ : norton_version_) = text;
        found = true;
      }
      both = both && found;
    }
    if (both) break;
  }
}

void TEnvironment::QueryWindows() {
  if (windows_name_) return;
  platform::WindowsVersion v = platform::Machine::Current().windows_version();
  std::string name = "unknown";
  auto product = [] {
    return Reg().ReadString(RegRoot::LocalMachine, "\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion", "ProductName",
                            kNoValue);
  };
  if (!v.ok) {
    name = "unknown";
  } else if (v.platform == 0) {
    name = "Windows 3.1";
  } else if (v.platform == 1) {
    if (v.major == 4 && v.minor == 0) name = "Windows 95";
    if (v.major == 4 && v.minor == 10) name = "Windows 98";
    if (v.major == 4 && v.minor == 90) name = "Windows Me";
  } else if (v.platform == 2) {
    int mm = v.major * 100 + v.minor;
    switch (mm) {
      case 351: name = "Windows NT 3.51"; break;
      case 400: name = "Windows NT Server"; break;
      case 500: name = "Windows 2000"; break;
      case 501: name = "Windows XP"; break;
      case 502: name = "Windows NT 4.0"; break;
      case 600: name = "Windows Vista", is_vista_ = true; break;
      case 601: name = "Windows 7", is_win7_ = true; break;
      case 602: name = product(), is_win8_ = true; break;
      default:
        if (v.major == 10) name = product(), is_win7_ = true;
    }
  }
  windows_name_ = name;
}

std::string TEnvironment::ProgramFileName() {
  // The name it was started under: a link named like the viewer makes a viewer.
  std::string name = platform::Machine::Current().system().StartedName();
  if (name.find('.') == std::string::npos) name += ".exe";
  return name;
}

std::string TEnvironment::InstanceName() {
  if (!instance_name_) {
    std::string name = ProgramFileName();
    size_t exe = name.find(".exe");
    instance_name_ = exe == std::string::npos ? std::string() : name.substr(0, exe);
  }
  return *instance_name_;
}

std::string TEnvironment::WindowsName() {
  QueryWindows();
  return *windows_name_;
}
bool TEnvironment::IsVista() {
  QueryWindows();
  return is_vista_;
}
bool TEnvironment::IsWin7() {
  QueryWindows();
  return is_win7_;
}
bool TEnvironment::IsWin8() {
  QueryWindows();
  return is_win8_;
}

std::string TEnvironment::ComputerName() { return platform::Machine::Current().system().ComputerName().substr(0, 16); }
std::string TEnvironment::UserName() { return platform::Machine::Current().system().UserName().substr(0, 256); }

double TEnvironment::CpuMhz() {
  if (cpu_mhz_) return *cpu_mhz_;
  auto& machine = platform::Machine::Current();
  auto& system = machine.system();
  system.RaisePriority();
  machine.clock().Sleep(10);
  uint64_t start = system.ReadTimeStampCounter();
  machine.clock().Sleep(500);
  uint64_t end = system.ReadTimeStampCounter();
  system.RestorePriority();
  cpu_mhz_ = static_cast<double>(end - start) / 500000.0;
  return *cpu_mhz_;
}

std::string TEnvironment::OfficeRelease(const std::string& app) {
  std::string cur = Reg().ReadString(RegRoot::ClassesRoot, "\\" + app + ".Application\\CurVer", "", "");
  if (cur.empty()) return kNoValue;
  std::string prefix = app + ".Application.";
  std::string number = cur.compare(0, prefix.size(), prefix) == 0 ? cur.substr(prefix.size()) : cur;
  int n = -1;
  try {
    size_t used = 0;
    n = std::stoi(number, &used);
    if (used != number.size()) n = -1;
  } catch (const std::exception&) {
    n = -1;
  }
  switch (n) {
    case 9: return "2000";
    case 10: return "2002";
    case 11: return "2003";
    case 12: return "2007";
    case 14: return "2010";
    case 15: return "2013";
    case 16: return "2016";
    default: return "判定できない";
  }
}

void TEnvironment::SurveySystem(TProperties& list) {
  auto& machine = platform::Machine::Current();
  list.SetValue("env.cpu", Format("%.2fMHz", CpuMhz()));
  platform::Rect screen = machine.desktop().ScreenRect();
  list.SetValue("env.width", std::to_string(screen.width()));
  list.SetValue("env.height", std::to_string(screen.height()));
  platform::MemoryStatus memory = machine.system().Memory();
  list.SetValue("env.physical", Megabytes(memory.total_physical));
  list.SetValue("env.virtual", Megabytes(memory.total_page_file));
  // "C:\" is the file system that holds the working folders.
  platform::DiskSpace disk = machine.system().Disk(machine.system().SystemDrive());
  list.SetValue("env.total", Gigabytes(disk.total));
  list.SetValue("env.free", Gigabytes(disk.free));
  list.SetValue("env.name", ComputerName());
  list.SetValue("env.user", UserName());
  list.SetValue("env.os", WindowsName());
  list.SetValue("env.ver", machine.windows_version().service_pack);
}

std::string TEnvironment::BrowserVersion() {
  const std::string ie_key = "\\SOFTWARE\\Microsoft\\Internet Explorer";
  std::string ie = Reg().ReadString(RegRoot::LocalMachine, ie_key, "Version", kNoValue);
  std::string svc = Reg().ReadString(RegRoot::LocalMachine, ie_key, "svcVersion", kNoValue);
  if (svc != kNoValue && svc != ie) ie = svc;
  return ie;
}

void TEnvironment::SurveySoftware(TProperties& list) {
  list.SetValue("env.ie", BrowserVersion());
  list.SetValue("env.flash",
                Reg().ReadString(RegRoot::LocalMachine, "\\SOFTWARE\\Macromedia\\FlashPlayer", "CurrentVersion", kNoValue));
  auto reader = Reg().SubKeys(RegRoot::LocalMachine, "\\SOFTWARE\\Adobe\\Acrobat Reader");
  list.SetValue("env.ard32", reader.empty() ? kNoValue : reader.front());
  list.SetValue("env.word", OfficeRelease("Word"));
  list.SetValue("env.excel", OfficeRelease("Excel"));
  list.SetValue("env.power", OfficeRelease("PowerPoint"));
  list.SetValue("env.trendproductname",
                Reg().ReadString(RegRoot::LocalMachine, "\\SOFTWARE\\TrendMicro\\Vizor", "ProductName", kNoValue));
  list.SetValue("env.trendver1",
                Reg().ReadString(RegRoot::LocalMachine, "\\SOFTWARE\\TrendMicro\\Vizor", "Version", kNoValue));
  list.SetValue("env.trendver2",
                Reg().ReadString(RegRoot::LocalMachine, "\\SOFTWARE\\TrendMicro\\WL", "Version", kNoValue));
  list.SetValue("env.nortonproductname", norton_name_);
  list.SetValue("env.nortonver", norton_version_);
}

void TEnvironment::SurveyOffice(TProperties& list) {
  static const char* const kVersions[] = {"9.0", "10.0", "11.0", "12.0", "14.0", "15.0", "16.0"};
  static const std::pair<const char*, const char*> kApps[] = {
      {"excel", "Excel"}, {"word", "Word"}, {"power", "PowerPoint"}};
  for (const auto& [key, folder] : kApps) {
    for (const char* version : kVersions) {
      std::string path = std::string("\\SOFTWARE\\Microsoft\\Office\\") + version + "\\" + folder + "\\InstallRoot";
      std::string major = std::string(version).substr(0, std::string(version).find('.'));
      bool installed = !Reg().ReadString(RegRoot::LocalMachine, path, "Path", "").empty();
      list.SetValue(std::string("env.") + key + major, installed ? "true" : "false");
    }
  }
  // The two add-in keys report each other's application.
  list.SetValue("env.addinexcel", LoadBehaviour("\\SOFTWARE\\Microsoft\\Office\\Word\\Addins\\OLConnectorAddin.Connect"));
  list.SetValue("env.addinword", LoadBehaviour("\\SOFTWARE\\Microsoft\\Office\\Excel\\Addins\\OLConnectorAddin.Connect"));
}

void TEnvironment::SurveyDesktop(TProperties& list) {
  TaskBar->Survey(list);
  if (IsVista() || IsWin7()) SideBarControl->Survey(list);
  if (IsVista() || IsWin7() || IsWin8()) list.SetValue("env.aero", AeroControl->Survey());
}

bool TEnvironment::Survey(TProperties& list) {
  try {
    SurveySystem(list);
    SurveySoftware(list);
    SurveyOffice(list);
    SurveyDesktop(list);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TEnvironment.Survey(E): ") + e.what());
    return false;
  }
}
