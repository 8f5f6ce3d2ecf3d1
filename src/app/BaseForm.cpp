/*
 * Implements the main window declared beside it: the constructor designs the window, wires every
 * component event to a member or to a session hook, and sets the floating-point state the browser
 * needs, which the destructor puts back. The session drives the window through TExamWindow: it
 * enables the timers, sets the one-shot callback, runs scripts and starts the close. CloseTimer
 * completes the close a second later by calling Close; CloseQuery then asks the session's hook,
 * and DoClose quits the loop. Timer events, the message hook, system commands and the close query
 * run their hooks through Guarded, so a hook's exception is logged and never crosses the message
 * loop.
 */
#include "app/BaseForm.h"

#include <algorithm>

#include "commands/CommandControl.h"
#include "exam/Environment.h"
#include "exam/Exam.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

using namespace platform;

// Set by the main block; null before the window is made and after it is deleted.
TBaseForm* MainForm = nullptr;

namespace {

// Sent only by Button6's handler, in the order minimize then restore.
constexpr uintptr_t kMinimizeCommand = 61472;
constexpr uintptr_t kRestoreCommand = 61728;

// The browser engines that need their own floating-point control word.
bool EngineNeedsControlWord(const std::string& version) {
  // Matches on the leading characters only: "9.0" and "10.0" match, while "11.0" and the empty
  // text do not.
  return version.starts_with("9") || version.starts_with("10");
}

}  // namespace

TBaseForm::TBaseForm()
    : Form("TBaseForm"),
      WebBrowser(*this, "WebBrowser", Machine::Current().NewBrowser()),
      Timer(*this, "Timer", 200, false),
      OneShotTimer(*this, "OneShotTimer", 1000, false),
      CloseTimer(*this, "CloseTimer", 1000, false),
      WebBrowserForPrint(*this, "WebBrowserForPrint", Machine::Current().NewBrowser()),
      CommandHistoryCbx(*this, "CommandHistoryCbx", "TComboBox"),
      Button1(*this, "Button1"),
      Button2(*this, "Button2"),
      AppWatchTimer(*this, "AppWatchTimer", 1000, false),
      ZorderFix(*this, "ZorderFix"),
      Alignment(*this, "Alignment"),
      Expand(*this, "Expand"),
      RadioGroup1(*this, "RadioGroup1"),
      Button3(*this, "Button3"),
      AppTimer(*this, "AppTimer", 1000, false),
      Memo1(*this, "Memo1", "TMemo"),
      Button4(*this, "Button4"),
      Button5(*this, "Button5"),
      ModalCatch(*this, "ModalCatch", 2000, true),
      Button6(*this, "Button6"),
      Ratio(*this, "Ratio"),
      HotCornerTimer(*this, "HotCornerTimer", 30, false) {
  DesignWindow();
  // Wiring also installs the application message hook, whose id the destructor removes.
  WireComponents();
  // The browser engines 9 and 10 need their control word before they run;
  // every floating-point exception stays masked while the page is shown.
  saved_fpu_ = SaveFpuState();
  // With no environment survey the version is empty, so the control word is left alone, but the
  // exception mask is still set.
  std::string engine = Environment ? Environment->BrowserVersion() : "";
  if (EngineNeedsControlWord(engine)) SetFpuControlWord(kEngineControlWord);
  SetFpuExceptionMask(kAllFpuExceptions);
  // The destructor detaches the view control only while it still points to this window.
  if (ViewControl) ViewControl->Attach(this, &WebBrowser);
}

TBaseForm::~TBaseForm() {
  // The hook's lambda captures this, so it is removed before the window's members go.
  loop().RemoveHook(application_events_);
  if (ViewControl && ViewControl->MainWindow == this) ViewControl->Attach(nullptr, nullptr);
  RestoreFpuState(saved_fpu_);
}

