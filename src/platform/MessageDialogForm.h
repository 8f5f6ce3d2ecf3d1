#pragma once
// The shell's message dialog as a modal form of the desktop ("TMessageForm"):
// an icon for its kind, the text, and its buttons (OK; はい and いいえ for a
// question). Enter takes the focused button, Tab moves between them, Escape
// answers as the dialog's cancel (OK, or いいえ for a question); a click
// takes the button clicked.
//
// A page host that puts the desktop's forms on the real screen draws it
// like any other form, so a person sees and answers the dialogs that would
// otherwise only be recorded.
//
// Thread: user-interface thread only.

#include <string>

#include "platform/Shell.h"

namespace platform {

// Shows the dialog modally and returns the button taken (IDOK, IDYES, IDNO).
int ShowMessageDialogForm(const std::string& text, const std::string& caption, DialogKind kind);

}  // namespace platform
