#pragma once
// The automation object model of the stand-in Office applications: the
// application object and what hangs below it (documents, workbooks,
// presentations, Word's options and mail merge, Excel's AutoRecover and
// active window). Every object passes the instance's Guard before a call;
// an object of a document that has been closed answers OFFICE_E_DELETED.
//
// Thread: user-interface thread only.

#include <memory>
#include <string>

#include "platform/Automation.h"

namespace platform {

class StandInInstance;
struct StandInDocument;

DispatchPtr MakeApplicationObject(std::shared_ptr<StandInInstance> instance);

// The file name part of the document's path.
std::string DocumentName(const StandInDocument& doc);

}  // namespace platform
