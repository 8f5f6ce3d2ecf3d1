#pragma once
// TWaitForm: the top-most progress window shown while the client works
// through a sequence of slow steps (start-up checks, marking): a fixed title,
// the current step's text and a progress bar. Every Step pauses 300 ms on the
// clock so that each step stays readable.
//
// One instance for the whole run (the global `WaitForm`, made by the main
// block), created visible. Callers set the title and the position directly
// when they start a sequence and hide the window when they are done.
// Thread: user-interface thread only.

#include <string>

#include "platform/Forms.h"

class TWaitForm : public platform::Form {
 public:
  static constexpr char kTitle[] = "しばらくお待ちください...";
  static constexpr uint32_t kStepPauseMs = 300;

  TWaitForm();
  ~TWaitForm() override;

  // Progress maximum 100, shown and repainted.
  void Begin();
  // Moves the bar by `increment`, shows `text`, puts the window on top
  // again, repaints, then pauses kStepPauseMs.
  void Step(int increment, const std::string& text);

  platform::Label Label2;  // the title
  platform::Label Label1;  // the step's text
  platform::ProgressBar ProgressBar1;

 protected:
  void DoShow() override;
  void DoHide() override;

 private:
  void PlaceOnTop();
};

extern TWaitForm* WaitForm;
