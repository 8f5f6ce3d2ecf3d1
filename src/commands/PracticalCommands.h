#pragma once
// Handlers of the practical item's Office commands: the practical branch of
// `appopen` and `appclose`, the document commands and `setnormalpos`. They
// work on the exam session's current driver; a command on "excel", "word"
// or "power" without a current driver of that application raises, so the
// controller answers "false".

#include <string>

#include "commands/CommandControl.h"

// `appopen` for "excel", "word", "power" once the mode changes to 3: the
// hot-corner timer, the minimised main window, a new driver started and
// caught (failures shown to the candidate, never raised), the main window
// to the foreground and view mode 2.
void AppOpenPractical(const std::string& kind, const std::string& item);
// `appclose` for an Office application: the driver's Quit with `force`
// sets the reply; on "true" the Office processes end and the window returns
// to full screen.
void AppClosePractical(const std::string& kind, bool force, std::string& reply);

void Cmd_docopen(const TParamList& params, std::string& reply);
void Cmd_docreset(const TParamList& params, std::string& reply);
void Cmd_docsaved(const TParamList& params, std::string& reply);
void Cmd_docstatus(const TParamList& params, std::string& reply);
void Cmd_docpath(const TParamList& params, std::string& reply);
void Cmd_appshow(const TParamList& params, std::string& reply);
void Cmd_apphide(const TParamList& params, std::string& reply);
void Cmd_setnormalpos(const TParamList& params, std::string& reply);
// appmark/APP/ITEM: the main window goes topmost, then the item's answer is
// marked by its judge script; the reply is the marking reply ("null" on
// any failure).
void Cmd_appmark(const TParamList& params, std::string& reply);
// appcheck: starts Excel, Word and PowerPoint once each to record their
// releases; the reply {"excel":true,"word":true,"power":false}. Office
// processes still running afterwards are ended.
void Cmd_appcheck(const TParamList& params, std::string& reply);
// appwatch/P0/FLAG: "true" starts the document watch of the practical
// item's application, "false" stops it; any other flag or count answers
// "false". When the watch finds the answer document gone it stops and the
// page gets "docclosed".
void Cmd_appwatch(const TParamList& params, std::string& reply);
// appwindowstate: minimises every other visible, titled, un-owned top-level
// window (the client's own windows and the desktop stay).
void Cmd_appwindowstate(const TParamList& params, std::string& reply);
