#pragma once
// TBaseForm: the application's main window. It hosts the browser that shows
// the exam pages, runs every script of the client in the page, carries the
// exam's timers (stopwatch tick, one-shot callback, delayed close,
// message-box rescue, hot-corner suppression, Office document watch), passes
// the input addressed to the page through the session's filter, and holds a
// hidden debug console. The exam logic behind its events sits in hooks that
// the exam session fills when it is created; the window only decides when
// each hook is called.
//
// One instance (the global `MainForm`), made by the main block before the
// wait window and the session, shown when the start-up is done, closed only
// through `CloseTimer` once the session allows it, and deleted after the
// message loop. Closing it ends the message loop. Its browsers come from the
// page host (Machine::NewBrowser).
//
// Thread: user-interface thread only.

#include <functional>
#include <memory>
#include <string>

#include "app/BackGroundForm.h"
#include "exam/ExamWindow.h"
#include "platform/FloatingPoint.h"
#include "platform/Forms.h"
#include "platform/VirtualHost.h"

class TBaseForm : public platform::Form, public TExamWindow {
 public:
  static std::string StartPage() { return platform::VirtualSiteRoot() + "index.html"; }
  static constexpr uint16_t kEngineControlWord = 0x133F;

  // FormCreate: the designed window and its components; the floating-point
  // settings that the browser engine needs.
  TBaseForm();
  // FormDestroy: the floating-point state of before FormCreate comes back.
  ~TBaseForm() override;

  // Runs script in the page's window with the language "JavaScript".
  // Raises platform::ScriptError when the page has no document or the
  // script fails.
  void ExecScript(const std::string& text) override;
  // Calls `callback` once, `interval_ms` from now (a later call replaces an
  // earlier one that has not fired).
  void SetOneShot(uint32_t interval_ms, std::function<void()> callback) override;
  void EnableTimerTick() override { Timer.SetEnabled(true); }
  void DisableTimerTick() override { Timer.SetEnabled(false); }
  platform::HRESULT TranslatePageAccelerator(const platform::Message& msg) override {
    return WebBrowser.browser().TranslateAccelerator(msg);
  }
  void ShowDebugConsole(bool visible) override;
  void StartClose() override;
  void SetWindowCaption(const std::string& caption) override { SetCaption(caption); }
  platform::Hwnd PageWindowHandle() override;
  void SetModalCatch(bool enabled) override { ModalCatch.SetEnabled(enabled); }
  void SetHotCornerWatch(bool enabled) override { HotCornerTimer.SetEnabled(enabled); }
  void SetDocumentWatch(bool enabled) override { AppTimer.SetEnabled(enabled); }
  TCoverWindow* CoverWindow(bool create) override;

  // True once the close has been allowed and the window has gone.
  bool closed() const { return closed_; }

  // Components, in declaration order.
  platform::BrowserControl WebBrowser;
  platform::Timer Timer;  // the exam stopwatch tick, 200 ms
  platform::Timer OneShotTimer;
  platform::Timer CloseTimer;
  platform::BrowserControl WebBrowserForPrint;
  platform::Edit CommandHistoryCbx;
  platform::Button Button1;  // "Execute"
  platform::Button Button2;  // "Reload"
  platform::Timer AppWatchTimer;
  platform::Button ZorderFix;
  platform::Button Alignment;
  platform::Button Expand;
  platform::RadioGroup RadioGroup1;
  platform::Button Button3;
  platform::Timer AppTimer;  // the Office document watch
  platform::Edit Memo1;
  platform::Button Button4;
  platform::Button Button5;
  platform::Timer ModalCatch;
  platform::Button Button6;
  platform::Edit Ratio;
  platform::Timer HotCornerTimer;

 protected:
  void DoShow() override;
  bool CloseQuery() override;
  void DoClose(platform::CloseAction& action) override;
  bool DoSysCommand(uintptr_t command) override;
  bool CanResize(int& width, int& height) override;

 private:
  void DesignWindow();
  void WireComponents();
  void ApplicationEventsMessage(platform::Message& msg, bool& handled);
  bool InsideWebBrowser(platform::Hwnd hwnd) const;
  void OneShotTimerTimer();
  void CloseTimerTimer();
  void ModalCatchTimer();
  void HotCornerTimerTimer();
  void WebBrowserForPrintDocumentComplete();
  void RunConsoleLine();
  void RunCommand(const std::string& name, const std::vector<std::string>& params);
  void SaveMemo();
  static void OpenDataFolder();
  // Runs a hook on an event of the loop: nothing it raises may cross the
  // loop, so an error is logged under `where`.
  void Guarded(const char* where, const std::function<void()>& work);

  platform::FpuState saved_fpu_;
  int application_events_ = 0;  // the application message hook
  std::function<void()> one_shot_;
  bool closed_ = false;
  // The desktop cover, made at the first show; it goes with this window.
  std::unique_ptr<TBackGroundForm> cover_;
};

extern TBaseForm* MainForm;
