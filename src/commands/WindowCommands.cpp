/*
 * Carries out the page's window commands on the main window, its view control and the desktop
 * cover, each handler writing its reply string. The accessors below raise std::runtime_error when
 * the window, form, view control or cover is missing, so a command run without them fails instead
 * of touching a null object. Two globals keep state across calls: CurrentMessageBox links msgbox
 * with msgboxclose, and KeepOnTop remembers the z-order toggle of zorderfixed.
 */
#include "commands/WindowCommands.h"

#include <cctype>
#include <memory>

#include "commands/MainWindowLink.h"
#include "commands/StorageCommands.h"
#include "exam/Exam.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "typing/InputUtils.h"
#include "windows/MessageBoxForm.h"

using platform::Machine;

TMessageBoxForm* CurrentMessageBox = nullptr;
bool KeepOnTop = false;

namespace {

// Query path of the version string inside the executable's version resource, read by Cmd_version.
const char kVersionValue[] = "\\StringFileInfo\\041103A4\\FileVersion";

// A parameter read as UTF-8 text; broken sequences become U+FFFD.
std::string DecodeUtf8(const std::string& bytes) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes));
}

// Raises rather than returning null, so a window command arriving with no session window fails as
// a whole.
TExamWindow& MainWindow() {
  if (!SessionWindow()) throw std::runtime_error("no main window");
  return *SessionWindow();
}

void ShowDebugConsole(bool visible) { MainWindow().ShowDebugConsole(visible); }

platform::Form& MainForm() {
  if (!SessionForm()) throw std::runtime_error("no main window");
  return *SessionForm();
}

TViewControl& View() {
  if (!ViewControl) throw std::runtime_error("no view control");
  return *ViewControl;
}

platform::Desktop& Desk() { return Machine::Current().desktop(); }

// SWP_NOMOVE and SWP_NOSIZE make the zero position and size ignored, so only the z-order changes.
void SetTopmost(bool on) {
  Desk().SetWindowPos(MainForm().handle(), on ? platform::HWND_TOPMOST : platform::HWND_NOTOPMOST, 0, 0, 0, 0,
                      platform::SWP_NOMOVE | platform::SWP_NOSIZE);
}

// A frame metric that windowsize needs; 0 means the system could not give it.
int FrameMetric(int index, const char* name) {
  int value = Desk().GetSystemMetrics(index);
  // The metric's name goes into the message; Cmd_windowsize has already set its reply to "false"
  // when this raises.
  if (value == 0) throw std::runtime_error(std::string("Cmd_windowsize error: ") + name);
  return value;
}

TCoverWindow& Cover() {
  TCoverWindow* cover = MainWindow().CoverWindow(false);
  if (!cover) throw std::runtime_error("no desktop cover window");
  return *cover;
}

// The flag's letters in one case (the comparison is of ASCII words).
std::string WithCase(std::string text, int (*change)(int)) {
  // Each byte is widened through unsigned char first, because passing a negative char to toupper
  // or tolower is undefined.
  for (char& c : text) c = static_cast<char>(change(static_cast<unsigned char>(c)));
  return text;
}

// The page area used for placement: a 1024 x 768 rectangle centred on the screen, offset by the
// margin; 170 is the smallest page height the sized window allows.
constexpr int kDesignedPageWidth = 1024;
constexpr int kDesignedPageHeight = 768;
constexpr int kSizedMargin = 10;
constexpr int kMinimumPageHeight = 170;

}  // namespace

void Cmd_msgbox(const TParamList& params, std::string& reply) {
  // A box opened while another one waits becomes the current one until it
  // closes; then the waiting one is current again.
  TMessageBoxForm* previous = CurrentMessageBox;
  // Restore puts the previous box back on every exit, including an exception from the form, so
  // msgboxclose never targets a box that is gone.
  struct Restore {
    TMessageBoxForm* previous;
    ~Restore() { CurrentMessageBox = previous; }
  } restore{previous};
  try {
    LogWrite("Cmd_msgbox(I): 引数チェックParams.Count:=" + std::to_string(params.Count()));
    std::vector<std::string> prompts;
    for (const std::string& p : params.Items()) prompts.push_back(DecodeUtf8(p));
    if (prompts.empty()) prompts.emplace_back();
    // Only a list of exactly two gets "OK" appended, giving three entries.
    if (prompts.size() == 2) prompts.emplace_back("OK");
    LogWrite("Cmd_msgbox(I): MsgForm作成");
    auto form = std::make_unique<TMessageBoxForm>(SessionWindowHandle());
    CurrentMessageBox = form.get();
    form->SetMessageInfo(prompts);
    LogWrite("Cmd_msgbox(I): MsgForm.ShowModal");
    int result = form->ShowModal();
    LogWrite("Cmd_msgbox(I): MsgForm.ShowModal := " + std::to_string(result));
    // The form's modal result is offset by 1000: a result of 1002 replies "2", the second button.
    reply = std::to_string(result - 1000);
    LogWrite("Cmd_msgbox(I): MsgFormの戻り値 Result:=" + reply);
    LogWrite("Cmd_msgbox(I): MsgForm解放");
    // Reset before the form is destroyed, so CurrentMessageBox never points at a freed form; the
    // guard sets the same value again on return.
    CurrentMessageBox = previous;
    form.reset();
  } catch (const std::exception& e) {
    // Errors are only logged; the reply is left as the caller passed it.
    LogWrite(std::string("Cmd_msgbox(E): Msgboxエラー発生 ") + e.what());
  }
}

void Cmd_msgboxclose(const TParamList&, std::string& reply) {
  // With a box open, closing it ends the ShowModal that Cmd_msgbox waits on; with none, this only
  // replies "true".
  if (CurrentMessageBox) CurrentMessageBox->Close();
  reply = "true";
}

