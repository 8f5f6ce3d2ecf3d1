#include "app/BackGroundForm.h"

#include <string>

#include "app/BaseForm.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"

using namespace platform;

TBackGroundForm* BackGroundForm = nullptr;
Hwnd TBackGroundForm::DesktopHost = 0;

namespace {

constexpr int kWordLeft = 0, kWordTop = 0, kWordWidth = 540, kWordHeight = 570;
const char kInfoProgram[] = "Info.exe";

bool Held(Desktop& desktop, int vk) { return (desktop.GetKeyState(vk) & KEY_DOWN) != 0; }

// The desktop's window that holds the icon view: the first top-level
// "Progman" or "WorkerW" with a "SHELLDLL_DefView" child; 0 when none.
Hwnd FindIconViewHost(Desktop& desktop) {
  for (Hwnd h : desktop.TopLevelWindows()) {
    std::string cls = desktop.GetClassName(h);
    if (!SameText(cls, "Progman") && !SameText(cls, "WorkerW")) continue;
    if (desktop.FindWindowEx(h, 0, std::string("SHELLDLL_DefView"))) return h;
  }
  return 0;
}

}  // namespace

TBackGroundForm::TBackGroundForm()
    : Form("TBackGroundForm"),
      ExcelBoot1(*this, "ExcelBoot1"),
      ExcelBoot2(*this, "ExcelBoot2"),
      WordBoot1(*this, "WordBoot1"),
      WordBoot2(*this, "WordBoot2"),
      Label1(*this, "Label1"),
      Label2(*this, "Label2"),
      Label3(*this, "Label3"),
      Label4(*this, "Label4"),
      Button1(*this, "Button1"),
      Button2(*this, "Button2") {
  DesignWindow();
  application_events_ =
      loop().AddHook([this](Message& msg, bool& handled) { ApplicationEvents1Message(msg, handled); });
  Button1.on_click = [this] { Button1Click(); };
  Button2.on_click = [this] { Button2Click(); };
  BackGroundForm = this;
}

TBackGroundForm::~TBackGroundForm() {
  loop().RemoveHook(application_events_);
  if (BackGroundForm == this) BackGroundForm = nullptr;
  DesktopHost = 0;
}

void TBackGroundForm::DesignWindow() {
  SetCaption("BackGround");
  SetBorderStyle(BorderStyle::None);
  SetColor(kDesignedColor);
  SetFont(Font{"Tahoma", 11, false});
  ExcelBoot1.SetCaption("Excel起動１");
  ExcelBoot2.SetCaption("Excel起動２");
  WordBoot1.SetCaption("Word起動１");
  WordBoot2.SetCaption("Word起動２");
  Label1.SetCaption("Excel起動１");
  Label2.SetCaption("Excel起動２");
  Label3.SetCaption("Word起動１");
  Label4.SetCaption("Word起動２");
  Button1.SetCaption("Close");
  Button2.SetCaption("情報表示");
  for (Control* c : controls()) c->SetVisible(false);
  FillParent();
}

void TBackGroundForm::FillParent() {
  Hwnd parent = desktop().GetParent(handle());
  Rect area = parent ? desktop().GetClientRect(parent) : desktop().WorkArea();
  SetBounds(area.left, area.top, area.width(), area.height());
}

void TBackGroundForm::SetCoverShown(bool shown) {
  if (!shown) {
    Close();
    return;
  }
  // Shown behind the program's windows: it takes neither the foreground
  // nor the keyboard from them.
  desktop().ShowWindow(handle(), SW_SHOWNA);
}

void TBackGroundForm::SetCoverColor(uint32_t rgb) {
  SetColor(rgb);
  Repaint();
}

void TBackGroundForm::PlaceOnDesktop() {
  Hwnd host = FindIconViewHost(desktop());
  if (!host) return;
  DesktopHost = host;
  desktop().SetParent(handle(), host);
  FillParent();
  bool program_manager =
      SameText(desktop().GetClassName(host), "Progman") && desktop().GetWindowText(host) == "Program Manager";
  if (!program_manager) SetColor(Desktop::GetSysColor(COLOR_BTNFACE));
  Repaint();
}

bool TBackGroundForm::CloseQuery() { return !(Held(desktop(), VK_MENU) && Held(desktop(), VK_F4)); }

bool TBackGroundForm::WndProc(uint32_t msg, uintptr_t wparam, intptr_t, intptr_t& result) {
  result = 0;
  // Nobody may move, size or re-order the cover through its position
  // notification: it is taken and left as it is.
  if (msg == WM_WINDOWPOSCHANGING) return true;
  // Alt+F4 asks the cover itself, which refuses; placed on the desktop, the
  // request must not travel on to the desktop's window that hosts it.
  if (msg == WM_SYSKEYDOWN && wparam == static_cast<uintptr_t>(VK_F4) && Held(desktop(), VK_MENU)) {
    Close();
    return true;
  }
  return false;
}

void TBackGroundForm::ApplicationEvents1Message(Message& msg, bool& handled) {
  // Every key-down of the program, whatever window it is for.
  if (msg.message != WM_KEYDOWN) return;
  if (!Held(desktop(), VK_SHIFT) || !Held(desktop(), VK_CONTROL)) return;
  for (int n = 1; n <= 12; ++n) {
    if (!Held(desktop(), VK_F1 + n - 1)) continue;
    try {
      if (!Exam) throw std::runtime_error("no exam session");
      Exam->SendPageEvent("mode", std::to_string(n));
    } catch (const std::exception& e) {
      // The key must not stop the loop; the page may not be there yet.
      LogWrite(std::string("TBackGroundForm.ApplicationEvents1Message(E): ") + e.what());
    }
    LogWrite("TBackGroundForm:管理者モードコマンドを受け取りました");
    handled = true;
    return;
  }
}

void TBackGroundForm::Button1Click() {
  if (Hwnd tray = desktop().FindWindow(std::string("Shell_TrayWnd"))) desktop().ShowWindow(tray, SW_SHOW);
}

void TBackGroundForm::Button2Click() {
  auto& machine = Machine::Current();
  if (Hwnd word = desktop().FindWindow(std::string("OpusApp")))
    desktop().SetWindowPos(word, 0, kWordLeft, kWordTop, kWordWidth, kWordHeight, SWP_NOZORDER);
  if (MainForm) {
    machine.shell().MessageDialog(std::to_string(MainForm->width()), "", DialogKind::Plain);
    machine.shell().MessageDialog(std::to_string(MainForm->height()), "", DialogKind::Plain);
  }
  std::string folder = machine.system().ProgramFolder();
  if (!machine.processes().Spawn(folder + "/" + kInfoProgram, {kInfoProgram}, folder))
    machine.shell().MessageDialog("実行ファイルが起動できませんでした。", "", DialogKind::Plain);
}
