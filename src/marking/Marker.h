#pragma once
// TMarkControl: marks the candidate's saved answer of a practical item. It
// copies the answer file to "tmp" + extension in the result folder, writes
// the item's judge script from the pack beside it as "Judge.vbs", runs the
// script through the script host ("wscript.exe", a child process), and
// turns the marking result file "a.txt" that the script leaves there into
// the JSON object text the page shows. The three working files exist only
// while a mark runs; the answer file itself is never changed.
//
// One instance for the program's life (the global `MarkControl`). Each Mark
// sets every file name afresh; nothing carries over between calls.
//
// While the script runs the main window is disabled and the message loop is
// pumped every 100 ms, so timers and page requests go on; a script that
// never ends keeps the mark waiting until the client closes (the loop is
// told to quit or the session has finished), which ends the script and
// answers "null".
//
// Thread: user-interface thread only.

#include <string>

class TMarkControl {
 public:
  // The marking reply: "{" + items + "}", or "null" on every failure. The
  // wait window is hidden and the Office processes are ended afterwards,
  // whatever happened.
  std::string Mark(const std::string& App, const std::string& ID);

  // ".xls", ".doc", ".ppt" by the application (given upper-cased), with "x"
  // appended for an Office version not below "2007" (compared as text);
  // empty after a logged error.
  std::string GetFileExt(const std::string& App);
  void SetFileNames(const std::string& ID);
  // Deletes the three working files; false after a logged error.
  bool DeleteFiles(const std::string& App);
  // Runs the command line as a child process and waits for it to end; false
  // when it could not be started (errno tells why).
  bool RunScript(const std::string& CommandLine);
  // The reply built from a marking result file; "null" on any error.
  std::string GenResultString(const std::string& FileName);

  std::string FExtension;
  std::string FAnswerFile;
  std::string FTmpFile;
  std::string FMacroFile;
  std::string FResultFile;
  std::string FMacroMemoryFile;
  std::string FArgStrings;
  std::string FScriptName;

  // A marking result file larger than this is refused (a judge script
  // writes a few short lines).
  static constexpr uintmax_t kMaxResultFileBytes = 1 << 20;

 private:
  // The steps after the result folder was found; raise on failure.
  std::string MarkAnswer(const std::string& App, const std::string& ID);
  // From the copy of the answer to the reply; raise on failure.
  std::string MarkWithWorkingFiles(const std::string& App);
  void DeleteWorkingFiles(const std::string& App);
  void RunJudgeScript();
  bool script_abandoned_ = false;
  bool marking_ = false;  // a mark runs (the loop may bring another request)
};

extern TMarkControl* MarkControl;