void TBaseForm::DesignWindow() {
  SetCaption("examina");
  SetBorderStyle(BorderStyle::Single);
  SetBorderIcons(0);
  SetFont(Font{"Tahoma", 11, false});
  SetColor(Rgb(128, 128, 255));
  SetClientSize(523, 368);
  WebBrowser.SetAlignClient(true);
  // Zero bounds keep the print browser out of sight while it still loads pages.
  WebBrowserForPrint.SetBounds(0, 0, 0, 0);

  CommandHistoryCbx.SetVisible(false);
  Button1.SetCaption("Execute");
  Button2.SetCaption("Reload");
  ZorderFix.SetCaption("Timer");
  Alignment.SetCaption("ResumeTaskBar");
  Expand.SetCaption("Desktop false");
  RadioGroup1.SetCaption("起動方式");
  RadioGroup1.items = {"ShellExecute(Normal Boot)", "ShellExecute(SafeMode Boot)", "CreateObject(Com Boot)"};
  Button3.SetCaption("Desktop true");
  Button4.SetCaption("保存");
  Button5.SetCaption("フォルダを開く");
  Button6.SetCaption("Button6");
  Ratio.SetText("1000");
  // ShowDebugConsole shows only CommandHistoryCbx and Button1 again; the others stay hidden.
  for (Control* c : std::initializer_list<Control*>{&Button1, &Button2, &ZorderFix, &Alignment, &Expand, &RadioGroup1,
                                                     &Button3, &Memo1, &Button4, &Button5, &Button6, &Ratio})
    c->SetVisible(false);
}

void TBaseForm::WireComponents() {
  application_events_ = loop().AddHook([this](Message& msg, bool& handled) { ApplicationEventsMessage(msg, handled); });
  Timer.on_timer = [this] {
    // The hook is checked at each tick, so the session may set or clear it while the timer runs.
    if (OnTimerTick) Guarded("TBaseForm.TimerTimer", OnTimerTick);
  };
  OneShotTimer.on_timer = [this] { OneShotTimerTimer(); };
  CloseTimer.on_timer = [this] { CloseTimerTimer(); };
  // OneShotTimer is not wrapped here because OneShotTimerTimer guards its own callback.
  ModalCatch.on_timer = [this] { Guarded("TBaseForm.ModalCatchTimer", [this] { ModalCatchTimer(); }); };
  HotCornerTimer.on_timer = [this] { HotCornerTimerTimer(); };
  // AppTimer's document check belongs to the Office drivers (appwatch sets it).
  AppTimer.on_timer = [this] {
    if (OnAppTimerTick) Guarded("TBaseForm.AppTimerTimer", OnAppTimerTick);
  };
  WebBrowserForPrint.on_document_complete = [this](const std::string&) { WebBrowserForPrintDocumentComplete(); };

  CommandHistoryCbx.on_key_down = [this](int vk) {
    // Only Return runs the line; every other key stays with the edit.
    if (vk == VK_RETURN) RunConsoleLine();
  };
  Button1.on_click = [this] { RunConsoleLine(); };
  // Reload navigates again to the page's current location.
  Button2.on_click = [this] { WebBrowser.Navigate(WebBrowser.browser().LocationUrl()); };
  Alignment.on_click = [this] { RunCommand("taskbar", {"true"}); };
  Expand.on_click = [this] { RunCommand("subwindowclose", {}); };
  Button3.on_click = [this] {
    RunCommand("subwindowopen", {"キャプション", "100", "100", "500", "400", std::string(platform::kVirtualHost) + "/index.html"});
  };
  Button4.on_click = [this] { Guarded("TBaseForm.Button4Click", [this] { SaveMemo(); }); };
  Button5.on_click = [] { OpenDataFolder(); };
  // Nothing happens when no window of that class exists.
  Button6.on_click = [this] {
    if (Hwnd edge = desktop().FindWindow("EdgeUiInputWndClass")) {
      desktop().SendMessage(edge, WM_SYSCOMMAND, kMinimizeCommand);
      desktop().SendMessage(edge, WM_SYSCOMMAND, kRestoreCommand);
    }
  };
}

// Scripts always go to the visible browser, never to WebBrowserForPrint.
void TBaseForm::ExecScript(const std::string& text) { WebBrowser.browser().ExecScript(text, "JavaScript"); }

