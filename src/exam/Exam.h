#pragma once
// TExam: the exam session. One object for the program's life (the global
// `Exam`), created by the main block from the command line. It fixes the
// working folders, owns the three property files, the input limiter and the
// process-watch thread, configures the virtual site, runs the start-up
// checks under the wait window, recovers an interrupted exam, and cleans up
// on request (`clear`) and at exit.
//
// It also runs on the main window's events: the session fills the window's
// hooks when it is created (its show step, the exam timer's tick, the input
// filter, the close step) and takes them back when it goes.
//
// Thread: user-interface thread; the watch thread reads `ExamMode` only.

#include <atomic>
#include <memory>
#include <string>

#include "exam/ExamFolders.h"
#include "exam/Limit.h"
#include "exam/Properties.h"
#include "exam/TypingInput.h"
#include "exam/WatchThread.h"
#include "platform/MessageLoop.h"

class TExamWindow;
namespace platform {
class Form;
}
class TCrypto;
class TPractical;

class TExam {
 public:
  // Sets the fields, creates the limiter, the watch thread (running) and
  // the property objects (unread), records Caps Lock, fills the hooks of the
  // main window behind `main_window` (when it is one) and activates the
  // virtual site on "http://cbt/" with "cmd" as the command prefix.
  TExam(int lockdown, const std::string& pack_location, const std::string& exam_code,
        const std::string& base_override, bool debug, platform::Hwnd main_window = 0);
  ~TExam();
  TExam(const TExam&) = delete;
  TExam& operator=(const TExam&) = delete;

  // The start-up steps under the wait window; false after a failing step
  // has been shown with the error dialog (the program then ends).
  bool Startup();
  // 0, or -1 when the exam program cannot be loaded or has no start page
  // "index.html" (nothing could be served then); StartupDetail says where
  // and why.
  int LoadProgram();
  // 0, or -1 on an unexpected error.
  int Recover();
  // Empties the working folders and restores the desktop settings (`clear`).
  void Clear();
  // Exit work when the main window closes; runs once, later calls do nothing.
  void Finish();
  bool Finished() const { return finished_; }
  // The main window the session was given (null without one) and its handle.
  TExamWindow* MainWindow() const { return main_window_; }
  platform::Hwnd MainWindowHandle() const { return main_window_handle_; }
  platform::Form* MainWindowForm() const { return main_form_; }
  // Expands environment variables written as %NAME%.
  std::string ExpandPath(const std::string& text) const;

  std::string FolderName;
  const int Lockdown;
  // 0 none, 1 a typing test, 2 a comprehensive item, 3 a practical item.
  std::atomic<int> ExamMode{0};
  static constexpr int kTypingMode = 1;
  const std::string PackLocation;
  const bool Debug;
  bool CapsLock = false;
  bool Local = true;
  uint32_t StartTick = 0;
  int ElapsedSeconds = 0;
  bool TimerRunning = false;
  const std::string ExamCode;
  std::unique_ptr<TWatchThread> Watch;
  std::string BaseFolder, ResultFolder, WorkFolder, TempFolder, LogFolder, HistoryFolder;
  TCrypto* Crypto;
  std::unique_ptr<TProperties> Answers, EnvCheck, Properties;
  std::unique_ptr<TLimit> Limit;
  // The current typing engine; the input filter feeds it while ExamMode is
  // 1. Empty when the typing mode made none.
  std::unique_ptr<TTypingInput> Typing;

  // The Office driver of the current practical item (empty outside one);
  // the next practical `appopen` replaces it.
  std::shared_ptr<TPractical> Practical;
  // Set while the driver works on its application (booting, catching,
  // saving); the process watch leaves Office alone meanwhile.
  std::atomic<bool> PracticalBusy{false};

  // Set by a failing start-up step that knows its cause (the location and
  // what went wrong): the error dialog's detail instead of the system's
  // last error.
  std::string StartupDetail;

  // Set by `close` with "false": the exit keeps the working folders.
  bool KeepFolders = false;
  // Set by `close`: the main window may close.
  bool CanClose = false;

  // The exam timer. Start resumes counting from ElapsedSeconds and raises
  // "timer" with it; stop freezes it; set presets it (a running timer goes
  // on from the new value). Start raises what the page's script raises.
  void TimerStart();
  void TimerStop();
  // {"enabled":true|false,"value":"<seconds>"}
  std::string TimerGet() const;
  void TimerSet(int seconds);
  // The main window's tick: "timer" on each new whole second, the window
  // shown again where the system hid it, Caps Lock pushed in a typing test.
  void TimerHandler();
  // The input filter for messages addressed to the page's windows.
  void MessageHandler(platform::Message& msg, bool& handled);
  // Runs the page's event callback: cmd("name") or cmd("name",args), args
  // being script source. Raises when the page cannot run it.
  void SendPageEvent(const std::string& name, const std::string& args);

 private:
  bool CreateFolders();
  bool EndProcesses();
  bool LockDesktop(std::string& error_text);
  // Installs the program named by PackLocation; false (StartupDetail set)
  // when there is nothing to install.
  bool InstallProgram();
  bool WriteCheck();
  void EmptyWorkingFolders();
  void HookMainWindow();
  void UnhookMainWindow();
  // The main window's show step, before the pages load.
  void ShowStep();
  void KeyDownFilter(const platform::Message& msg, bool& handled);
  // A key code for the typing engine; dropped while none runs.
  void SendToTyping(uint8_t code);

  platform::Form* main_form_ = nullptr;  // the window behind main_window_handle_
  TExamWindow* main_window_ = nullptr;   // the same window's session side
  platform::Hwnd main_window_handle_ = 0;
  bool finished_ = false;
};

extern TExam* Exam;

// The script that raises a page event: "if (cmd != null) cmd("name",args)",
// or without ",args" when args is empty. args is script source.
std::string PageEventScript(const std::string& name, const std::string& args);
