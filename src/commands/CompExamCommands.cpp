/*
 * Routes the "comps" kind of the page's commands to the comprehensive exam functions and turns
 * their outcomes into reply text.
 */
#include "commands/CompExamCommands.h"

#include <exception>

#include "exam/Exam.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "practical/CompExam.h"

namespace {

// The optional third parameter "force".
bool ForceGiven(const TParamList& params) { return params.Count() > 2 && params[2] == "force"; }

}  // namespace

// A missing item parameter throws EListError, which the command controller turns into "false".
bool AppOpenComps(const TParamList& params) { return CompExamOpen(params[1], ForceGiven(params)); }

void AppCloseComps(std::string& reply) {
  std::string result;
  CompExamClose(result);
  reply = "true";
  // The view and the mode are reset only for the globals that exist; the reply is "true" either
  // way.
  if (ViewControl) ViewControl->SetViewMode(0);
  if (Exam) Exam->ExamMode = 0;
}

void Cmd_doclist(const TParamList& params, std::string& reply) {
  if (params[0] == "comps")
    ScanFiles(reply);
  else
    reply = "false";
}

void Cmd_docsave(const TParamList& params, std::string& reply) {
  bool force = ForceGiven(params);
  // Set before the kind check, so any other kind answers "false".
  reply = "false";
  if (params[0] != "comps") return;
  try {
    SaveFile(force, reply);
  } catch (const std::exception& e) {
    // The reply keeps what the save had set when it failed.
    LogWrite(std::string("Cmd_docsave(E): ") + e.what());
  }
}
