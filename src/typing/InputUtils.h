#pragma once
// TIMEUtil: the input method control of the typing tests. SetIME opens or
// closes the input method of the main window's browser control (a typing
// test needs raw keys); Configure opens the input method's configuration
// with the main window disabled until its configuration programs have
// ended. Field-less: the main window is handed in with each call.
//
// One instance for the program's life (the global `IMEUtil`), made with the
// other singletons. Thread: user-interface thread only.

#include "typing/TypingWindow.h"

class TIMEUtil {
 public:
  // Closes or opens the status window, gives the browser control the
  // keyboard focus and sets its input context (native full-width romaji
  // conversion, phrase prediction, open as asked).
  void SetIME(TTypingWindow& window, bool open);
  // Opens the configuration owned by the main window; the result of the
  // dialog is the return value. A watch on the window's one-shot timer looks
  // every second for the configuration programs and enables the main window
  // once none runs. `window` must outlive the watch.
  bool Configure(TTypingWindow& window);

 private:
  static void WatchConfiguration(TTypingWindow& window);
};

extern TIMEUtil* IMEUtil;
