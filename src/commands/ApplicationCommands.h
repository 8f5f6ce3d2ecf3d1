#pragma once
// Handlers of the application and document commands.

#include "commands/CommandControl.h"

// "viewer" in viewer mode, else "exam".
void Cmd_appmode(const TParamList& params, std::string& reply);
// Switches the exam mode. appopen/typing/ITEM: the typing mode (input method
// closed, Caps Lock off, the engine that the property "typingmode" names: 2
// kana, 3 English); opening the mode that runs changes nothing; a missing item
// file fails the command and installs no engine. A practical item of "excel",
// "word", "power": the driver boots; start failures are shown to the candidate
// and the reply stays "true".
void Cmd_appopen(const TParamList& params, std::string& reply);
// Ends the mode: appclose/typing/FORCE (a FORCE that is not a boolean fails
// the command); for an Office item the driver saves the answer and quits.
void Cmd_appclose(const TParamList& params, std::string& reply);
