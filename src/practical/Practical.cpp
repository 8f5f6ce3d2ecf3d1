/*
 * Shared machinery of the Office drivers, plus a few free helpers for Office windows. A driver's
 * start runs through StartWith. PrepareFiles lays out the item's script, question and optional
 * database files in the work folder and copies the question file to the answer file. The driver's
 * boot callback opens that file, and CatchApplication waits for the main window and attaches
 * FAppObj to the running application. CatchAs, RecoverWith and the Reset and Quit helpers then
 * work on FAppObj, FAppHandle and the rectangle fixed in the constructor. FQuestionId must be set
 * before ResultFile names the right file.
 */
#include "practical/Practical.h"

#include <filesystem>
#include <stdexcept>

#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

// The desktop is fetched from the current machine on each call; nothing in this file keeps a
// reference to it.
platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }

// Writes one resource of the installed pack to a file. A resource that is
// missing fails after its file was created empty; the empty file is removed,
// or the next preparation would take it for the item's file.
void WriteResource(const std::string& item, const std::string& file) {
  try {
    HttpResources->SaveItemToFile(item, file);
  } catch (...) {
    std::error_code ec;
    fs::remove(file, ec);
    throw;
  }
}

}  // namespace

// Worked example on a 1920 x 1080 screen: left = 896 / 2 + 234 = 682 and top = 312 / 2 + 19 = 175,
// giving 682,175 to 1462,905. A screen smaller than 1024 x 768 makes the centring offset negative,
// so an 800 x 600 screen gives left 122 and top -65.
platform::Rect StandardRectangle(int screen_width, int screen_height) {
  int left = (screen_width - 1024) / 2 + 234;  // C++ division truncates toward zero, as div does
  int top = (screen_height - 768) / 2 + 19;
  return platform::Rect{left, top, left + 780, top + 730};
}

// Maps a year name to the major version used for window classes and extensions, so "2016" gives
// "16". A year not listed, such as 2019 or 2005, gives the text "null", which fails the integer
// parse in SetExtensionFor and leaves the extension empty.
std::string OfficeMajorVersion(const std::string& year) {
  switch (platform::StrToInt(year)) {
    case 2000: return "9";
    case 2002: return "10";
    case 2003: return "11";
    case 2007: return "12";
    case 2010: return "14";
    case 2013: return "15";
    case 2016: return "16";
    default: return "null";
  }
}

// Releases 14, 15 and 16 share one class name. Any other text is spliced into the name, so "11"
// becomes "PP11FrameClass".
std::string PowerPointClassForVersion(const std::string& version) {
  if (version == "14" || version == "15" || version == "16") return "PPTFrameClass";
  return "PP" + version + "FrameClass";
}

// The version is stored as its major number ("2013" -> "15"). The standard rectangle is taken from
// the screen as it is at construction, so ShowStandardPosition and MoveToStandardRectangle keep
// using that size even if the resolution changes later.
TPractical::TPractical(platform::Hwnd owner, const std::string& version) {
  if (owner) FOwner = owner;
  FVersion = OfficeMajorVersion(version);
  platform::Rect screen = Desk().ScreenRect();
  platform::Rect r = StandardRectangle(screen.width(), screen.height());
  FWidth = r.width();
  FHeight = r.height();
  FLeft = r.left;
  FTop = r.top;
}

// The answer file is always "a" plus the extension, such as "<work>/a.xlsx", whatever the question
// is.
std::string TPractical::AnswerFile() const { return Exam->WorkFolder + "/a" + FExtension; }

// The result depends on FQuestionId and FExtension, so it is right only after PrepareFiles or a
// recovery has set the question id. For example, item "Q1" with ".docx" gives "<result>/Q1.docx".
std::string TPractical::ResultFile() const { return Exam->ResultFolder + "/" + FQuestionId + FExtension; }

