/*
 * Creates the process-wide singletons in a fixed order and frees them in reverse, setting each
 * pointer to null once it is deleted. The command table is filled as soon as the controller
 * exists. The namespace registrar's command hook passes every command to the controller. Teardown
 * starts with the sub-windows and the sub-window maker, before the singletons.
 */
#include "app/Singletons.h"

#include "app/SubWindowForm.h"

#include "commands/CommandControl.h"
#include "content/CryptoUtils.h"
#include "content/DynamicNS_D3.h"
#include "content/HttpResource.h"
#include "exam/AeroControl.h"
#include "exam/Environment.h"
#include "exam/SideBarControl.h"
#include "exam/TaskBarControl.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "marking/Marker.h"
#include "typing/InputUtils.h"
#include "windows/Print.h"

void CreateUnitSingletons() {
  Crypto = new TCrypto();
  Log = new TLog();
  AeroControl = new TAeroControl();
  TaskBar = new TTaskBar();
  SideBarControl = new TSideBarControl();
  Environment = new TEnvironment();
  ViewControl = new TViewControl();
  MarkControl = new TMarkControl();
  Print = new TPrint();
  IMEUtil = new TIMEUtil();
  CommandController = new TCommandController();
  // Registered right after the controller is made, before the registrar that forwards commands to
  // it exists.
  RegisterAllCommands(*CommandController);
  HttpResources = new THttpResources();
  NewSubWindow = MakeSubWindow;
  DynamicProtocol = new TDynamicProtocol();
  DynamicProtocol->OnCommand = [](const std::string& name, const std::vector<std::string>& params,
                                  std::string& reply) {
    // The null check at each call means a command arriving without a controller just leaves the
    // reply untouched.
    if (CommandController) CommandController->Execute(name, params, reply);
  };
}

void FreeUnitSingletons() {
  // Sub-windows are freed first, and the maker is cleared, while everything they may use still
  // exists.
  FreeSubWindows();
  NewSubWindow = nullptr;
  // The registrar unregisters the handler if it is still active.
  delete DynamicProtocol;
  DynamicProtocol = nullptr;
  delete HttpResources;
  HttpResources = nullptr;
  delete CommandController;
  CommandController = nullptr;
  delete IMEUtil;
  IMEUtil = nullptr;
  delete Print;
  Print = nullptr;
  delete MarkControl;
  MarkControl = nullptr;
  delete ViewControl;
  ViewControl = nullptr;
  delete Environment;
  Environment = nullptr;
  delete SideBarControl;
  SideBarControl = nullptr;
  delete TaskBar;
  TaskBar = nullptr;
  delete AeroControl;
  AeroControl = nullptr;
  delete Log;
  Log = nullptr;
  delete Crypto;
  Crypto = nullptr;
}
