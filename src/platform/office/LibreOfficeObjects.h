#pragma once
// The automation object model of the applications the real office suite
// runs: the application object and what hangs below it (the document
// collection, documents, Word's options and mail merge, Excel's
// AutoRecover and active window), as the stand-in servers offer it. Every
// object passes the instance's Guard before a call; an object of a document
// that has been closed answers OFFICE_E_DELETED.
//
// Thread: user-interface thread only.

#include <memory>

#include "platform/Automation.h"

namespace platform {

class LibreOfficeInstance;

DispatchPtr MakeLibreOfficeApplication(std::shared_ptr<LibreOfficeInstance> instance);

}  // namespace platform