// All file paths are filled in first, so they are set even when a later step fails. A resource is
// fetched only when its file is absent, so a rerun keeps the files already in the work folder. Any
// exception, including a resource that cannot be written, is logged and turns into false.
bool TPractical::PrepareFiles(const std::string& question_id, bool recovery) {
  try {
    const std::string& work = Exam->WorkFolder;
    FScriptFile = work + "/" + question_id + ".vbs";
    FQuestionFile = work + "/" + question_id + FExtension;
    FQuestionId = question_id;
    FMdbFile = work + "/a.mdb";
    std::string answer = AnswerFile();
    std::error_code ec;
    // Errors from creating the folder are not reported here. The is_directory test below decides
    // whether the folder is usable.
    fs::create_directories(work, ec);
    if (!fs::is_directory(work)) return false;
    std::string item = "item/" + question_id + "/" + question_id;
    if (!fs::exists(FScriptFile)) WriteResource(item + ".vbs", FScriptFile);
    if (!fs::exists(FQuestionFile)) WriteResource(item + FExtension, FQuestionFile);
    // Only a listed entry named exactly item + ".mdb" counts. This method sets FHasMdb but never
    // clears it.
    for (const std::string& name : HttpResources->List("item/" + question_id + "/")) {
      if (name != item + ".mdb") continue;
      FHasMdb = true;
      if (!fs::exists(FMdbFile)) WriteResource(name, FMdbFile);
    }
    // A session property "recovery" equal to "true" overrides the argument. So even StartWith,
    // which passes false, can keep an existing answer.
    if (Exam->Properties && Exam->Properties->GetValue("recovery") == "true") recovery = true;
    // The answer file is replaced by a fresh copy of the question unless the call is recovering
    // and an answer already exists. Recovering with no answer file, as after DeleteWorkFile, still
    // produces a fresh copy.
    if (!recovery || !fs::exists(answer)) fs::copy_file(FQuestionFile, answer, fs::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("問題ファイル作成エラー:") + e.what());
    return false;
  }
}

// Phase one waits for the main window to appear and restores it; if the window never appears, the
// method still goes on to phase two. Phase two attaches FAppObj by automation name and sleeps only
// after an automation error, so an empty object without an error is retried at once. With 10 tries
// of 500 ms, each phase can wait about 5 s.
bool TPractical::CatchApplication(int tries, int wait_ms) {
  if (tries < 0) tries = 10;
  if (wait_ms < 0) wait_ms = 500;
  auto& machine = platform::Machine::Current();
  for (int i = 0; i < tries; ++i) {
    platform::Hwnd hwnd = Desk().FindWindow(FAppClass);
    if (hwnd) {
      Desk().ShowWindow(hwnd, platform::SW_SHOWNORMAL);
      break;
    }
    machine.clock().Sleep(static_cast<uint32_t>(wait_ms));
  }
  for (int i = 0; i < tries; ++i) {
    // Office registers its running object only after another window took
    // the foreground, so the client's window comes forward before each try.
    if (FOwner) Desk().SetForegroundWindow(FOwner);
    try {
      FAppObj = machine.automation().GetActiveObject(FAppIden);
      if (!FAppObj.IsEmpty()) return true;
    } catch (const platform::EOleError&) {
      machine.clock().Sleep(static_cast<uint32_t>(wait_ms));
    }
  }
  return false;
}

bool TPractical::CommonBoot() {
  // 100 tries of 500 ms allow up to about 50 s per phase. Failure raises instead of returning
  // false.
  if (!CatchApplication(100, 500)) throw std::runtime_error("-TPractical.CommonBoot(242):Can not catch application handle!");
  // The window is looked up again here because CatchApplication does not store the window it
  // found.
  FAppHandle = Desk().FindWindow(FAppClass);
  if (!FAppHandle) throw std::runtime_error("-TPractical.CommonBoot(249):Can not catch application window handle!");
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
  return true;
}

// FAppHandle must already be set, either by CommonBoot or by a driver's own lookup. The rectangle
// stored by the constructor is applied and the z-order is left as it is.
void TPractical::ShowStandardPosition() {
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
  Desk().SetWindowPos(FAppHandle, 0, FLeft, FTop, FWidth, FHeight, platform::SWP_NOZORDER);
}

