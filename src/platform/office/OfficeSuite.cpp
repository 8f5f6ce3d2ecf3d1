/*
 * Holds the name tables and lookups for each application and picks the backend: MakeOfficeSuite
 * reads the profile's "office" section and builds the suite its backend names. The tables are
 * indexed by the OfficeApp value, so the order of kNames must follow the enum. The "libreoffice"
 * backend exists only in builds with TESSERA_HAVE_LIBREOFFICE.
 */
#include "platform/office/OfficeSuite.h"

#include <stdexcept>

#include "platform/MachineProfile.h"
#include "platform/Text.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/StandInSuite.h"
#ifdef TESSERA_HAVE_LIBREOFFICE
#include "platform/office/LibreOfficeSuite.h"
#endif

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

OfficeStateValues StateValuesOf(OfficeApp app) {
  switch (app) {
    case OfficeApp::Word: return {0, 1, 2};
    case OfficeApp::Excel: return {-4143, -4137, -4140};
    case OfficeApp::PowerPoint: return {1, 3, 2};
  }
  // The fallbacks after each switch are reached only for a value outside the enum.
  return {0, 1, 2};
}

std::string MainWindowClassOf(OfficeApp app, int major) {
  switch (app) {
    case OfficeApp::Word: return "OpusApp";
    case OfficeApp::Excel: return "XLMAIN";
    // PowerPoint's class depends on the release: 14 and later share one name, while 12 gives
    // "PP12FrameClass".
    case OfficeApp::PowerPoint: return major >= 14 ? "PPTFrameClass" : "PP" + std::to_string(major) + "FrameClass";
  }
  return "";
}

std::optional<OfficeApp> OfficeAppFromName(const std::string& name) {
  if (SameText(name, "word")) return OfficeApp::Word;
  if (SameText(name, "excel")) return OfficeApp::Excel;
  // Names match ignoring case, and "power" is accepted alongside "powerpoint".
  if (SameText(name, "power") || SameText(name, "powerpoint")) return OfficeApp::PowerPoint;
  return std::nullopt;
}

std::unique_ptr<OfficeSuite> MakeOfficeSuite(const MachineProfile& profile, const OfficeHost& host) {
  OfficeSetup setup = ReadOfficeSetup(profile.Section("office"), host.registry);
  if (setup.backend == "stand-in") return std::make_unique<StandInSuite>(std::move(setup), host);
#ifdef TESSERA_HAVE_LIBREOFFICE
  if (setup.backend == "libreoffice") return std::make_unique<LibreOfficeSuite>(std::move(setup), host);
  const char* known = "\"stand-in\", \"libreoffice\"";
#else
  const char* known = "\"stand-in\"; \"libreoffice\" needs the office suite's SDK at build time";
#endif
  // Any other backend name ends here, including "libreoffice" in a build without it, and the
  // message lists the choices this build knows.
  throw std::runtime_error("machine profile: office.backend \"" + setup.backend +
                           "\" is not available in this build (known: " + known + ")");
}

}  // namespace platform
