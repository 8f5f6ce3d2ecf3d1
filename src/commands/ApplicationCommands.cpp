#include "commands/ApplicationCommands.h"

#include "app/Tessera.h"

void Cmd_appmode(const TParamList&, std::string& reply) { reply = RunMode == 0 ? "viewer" : "exam"; }