// The window is found by class at call time rather than through FAppHandle, so this works before
// FAppHandle is known.
void TPractical::MoveToStandardRectangle(const std::string& window_class) {
  platform::Hwnd hwnd = Desk().FindWindow(window_class);
  Desk().SetWindowPos(hwnd, 0, FLeft, FTop, FWidth, FHeight, platform::SWP_NOZORDER);
}

// Each property is read from FAppObj through automation, so FAppObj must be attached before this
// is called.
void TPractical::LogWindowProperties(const std::string& where) {
  for (const char* name : {"Left", "Top", "Width", "Height"})
    LogWrite(where + name + "プロパティの設定 " + name + ":=" + FAppObj.Get(name).AsString());
}

void TPractical::PostEscape(platform::Hwnd hwnd) {
  Desk().PostMessage(hwnd, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
}

// Copies the work folder's answer file over any existing result file. A missing source returns
// false without an error. A failing copy is logged and also returns false.
bool TPractical::CopyFileToResult() {
  const char* where = "TPractical.CopyFileToResult(I): ";
  std::string src = AnswerFile();
  std::string dst = ResultFile();
  LogWrite(std::string(where) + "設定値チェックSrcFile:=" + src);
  LogWrite(std::string(where) + "設定値チェックDstFile:=" + dst);
  try {
    LogWrite(std::string(where) + "SrcFileの存在確認");
    if (!fs::exists(src)) return false;
    LogWrite(std::string("=>") + where + "SrcFileの存在");
    LogWrite(std::string(where) + "SrcFileをDstFileとしてコピー");
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception&) {
    LogWrite(std::string(where) + "エラー発生");
    return false;
  }
}

// Without a session or its environment list, the release is empty and matches nothing. For
// example, env.power "2007" gives "PP12FrameClass", "2010" to "2016" give "PPTFrameClass", and
// "2019" leaves the name empty and is logged.
void GetPowerPointClassName(std::string& class_name) {
  std::string release = Exam && Exam->EnvCheck ? Exam->EnvCheck->GetValue("env.power") : "";
  static const std::pair<const char*, const char*> kClasses[] = {
      {"2002", "PP10FrameClass"}, {"2003", "PP11FrameClass"}, {"2007", "PP12FrameClass"},
      {"2010", "PPTFrameClass"},  {"2013", "PPTFrameClass"},  {"2016", "PPTFrameClass"}};
  class_name.clear();
  for (auto [year, cls] : kClasses)
    if (release == year) class_name = cls;
  if (class_name.empty())
    LogWrite("GetPowerPointClassName(E): ClassNameの取得に失敗したようです。\n\renv.power: " + release);
}

// Errors from the lookup or from the message are logged and swallowed, so the caller goes on
// either way.
void ClosePPTSlideShow() {
  try {
    if (platform::Hwnd show = Desk().FindWindow(std::string("screenClass")))
      Desk().SendMessage(show, platform::WM_CLOSE, 0, 0);
  } catch (const std::exception& e) {
    LogWrite(std::string("ClosePPTSlideShow(E): ") + e.what());
  }
}

// The application is matched by substring, checked in the order word, excel, power. After the
// application's own window, any Excel window gets the same command unless the app is Excel itself.
// In that case the return value comes from the Excel call. For example, app "word" with Excel open
// reports Excel's earlier visibility, not Word's.
bool ShowApplicationWindow(const std::string& app, int cmd_show) {
  std::string window_class;
  if (app.find("word") != std::string::npos) {
    window_class = "OpusApp";
  } else if (app.find("excel") != std::string::npos) {
    window_class = "XlMain";
  } else if (app.find("power") != std::string::npos) {
    ClosePPTSlideShow();  // the show would cover the restored window
    GetPowerPointClassName(window_class);
  }
  bool was_visible = Desk().ShowWindow(Desk().FindWindow(window_class), cmd_show);
  platform::Hwnd excel = Desk().FindWindow(std::string("XlMain"));
  if (excel && app.find("excel") == std::string::npos) was_visible = Desk().ShowWindow(excel, cmd_show);
  return was_visible;
}

// Only the exact names "word", "excel" and "power" are accepted, and the document property and the
// automation name are both chosen from that name. Automation errors give "error"; other exceptions
// pass to the caller.
std::string GetActiveDocumentName(const std::string& app) {
  const char* active = app == "word" ? "ActiveDocument" : app == "excel" ? "ActiveWorkBook"
                     : app == "power" ? "ActivePresentation" : nullptr;
  if (!active) return "error";
  try {
    platform::Variant obj = platform::Machine::Current().automation().GetActiveObject(
        app == "power" ? "PowerPoint.Application" : app == "word" ? "Word.Application" : "Excel.Application");
    return obj.Get(active).Get("FullName").AsString();
  } catch (const platform::EOleError&) {
    return "error";
  }
}

// The array is indexed by app_type, which the window classes below show as 0 Word, 1 Excel and 2
// PowerPoint. The Excel entry equals the value the Excel driver names xlNormal.
void PlaceApplicationWindow(int app_type, const platform::Variant& app_obj) {
  static const int kNormal[] = {0, -4143, 1};
  app_obj.Put("Visible", true);
  app_obj.Put("WindowState", kNormal[app_type]);
  std::string window_class = app_type == 0 ? "OpusApp" : app_type == 1 ? "XlMain" : "";
  if (app_type == 2) {
    std::string version = app_obj.Get("Version").AsString();
    // The first ".0" is dropped, so "16.0" becomes "16" and "12.0" becomes "12" before the class
    // name is built. "10.0" also becomes "10", because the search finds the dot before the
    // trailing zero.
    if (auto dot = version.find(".0"); dot != std::string::npos) version.erase(dot, 2);
    window_class = PowerPointClassForVersion(version);
  }
  // Unlike the driver's members, this rectangle is computed from the screen at call time.
  platform::Rect screen = Desk().ScreenRect();
  platform::Rect r = StandardRectangle(screen.width(), screen.height());
  Desk().SetWindowPos(Desk().FindWindow(window_class), 0, r.left, r.top, r.width(), r.height(),
                      platform::SWP_NOZORDER);
}

// Attaches to an application already running under FAppIden, which may be one the candidate
// opened. Only an automation error leads to creating a new instance, and a failed creation raises
// to the caller.
void TPractical::AttachOrCreate(const std::string& where) {
  platform::Automation& ole = platform::Machine::Current().automation();
  LogWrite(where + "OleObjectの取得（" + FAppIden + "）");
  try {
    FAppObj = ole.GetActiveObject(FAppIden);
    LogWrite("=>" + where + "OleObjectの取得成功（" + FAppIden + "）");
  } catch (const platform::EOleError&) {
    LogWrite("=>" + where + "OleObjectの取得失敗（" + FAppIden + "）");
    LogWrite(where + "OleObjectの作成（" + FAppIden + "）");
    FAppObj = ole.CreateOleObject(FAppIden);
    LogWrite("=>" + where + "OleObjectの作成成功（" + FAppIden + "）");
  }
}

void TPractical::PlaceLogged(const std::string& where, const std::string& window_class) {
  LogWrite(where + "Position, Size変更前");
  LogWindowProperties(where);
  MoveToStandardRectangle(window_class);
  LogWrite(where + "Position, Size変更後");
  LogWindowProperties(where);
}

// A successful copy leaves result as it was, so an earlier "false" is not reset to "true".
void TPractical::CopyForQuit(std::string& result) {
  if (!CopyFileToResult()) result = "false";
}

// Items are numbered from 1. Each document is marked saved before its name is tested, so none of
// them asks to be saved when the application later quits. Only the document named "a" plus the
// extension is saved, as the result file. When no document matches, the work copy is copied
// instead.
void TPractical::SaveAnswerDocument(const platform::Variant& docs, const std::string& where, const std::string& noun,
                                    std::string& result) {
  int count = docs.Get("Count").AsInt();
  LogWrite(where + "開かれている" + noun + "数(" + std::to_string(count) + "）");
  bool found = false;
  for (int i = 1; i <= count; ++i) {
    platform::Variant doc = docs.Call("Item", {i});
    doc.Put("Saved", true);
    std::string name = doc.Get("Name").AsString();
    if (name != "a" + FExtension) continue;
    found = true;
    LogWrite("=>" + where + noun + " Name:=" + name + "の保存...");
    doc.Call("SaveAs", {ResultFile()});
    LogWrite("=>" + where + noun + " Name:=" + name + "の保存完了...");
    LogWrite("=>" + where + "保存ファイル名:=" + ResultFile());
  }
  if (!found) {
    LogWrite(where + "解答ファイルがオープンされていない");
    CopyForQuit(result);
  }
}

// The caller's object is cleared before the driver's own, with a log of whether each was empty.
// Both are empty afterwards.
void TPractical::ReleaseObjects(const std::string& where, platform::Variant& obj) {
  LogWrite(where + "Objの後始末 VarIsEmpty(Obj):=" + std::string(obj.IsEmpty() ? "True" : "False"));
  if (!obj.IsEmpty()) {
    LogWrite(where + "Objの解放");
    obj.Clear();
  }
  LogWrite(where + "FAppObjの後始末 VarIsEmpty(FAppObj):=" + std::string(FAppObj.IsEmpty() ? "True" : "False"));
  if (!FAppObj.IsEmpty()) {
    LogWrite(where + "FAppObjの解放");
    FAppObj.Clear();
  }
}

// The driver's window is looked up again and minimised first. The link check uses FVersion, and
// only when it reports a link is Excel's window looked up and minimised. The method returns 0 when
// no link was reported, even if an Excel window exists.
platform::Hwnd TPractical::MinimiseWithLinkedExcel(const std::string& cls, const std::string& app) {
  const std::string where = cls + ".Reset(I): ";
  FAppHandle = Desk().FindWindow(FAppClass);
  LogWrite(where + "アプリケーションハンドル Hwnd:=" + std::to_string(FAppHandle));
  LogWrite(where + "アプリケーションの最小化");
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWMINIMIZED);
  LogWrite(where + "関連アプリケーション(Excel)が開かれているか確認...");
  if (!CheckLinkedApplication(FVersion, app)) {
    LogWrite("=>" + where + "関連アプリケーション(Excel)は開かれていない");
    return 0;
  }
  LogWrite("=>" + where + "関連アプリケーション(Excel)が開かれている");
  platform::Hwnd excel = Desk().FindWindow(std::string("XlMain"));
  LogWrite(where + "関連アプリケーション(Excel)ハンドル Hwnd:=" + std::to_string(excel));
  if (excel) {
    LogWrite("=>" + where + "関連アプリケーション(Excel)を最小化する");
    Desk().ShowWindow(excel, platform::SW_SHOWMINIMIZED);
  }
  return excel;
}

