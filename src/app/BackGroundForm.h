#pragma once
// TBackGroundForm: the borderless window that covers the desktop behind the
// exam. Placed into the desktop's window that holds the icon view, it hides
// the icons and the wallpaper and stays behind every application window
// (the main window, the Office application, dialogs). Its application hook
// sees every key-down of the program and turns Ctrl+Shift+F1 .. F12 into
// the page event "mode", whichever window has the focus.
//
// The main window makes it once, when it is first shown (TBaseForm owns it;
// the global `BackGroundForm` refers to it while it exists); the main block
// also makes one, unshown, beside the running-application list. The page
// shows, closes and colours it through the session (TCoverWindow).
//
// Thread: user-interface thread only.

#include "exam/ExamWindow.h"
#include "platform/Forms.h"

class TBackGroundForm : public platform::Form, public TCoverWindow {
 public:
  static constexpr platform::Color kDesignedColor = platform::Rgb(0, 112, 160);

  // FormCreate: the designed window, its hidden components, its hook. Not
  // shown yet. Its window has no owner: an owned window would stand in
  // front of the main window, and the cover belongs behind it.
  TBackGroundForm();
  ~TBackGroundForm() override;

  void SetCoverShown(bool shown) override;
  void SetCoverColor(uint32_t rgb) override;
  void PlaceOnDesktop() override;

  // The desktop window that hosts the cover; 0 until it is placed.
  static platform::Hwnd DesktopHost;

  // Components: hidden images and labels whose clicks do nothing, two
  // hidden buttons.
  platform::Image ExcelBoot1, ExcelBoot2, WordBoot1, WordBoot2;
  platform::Label Label1, Label2, Label3, Label4;
  platform::Button Button1;  // "Close"
  platform::Button Button2;  // "情報表示"

 protected:
  bool CloseQuery() override;
  bool WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam, intptr_t& result) override;

 private:
  void DesignWindow();
  // Fills the parent's client area, or the work area while it has none.
  void FillParent();
  void ApplicationEvents1Message(platform::Message& msg, bool& handled);
  void Button1Click();
  void Button2Click();

  int application_events_ = 0;
};

extern TBackGroundForm* BackGroundForm;
