#include "platform/office/OfficeSuite.h"

#include <stdexcept>

#include "platform/MachineProfile.h"
#include "platform/Text.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/StandInSuite.h"

namespace platform {

const OfficeAppNames& NamesOf(OfficeApp app) {
  static const OfficeAppNames kNames[] = {
      {"Word.Application", "Word", "WINWORD.EXE", "Documents", "ActiveDocument"},
      {"Excel.Application", "Excel", "EXCEL.EXE", "Workbooks", "ActiveWorkbook"},
      {"PowerPoint.Application", "PowerPoint", "POWERPNT.EXE", "Presentations", "ActivePresentation"},
  };
  return kNames[static_cast<int>(app)];
}

const char* ProgIdOf(OfficeApp app) { return NamesOf(app).progid; }
const char* DisplayNameOf(OfficeApp app) { return NamesOf(app).display; }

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