void TBaseForm::SetOneShot(uint32_t interval_ms, std::function<void()> callback) {
  // Assigning one_shot_ drops any earlier callback that has not yet fired.
  one_shot_ = std::move(callback);
  OneShotTimer.SetInterval(interval_ms);
  OneShotTimer.SetEnabled(true);
}

void TBaseForm::DoShow() {
  // The show hook runs before any navigation, so it sees the window before the start page begins
  // loading.
  if (OnShowHook) Guarded("TBaseForm.FormShow", OnShowHook);
  WebBrowser.Navigate("about:blank");
  WebBrowserForPrint.Navigate("about:blank");
  WebBrowser.Navigate(StartPage());
  // The page has the keyboard focus when the window appears.
  if (Hwnd page = WebBrowser.browser().ServerWindow()) desktop().SetFocus(page);
}

bool TBaseForm::CloseQuery() {
  // Both keys held at the moment of the query refuse the close before the session is asked.
  bool alt = desktop().GetKeyState(VK_MENU) & KEY_DOWN;
  bool f4 = desktop().GetKeyState(VK_F4) & KEY_DOWN;
  if (alt && f4) return false;
  // The session's hook decides; without a session the window stays.
  if (!OnCloseQueryHook) return false;
  bool allowed = true;
  // The exit work reports its own failures; an error escaping it must not
  // keep the client open for ever.
  if (OnCloseQueryHook) Guarded("TBaseForm.FormCloseQuery", [&] { allowed = OnCloseQueryHook(); });
  return allowed;
}

void TBaseForm::DoClose(CloseAction& action) {
  // Closing the main window ends the application.
  action = CloseAction::Free;
  // Set before Quit, so closed() is already true when the loop returns.
  closed_ = true;
  loop().Quit();
}

bool TBaseForm::DoSysCommand(uintptr_t command) {
  if (!OnSysCommand) return false;
  // Only the command is passed in, so lparam is 0.
  Message msg{handle(), WM_SYSCOMMAND, command, 0};
  bool handled = false;
  Guarded("TBaseForm.WMSysCommand", [&] { OnSysCommand(msg, handled); });
  return handled;
}

bool TBaseForm::CanResize(int& width, int& height) {
  // Beside an Office application the page keeps the size `windowsize` gave
  // it as its least size.
  if (!Exam || Exam->ExamMode != 3 || !ViewControl || ViewControl->SizedMinHeight == 0) return true;
  width = std::max(width, ViewControl->SizedWidth);
  height = std::max(height, ViewControl->SizedMinHeight);
  return true;
}

bool TBaseForm::InsideWebBrowser(Hwnd hwnd) const {
  // Starts at the parent, so the browser control's own handle does not count, only its
  // descendants; the walk stops at a null parent.
  for (Hwnd h = desktop().GetParent(hwnd); h; h = desktop().GetParent(h))
    if (h == WebBrowser.handle()) return true;
  return false;
}

void TBaseForm::ApplicationEventsMessage(Message& msg, bool& handled) {
  // Only input for the page passes the session's filter; the message box,
  // the sub-window and dialogs are never filtered.
  if (!OnAppMessage || !msg.hwnd || !InsideWebBrowser(msg.hwnd)) return;
  Guarded("TBaseForm.ApplicationEventsMessage", [&] { OnAppMessage(msg, handled); });
}

void TBaseForm::OneShotTimerTimer() {
  // Disabled first, so the timer cannot fire again while the callback runs.
  OneShotTimer.SetEnabled(false);
  // Taken out first, so that a callback may set the next one.
  auto callback = std::move(one_shot_);
  one_shot_ = nullptr;
  if (callback) Guarded("TBaseForm.OneShotTimerTimer", callback);
}

void TBaseForm::CloseTimerTimer() {
  // A refused close is not retried: StartClose has to enable the timer again.
  CloseTimer.SetEnabled(false);
  Close();
}

