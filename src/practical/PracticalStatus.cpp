// TPractical's document status and dialog handling: what the page learns
// through `docsaved`, and the closing of dialogs the candidate left open.
#include <algorithm>
#include <cctype>

#include "exam/ProcessUtils.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"
#include "practical/Practical.h"

namespace {

// Looks up the current machine's desktop on every call instead of keeping a reference.
platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }

// Office dialog classes, tested in this order whatever process owns them.
const char* const kOfficeDialogClasses[] = {
    "NewDlgClass",
    "bosa_sdm_XL9",
    "NUIDialog",
    "bosa_sdm_Microsoft Word 10.0",
    "bosa_sdm_Microsoft Office Word 11.0",
    "bosa_sdm_Microsoft Office Word 12.0",
    "bosa_sdm_msword",
    "bosa_sdm_Mso96",
};

// Maps the page's app names to the uppercase executable names compared in IsOpenDialogs; any other
// name gives an empty string.
const char* ExeOf(const std::string& app) {
  if (app == "word") return "WINWORD.EXE";
  if (app == "excel") return "EXCEL.EXE";
  if (app == "power") return "POWERPNT.EXE";
  return "";
}

// Goes through unsigned char because passing a negative char to toupper is undefined. Module file
// names are uppercased so they compare equal to ExeOf's names whatever their case.
std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Keeps the text after the last backslash or slash, so "C:\\dir\\EXCEL.EXE" gives "EXCEL.EXE"; a
// path with neither separator comes back whole.
std::string FileNameOf(const std::string& path) {
  size_t slash = path.find_last_of("\\/");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// stoi reads a leading number and ignores the rest, so "12" and "12.0" both give 12. Text with no
// leading digits throws and gives 0, which fails Above11 and From12.
int VersionNumber(const std::string& version) {
  try {
    return std::stoi(version);
  } catch (const std::exception&) {
    return 0;  // "null": an unknown release counts as old
  }
}

// Captions are read up to 260 characters.
bool CaptionHasPreview(const std::string& window_class) {
  // Only the first window of the class is checked; when there is none, no preview is reported.
  platform::Hwnd hwnd = Desk().FindWindow(window_class);
  if (!hwnd) return false;
  return Desk().GetWindowText(hwnd).substr(0, 260).find("プレビュー") != std::string::npos;
}

// Returns open unchanged and logs only the positive case, so callers can return its value
// directly.
bool LogPreview(const std::string& operation, bool open) {
  if (open) LogWrite(operation + "(I): Previewが開いている");
  return open;
}

enum class Action { Esc, Close };
// Each rule names its application kind, the dialog window class to look for, whether the dialog
// gets an Escape or a close message, and a version test that must pass before the rule is tried.
struct DialogRule {
  int app_kind;  // 0 Excel, 1 Word, 2 PowerPoint
  const char* window_class;
  Action action;
  bool (*applies)(const std::string& version);
};

// The tests mix numeric and exact-text checks. Above11 and From12 go through VersionNumber, while
// Is10, Is11, Is12 and From14 compare the text, so "12.0" passes From12 but fails Is12.
bool Always(const std::string&) { return true; }
bool Above11(const std::string& v) { return VersionNumber(v) > 11; }
bool From12(const std::string& v) { return VersionNumber(v) >= 12; }
bool Is10(const std::string& v) { return v == "10"; }
bool Is11(const std::string& v) { return v == "11"; }
bool Is12(const std::string& v) { return v == "12"; }
bool From14(const std::string& v) { return v == "14" || v == "15" || v == "16"; }

const DialogRule kDialogRules[] = {
    {0, "NewDlgClass", Action::Esc, Always},
    {0, "bosa_sdm_XL9", Action::Esc, Always},
    {0, "#32770", Action::Close, Always},
    {0, "NUIDialog", Action::Close, Above11},
    {1, "bosa_sdm_Microsoft Word 10.0", Action::Esc, Is10},
    {1, "bosa_sdm_Microsoft Office Word 11.0", Action::Esc, Is11},
    {1, "bosa_sdm_Microsoft Office Word 12.0", Action::Esc, Is12},
    {1, "bosa_sdm_msword", Action::Esc, From14},
    {1, "NUIDialog", Action::Close, Above11},
    {1, "#32770", Action::Close, Always},
    {2, "bosa_sdm_Mso96", Action::Esc, Always},
    {2, "#32770", Action::Close, Always},
    {2, "NUIDialog", Action::Close, From12},
};

}  // namespace

