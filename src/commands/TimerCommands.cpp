/*
 * Passes the page's stopwatch commands on to the current exam session's stopwatch and sets each
 * reply; each handler goes through CurrentExam, so without a session it raises.
 */
#include "commands/TimerCommands.h"

#include "commands/StorageCommands.h"
#include "exam/Exam.h"
#include "platform/Text.h"

void Cmd_timerstart(const TParamList&, std::string& reply) {
  CurrentExam().TimerStart();
  reply = "true";
}

void Cmd_timerget(const TParamList&, std::string& reply) { reply = CurrentExam().TimerGet(); }

void Cmd_timerset(const TParamList& params, std::string& reply) {
  CurrentExam().TimerSet(platform::StrToInt(params[0]));
  reply = "true";
}

void Cmd_timerstop(const TParamList&, std::string& reply) {
  CurrentExam().TimerStop();
  reply = "true";
}
