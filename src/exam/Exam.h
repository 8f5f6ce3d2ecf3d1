#pragma once
// TExam: the exam session. One object for the program's life (the global
// `Exam`), created by the main block from the command line. It fixes the
// working folders, owns the three property files, the input limiter and the
// process-watch thread, configures the virtual site, runs the start-up
// checks under the wait window, recovers an interrupted exam, and cleans up
// on request (`clear`) and at exit.
//
// Thread: user-interface thread; the watch thread reads `ExamMode` only.

#include <atomic>
#include <memory>
#include <string>

#include "exam/ExamFolders.h"
#include "exam/Limit.h"
#include "exam/Properties.h"
#include "exam/WatchThread.h"
#include "platform/MessageLoop.h"

class TCrypto;

class TExam {
 public:
  // Sets the fields, creates the limiter, the watch thread (running) and
  // the property objects (unread), records Caps Lock and activates the
  // virtual site on "http://cbt/" with "cmd" as the command prefix.
  TExam(int lockdown, const std::string& pack_location, const std::string& exam_code,
        const std::string& base_override, bool debug, platform::Hwnd main_window = 0);
  ~TExam();
  TExam(const TExam&) = delete;
  TExam& operator=(const TExam&) = delete;

  // The start-up steps under the wait window; false after a failing step
  // has been shown with the error dialog (the program then ends).
  bool Startup();
  // 0, or -1 when the exam program cannot be loaded.
  int LoadProgram();
  // 0, or -1 on an unexpected error.
  int Recover();
  // Empties the working folders and restores the desktop settings (`clear`).
  void Clear();
  // Exit work when the main window closes.
  void Finish();
  // Expands environment variables written as %NAME%.
  std::string ExpandPath(const std::string& text) const;

  std::string FolderName;
  const int Lockdown;
  std::atomic<int> ExamMode{0};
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

  // Set by `close` with "false": the exit keeps the working folders.
  bool KeepFolders = false;

 private:
  bool CreateFolders();
  bool EndProcesses();
  bool LockDesktop(std::string& error_text);
  bool WriteCheck();
  void EmptyWorkingFolders();
};

extern TExam* Exam;
