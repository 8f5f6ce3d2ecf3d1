#pragma once
// Handlers of the window commands built around the main window: the
// page's message box, the orderly close, the debug console, the program's
// version and the window caption.

#include "commands/CommandControl.h"

class TMessageBoxForm;

// The message box `msgbox` shows, while it is shown; null otherwise.
extern TMessageBoxForm* CurrentMessageBox;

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
