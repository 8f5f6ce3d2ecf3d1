#pragma once
// Handlers of the result commands: sealing the result folder into the
// history folder, checking and listing history files, uploading the result
// folder to the exam server, exporting a history file; and the write-error
// ending shared with `commit`.
//
// History files are HistoryFolder + "/" + name + ".dat", result packs
// sealed with the exam key; the folder keeps the newest 20. A history name
// that is empty or holds "/", "\", ".." or a NUL byte is refused ("false"),
// so no command ever reaches outside the history folder.
//
// Thread: user-interface thread, through the controller. The write-error
// box is modal and holds the command until the candidate closes it.

#include <string>

#include "commands/CommandControl.h"

// saveresult (name): copies the day's log into the result folder, packs the
// folder and saves it as the history file; "true", or "false" after the
// write-error ending when the folder is gone or the file cannot be written.
void Cmd_saveresult(const TParamList& params, std::string& reply);
// checkresult (name): "true" when the history file opens with the exam key.
void Cmd_checkresult(const TParamList& params, std::string& reply);
// history: ["a.dat","b.dat"], oldest first, one name per time stamp.
void Cmd_history(const TParamList& params, std::string& reply);
// sendresult (url, field): uploads the packed result folder in parts;
// {"result":"success","error":""} or {"result":"failure","error":""}.
void Cmd_sendresult(const TParamList& params, std::string& reply);
// exportresult (name): copies the history file into a folder the candidate
// picks; "success", "failure" (not exactly one parameter, no such file, no
// folder chosen) or "cancel".
void Cmd_exportresult(const TParamList& params, std::string& reply);

// The write-error ending: the modal message box "ファイル書き込みエラー" (No.8),
// then the `close` command with "false". The session keeps its working
// folders whatever `close` does.
void WriteErrorClose();