// Kind 0 is Excel, so the linked Excel's dialogs are closed before those of this application.
// FAppObj is reattached only after both sets of dialogs are closed.
void TPractical::ReopenForReset(const std::string& cls, platform::Hwnd excel, int app_kind,
                                const std::string& shown) {
  const std::string where = cls + ".Reset(I): ";
  LogWrite(where + "アプリケーション表示を復元");
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
  if (excel) {
    LogWrite("=>" + where + "関連アプリケーション(Excel)のダイアログを閉じる");
    CloseDialogs(0, FVersion);
  }
  LogWrite(where + "アプリケーション(" + shown + ")のダイアログを閉じる");
  CloseDialogs(app_kind, FVersion);
  FAppObj = platform::Machine::Current().automation().GetActiveObject(FAppIden);
}

// This only logs; neither result nor the caller's flow depends on whether the file exists.
void TPractical::CheckResultFile(const std::string& cls) {
  LogWrite(cls + ".Quit(I): Resultフォルダ内のチェック");
  if (fs::exists(ResultFile()))
    LogWrite("=>" + cls + ".Quit(I): 回答ファイルがあります OK FileName:=" + ResultFile());
  else
    LogWrite("=>" + cls + ".Quit(E): 回答ファイルがありません NG FileName:=" + ResultFile());
}

