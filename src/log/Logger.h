#pragma once
// TLog: the daily log file that every part writes one line per event into,
// and ShowError, the modal error dialog of fatal and exit-time failures.
//
// One TLog exists for the program's life (the global `Log`). Messages written
// before Open are dropped. The file stays open, readable by others, until
// the log is destroyed. Write may be called from the user-interface thread and
// from the process-watch thread: each line is a single write call.

#include <cstdio>
#include <string>
#include <vector>

class TLog {
 public:
  TLog() = default;
  ~TLog();
  TLog(const TLog&) = delete;
  TLog& operator=(const TLog&) = delete;

  // Opens (creating it empty first) folder + "tessera_" + kind + "_" +
  // yyyymmdd + ".log" for appending; `folder` ends with "/". Raises when the
  // file cannot be created or another writer holds it.
  void Open(const std::string& folder, const std::string& kind);
  // Appends "[yyyy-mm-dd hh:nn:ss,<thread id>]" + message + CR LF. Without an
  // open file the message goes to Fallback, or nowhere. A failed write raises.
  void Write(const std::string& message);
  void Close();

  bool IsOpen() const { return fd_ >= 0; }
  const std::string& FileName() const { return file_name_; }

  // Receives bare messages while no file is open; nothing sets it in the program.
  std::vector<std::string>* Fallback = nullptr;

 private:
  int fd_ = -1;
  std::string file_name_;
};

extern TLog* Log;

// Writes to the global log when there is one.
void LogWrite(const std::string& message);

// The error dialog: message + CR LF + "詳細：" + detail, with the text of the
// last system error appended to the detail when `add_system_error` is set.
// Returns when the dialog is closed.
void ShowError(const std::string& message, const std::string& detail, bool add_system_error);
