#pragma once
// Handlers of the window commands built around the main window: its view
// mode, size, visibility and z-order, the task bar, the desktop cover
// window, the page's message box, the orderly close, the debug console, the
// program's version and the window caption.

#include "commands/CommandControl.h"

class TMessageBoxForm;

// The message box `msgbox` shows, while it is shown; null otherwise.
extern TMessageBoxForm* CurrentMessageBox;
// Whether the main window is to stay on top (`zorderfixed`); false at start.
extern bool KeepOnTop;

// Shows the prompt list (UTF-8) in a modal message box owned by the main
// window: caption, kind letter and message, up to three button captions
// ("OK" added to a list of two). Replies with the pressed button's number
// (1 to 3; 4 for any other close). Errors are logged and swallowed.
void Cmd_msgbox(const TParamList& params, std::string& reply);
// Closes the current message box, whose `msgbox` then answers "4". "true".
void Cmd_msgboxclose(const TParamList& params, std::string& reply);
// Allows the client to close and closes its main window one second later;
// a first parameter "false" keeps the working folders. "true".
void Cmd_close(const TParamList& params, std::string& reply);
// "on": task switching allowed and the debug console shown; otherwise a
// second parameter "off" blocks switching again and hides the console.
// Without a second parameter the command fails. "true".
void Cmd_debug(const TParamList& params, std::string& reply);
// The program file's version (its Japanese version resource's FileVersion).
void Cmd_version(const TParamList& params, std::string& reply);
// The main window's caption (UTF-8). "true".
void Cmd_caption(const TParamList& params, std::string& reply);
// Opens the input method's configuration; the main window stays disabled
// until its programs have ended. "true", or "false" when it cannot open.
void Cmd_imeconf(const TParamList& params, std::string& reply);
// "full": full-screen view, the main window brought to the front; "float":
// floating view. "true"; anything else (compared exactly) "false".
void Cmd_windowmode(const TParamList& params, std::string& reply);
// Sizes the main window for a page of width x height inside its frame and
// places it near the top left of the centred 1024 x 768 area. "true"; a
// parameter that is not a number or a frame metric of 0 gives "false".
void Cmd_windowsize(const TParamList& params, std::string& reply);
// Floating view. "true".
void Cmd_show(const TParamList& params, std::string& reply);
// In a practical Office test the main window is minimised; otherwise it
// loses its border and shrinks to nothing. "true".
void Cmd_hide(const TParamList& params, std::string& reply);
// "TRUE" (any case): on top, and kept there; "FALSE": not on top; anything
// else toggles. Always "false".
void Cmd_zorderfixed(const TParamList& params, std::string& reply);
// "true" (any case) shows the task bar again, anything else hides it;
// "error" when that fails, else "true".
void Cmd_taskbar(const TParamList& params, std::string& reply);
// "true" shows the desktop cover, anything else closes it. "true"; without
// a parameter "false".
void Cmd_coverdesktop(const TParamList& params, std::string& reply);
// The cover's colour: 1 pale yellow, 2 pale pink, any other number its
// designed blue. Empty reply; "false" for a parameter that is not a number.
void Cmd_changecolor(const TParamList& params, std::string& reply);
