#include "app/Singletons.h"

#include "commands/CommandControl.h"
#include "content/CryptoUtils.h"
#include "content/DynamicNS_D3.h"
#include "content/HttpResource.h"
#include "exam/Logger.h"

void CreateUnitSingletons() {
  Crypto = new TCrypto();
  Log = new TLog();
  CommandController = new TCommandController();
  RegisterAllCommands(*CommandController);
  HttpResources = new THttpResources();
  DynamicProtocol = new TDynamicProtocol();
}

void FreeUnitSingletons() {
  // The registrar unregisters the handler if it is still active.
  delete DynamicProtocol;
  DynamicProtocol = nullptr;
  delete HttpResources;
  HttpResources = nullptr;
  delete CommandController;
  CommandController = nullptr;
  delete Log;
  Log = nullptr;
  delete Crypto;
  Crypto = nullptr;
}
