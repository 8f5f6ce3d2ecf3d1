/*
 * Handlers of a practical item's Office commands, all working on the exam session's one current
 * driver (Exam->Practical). `appopen` builds a driver from the kind, stores it in the session,
 * starts it on the item and catches its window. The other commands find it again by the page's
 * application name through Driver or OnDriver, which raise when the session's driver is not of
 * that application's class. `appwatch` hooks a tick into the main window's timer that checks the
 * driver's document through one shared watch and tells the page when the document is gone.
 * `appcheck` and `appwindowstate` work on processes and top-level windows directly.
 */
#include "commands/PracticalCommands.h"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "commands/MainWindowLink.h"
#include "exam/Environment.h"
#include "exam/Exam.h"
#include "exam/ProcessUtils.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "marking/Marker.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"
#include "platform/Shell.h"
#include "platform/Text.h"
#include "practical/DocumentWatch.h"
#include "practical/OfficeCheck.h"
#include "practical/PracticalExcel.h"
#include "practical/PracticalPPT.h"
#include "practical/PracticalWord.h"

namespace {

platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }

platform::Hwnd MainHandle() { return SessionWindowHandle(); }

// Only these three names reach a driver; the document commands answer "comps" themselves.
bool IsOfficeApp(const std::string& app) { return app == "excel" || app == "word" || app == "power"; }

// The session's current driver, taken as the class of `app`; raises when
// there is none of that application, so the controller answers "false".
template <class T>
T* DriverAs(const std::string& app, const char* name) {
  // Null, not a raise, when the name differs, there is no session, or the session's driver is of
  // another class; the callers do the raising.
  if (app != name || !Exam) return nullptr;
  return dynamic_cast<T*>(Exam->Practical.get());
}

// At most one of the three lookups can match the name; for example, "word" while the session holds
// an Excel driver gives three nulls and raises.
TPractical& Driver(const std::string& app) {
  TPractical* driver = DriverAs<TPracticalExcel>(app, "excel");
  if (!driver) driver = DriverAs<TPracticalWord>(app, "word");
  if (!driver) driver = DriverAs<TPracticalPPT>(app, "power");
  if (!driver) throw std::runtime_error("no current driver of " + app);
  return *driver;
}

// Calls `op` on the current driver as its own class (Quit and Reset are
// each driver's own, not virtual).
template <class Op>
void OnDriver(const std::string& app, Op op) {
  if (auto* excel = DriverAs<TPracticalExcel>(app, "excel")) return op(*excel);
  if (auto* word = DriverAs<TPracticalWord>(app, "word")) return op(*word);
  if (auto* power = DriverAs<TPracticalPPT>(app, "power")) return op(*power);
  throw std::runtime_error("no current driver of " + app);
}

// The parameters from the third on, read as UTF-8 text.
std::vector<std::string> Extras(const TParamList& params) {
  std::vector<std::string> extras;
  // From index 2 on, so two or fewer parameters give an empty list.
  for (size_t i = 2; i < params.Count(); ++i)
    extras.push_back(platform::Utf16ToUtf8(platform::Utf8ToUtf16(params[i])));
  return extras;
}

struct OfficeNames {
  const char* registry_name;  // "Excel"
  const char* shown;          // "Excel" in the candidate's messages
  const char* app;            // "excel", as the page names it
};

// Creates, starts and catches the driver; the text of the first failure.
std::string BootDriver(const std::string& upper_kind, const std::string& item, const OfficeNames& names) {
  // The release is read by the registry name, for example "PowerPoint", and passed to the driver's
  // constructor.
  std::string version = Environment->OfficeRelease(names.registry_name);
  std::shared_ptr<TPractical> driver;
  // The caller matched the same keys in the same order, so a kind holding more than one key picks
  // the same driver here.
  if (upper_kind.find("EXCEL") != std::string::npos)
    driver = std::make_shared<TPracticalExcel>(MainHandle(), version, 0);
  else if (upper_kind.find("WORD") != std::string::npos)
    driver = std::make_shared<TPracticalWord>(MainHandle(), version, 0);
  else if (upper_kind.find("POWER") != std::string::npos)
    driver = std::make_shared<TPracticalPPT>(MainHandle(), version, 0);
  else
    throw std::runtime_error(std::string("no driver for ") + names.shown);
  // Stored before Start, so OnDriver below finds it by names.app; a driver that fails to start or
  // be caught stays the session's driver.
  Exam->Practical = driver;
  if (!driver->Start(item)) return std::string(names.shown) + "が起動できませんでした";
  bool caught = false;
  // Catch is not virtual, so it is reached through each driver's own class.
  OnDriver(names.app, [&](auto& typed) { caught = typed.Catch(); });
  if (!caught) return std::string(names.shown) + "が捕捉できませんでした";
  return "";
}

