#pragma once
// TPrint: captures the page shown in a browser control into a Windows
// bitmap file, and prints a bitmap file centred on the page and scaled from
// screen to printer resolution (whole-number factors). The "screenshot" and
// "print" commands use it.
//
// One instance for the whole run (the global `Print`); it has no state.
// Thread: user-interface thread only.

#include <string>

#include "platform/Forms.h"

class TPrint {
 public:
  // Draws the control's current document into a 24-bit bitmap of the
  // control's size and saves it. False, and no file, when there is no
  // document, the document offers no view object, the control has no size,
  // drawing fails or the file cannot be written.
  bool SaveControlImage(platform::BrowserControl& browser, const std::string& file_name);
  // Prints the bitmap file on the default printer with the given device
  // mode values (orientation 1 portrait, 2 landscape; paper 9 is A4). False
  // when there is no printer, the file cannot be read, or the job cannot be
  // started, drawn or finished.
  bool PrintImage(const std::string& file_name, int orientation, int paper_size);
};

extern TPrint* Print;
