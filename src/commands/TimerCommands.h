#pragma once
// Handlers of the exam stopwatch commands. The stopwatch is the exam
// session's; these pass the page's calls on and give the replies.

#include "commands/CommandControl.h"

// Starts or resumes the stopwatch and raises "timer" at once. "true".
void Cmd_timerstart(const TParamList& params, std::string& reply);
// {"enabled":true|false,"value":"<elapsed seconds>"}
void Cmd_timerget(const TParamList& params, std::string& reply);
// Sets the elapsed seconds; a parameter that is not a whole number fails. "true".
void Cmd_timerset(const TParamList& params, std::string& reply);
// Stops the stopwatch, keeping the elapsed seconds. "true".
void Cmd_timerstop(const TParamList& params, std::string& reply);
