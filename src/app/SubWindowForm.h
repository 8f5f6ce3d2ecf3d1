#pragma once
// TSubWindowForm: the sub-window, an ordinary top-level window (close box
// only) with a browser of its own filling it, in which the page opens a
// further page beside the exam page (`subwindowopen`). When its page has
// loaded, and whenever the candidate presses the mouse on its caption or
// frame, it clicks into the page so that the page has the keyboard focus.
// While it is not resizable only its height can change.
//
// Closing it (its close box or `subwindowclose`) hides it and clears the
// page's reference (SubWindow); a later `subwindowopen` makes a new one.
// The sub-windows live here: a closed one is freed once the loop has
// finished with it, any left at exit by FreeSubWindows. Its browser comes
// from the page host (Machine::NewBrowser), as a window of its own.
//
// Thread: user-interface thread only.

#include <string>

#include "commands/PageCommands.h"

class TSubWindowForm : public TSubWindow {
 public:
  // The point in the page that ClickIntoPage clicks.
  static constexpr int kClickX = 100;
  static constexpr int kClickY = 100;

  // FormCreate: the designed window, not shown.
  TSubWindowForm();

  void Navigate(const std::string& url) override { WebBrowser1.Navigate(url); }
  void BringPageToFront() override;
  // Clicks the left button into the page's window ("Internet Explorer_Server"
  // below "Shell DocObject View"), when the page has one.
  void ClickIntoPage();

  platform::BrowserControl WebBrowser1;

 protected:
  bool CanResize(int& width, int& height) override;
  void DoClose(platform::CloseAction& action) override;
  bool WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam, intptr_t& result) override;
};

// The maker the commands use (NewSubWindow): a new hidden sub-window, kept here.
TSubWindow* MakeSubWindow();
// Frees every sub-window, open or closed (at exit, while the machine is there).
void FreeSubWindows();
