#pragma once
// Handlers of the storage, result and timer commands.

#include "commands/CommandControl.h"

// "true" when the virtual site holds a resource under the path.
void Cmd_checkresource(const TParamList& params, std::string& reply);
// Without parameters removes every resource; with two or more, those below
// the second. Exactly one parameter fails. Reply empty.
void Cmd_unload(const TParamList& params, std::string& reply);