bool TPractical::CheckLinkedApplication(const std::string& version, const std::string& app) {
  return app != "excel" && VersionNumber(version) >= 12 && TProcessUtils::FindProcess("excel.exe") > 0;
}

// Two passes set one flag. Any window of the listed Office dialog classes counts, whatever process
// owns it, and a #32770 window counts only when its module file name matches app's executable.
// Neither pass stops at the first hit, so every class found is logged.
bool TPractical::IsOpenDialogs(const std::string& app) {
  LogWrite("TPractical.IsOpenDialogs(I): 引数チェックApp:=" + app);
  LogWrite("TPractical.IsOpenDialogs(I): 表示されているDialogの確認");
  bool found = false;
  for (const char* window_class : kOfficeDialogClasses) {
    platform::Hwnd hwnd = Desk().FindWindow(std::string(window_class));
    if (!hwnd) continue;
    LogWrite(std::string("=>TPractical.IsOpenDialogs(I): 表示されているDialogを発見 classname:=") + window_class);
    LogWrite("=>TPractical.IsOpenDialogs(I): 表示されているDialogを発見 exename:=" +
             FileNameOf(TProcessUtils::GetWindowModule(hwnd)));
    found = true;
  }
  std::string exe = ExeOf(app);
  // The callback returns true for every window, so a match never cuts the enumeration short.
  Desk().EnumWindows([&](platform::Hwnd hwnd) {
    if (Desk().GetClassName(hwnd) == "#32770" && Upper(FileNameOf(TProcessUtils::GetWindowModule(hwnd))) == exe)
      found = true;
    return true;
  });
  return found;
}

// From release 14 on only Word's preview is detected, and Excel and PowerPoint always report none.
// Before that, Excel looks for an EXCELB child of XLMAIN and PowerPoint checks its frame caption;
// for example, "11" gives "PP11FrameClass".
bool TPractical::IsOpenPreview(const std::string& app) {
  if (FVersion == "16" || FVersion == "15" || FVersion == "14") return app == "word" && IsOpenPreviewWord2010();
  if (app == "word") return IsOpenPreviewWord2007();
  if (app == "excel") return IsOpenPreviewExcel();
  return FVersion == "12" ? IsOpenPreviewPower2007() : IsOpenPreviewPowerLessThan2003();
}

bool TPractical::IsOpenPreviewWord2010() {
  try {
    // The call is a probe: if it succeeds there is no preview, and only the one HRESULT matched
    // below counts as an open preview.
    FAppObj.Get("ActiveDocument").Call("XMLShowAdvancedErrors");
    return false;
  } catch (const platform::EOleError& e) {
    if (static_cast<uint32_t>(e.code()) == 0x800A11FDu) {
      LogWrite(std::string("TPracticalWord.IsOpenPreviewWord2010(I): Previewが開いている") + e.what());
      return true;
    }
    LogWrite(std::string("TPracticalWord.IsOpenPreviewWord2010(I): ") + e.what());
    return false;
  }
}

bool TPractical::IsOpenPreviewWord2007() {
  return LogPreview("TPractical.IsOpenPreviewWord2007", CaptionHasPreview("OpusApp"));
}

bool TPractical::IsOpenPreviewExcel() {
  platform::Hwnd main = Desk().FindWindow(std::string("XLMAIN"));
  return LogPreview("TPractical.IsOpenPreviewExcel", main && Desk().FindWindowEx(main, 0, std::string("EXCELB")));
}

bool TPractical::IsOpenPreviewPower2007() {
  return LogPreview("TPractical.IsOpenPreviewPower2007", CaptionHasPreview("PP12FrameClass"));
}

bool TPractical::IsOpenPreviewPowerLessThan2003() {
  return LogPreview("TPractical.IsOpenPreviewPowerLessThan2003", CaptionHasPreview("PP" + FVersion + "FrameClass"));
}

