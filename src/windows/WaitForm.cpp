/*
 * Builds the progress window and drives it step by step. The constructor lays out the title, the
 * step text and the bar, replaces the caption-bar style with a plain border, colours the bar and
 * shows the window. Begin sets the range and Step moves the bar, redraws and pauses on the machine
 * clock. The show and hide handlers reset the bar and pump the messages that are waiting.
 */
#include "windows/WaitForm.h"

#include "platform/Machine.h"

using namespace platform;

TWaitForm* WaitForm = nullptr;

TWaitForm::TWaitForm()
    : Form("TWaitForm"),
      Label2(*this, "Label2"),
      Label1(*this, "Label1"),
      ProgressBar1(*this, "ProgressBar1") {
  SetBorderStyle(BorderStyle::None);
  SetBorderWidth(2);
  SetClientSize(243, 93);
  SetPosition(FormPosition::ScreenCenter);
  SetStayOnTop(true);
  Label2.SetFont(Font{"ＭＳ Ｐゴシック", 13, true});
  Label2.SetCaption(kTitle);
  Label2.SetBounds(16, 23, TextWidth(Label2.font(), kTitle), TextHeight(Label2.font(), kTitle));
  Label1.SetFont(Font{"Tahoma", 8, false});
  Label1.SetBounds(19, 45, 209, TextHeight(Label1.font(), ""));
  ProgressBar1.SetBounds(16, 64, 209, 13);
  // A plain bordered window, without the caption bar the designer gives it.
  desktop().SetStyle(handle(), WS_BORDER);
  desktop().SendMessage(ProgressBar1.handle(), PBM_SETBARCOLOR, 0, static_cast<intptr_t>(Rgb(0, 255, 0)));
  Show();
}

TWaitForm::~TWaitForm() {
  // Drops the top-most state that DoShow and every Step set again.
  desktop().SetWindowPos(handle(), HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWaitForm::PlaceOnTop() {
  desktop().SetWindowPos(handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void TWaitForm::DoShow() {
  ProgressBar1.SetPosition(0);
  PlaceOnTop();
}

// Messages that are waiting are processed as the window hides, before control goes back to the
// caller.
void TWaitForm::DoHide() { loop().ProcessMessages(); }

void TWaitForm::Begin() {
  ProgressBar1.SetMax(100);
  Show();
  Repaint();
}

void TWaitForm::Step(int increment, const std::string& text) {
  // Adds to the current position: after Begin, ten steps of 10 reach the maximum of 100.
  ProgressBar1.SetPosition(ProgressBar1.position() + increment);
  Label1.SetCaption(text);
  // Top-most again on every step, not only when shown, since other windows may come forward during
  // a step.
  PlaceOnTop();
  Repaint();
  // Every step stays readable for a moment.
  Machine::Current().clock().Sleep(kStepPauseMs);
}
