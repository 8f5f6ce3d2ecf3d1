#pragma once
// TMessageBoxForm: the client's own modal message box, asked for by the
// page. A caption, one of five stock icons, a message of one or more lines
// and one to three buttons whose captions the page gives; the box sizes
// itself to the text and the buttons. Its modal result is 1001, 1002 or 1003
// for Button1 to Button3 and 1004 for any other close.
//
// Prompt list: entry 0 the caption; entry 1 a kind letter ("A" application,
// "I" information, "E" warning, "F" error, "Q" question, anything else
// information) followed by the message; entries 2 to 4 the button captions,
// a leading "*" marking the button that gets the focus. A list of two
// entries gets the single button "OK"; entries after the fifth are dropped
// (the box has three buttons).
//
// Owned by whoever shows it (the msgbox command frees it after ShowModal).
// Thread: user-interface thread only.

#include <string>
#include <vector>

#include "platform/Forms.h"

class TMessageBoxForm : public platform::Form {
 public:
  static constexpr int kButton1 = 1001;
  static constexpr int kButton2 = 1002;
  static constexpr int kButton3 = 1003;
  static constexpr int kClosed = 1004;

  explicit TMessageBoxForm(platform::Hwnd owner = 0);

  // Sets the box up from the prompt list. Errors are logged and the box
  // stays as far as it was set up.
  void SetMessageInfo(const std::vector<std::string>& prompt_list);

  platform::Label MessageLabel;
  platform::Image IconImage;
  platform::Label TempLabel;
  platform::Button Button1;
  platform::Button Button2;
  platform::Button Button3;

 protected:
  void DoShow() override;
  void DoClose(platform::CloseAction& action) override;

 private:
  void LayoutButtons(size_t entries, int top);

  bool focus_marks_[3] = {false, false, false};
};