void ShowBootError(const OfficeNames& names, const std::string& text) {
  LogWrite(std::string("Cmd_appopen(E):") + names.shown + "起動時エラー: " + text);
  platform::Machine::Current().shell().MessageDialog(text, "", platform::DialogKind::Information);
}

// Forces a full redraw of the main window on the systems that need it.
void RedrawMainWindow() {
  platform::Form* form = SessionForm();
  // Only on Windows 7 and 8; without a main form nothing happens.
  if (!form || !(Environment->IsWin7() || Environment->IsWin8())) return;
  int width = form->width();
  // Shrinking to zero width and restoring it, with a repaint after each step, makes the whole
  // window draw again.
  form->SetWidth(0);
  form->Repaint();
  form->SetWidth(width);
  form->Repaint();
}

}  // namespace

void AppOpenPractical(const std::string& kind, const std::string& item) {
  if (SessionWindow()) SessionWindow()->SetHotCornerWatch(true);
  if (MainHandle()) Desk().ShowWindow(MainHandle(), platform::SW_SHOWMINIMIZED);
  std::string upper = platform::UpperAscii(kind);
  // The first key found in the upper-cased kind wins: "PowerPoint" becomes "POWERPOINT", which
  // holds "POWER". A kind holding no key starts nothing but still ends with the foreground and
  // view mode below.
  static const std::pair<const char*, OfficeNames> kApps[] = {
      {"EXCEL", {"Excel", "Excel", "excel"}},
      {"WORD", {"Word", "Word", "word"}},
      {"POWER", {"PowerPoint", "PowerPoint", "power"}}};
  for (const auto& [key, names] : kApps) {
    if (upper.find(key) == std::string::npos) continue;
    std::string error;
    // Any exception, including a kind no driver serves, becomes the message text, so this command
    // shows failures instead of raising them.
    try {
      error = BootDriver(upper, item, names);
    } catch (const std::exception& e) {
      error = e.what();
    }
    if (!error.empty()) ShowBootError(names, error);
    // One attempt only, whether it succeeded or not.
    break;
  }
  if (MainHandle()) Desk().SetForegroundWindow(MainHandle());
  if (ViewControl) ViewControl->SetViewMode(2);
}

void AppClosePractical(const std::string& kind, bool force, std::string& reply) {
  // The driver's Quit sets the reply. Any answer other than "true" leaves the processes and the
  // window as they are.
  OnDriver(kind, [&](auto& driver) { driver.Quit(force, reply); });
  if (reply != "true") return;
  LogWrite("Cmd_appclose(I): Officeアプリケーションが起動していれば削除する");
  TProcessUtils::DeleteOfficeProcess();
  if (TExamWindow* window = SessionWindow()) {
    window->SetHotCornerWatch(false);
    window->SetModalCatch(true);
  }
  if (ViewControl) ViewControl->SetViewMode(0);
  // Exam is not null here, since OnDriver raises without a session.
  Exam->ExamMode = 0;
  RedrawMainWindow();
}

void Cmd_docopen(const TParamList& params, std::string& reply) {
  LogWrite("Cmd_docopen(I): 引数チェックAppName:=" + params[0]);
  LogWrite("Cmd_docopen(I): 引数チェックItemId:=" + params[1]);
  std::vector<std::string> extras = Extras(params);
  // Set first, so an application name that is neither Office nor "comps" answers "false". An
  // Office name without its driver raises before Recover.
  reply = "false";
  if (IsOfficeApp(params[0]))
    Driver(params[0]).Recover(params[1], extras, reply);
  else if (params[0] == "comps")
    reply = "true";
}

