#pragma once
// Handlers of the comprehensive practical exam ("comps"): its branches of
// `appopen` and `appclose`, the list of the candidate's saved files and the
// final save.

#include <string>

#include "commands/CommandControl.h"

// appopen/comps/ITEM[/force]: false when the exam could not be opened (the
// mode then stays as it was).
bool AppOpenComps(const TParamList& params);
// appclose/comps/…: the saved files are collected, the view returns to
// full screen and the mode ends.
void AppCloseComps(std::string& reply);

// doclist/comps/…: the saved files as a JSON array; "false" for another kind.
void Cmd_doclist(const TParamList& params, std::string& reply);
// docsave/comps/…[/force]: "true" once the saved files were collected,
// "false" while an application runs or a file is held open.
void Cmd_docsave(const TParamList& params, std::string& reply);
