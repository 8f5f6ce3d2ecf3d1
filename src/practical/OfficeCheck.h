#pragma once
// The Office installation check of the environment check: each application
// is started once by automation (a fresh instance, never the candidate's),
// its release and the version of its executable are written to the
// session's environment list ("env.excel", "env.excelver" ...), and it is
// quit again. The Excel check also gives Office a user name when it has
// none.
//
// Thread: user-interface thread only.

#include <string>

// True when the application started and its release was recorded; false
// when it is not installed or the list could not be written (the keys
// written until then stay).
bool CheckExcel();
bool CheckWord();
bool CheckPower();

// The year name of an automation version text ("16.0" -> "2016"); "null"
// for an empty text, "判定できない" for a release it does not know. Raises
// std::invalid_argument for a text that is not a number.
void GetVersionName(const std::string& version_text, std::string& year_name);
// The Office user name to use for `name`: `name` itself unless it is empty
// or one space, else "env.name", "env.user" or the default user name.
// Empty when the environment list cannot be read.
void ResolveUserName(const std::string& name, std::string& resolved);
