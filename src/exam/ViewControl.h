#pragma once
// TViewControl: strings the task bar, sidebar and composition controls
// together into the hide and resume steps of the exam session, and sizes and
// places the main window and its browser for the three view modes.
//
// One instance for the program's life (the global `ViewControl`). The main
// window attaches itself (with its browser) when it is created; the session
// sets the lockdown value and the size that `windowsize` stored.
// Thread: user-interface thread.

#include <string>

namespace platform {
class Form;
class BrowserControl;
}  // namespace platform

class TViewControl {
 public:
  // Each step returns 0, or -1 after logging "TViewControl." + step + "(E): " + the error.
  int HideTaskBar();
  int HideSideBar();
  int DisableAero();
  int ResumeTaskBar();
  int ResumeSideBar();
  // Switches composition back on when the survey found it on ("env.aero" "True").
  int EnableAero(const std::string& surveyed_aero);

  // 0 full screen, 1 floating window, 2 sized window; other values change nothing.
  void SetViewMode(int mode);

  void Attach(platform::Form* main_window, platform::BrowserControl* browser) {
    MainWindow = main_window;
    Browser = browser;
  }

  platform::Form* MainWindow = nullptr;
  platform::BrowserControl* Browser = nullptr;
  int Lockdown = 0;           // 1 in an exam run
  int SizedWidth = 1024;      // the outer size `windowsize` stored
  int SizedHeight = 768;
  // The least outer height `windowsize` allows during a practical Office
  // test (the least width is SizedWidth).
  int SizedMinHeight = 0;

 private:
  template <typename Fn>
  int Step(const char* name, Fn&& work);
};

extern TViewControl* ViewControl;