// This application is restored even when no Excel window was passed; a 0 handle stops here.
void TPractical::RestoreWithLinkedExcel(const std::string& cls, platform::Hwnd excel) {
  LogWrite(cls + ".Reset(I): アプリケーション表示を復元");
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
  if (!excel) return;
  LogWrite(cls + ".Reset(I): 関連アプリケーション（Excel）表示を復元");
  Desk().ShowWindow(excel, platform::SW_SHOWNORMAL);
}

// boot_type is only logged. set_extension runs after FAppType, FAppClass, FAppIden and FAppExeName
// are set, and it can use FVersion, which the base constructor has already filled.
void TPractical::CreateAs(const Identity& id, const std::string& version, int boot_type,
                          const std::function<void(std::string&)>& set_extension) {
  LogWrite(id.cls + ".Create(I): 引数チェックVersion:=" + version);
  LogWrite(id.cls + ".Create(I): 引数チェックBootType:=" + std::to_string(boot_type));
  const std::string check = id.cls + ".Create(I): 状態チェック";
  FAppType = id.type;
  LogWrite(check + "FAppType:=" + std::to_string(FAppType));
  FAppClass = id.app_class;
  LogWrite(check + "FAppClass:=" + FAppClass);
  FAppIden = id.iden;
  LogWrite(check + "FAppIden:=" + FAppIden);
  FAppExeName = id.exe;
  LogWrite(check + "FAppExeName:=" + FAppExeName);
  set_extension(FExtension);
  LogWrite(check + "FExtension:=" + FExtension);
}

