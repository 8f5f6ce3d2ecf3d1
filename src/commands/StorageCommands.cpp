#include "commands/StorageCommands.h"

#include "content/HttpResource.h"

void Cmd_checkresource(const TParamList& params, std::string& reply) {
  reply = HttpResources->Exists(params[0]) ? "true" : "false";
}

void Cmd_unload(const TParamList& params, std::string&) {
  if (params.Count() == 0) {
    HttpResources->Clear("");
    return;
  }
  HttpResources->Clear(params[1]);
}
