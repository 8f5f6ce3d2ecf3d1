#pragma once
// Handlers of the application and document commands.

#include "commands/CommandControl.h"

// "viewer" in viewer mode, else "exam".
void Cmd_appmode(const TParamList& params, std::string& reply);