void Cmd_docreset(const TParamList& params, std::string& reply) {
  LogWrite("Cmd_docreset(I): 引数チェックAppName:=" + params[0]);
  LogWrite("Cmd_docreset(I): 引数チェックItemId:=" + params[1]);
  std::vector<std::string> extras = Extras(params);
  reply = "false";
  if (IsOfficeApp(params[0])) {
    // Reset is each driver's own, so it goes through OnDriver; the main window then comes back to
    // the front.
    OnDriver(params[0], [&](auto& driver) { driver.Reset(params[1], extras, reply); });
    if (MainHandle()) Desk().SetForegroundWindow(MainHandle());
  } else if (params[0] == "comps") {
    reply = "true";
  }
}

void Cmd_docsaved(const TParamList& params, std::string& reply) {
  LogWrite("Cmd_docsaved(I): 引数チェックParams[0]:=" + params[0]);
  // The path is only logged, URL-decoded.
  if (params.Count() > 1) LogWrite("Cmd_docsaved(I): 引数チェックPath:=" + platform::UrlDecode(params[1]));
  // Driver raises for any name but a matching Office driver, "comps" included.
  Driver(params[0]).SavedStatus(params[0], reply);
}

void Cmd_docstatus(const TParamList& params, std::string& reply) {
  LogWrite("Cmd_docstatus(I): 引数チェック AppName:=" + params[0]);
  if (params.Count() > 1) (void)params[1];  // the page's; not used
  // Any Office name answers "true", whether or not a driver is current.
  if (IsOfficeApp(params[0])) {
    reply = "true";
    return;
  }
  ShowError("コマンドエラー", "docstatus", false);
  reply = "false";
}

void Cmd_docpath(const TParamList& params, std::string& reply) {
  // Called only for its raise: an Office name without its driver fails before the document name is
  // read.
  if (IsOfficeApp(params[0])) Driver(params[0]);
  reply = GetActiveDocumentName(params[0]);
}

