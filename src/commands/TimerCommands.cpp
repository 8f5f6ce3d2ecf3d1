#include "commands/TimerCommands.h"

#include "exam/Exam.h"
#include "platform/Text.h"

void Cmd_timerstart(const TParamList&, std::string& reply) {
  Exam->TimerStart();
  reply = "true";
}

void Cmd_timerget(const TParamList&, std::string& reply) { reply = Exam->TimerGet(); }

void Cmd_timerset(const TParamList& params, std::string& reply) {
  Exam->TimerSet(platform::StrToInt(params[0]));
  reply = "true";
}

void Cmd_timerstop(const TParamList&, std::string& reply) {
  Exam->TimerStop();
  reply = "true";
}