void TBaseForm::ModalCatchTimer() {
  Hwnd box = desktop().FindWindow("TMessageBoxForm");
  if (!box || !desktop().IsWindowVisible(box)) return;
  Hwnd front = 0;
  // The first visible window that TopLevelWindows lists is taken as the front one; when that is
  // not the message box, the box is made topmost without being moved or resized.
  for (Hwnd h : desktop().TopLevelWindows())
    if (desktop().IsWindowVisible(h)) {
      front = h;
      break;
    }
  if (front == box) return;
  LogWrite("TBaseForm.ModalCatchTimer(I): メッセージボックスが裏面に隠れている");
  desktop().SetWindowPos(box, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

void TBaseForm::HotCornerTimerTimer() {
  // Runs every 30 ms while enabled; a class with no window is skipped.
  for (const char* cls : {"NativeHWNDHost", "ImmersiveSwitchList", "EdgeUiInputWndClass", "Shell_TrayWnd"})
    if (Hwnd h = desktop().FindWindow(cls)) desktop().ShowWindow(h, SW_HIDE);
}

void TBaseForm::WebBrowserForPrintDocumentComplete() {
  // Captures of the print page carry no scroll bars.
  if (HtmlDocument* doc = WebBrowserForPrint.browser().Document()) {
    doc->BodyStyleRef().overflow_x = "hidden";
    doc->BodyStyleRef().overflow_y = "hidden";
  }
}

void TBaseForm::RunConsoleLine() {
  // The text is split on spaces: the first word names the command and the rest are its parameters,
  // so "taskbar true" runs "taskbar" with {"true"}. The reply is shown even when it is empty.
  std::vector<std::string> words = SplitDelimited(CommandHistoryCbx.text(), ' ');
  if (words.empty()) return;
  std::string reply;
  CommandController->Execute(words[0], std::vector<std::string>(words.begin() + 1, words.end()), reply);
  Machine::Current().shell().MessageDialog(reply, "", DialogKind::Plain);
}

void TBaseForm::RunCommand(const std::string& name, const std::vector<std::string>& params) {
  std::string reply;
  // The reply is discarded; the test buttons show nothing.
  CommandController->Execute(name, params, reply);
}

void TBaseForm::ShowDebugConsole(bool visible) {
  CommandHistoryCbx.SetVisible(visible);
  Button1.SetVisible(visible);
}

// The page's own window takes the keys; without one the control does.
platform::Hwnd TBaseForm::PageWindowHandle() {
  platform::Hwnd page = WebBrowser.browser().ServerWindow();
  return page ? page : WebBrowser.handle();
}

TCoverWindow* TBaseForm::CoverWindow(bool create) {
  // Made on the first request with create true and shown at once, and returned unchanged after
  // that; before then, create false gives null.
  if (!cover_ && create) {
    cover_ = std::make_unique<TBackGroundForm>();
    cover_->SetCoverShown(true);
  }
  return cover_.get();
}

void TBaseForm::StartClose() {
  // Close runs later from CloseTimer's event, not inside the caller's handler.
  ModalCatch.SetEnabled(false);
  CloseTimer.SetEnabled(true);
}

void TBaseForm::SaveMemo() {
  std::string path = Machine::Current().system().ProgramFolder() + "/kakunin.log";
  // Each line ends in CR LF; an empty memo writes an empty file over any earlier one.
  std::string text = Memo1.text().empty() ? "" : platform::CrLfLines(SplitLines(Memo1.text()));
  // The throw reaches Button4's Guarded and is logged there.
  if (!platform::WriteWholeFile(path, text)) throw std::runtime_error("cannot write " + path);
}

void TBaseForm::OpenDataFolder() {
  // The folder of a local exam's data below "%APPDATA%", shown in the
  // person's file manager (the shell does not wait for it).
  auto& machine = Machine::Current();
  machine.shell().ShellExecute("open", machine.system().AppDataFolder() + "/zovavarar/", platform::SW_SHOWNORMAL);
}

// Only std::exception is caught; it is logged as "<where>(E): <message>", and anything else
// propagates.
void TBaseForm::Guarded(const char* where, const std::function<void()>& work) {
  try {
    work();
  } catch (const std::exception& e) {
    LogWrite(std::string(where) + "(E): " + e.what());
  }
}