void Cmd_close(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  // Only the exact text "false" keeps the folders; CanClose is set before StartClose begins the
  // close.
  if (params.Count() > 0 && params[0] == "false") exam.KeepFolders = true;
  exam.CanClose = true;
  Machine::Current().desktop().SetProgramCursor(platform::IDC_WAIT);
  MainWindow().StartClose();
  reply = "true";
}

void Cmd_debug(const TParamList& params, std::string& reply) {
  auto& task_switch = Machine::Current().task_switch();
  if (params[0] == "on") {
    task_switch.EnableTaskSwitch(0);
    ShowDebugConsole(true);
  } else if (params[1] == "off") {
    task_switch.DisableTaskSwitch();
    ShowDebugConsole(false);
  }
  reply = "true";
}

void Cmd_version(const TParamList&, std::string& reply) {
  auto& machine = Machine::Current();
  // A missing resource or a missing version string raises, so the command fails instead of
  // replying empty.
  auto resource = machine.versions().Read(machine.system().ExecutablePath());
  std::string version;
  if (!resource || !platform::VersionInfo::QueryString(*resource, kVersionValue, version))
    throw std::runtime_error("アサートの? (CommandControl)");
  reply = version;
}

void Cmd_caption(const TParamList& params, std::string& reply) {
  MainWindow().SetWindowCaption(DecodeUtf8(params[0]));
  reply = "true";
}

void Cmd_imeconf(const TParamList&, std::string& reply) {
  reply = IMEUtil->Configure(MainWindowLink()) ? "true" : "false";
}

void Cmd_windowmode(const TParamList& params, std::string& reply) {
  if (params[0] == "full") {
    View().SetViewMode(0);
    // Full screen also brings the main form to the foreground; the floating branch leaves the
    // foreground as it is.
    Desk().SetForegroundWindow(MainForm().handle());
    reply = "true";
  } else if (params[0] == "float") {
    View().SetViewMode(1);
    reply = "true";
  } else {
    reply = "false";
  }
}

void Cmd_windowsize(const TParamList& params, std::string& reply) {
  // Set first so that a non-number or a zero metric, which raise below, leave "false" as the
  // reply.
  reply = "false";
  int width = platform::StrToInt(params[0]);
  int height = platform::StrToInt(params[1]);
  int caption = FrameMetric(platform::SM_CYCAPTION, "SM_CYCAPTION");
  int fx = FrameMetric(platform::SM_CXSIZEFRAME, "SM_CXSIZEFRAME");
  int fy = FrameMetric(platform::SM_CYSIZEFRAME, "SM_CYSIZEFRAME");
  TViewControl& view = View();
  // Example: width 800, height 600, caption 23 and both frame metrics 8 give a window of 816 x 639
  // and a minimum height of 23 + 170 + 16 = 209.
  view.SizedHeight = caption + height + 2 * fx;
  view.SizedWidth = width + 2 * fy;
  view.SizedMinHeight = caption + kMinimumPageHeight + 2 * fx;
  platform::Form& form = MainForm();
  form.SetHeight(view.SizedHeight);
  form.SetWidth(view.SizedWidth);
  platform::Rect screen = Desk().ScreenRect();
  // Placement follows the centred 1024 x 768 area, not the window's own size: on a 1920 x 1080
  // screen the form goes to left 458, top 166.
  form.SetLeft((screen.width() - kDesignedPageWidth) / 2 + kSizedMargin);
  form.SetTop((screen.height() - kDesignedPageHeight) / 2 + kSizedMargin);
  reply = "true";
}

void Cmd_show(const TParamList&, std::string& reply) {
  View().SetViewMode(1);
  reply = "true";
}

void Cmd_hide(const TParamList&, std::string& reply) {
  platform::Form& form = MainForm();
  // Only exam mode 3 minimises; any other mode, or no session, removes the border and sets the
  // size to 0 x 0.
  if (Exam && Exam->ExamMode == 3) {
    Desk().ShowWindow(form.handle(), platform::SW_MINIMIZE);
  } else {
    form.SetBorderStyle(platform::BorderStyle::None);
    form.SetWidth(0);
    form.SetHeight(0);
  }
  reply = "true";
}

void Cmd_zorderfixed(const TParamList& params, std::string& reply) {
  reply = "false";
  if (params.Count() == 0) return;
  // Upper-cased so true, True and TRUE all match.
  std::string flag = WithCase(params[0], ::toupper);
  if (flag == "TRUE") {
    KeepOnTop = true;
    SetTopmost(true);
  } else if (flag == "FALSE") {
    SetTopmost(false);
  } else {
    KeepOnTop = !KeepOnTop;
    SetTopmost(KeepOnTop);
  }
}

void Cmd_taskbar(const TParamList& params, std::string& reply) {
  bool show = WithCase(params[0], ::tolower) == "true";
  // Both task-bar calls report 0 on success.
  int result = show ? View().ResumeTaskBar() : View().HideTaskBar();
  reply = result == 0 ? "true" : "error";
}

void Cmd_coverdesktop(const TParamList& params, std::string& reply) {
  Cover().SetCoverShown(params[0] == "true");
  reply = "true";
}

void Cmd_changecolor(const TParamList& params, std::string& reply) {
  // The number selects one of three fixed cover colours; every value other than 1 and 2 takes the
  // third.
  int n = platform::StrToInt(params[0]);
  platform::Color color = n == 1 ? platform::Rgb(252, 254, 203) : n == 2 ? platform::Rgb(254, 203, 211)
                                                                          : platform::Rgb(0, 112, 160);
  Cover().SetCoverColor(color);
  reply.clear();
}
