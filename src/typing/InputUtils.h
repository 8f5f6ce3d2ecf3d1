#pragma once
// TIMEUtil: the input method control of the typing tests. SetIME opens or
// closes the input method of the main window's browser control (a typing
// test needs raw keys); Configure opens the input method's configuration
// with the main window disabled until its configuration programs have
// ended. The main window is handed in with each call.
//
// One instance for the program's life (the global `IMEUtil`), made with the
// other singletons. Thread: user-interface thread only.

#include "platform/MessageLoop.h"
#include "typing/TypingWindow.h"

class TIMEUtil {
 public:
  TIMEUtil() = default;
  ~TIMEUtil();
  TIMEUtil(const TIMEUtil&) = delete;
  TIMEUtil& operator=(const TIMEUtil&) = delete;

  // Closes or opens the status window, gives the browser control the
  // keyboard focus and sets its input context (native full-width romaji
  // conversion, phrase prediction, open as asked).
  void SetIME(TTypingWindow& window, bool open);
  // Opens the configuration owned by the main window; the result of the
  // dialog is the return value. A watch looks every second for the
  // configuration programs and enables the main window once none runs. It
  // runs on a timer of its own: the window's one-shot timer also brings a
  // typing engine's first question, and either would cancel the other (a
  // main window disabled for good, or a question never shown).
  bool Configure(TTypingWindow& window);

 private:
  void StopWatch();

  // The loop that runs the watch, while it runs.
  platform::MessageLoop* loop_ = nullptr;
  platform::MessageLoop::TimerId watch_ = 0;
};

extern TIMEUtil* IMEUtil;