void Cmd_appshow(const TParamList& params, std::string& reply) {
  // The application's window is found by the driver's class name. The posted Escape does not wait
  // to be handled, and the window is brought to the front again after it is shown normal.
  platform::Hwnd window = Desk().FindWindow(Driver(params[0]).FAppClass);
  Desk().SetForegroundWindow(window);
  Desk().PostMessage(window, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
  ShowApplicationWindow(params[0], platform::SW_SHOWNORMAL);
  Desk().SetForegroundWindow(window);
  reply = "true";
}

void Cmd_apphide(const TParamList& params, std::string& reply) {
  // Called only so that a missing driver raises before anything is minimised.
  Driver(params[0]);
  ShowApplicationWindow(params[0], platform::SW_SHOWMINIMIZED);
  reply = "true";
}

void Cmd_setnormalpos(const TParamList&, std::string& reply) {
  if (platform::Form* form = SessionForm()) {
    platform::Rect screen = Desk().ScreenRect();
    // Centres a 1024-by-768 area and places the main form in its left half. On a 1920-by-1080
    // screen: left 448, top 156, size 512 by 768. This happens even when the line below then
    // raises.
    form->SetBounds((screen.width() - 1024) / 2, (screen.height() - 768) / 2, 512, 768);
  }
  if (!Exam || !Exam->Practical) throw std::runtime_error("no current Office driver");
  Exam->Practical->ShowStandardPosition();
  reply = "true";
}

void Cmd_appmark(const TParamList& params, std::string& reply) {
  // Topmost without moving or resizing, so the marking window stays beneath it.
  if (MainHandle())
    Desk().SetWindowPos(MainHandle(), platform::HWND_TOPMOST, 0, 0, 0, 0, platform::SWP_NOMOVE | platform::SWP_NOSIZE);
  reply = MarkControl->Mark(params[0], params[1]);
}

namespace {

// Ends the running process of `exe` (any that the check left behind).
void EndOfficeProcess(const char* log_name, const char* exe) {
  LogWrite(std::string("Cmd_appcheck(I): ") + log_name + "が起動していれば削除する");
  // Only a positive process id counts, and only the one process found is ended.
  int64_t pid = TProcessUtils::FindProcess(exe);
  if (pid > 0) TProcessUtils::KillProcess(pid);
}

}  // namespace

void Cmd_appcheck(const TParamList&, std::string& reply) {
  reply = "false";
  auto set_topmost = [](platform::Hwnd after) {
    if (MainHandle())
      Desk().SetWindowPos(MainHandle(), after, 0, 0, 0, 0, platform::SWP_NOMOVE | platform::SWP_NOSIZE);
  };
  // The main window stays topmost while the three applications are checked, and drops back only
  // after the reply is complete.
  set_topmost(platform::HWND_TOPMOST);
  auto flag = [](bool ok) { return ok ? std::string("true") : std::string("false"); };
  // Each check is followed by ending that application's process before the next check starts.
  std::string text = "{\"excel\":" + flag(CheckExcel()) + ",";
  EndOfficeProcess("excel", "excel.exe");
  text += "\"word\":" + flag(CheckWord()) + ",";
  EndOfficeProcess("word", "winword.exe");
  text += "\"power\":" + flag(CheckPower()) + "}";
  EndOfficeProcess("powerpoint", "powerpnt.exe");
  reply = text;
  set_topmost(platform::HWND_NOTOPMOST);
}

namespace {

TDocumentWatch& Watch() {
  // A single watch for the whole run, so its state carries from tick to tick and across stops and
  // starts.
  static TDocumentWatch watch;
  return watch;
}

// One tick of the document watch: in a practical item, the driver's
// application is checked; when the answer document is gone the watch ends
// and the page is told.
void DocumentWatchTick() {
  // Outside mode 3 or without a driver the tick does nothing, but the timer keeps running.
  if (!Exam || Exam->ExamMode != 3 || !Exam->Practical) return;
  TExamWindow* window = SessionWindow();
  // On Windows 7 and 8 a hidden main window is shown again on every tick.
  if (MainHandle() && (Environment->IsWin7() || Environment->IsWin8()) && !Desk().IsWindowVisible(MainHandle()))
    Desk().ShowWindow(MainHandle(), platform::SW_SHOW);
  // Rebound each tick, so captions go to the current main window.
  Watch().ShowCaption = [window](const std::string& text) {
    if (window) window->SetWindowCaption(text);
  };
  // True means the answer document is still open.
  if (Watch().Check(*Exam->Practical)) return;
  LogWrite("DocumentWatch(I): 解答ドキュメントが閉じられた");
  if (window) window->SetDocumentWatch(false);
  Exam->SendPageEvent("docclosed", "true");
}

}  // namespace

void Cmd_appwatch(const TParamList& params, std::string& reply) {
  reply = "false";
  // No parameters is logged as an error; any count other than two answers "false" silently.
  if (params.Count() == 0) {
    LogWrite("Cmd_appwatch(E): 引数エラー");
    return;
  }
  LogWrite("Cmd_appwatch(I): 引数チェックParams.Count:=" + std::to_string(params.Count()));
  if (params.Count() != 2) return;
  LogWrite("Cmd_appwatch(I): 引数チェックParams.Count:=" + params[0]);
  LogWrite("Cmd_appwatch(I): 引数チェックParams.Count:=" + params[1]);
  TExamWindow* window = SessionWindow();
  // The raise answers "false" through the controller.
  if (!window) throw std::runtime_error("no main window for the document watch");
  if (params[1] == "true") {
    LogWrite("Cmd_appwatch(I): アプリケーション監視開始");
    // The tick handler is installed at every start before the watch is turned on.
    window->OnAppTimerTick = DocumentWatchTick;
    window->SetDocumentWatch(true);
  } else if (params[1] == "false") {
    LogWrite("Cmd_appwatch(I): アプリケーション監視停止");
    window->SetDocumentWatch(false);
  } else {
    // Any other flag leaves the watch as it was and the reply "false".
    return;
  }
  reply = "true";
}

void Cmd_appwindowstate(const TParamList&, std::string& reply) {
  // Windows of these exact classes stay as they are.
  static const char* kLeftAlone[] = {"TBackGroundForm", "TBaseForm", "Progman"};
  for (platform::Hwnd hwnd : Desk().TopLevelWindows()) {
    std::string cls = Desk().GetClassName(hwnd);
    // Invisible, owned and untitled windows are skipped.
    if (!Desk().IsWindowVisible(hwnd) || Desk().GetOwner(hwnd) || Desk().GetWindowText(hwnd).empty()) continue;
    // Any class containing "basicwindow", in any case, is skipped as well.
    if (platform::LowerAscii(cls).find("basicwindow") != std::string::npos) continue;
    if (std::any_of(std::begin(kLeftAlone), std::end(kLeftAlone), [&](const char* c) { return cls == c; })) continue;
    Desk().ShowWindow(hwnd, platform::SW_SHOWMINIMIZED);
  }
  reply = "";
}
