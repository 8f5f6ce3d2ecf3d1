#include "platform/office/OfficeSuite.h"

#include <stdexcept>

#include "platform/MachineProfile.h"
#include "platform/Text.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/StandInSuite.h"

namespace platform {

const char* ProgIdOf(OfficeApp app) {
  switch (app) {
    case OfficeApp::Word: return "Word.Application";
    case OfficeApp::Excel: return "Excel.Application";
    case OfficeApp::PowerPoint: return "PowerPoint.Application";
  }
  return "";
}

const char* DisplayNameOf(OfficeApp app) {
  switch (app) {
    case OfficeApp::Word: return "Word";
    case OfficeApp::Excel: return "Excel";
    case OfficeApp::PowerPoint: return "PowerPoint";
  }
  return "";
}

std::optional<OfficeApp> OfficeAppFromName(const std::string& name) {
  if (SameText(name, "word")) return OfficeApp::Word;
  if (SameText(name, "excel")) return OfficeApp::Excel;
  if (SameText(name, "power") || SameText(name, "powerpoint")) return OfficeApp::PowerPoint;
  return std::nullopt;
}

std::unique_ptr<OfficeSuite> MakeOfficeSuite(const MachineProfile& profile, const OfficeHost& host) {
  OfficeSetup setup = ReadOfficeSetup(profile.Section("office"), host.registry);
  // Another suite (a real office program behind the same calls) would be
  // chosen here by its backend name.
  if (setup.backend == "standin") return std::make_unique<StandInSuite>(std::move(setup), host);
  throw std::runtime_error("machine profile: office.backend \"" + setup.backend +
                           "\" is not available in this build (known: \"standin\")");
}

}  // namespace platform
