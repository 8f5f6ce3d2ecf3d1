#include "app/SubWindowForm.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/ChromiumBrowser.h"
#include "platform/Machine.h"

using namespace platform;

namespace {

constexpr uintptr_t MK_LBUTTON = 0x0001;

// Every sub-window made and not yet freed.
std::vector<std::unique_ptr<TSubWindowForm>>& SubWindows() {
  static std::vector<std::unique_ptr<TSubWindowForm>> windows;
  return windows;
}

// Frees the closed sub-windows. Run from the loop, never inside a handler
// of the window being freed.
void ReclaimClosed() {
  std::erase_if(SubWindows(), [](const std::unique_ptr<TSubWindowForm>& w) {
    return w.get() != SubWindow && !w->visible();
  });
}

}  // namespace

TSubWindowForm::TSubWindowForm()
    : TSubWindow("TSubWindowForm"), WebBrowser1(*this, "WebBrowser1", Machine::Current().NewBrowser(true)) {
  SetCaption("SubWindow");
  SetBorderIcons(kSystemMenu);
  SetFont(Font{"Tahoma", 11, false});
  SetColor(Rgb(240, 240, 240));  // the system's button face
  SetClientSize(109, 30);
  WebBrowser1.SetAlignClient(true);
  WebBrowser1.on_document_complete = [this](const std::string&) { ClickIntoPage(); };
}

void TSubWindowForm::ClickIntoPage() {
  Hwnd view = desktop().FindWindowEx(WebBrowser1.handle(), 0, std::string("Shell DocObject View"));
  Hwnd page = view ? desktop().FindWindowEx(view, 0, std::string("Internet Explorer_Server")) : 0;
  if (!page) return;
  intptr_t at = MakeLParam(kClickX, kClickY);
  desktop().SendMessage(page, WM_LBUTTONDOWN, MK_LBUTTON, at);
  desktop().SendMessage(page, WM_LBUTTONUP, 0, at);
}

void TSubWindowForm::BringPageToFront() {
  // A page shown in a real window of its own (Chromium) is raised there too:
  // the person may have clicked the exam page over it.
  if (auto* page = dynamic_cast<ChromiumBrowser*>(&WebBrowser1.browser())) page->BringToFront();
}

bool TSubWindowForm::CanResize(int& width, int&) {
  if (!Resizable) width = this->width();
  return true;
}

void TSubWindowForm::DoClose(CloseAction& action) {
  action = CloseAction::Hide;
  if (SubWindow == this) SubWindow = nullptr;
  // Freed once this close has run its course; its page goes with it.
  loop().Post(ReclaimClosed);
}

bool TSubWindowForm::WndProc(uint32_t msg, uintptr_t, intptr_t, intptr_t&) {
  // A press on the caption or frame clicks into the page first; the default
  // handling follows, so dragging the caption still moves the window.
  if (msg == WM_NCLBUTTONDOWN) ClickIntoPage();
  return false;
}

TSubWindow* MakeSubWindow() {
  SubWindows().push_back(std::make_unique<TSubWindowForm>());
  return SubWindows().back().get();
}

void FreeSubWindows() {
  SubWindow = nullptr;
  SubWindows().clear();
}