// Walks the open documents from index 1 to Count and stops at the first named "a" plus its own
// extension, such as "a.docx" or a bare "a". Only a saved match gives "true"; an unsaved match or
// no match leaves "false", and an automation error gives the quoted "error".
void TPractical::ActiveObjectStatus(const std::string& app, const platform::Variant& app_obj, std::string& result) {
  result = "false";
  LogWrite("ActiveObjectStatus(I): 引数チェック App:=" + app);
  try {
    const char* collection = app == "word" ? "Documents" : app == "excel" ? "WorkBooks" : "Presentations";
    platform::Variant items = app_obj.Get(collection);
    int count = items.Get("Count").AsInt();
    for (int i = 1; i <= count; ++i) {
      platform::Variant item = items.Call("Item", {i});
      std::string name = item.Get("Name").AsString();
      size_t dot = name.rfind('.');
      std::string extension = dot == std::string::npos ? "" : name.substr(dot);
      if (name != "a" + extension) continue;
      if (item.Get("Saved").AsBool()) {
        result = "true";
        if (app == "word") LogWrite("ActiveObjectStatus(I):" + app_obj.Get("ActiveDocument").Get("Name").AsString());
      }
      break;
    }
  } catch (const std::exception& e) {
    LogWrite(std::string("Saved(E): ") + e.what());
    result = "\"error\"";
  }
}

// The checks run in a fixed order and the first that applies sets the result: linked Excel, open
// dialog, open preview, no running instance, then no open document. Only when none applies does
// ActiveObjectStatus decide, using the running instance.
void TPractical::SavedStatus(const std::string& app, std::string& result) {
  auto decide = [&result](const std::string& test, const std::string& status) {
    result = status;
    LogWrite("TPractical.SavedStatus(I): " + test + "-" + status);
  };
  if (CheckLinkedApplication(FVersion, app)) return decide("CheckLinkedApplication", "\"linked\"");
  if (IsOpenDialogs(app)) return decide("IsOpenDialogs", "\"dialog\"");
  if (IsOpenPreview(app)) return decide("IsOpenPreview", "\"preview\"");
  platform::Variant running;
  try {
    running = platform::Machine::Current().automation().GetActiveObject(FAppIden);
  } catch (const platform::EOleError&) {
    return decide("Application is no Boot.", "\"closed\"");
  }
  // Both tables are indexed by FAppType in the order Documents, WorkBooks, Presentations. The
  // count is read through FAppObj, while the saved check uses the running object.
  static const char* const kCollections[] = {"Documents", "WorkBooks", "Presentations"};
  static const char* const kNoDocument[] = {"There is No Opened Word Document. ", "There is No Opened Excel WorkBook. ",
                                            "There is No Opened Power Point Presentation. "};
  if (FAppObj.Get(kCollections[FAppType]).Get("Count").AsInt() == 0) return decide(kNoDocument[FAppType], "\"closed\"");
  ActiveObjectStatus(app, running, result);
}

// Does nothing when the main window is missing. Otherwise the main window is shown normally, and
// each visible dialog owned by the same process is brought forward and closed: Escape is posted
// for some classes and WM_CLOSE is sent for the rest.
void TPractical::CloseDialogs(int app_kind, const std::string& version) {
  std::string main_class = app_kind == 0 ? "XLMain" : app_kind == 1 ? "OpusApp" : PowerPointClassForVersion(version);
  platform::Hwnd main = Desk().FindWindow(main_class);
  if (!main) return;
  Desk().ShowWindow(main, platform::SW_SHOWNORMAL);
  uint32_t pid = Desk().GetWindowProcessId(main);
  for (const DialogRule& rule : kDialogRules) {
    if (rule.app_kind != app_kind || !rule.applies(version)) continue;
    platform::Hwnd dialog = Desk().FindWindow(std::string(rule.window_class));
    if (!dialog || !Desk().IsWindowVisible(dialog) || Desk().GetWindowProcessId(dialog) != pid) continue;
    Desk().SetForegroundWindow(dialog);
    if (rule.action == Action::Esc)
      PostEscape(dialog);
    else
      Desk().SendMessage(dialog, platform::WM_CLOSE);
  }
}
