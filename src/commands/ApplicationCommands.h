#pragma once
// Handlers of the application and document commands.

#include "commands/CommandControl.h"

// "viewer" in viewer mode, else "exam".
void Cmd_appmode(const TParamList& params, std::string& reply);
// Switches the exam mode: "typing", "comps", or a practical item of
// "excel", "word", "power" (the driver boots; start failures are shown to
// the candidate and the reply stays "true").
void Cmd_appopen(const TParamList& params, std::string& reply);
// Ends the mode; for an Office item the driver saves the answer and quits.
void Cmd_appclose(const TParamList& params, std::string& reply);
