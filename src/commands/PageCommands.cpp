#include "commands/PageCommands.h"

#include <stdexcept>

#include "commands/MainWindowLink.h"
#include "commands/StorageCommands.h"
#include "exam/Exam.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "windows/Print.h"

using platform::BrowserControl;
using platform::Machine;

TSubWindow* SubWindow = nullptr;
std::function<TSubWindow*()> NewSubWindow;

namespace {

constexpr uint32_t kCaptureWaitMs = 3000;

// Which page a capture or print is about, and its file.
struct Shot {
  bool print_page;
  const char* file;
  int orientation;
};

// The parameters of `screenshot` and `print`: none, "hidden", or "hidden"
// and "portrait"; null for anything else.
const Shot* ShotFor(const TParamList& params) {
  static const Shot kMain{false, "shot01.bmp", platform::DMORIENT_LANDSCAPE};
  static const Shot kHidden{true, "shot02.bmp", platform::DMORIENT_LANDSCAPE};
  static const Shot kPortrait{true, "shot03.bmp", platform::DMORIENT_PORTRAIT};
  if (params.Count() == 0) return &kMain;
  if (params[0] != "hidden") return nullptr;
  if (params.Count() == 1) return &kHidden;
  if (params.Count() == 2 && params[1] == "portrait") return &kPortrait;
  return nullptr;
}

std::string ShotPath(const Shot& shot) { return CurrentExam().ResultFolder + "/" + shot.file; }

// One of the main window's browsers, by its component name.
BrowserControl& MainBrowser(const char* name) {
  platform::Form* form = SessionForm();
  auto* control = form ? dynamic_cast<BrowserControl*>(form->FindControl(name)) : nullptr;
  if (!control) throw std::runtime_error(std::string("no browser ") + name);
  return *control;
}

BrowserControl& ShotBrowser(const Shot& shot) {
  return MainBrowser(shot.print_page ? "WebBrowserForPrint" : "WebBrowser");
}

// A left or top edge: a number, or "null" to centre `size` in `screen`.
int Edge(const std::string& text, int screen, int size) {
  return text == "null" ? (screen - size) / 2 : platform::StrToInt(text);
}

}  // namespace

void Cmd_subwindowopen(const TParamList& params, std::string&) {
  if (params.Count() != 6) return;
  if (!SubWindow) {
    if (!NewSubWindow) throw std::runtime_error("no sub-window maker");
    // Every number is read before the window is made, so that a bad one
    // leaves no half-made window behind to be shown later.
    int width = platform::StrToInt(params[3]);
    int height = platform::StrToInt(params[4]);
    platform::Rect screen = Machine::Current().desktop().ScreenRect();
    int left = Edge(params[1], screen.width(), width);
    int top = Edge(params[2], screen.height(), height);
    TSubWindow* window = NewSubWindow();
    window->Resizable = true;
    window->SetCaption(platform::Utf16ToUtf8(platform::Utf8ToUtf16(params[0])));
    window->SetBounds(left, top, width, height);
    window->Navigate(params[5]);
    SubWindow = window;
  }
  SubWindow->Show();
  SubWindow->BringPageToFront();
}

void Cmd_subwindowclose(const TParamList&, std::string&) {
  if (SubWindow) SubWindow->Close();
  // The window clears the reference when it closes; a window that refused
  // to close is no longer the page's either.
  SubWindow = nullptr;
}

void Cmd_screenshot(const TParamList& params, std::string& reply) {
  const Shot* shot = ShotFor(params);
  if (!shot) {
    reply = "false";
    return;
  }
  BrowserControl& browser = ShotBrowser(*shot);
  std::string path = ShotPath(*shot);
  Print->SaveControlImage(browser, path);
  // The page gets time to finish drawing; the second capture counts.
  Machine::Current().clock().Sleep(kCaptureWaitMs);
  reply = Print->SaveControlImage(browser, path) ? "-1" : "0";
}

void Cmd_hiddenpage(const TParamList& params, std::string& reply) {
  const std::string& url = params[0];
  BrowserControl& main = MainBrowser("WebBrowser");
  BrowserControl& page = MainBrowser("WebBrowserForPrint");
  if (params.Count() == 1)
    page.SetBounds(main.left(), main.top(), main.width(), main.height());
  else
    page.SetBounds(2560, 0, main.height(), main.width());
  page.Navigate(url);
  reply = "true";
}

void Cmd_print(const TParamList& params, std::string& reply) {
  if (platform::Hwnd main = SessionWindowHandle())
    Machine::Current().desktop().SetWindowPos(main, platform::HWND_NOTOPMOST, 0, 0, 0, 0,
                                              platform::SWP_NOMOVE | platform::SWP_NOSIZE);
  const Shot* shot = ShotFor(params);
  if (!shot) {
    reply = "false";
    return;
  }
  reply = Print->PrintImage(ShotPath(*shot), shot->orientation, platform::DMPAPER_A4) ? "-1" : "0";
}

void Cmd_urlopen(const TParamList& params, std::string&) {
  Machine::Current().shell().ShellExecute("open", params[0], platform::SW_SHOWNORMAL);
}
