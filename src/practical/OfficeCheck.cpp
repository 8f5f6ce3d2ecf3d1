/*
 * Starts each Office application through automation and records in the exam's environment list its
 * year name, its executable's version and, for Excel, a user name. CheckWord, CheckExcel and
 * CheckPower each pass one CheckedApp row to CheckApplication. That function places the window,
 * writes the keys and saves the list, then tries to quit the application in every case. It returns
 * true only when every step before the quit succeeded. GetVersionName and ResolveUserName are also
 * usable on their own.
 */
#include "practical/OfficeCheck.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "content/FileUtils.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Automation.h"
#include "platform/Machine.h"
#include "practical/Practical.h"

namespace fs = std::filesystem;

namespace {

constexpr char kDefaultUserName[] = "IG470IV";
constexpr int kFileVersionIndex = 3;  // "FileVersion" among the version strings

struct CheckedApp {
  const char* iden;      // "Excel.Application"
  const char* exe;       // "\EXCEL.EXE"
  const char* key;       // "env.excel"
  const char* ver_key;   // "env.excelver"
  const char* shown;     // "Excel" in the log
  int app_type;          // 0 Word, 1 Excel, 2 PowerPoint
  bool sets_user_name;   // only Excel gives Office a user name
};

// Throws when there is no exam or no list; CheckApplication catches that as a std::exception and
// returns false.
TProperties& EnvList() {
  if (!Exam || !Exam->EnvCheck) throw std::runtime_error("no environment list");
  return *Exam->EnvCheck;
}

// The executable's path as this machine's file system names it.
std::string HostPath(std::string path) {
  // Used only for the existence test; the version lookup below still receives the path with
  // backslashes.
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

void SetUserName(const platform::Variant& app) {
  std::string name = app.Get("UserName").AsString();
  std::string resolved;
  // ResolveUserName leaves resolved empty only when reading the list failed, so an empty result
  // means that failure.
  ResolveUserName(name, resolved);
  if (!resolved.empty()) {
    app.Put("UserName", resolved);
    return;
  }
  // Neither Office nor the list supplies a name: the throw makes CheckApplication log and return
  // false before the list is saved.
  if (name.empty()) throw std::runtime_error("-TPractical.CheckExcel(613):Environment List Access Error :");
  // The list could not be read, but Office has a name: it stays as it is.
}

// Records the executable's version and the store installation.
void RecordExecutable(const platform::Variant& app, const CheckedApp& c, const std::string& year) {
  std::string folder = app.Get("Path").AsString();
  std::string exe_path;
  if (!folder.empty()) {
    exe_path = folder + c.exe;
    LogWrite(std::string(c.shown) + "の実行ファイル:" + exe_path);
  }
  // Without an executable the version key is "null" while the year key keeps the value written
  // before.
  if (exe_path.empty() || !fs::exists(HostPath(exe_path))) {
    EnvList().SetValue(c.ver_key, "null");
    return;
  }
  // A path through WindowsApps overwrites the year key with the year plus "app", for instance
  // "2016app".
  if (exe_path.find("WindowsApps") != std::string::npos) EnvList().SetValue(c.key, year + "app");
  std::string version = TFileUtils::GetVersionString(exe_path, kFileVersionIndex);
  EnvList().SetValue(c.ver_key, version.empty() ? "null" : version);
}

bool CheckApplication(const CheckedApp& c) {
  platform::Variant app;
  bool ok = false;
  try {
    // When creation throws, app stays empty and the quit step below is skipped.
    app = platform::Machine::Current().automation().CreateOleObject(c.iden);
    PlaceApplicationWindow(c.app_type, app);
    std::string year;
    GetVersionName(app.Get("Version").AsString(), year);
    EnvList().SetValue(c.key, year);
    LogWrite(std::string(c.key) + ":=" + year);
    if (c.sets_user_name) SetUserName(app);
    LogWrite(std::string(c.key) + ":=" + year);
    RecordExecutable(app, c, year);
    // Reached only when every step before succeeded, so values set before a failing step are not
    // saved here.
    EnvList().Save();
    ok = true;
  } catch (const platform::EOleError& e) {
    LogWrite(std::string(c.shown) + "起動チェック時エラー:" + e.what());
  } catch (const std::exception& e) {
    LogWrite(std::string(c.shown) + "Version文字列保存時エラー:" + e.what());
  }
  try {
    // Quit is tried whether or not the check succeeded; its failure is only logged and does not
    // change the result.
    if (!app.IsEmpty()) app.Call("Quit");
  } catch (const std::exception& e) {
    LogWrite(std::string(c.shown) + "起動チェック時エラー:" + e.what());
  }
  app.Clear();
  return ok;
}

}  // namespace

void GetVersionName(const std::string& version_text, std::string& year_name) {
  std::string text = version_text;
  // Every ".0" is removed: "16.0" becomes "16" and gives "2016", while "15.0.4420" becomes
  // "15.4420" and throws below.
  for (size_t pos; (pos = text.find(".0")) != std::string::npos;) text.erase(pos, 2);
  if (text.empty()) {
    year_name = "null";
    return;
  }
  size_t used = 0;
  // std::stoi throws invalid_argument for text without leading digits and out_of_range for a
  // number too large for int.
  int major = std::stoi(text, &used);  // raises for a text without a number
  // Text after the number throws; both kinds of exception reach CheckApplication's std::exception
  // catch.
  if (used != text.size()) throw std::invalid_argument("'" + text + "' is not a valid integer value");
  switch (major) {
    case 9: year_name = "2000"; break;
    case 10: year_name = "2002"; break;
    case 11: year_name = "2003"; break;
    case 12: year_name = "2007"; break;
    case 14: year_name = "2010"; break;
    case 15: year_name = "2013"; break;
    case 16: year_name = "2016"; break;
    // Any major number not listed, 13 included, gives this text instead of a year.
    default: year_name = "判定できない";
  }
}

void ResolveUserName(const std::string& name, std::string& resolved) {
  resolved.clear();
  try {
    // A single space counts as no name, like an empty one.
    if (!name.empty() && name != " ") {
      resolved = name;
      return;
    }
    resolved = EnvList().GetValue("env.name");
    if (resolved.empty()) resolved = EnvList().GetValue("env.user");
    // Falls back to env.name, then env.user, then the built-in name.
    if (resolved.empty()) resolved = kDefaultUserName;
  } catch (const std::exception& e) {
    LogWrite(std::string("Excel UserName 設定エラー:") + e.what());
    // An error reading the list leaves resolved empty, which SetUserName takes as the list
    // failing.
    resolved.clear();
  }
}

bool CheckExcel() {
  return CheckApplication({"Excel.Application", "\\EXCEL.EXE", "env.excel", "env.excelver", "Excel", 1, true});
}

bool CheckWord() {
  return CheckApplication({"Word.Application", "\\WINWORD.EXE", "env.word", "env.wordver", "Word", 0, false});
}

bool CheckPower() {
  return CheckApplication(
      {"PowerPoint.Application", "\\POWERPNT.EXE", "env.power", "env.powerver", "PowerPoint", 2, false});
}
