#pragma once
// Handlers of the commands through which the page keeps and reads the
// candidate's data: the answer, property and environment files of the exam
// session, the program's settings file, text files; the session id, the
// page's own server requests, content packs and the pack keys. The result
// commands are in ResultCommands.h, the stopwatch in TimerCommands.h.
//
// The handlers act on the exam session (`Exam`), the key store (`Crypto`)
// and the resource table (`HttpResources`); a handler run without a session
// fails with "false". Thread: user-interface thread, through the controller.

#include <string>

#include "commands/CommandControl.h"

class TExam;

// The session id that the page gave with `setsid`, sent as "X-SID" with its
// requests and pack downloads; empty at start. Lives for the process.
extern std::string SessionId;

// The exam session; raises when there is none.
TExam& CurrentExam();

// Key-value files. read: the answer's value or "null". write: sets and saves
// the answer; "true". get: the property, else the survey's value, else
// "null". set / remove: the property in memory; "true". commit: saves the
// properties; a result folder that is gone or a failed save shows the
// write-error box and closes the client keeping its folders; "true"/"false".
// clear: the session's Clear; "true".
void Cmd_read(const TParamList& params, std::string& reply);
void Cmd_write(const TParamList& params, std::string& reply);
void Cmd_get(const TParamList& params, std::string& reply);
void Cmd_set(const TParamList& params, std::string& reply);
void Cmd_remove(const TParamList& params, std::string& reply);
void Cmd_commit(const TParamList& params, std::string& reply);
void Cmd_clear(const TParamList& params, std::string& reply);

// The settings file, the executable's path with the extension ".ini".
// setini (section, key, value): "true", or "false" unless exactly three
// parameters. getini (section, key [, default]): the value (default empty),
// or "false" with fewer than two parameters.
std::string SettingsFilePath();
void Cmd_setini(const TParamList& params, std::string& reply);
void Cmd_getini(const TParamList& params, std::string& reply);
// readfile (path): the file's lines, each ended by CR LF, as UTF-8 (a file
// that is not valid UTF-8 is read as CP932); "false" without a parameter or
// when no file is there.
void Cmd_readfile(const TParamList& params, std::string& reply);
// savetext (name, text): "true"; a save dialog on the desktop folder (a
// ".txt" file, name preset) and, if the candidate confirms, the text's bytes
// written to the chosen file, replacing it.
void Cmd_savetext(const TParamList& params, std::string& reply);
// loadtext: an open dialog like savetext's; the picked file's text as UTF-8
// (as readfile reads it, lines left as they are), or empty when cancelled.
void Cmd_loadtext(const TParamList& params, std::string& reply);

// setsid (sid): keeps the session id; reply empty.
void Cmd_setsid(const TParamList& params, std::string& reply);
// sendrequest (url, method, data): the response body, "null" when it is
// empty, "false" unless the url begins with "http".
void Cmd_sendrequest(const TParamList& params, std::string& reply);
// loadpack ([url [, "true"]]): loads a pack into the virtual site with the
// exam key (the program key when the second of exactly two parameters is
// "true"), from the session's pack location when no url is given.
void Cmd_loadpack(const TParamList& params, std::string& reply);
// "true" when the virtual site holds a resource under the path.
void Cmd_checkresource(const TParamList& params, std::string& reply);
// Without parameters removes every resource; with two or more, those below
// the second. Exactly one parameter fails. Reply empty.
void Cmd_unload(const TParamList& params, std::string& reply);

// setkey ([a, b]): derives the exam key from a, b and the start code, or
// without parameters resets both keys; exactly one fails. Reply empty.
void Cmd_setkey(const TParamList& params, std::string& reply);
// localcode: the start code.
void Cmd_localcode(const TParamList& params, std::string& reply);
