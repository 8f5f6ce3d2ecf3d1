/*
 * Holds the page's commands in a map keyed by name and ordered by platform::CompareText, with a
 * separate list that keeps registration order for Names(). RegisterAllCommands fills the map;
 * Execute then looks a name up, logs a start line, runs the handler and logs either the reply or
 * the caught error. Handlers read their arguments through TParamList, whose out-of-range reads
 * throw an exception that Execute turns into the reply "false".
 */
#include "commands/CommandControl.h"

#include "commands/ApplicationCommands.h"
#include "commands/CompExamCommands.h"
#include "commands/PageCommands.h"
#include "commands/PracticalCommands.h"
#include "commands/ResultCommands.h"
#include "commands/StorageCommands.h"
#include "commands/TimerCommands.h"
#include "commands/WindowCommands.h"
#include "log/Logger.h"
#include "platform/Text.h"

// Starts as null; this file only defines it.
TCommandController* CommandController = nullptr;

const std::string& TParamList::operator[](size_t index) const {
  // Reading past the end throws rather than giving an empty string: for a list of two items, index
  // 2 throws with "(2)" in the message. Because EListError is an std::out_of_range, Execute
  // catches it.
  if (index >= items_.size()) throw EListError("List index out of bounds (" + std::to_string(index) + ")");
  return items_[index];
}

bool TCommandController::NameLess::operator()(const std::string& a, const std::string& b) const {
  // Names that CompareText rates equal count as one key, both for lookups and for duplicates.
  return platform::CompareText(a, b) < 0;
}

void TCommandController::RegisterCommand(const std::string& name, TCommandHandler handler) {
  // A name already present leaves the first handler in place and is not appended again, so Names()
  // lists each key once.
  if (commands_.emplace(name, std::make_unique<TCommand>(handler)).second) order_.push_back(name);
}

bool TCommandController::Has(const std::string& name) const { return commands_.count(name) != 0; }

void TCommandController::Execute(const std::string& name, const TParamList& params, std::string& reply) {
  // Cleared first so that an unknown name answers with an empty reply, as does a handler that
  // writes nothing.
  reply.clear();
  auto it = commands_.find(name);
  // Unknown names return without writing any log line.
  if (it == commands_.end()) return;
  LogWrite(name + " start");
  try {
    // Anything thrown that is not an std::exception is not caught here and leaves Execute.
    it->second->Run(params, reply);
    // The value `get` reads is not written to the log.
    if (platform::SameText(it->first, "get"))
      LogWrite(name + " end(I)");
    else
      LogWrite(name + " end(I): Result:=" + reply);
  } catch (const std::exception& e) {
    // Overwrites whatever the handler had already written to the reply before it threw.
    reply = "false";
    LogWrite(name + " end(E): エラー発生! " + e.what());
  }
}

// The order of these calls becomes the order Names() reports.
void RegisterAllCommands(TCommandController& c) {
  // A command registered with a null handler runs, is logged and replies
  // with an empty body.
  c.RegisterCommand("setkey", Cmd_setkey);
  c.RegisterCommand("setsid", Cmd_setsid);
  c.RegisterCommand("localcode", Cmd_localcode);
  c.RegisterCommand("sendresult", Cmd_sendresult);
  c.RegisterCommand("saveresult", Cmd_saveresult);
  c.RegisterCommand("checkresult", Cmd_checkresult);
  c.RegisterCommand("sendrequest", Cmd_sendrequest);
  c.RegisterCommand("loadpack", Cmd_loadpack);
  c.RegisterCommand("timerstart", Cmd_timerstart);
  c.RegisterCommand("timerget", Cmd_timerget);
  c.RegisterCommand("timerset", Cmd_timerset);
  c.RegisterCommand("timerstop", Cmd_timerstop);
  c.RegisterCommand("msgbox", Cmd_msgbox);
  c.RegisterCommand("read", Cmd_read);
  c.RegisterCommand("write", Cmd_write);
  // Registered like the others; Execute recognises this name to keep its reply out of the log.
  c.RegisterCommand("get", Cmd_get);
  c.RegisterCommand("set", Cmd_set);
  c.RegisterCommand("remove", Cmd_remove);
  c.RegisterCommand("appopen", Cmd_appopen);
  c.RegisterCommand("appclose", Cmd_appclose);
  c.RegisterCommand("appshow", Cmd_appshow);
  c.RegisterCommand("apphide", Cmd_apphide);
  c.RegisterCommand("windowmode", Cmd_windowmode);
  c.RegisterCommand("doclist", Cmd_doclist);
  c.RegisterCommand("docstatus", Cmd_docstatus);
  c.RegisterCommand("docreset", Cmd_docreset);
  c.RegisterCommand("close", Cmd_close);
  c.RegisterCommand("debug", Cmd_debug);
  c.RegisterCommand("version", Cmd_version);
  c.RegisterCommand("caption", Cmd_caption);
  c.RegisterCommand("show", Cmd_show);
  c.RegisterCommand("hide", Cmd_hide);
  c.RegisterCommand("screenshot", Cmd_screenshot);
  c.RegisterCommand("hiddenpage", Cmd_hiddenpage);
  c.RegisterCommand("msgboxclose", Cmd_msgboxclose);
  c.RegisterCommand("imeconf", Cmd_imeconf);
  c.RegisterCommand("commit", Cmd_commit);
  c.RegisterCommand("clear", Cmd_clear);
  c.RegisterCommand("print", Cmd_print);
  c.RegisterCommand("history", Cmd_history);
  c.RegisterCommand("exportresult", Cmd_exportresult);
  c.RegisterCommand("appmark", Cmd_appmark);
  c.RegisterCommand("appcheck", Cmd_appcheck);
  c.RegisterCommand("unload", Cmd_unload);
  c.RegisterCommand("setini", Cmd_setini);
  c.RegisterCommand("getini", Cmd_getini);
  c.RegisterCommand("readfile", Cmd_readfile);
  c.RegisterCommand("zorderfixed", Cmd_zorderfixed);
  c.RegisterCommand("setnormalpos", Cmd_setnormalpos);
  c.RegisterCommand("windowsize", Cmd_windowsize);
  c.RegisterCommand("urlopen", Cmd_urlopen);
  c.RegisterCommand("docsaved", Cmd_docsaved);
  c.RegisterCommand("savetext", Cmd_savetext);
  c.RegisterCommand("loadtext", Cmd_loadtext);
  c.RegisterCommand("appmode", Cmd_appmode);
  c.RegisterCommand("appwatch", Cmd_appwatch);
  c.RegisterCommand("docopen", Cmd_docopen);
  c.RegisterCommand("changecolor", Cmd_changecolor);
  c.RegisterCommand("docpath", Cmd_docpath);
  c.RegisterCommand("taskbar", Cmd_taskbar);
  c.RegisterCommand("docsave", Cmd_docsave);
  c.RegisterCommand("appwindowstate", Cmd_appwindowstate);
  c.RegisterCommand("checkresource", Cmd_checkresource);
  c.RegisterCommand("coverdesktop", Cmd_coverdesktop);
  c.RegisterCommand("subwindowopen", Cmd_subwindowopen);
  c.RegisterCommand("subwindowclose", Cmd_subwindowclose);
}