// FVersion "12" to "16" gives base + "x" (".xlsx"), while "9" to "11" gives base alone. A partial
// number such as "12a" is rejected by the length check, and "null" or an out-of-range text raises
// from stoi. All of these are logged and leave ext empty.
void TPractical::SetExtensionFor(const std::string& cls, const std::string& base, std::string& ext) {
  try {
    size_t used = 0;
    int major = std::stoi(FVersion, &used);
    if (used != FVersion.size()) throw std::invalid_argument("'" + FVersion + "' is not a valid integer value");
    ext = major > 11 ? base + "x" : base;
  } catch (const std::exception& e) {
    LogWrite(cls + ".SetExtension(E): " + e.what());
    ext.clear();
  }
}

// The steps run in a fixed order and the first failure raises. So boot only sees an answer file
// that PrepareFiles made, and the catch runs only after boot reported success. PrepareFiles is
// asked not to recover, though the session's recovery property can still keep an existing answer.
void TPractical::StartWith(const std::string& cls, const std::string& shown, const std::string& question_id,
                           const std::function<bool(const std::string&)>& boot) {
  const std::string where = cls + ".Start(I): ";
  const std::string error = cls + ".Start(E): ";
  LogWrite(where + "解答ファイルの準備");
  if (!PrepareFiles(question_id, false)) {
    LogWrite("=>" + error + "解答ファイルの準備 NG");
    throw std::runtime_error(cls + ".Start(E):Can not create answer file!");
  }
  LogWrite("=>" + where + "解答ファイルの準備 OK");
  LogWrite(where + "AnswerFileの設定 AnswerFile:=" + AnswerFile());
  LogWrite(where + shown + "の起動");
  if (!boot(AnswerFile())) {
    LogWrite("=>" + error + shown + "の起動 NG");
    throw std::runtime_error(error + "Can not Boot Application.");
  }
  LogWrite("=>" + where + shown + "の起動 OK");
  LogWrite(where + "アプリケーションの捕捉チェック(最大10回、待ち500msec)");
  if (!CatchApplication(10, 500)) {
    LogWrite("=>" + error + "アプリケーションの捕捉チェック NG");
    throw std::runtime_error(cls + ".Start(E):Can not Catch Application.");
  }
  LogWrite("=>" + where + "アプリケーションの捕捉チェック OK");
}

