#pragma once
// TDocumentWatch: keeps the candidate's answer document the only one open
// in the item's Office application. Each tick (the main window's AppTimer,
// once a second) checks the driver's application: another document that
// became active is marked saved and closed, the window is kept in its
// normal state, and the "open" and "save as" dialogs are closed. A check
// that finds the answer document gone answers false, and the watch ends.
//
// Word and PowerPoint share one count of ticks on which the automation
// server did not answer; Word gives up after more than 5, PowerPoint after
// more than 10, either at once when its process has gone.
//
// Thread: user-interface thread only.

#include <functional>
#include <string>

#include "practical/Practical.h"

class TDocumentWatch {
 public:
  // False when the watch is to end (the page is told "docclosed").
  bool Check(TPractical& driver);
  // Sets the main window's caption (PowerPoint's unexpected errors show there).
  std::function<void(const std::string&)> ShowCaption;

  int UnavailableCount() const { return unavailable_; }

 private:
  bool CheckWord(TPractical& driver);
  bool CheckExcel(TPractical& driver);
  bool CheckPower(TPractical& driver);
  // The server did not answer: false when its process is gone or the
  // count went above `limit`.
  bool ServerUnavailable(const char* exe, int limit);

  int unavailable_ = 0;
};

// Sends a close message to the top-level "open" and "save as" dialogs.
void CloseFileDialogs();
