#pragma once
// Handlers of the application and document commands.

#include "commands/CommandControl.h"

// "viewer" in viewer mode, else "exam".
void Cmd_appmode(const TParamList& params, std::string& reply);
// appopen/typing/ITEM: the typing mode (input method closed, Caps Lock off,
// the engine that the property "typingmode" names: 2 kana, 3 English);
// opening the mode that runs changes nothing. "true"; a missing item file
// fails the command and installs no engine. Other kinds reply with an
// empty body and change nothing.
void Cmd_appopen(const TParamList& params, std::string& reply);
// appclose/typing/FORCE: leaves the typing mode. "true"; a FORCE that is not
// a boolean fails the command. Other kinds reply with an empty body.
void Cmd_appclose(const TParamList& params, std::string& reply);