// The session stays marked busy for the whole catch. Any exception, including CommonBoot's, is
// logged and becomes false.
bool TPractical::CatchAs(const std::string& cls) {
  TPracticalBusy busy;
  try {
    LogWrite(cls + ".Catch(I): 起動後の共通処理");
    if (!CommonBoot()) {
      LogWrite("=>" + cls + ".Catch(E): 起動後の共通処理 NG");
      throw std::runtime_error(cls + ".Catch(E):起動共通処理でのエラー");
    }
    LogWrite("=>" + cls + ".Catch(I): 起動後の共通処理 OK");
    LogWrite(cls + ".Catch(I): 標準位置,サイズで表示");
    ShowStandardPosition();
    return true;
  } catch (const std::exception& e) {
    LogWrite(cls + ".Catch(E):" + e.what());
    return false;
  }
}

// There are three cases. With no main window, a new automation object is created and boot sets it
// up. With a window but no object, the driver attaches to the running application. Otherwise the
// existing FAppObj is kept. Every failure, including open returning false, is logged and turns
// result into the quoted JSON string "\"error\"".
void TPractical::RecoverWith(const std::string& cls, const std::string& shown, const std::string& document,
                             const std::string& question_id, std::string& result,
                             const std::function<void(const std::string& where)>& boot,
                             const std::function<bool(const std::string&)>& open) {
  TPracticalBusy busy;
  const std::string where = cls + ".Recover(I): ";
  LogWrite(where + "引数チェックQID:=" + question_id);
  result = "true";
  try {
    FQuestionId = question_id;
    LogWrite(where + "AnswerFileの値 AnswerFile:=" + AnswerFile());
    LogWrite(where + shown + " Windowハンドル存在確認...");
    platform::Automation& ole = platform::Machine::Current().automation();
    if (!Desk().FindWindow(FAppClass)) {
      LogWrite("=>" + where + shown + "が起動されていなかったので起動する");
      LogWrite(where + shown + " Objectの作成");
      FAppObj = ole.CreateOleObject(FAppIden);
      boot(where);
    } else if (FAppObj.IsEmpty()) {
      FAppObj = ole.GetActiveObject(FAppIden);  // a restarted client finds the application running
    }
    LogWrite(where + "解答ファイルを開く");
    if (!open(question_id))
      throw std::runtime_error(cls + ".Recover(E): " + shown + " " + document + "を開けませんでした");
  } catch (const std::exception& e) {
    LogWrite(cls + ".Recover(E): エラー発生 " + e.what());
    result = "\"error\"";
  }
}

// Builds the same path as AnswerFile. A missing file is not an error, but a failing removal raises
// std::filesystem::filesystem_error to the caller.
void TPractical::DeleteWorkFile(const std::string& where) {
  std::string work_file = Exam->WorkFolder + "/a" + FExtension;
  LogWrite(where + "WorkFileの値 WorkFile:=" + work_file);
  if (!fs::exists(work_file)) return;
  LogWrite("=>" + where + "WorkFile存在");
  LogWrite(where + "WorkFileの削除...");
  fs::remove(work_file);
}

// exchange keeps the previous flag, so nested scopes restore correctly. An outer scope saves false
// and sets true, an inner scope saves true, and only the outer destructor sets the flag back to
// false. Without a session nothing is marked.
TPracticalBusy::TPracticalBusy() {
  if (Exam) was_ = Exam->PracticalBusy.exchange(true);
}

TPracticalBusy::~TPracticalBusy() {
  if (Exam) Exam->PracticalBusy = was_;
}
