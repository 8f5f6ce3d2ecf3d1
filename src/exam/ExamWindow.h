#pragma once
// TExamWindow: what the exam session and the page's commands need of the
// main window. The window (TBaseForm) implements it; the session finds it
// behind the window handle it is given, fills the hooks when it is created,
// empties them when it goes, and hands it to the commands (TExam::MainWindow).
// The window decides when each hook is called.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <string>

#include "platform/Hresult.h"
#include "platform/MessageLoop.h"

// The desktop cover window (TBackGroundForm) as the session and the
// commands reach it. The main window owns it.
class TCoverWindow {
 public:
  virtual ~TCoverWindow() = default;
  // Shown, or closed (hidden; it stays for a later show).
  virtual void SetCoverShown(bool shown) = 0;
  virtual void SetCoverColor(uint32_t rgb) = 0;
  // Moves it into the desktop's window that holds the icon view, above the
  // icons and below every other window.
  virtual void PlaceOnDesktop() = 0;
};

class TExamWindow {
 public:
  // A hook that sees a message and may mark it handled (dropped).
  using MessageHook = std::function<void(platform::Message& msg, bool& handled)>;

  virtual ~TExamWindow() = default;

  // Runs script in the page's window. Raises platform::ScriptError when the
  // page has no document or the script fails.
  virtual void ExecScript(const std::string& text) = 0;
  virtual void EnableTimerTick() = 0;
  virtual void DisableTimerTick() = 0;
  // S_OK when the page's browser took the key as one of its own.
  virtual platform::HRESULT TranslatePageAccelerator(const platform::Message& msg) = 0;
  // Shows or hides the debug console's command line.
  virtual void ShowDebugConsole(bool visible) = 0;
  // The session allowed the close: the window closes on its delayed-close
  // timer, the message-box rescue stops.
  virtual void StartClose() = 0;
  virtual void SetWindowCaption(const std::string& caption) = 0;
  // Calls `callback` once, `interval_ms` from now (a later call replaces an
  // earlier one that has not fired).
  virtual void SetOneShot(uint32_t interval_ms, std::function<void()> callback) = 0;
  // The window that shows the page and takes its keys.
  virtual platform::Hwnd PageWindowHandle() = 0;
  // The rescue of message boxes hidden behind the window runs or stops.
  virtual void SetModalCatch(bool enabled) = 0;
  // The suppression of the desktop's hot corners runs or stops (while an
  // Office application is in front).
  virtual void SetHotCornerWatch(bool enabled) = 0;
  // The Office document watch (AppTimer, calling OnAppTimerTick) runs or stops.
  virtual void SetDocumentWatch(bool enabled) = 0;

  // The desktop cover window, made and shown by the first call with
  // `create`; null before that.
  virtual TCoverWindow* CoverWindow(bool create) = 0;

  void SetTimerHook(std::function<void()> hook) { OnTimerTick = std::move(hook); }

  // Hooks, empty until the session sets them.
  std::function<void()> OnTimerTick;
  std::function<void()> OnAppTimerTick;
  std::function<void()> OnShowHook;
  MessageHook OnAppMessage;
  MessageHook OnSysCommand;
  // Whether the window may close; without the hook it may not.
  std::function<bool()> OnCloseQueryHook;
};
