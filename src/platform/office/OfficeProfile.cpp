/*
 * Reads the profile's "office" section into an OfficeSetup, starting each application from what
 * the registry says is installed and letting the section override the folder, file version and
 * timings. Each reader leaves its target untouched when the key is absent, so struct defaults and
 * registry values stand. A value of the wrong type or range throws through Bad, naming the key's
 * dotted path.
 */
#include "platform/office/OfficeProfile.h"

#include <cstdlib>
#include <stdexcept>

#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {

namespace {

using Json = nlohmann::json;

[[noreturn]] void Bad(const std::string& where, const std::string& what) {
  throw std::runtime_error("machine profile: office" + where + " must be " + what);
}

const Json* Member(const Json& obj, const std::string& key) {
  auto it = obj.find(key);
  return it == obj.end() ? nullptr : &*it;
}

const Json& Object(const Json& obj, const std::string& key, const std::string& where) {
  // A missing sub-object reads as one shared empty object, so callers fall through to defaults
  // without null checks.
  static const Json kEmpty = Json::object();
  const Json* v = Member(obj, key);
  if (!v) return kEmpty;
  if (!v->is_object()) Bad(where + "." + key, "an object");
  return *v;
}

void ReadString(const Json& obj, const std::string& key, const std::string& where, std::string& out) {
  if (const Json* v = Member(obj, key)) {
    if (!v->is_string()) Bad(where + "." + key, "a string");
    out = v->get<std::string>();
  }
}

void ReadBool(const Json& obj, const std::string& key, const std::string& where, bool& out) {
  if (const Json* v = Member(obj, key)) {
    if (!v->is_boolean()) Bad(where + "." + key, "true or false");
    out = v->get<bool>();
  }
}

template <typename Int>
void ReadInt(const Json& obj, const std::string& key, const std::string& where, int64_t low, int64_t high, Int& out) {
  if (const Json* v = Member(obj, key)) {
    // The range is checked on the int64_t value before the cast, so narrowing to int or uint32_t
    // keeps it. A JSON float such as 10.0 fails the integer test.
    if (!v->is_number_integer() || v->get<int64_t>() < low || v->get<int64_t>() > high)
      Bad(where + "." + key, "a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    out = static_cast<Int>(v->get<int64_t>());
  }
}

constexpr int64_t kMaxRegistrationMs = 600000;

// The release major number of "Excel.Application.16"; 0 when there is none.
int CurrentRelease(const Registry& registry, OfficeApp app) {
  std::string progid = ProgIdOf(app);
  std::string cur = registry.ReadString(RegRoot::ClassesRoot, "\\" + progid + "\\CurVer", "", "");
  // With ProgID "Excel.Application" and CurVer "Excel.Application.16", the first 18 characters
  // match "Excel.Application." ignoring case, and "16" follows. A bare ProgID, another prefix or a
  // tail that is not a number gives 0.
  if (cur.size() <= progid.size() + 1 || !SameText(cur.substr(0, progid.size() + 1), progid + ".")) return 0;
  try {
    int major = StrToInt(cur.substr(progid.size() + 1));
    return major > 0 ? major : 0;
  } catch (const std::exception&) {
    return 0;
  }
}

std::string DefaultFolder(const Registry& registry, OfficeApp app, int major) {
  std::string key = "\\SOFTWARE\\Microsoft\\Office\\" + std::to_string(major) + ".0\\" + DisplayNameOf(app) +
                    "\\InstallRoot";
  std::string path = registry.ReadString(RegRoot::LocalMachine, key, "Path", "");
  // For major 16 the fallback ends in "\Office16". Trailing backslashes are stripped so that
  // folder + "\" + exe never doubles one.
  if (path.empty()) path = "C:\\Program Files\\Microsoft Office\\Office" + std::to_string(major);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

void ReadApp(const Json& section, const char* key, const Registry& registry, OfficeApp app, uint32_t registration_ms,
             OfficeAppSetup& out) {
  std::string where = std::string(".") + key;
  const Json& s = Object(section, key, "");
  out.major = CurrentRelease(registry, app);
  // installed rests only on the registry; a folder in the profile does not install an application.
  out.installed = out.major != 0;
  out.registration_ms = registration_ms;
  out.folder = out.installed ? DefaultFolder(registry, app, out.major) : "";
  out.file_version = std::to_string(out.major) + ".0.0.0";
  ReadString(s, "folder", where, out.folder);
  while (!out.folder.empty() && out.folder.back() == '\\') out.folder.pop_back();
  ReadString(s, "file_version", where, out.file_version);
  // A per-application registration_ms overrides the section-wide one passed in.
  ReadInt(s, "registration_ms", where, 0, kMaxRegistrationMs, out.registration_ms);
}

void ReadWordOptions(const Json& word, WordOptions& o) {
  const Json& s = Object(word, "options", ".word");
  const std::string where = ".word.options";
  ReadBool(s, "CreateBackup", where, o.create_backup);
  ReadBool(s, "SaveNormalPrompt", where, o.save_normal_prompt);
  ReadBool(s, "BackgroundSave", where, o.background_save);
  ReadBool(s, "LocalNetworkFile", where, o.local_network_file);
  ReadInt(s, "SaveInterval", where, 0, 120, o.save_interval);
  ReadBool(s, "AutoCreateNewDrawings", where, o.auto_create_new_drawings);
}

// Without a display the suite can only run headless.
bool DisplayAvailable() {
  const char* x = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (wayland && *wayland);
}

void ReadLibreOffice(const Json& section, LibreOfficeSetup& o) {
  const Json& s = Object(section, "libreoffice", "");
  const std::string where = ".libreoffice";
  // The default is headless unless DISPLAY or WAYLAND_DISPLAY is non-empty; the profile's
  // "headless" can still override it either way.
  o.headless = !DisplayAvailable();
  ReadString(s, "program", where, o.program);
  ReadBool(s, "headless", where, o.headless);
  ReadInt(s, "start_ms", where, 1000, kMaxRegistrationMs, o.start_ms);
  ReadInt(s, "call_ms", where, 100, kMaxRegistrationMs, o.call_ms);
}

}  // namespace

OfficeSetup ReadOfficeSetup(const nlohmann::json& section, const Registry& registry) {
  if (!section.is_object()) Bad("", "an object");
  OfficeSetup setup;
  ReadString(section, "backend", "", setup.backend);
  ReadString(section, "user_name", "", setup.user_name);
  uint32_t registration_ms = 0;
  // Read before the applications, since ReadApp copies it into each one as the default.
  ReadInt(section, "registration_ms", "", 0, kMaxRegistrationMs, registration_ms);
  ReadApp(section, "word", registry, OfficeApp::Word, registration_ms, setup.app(OfficeApp::Word));
  ReadApp(section, "excel", registry, OfficeApp::Excel, registration_ms, setup.app(OfficeApp::Excel));
  ReadApp(section, "powerpoint", registry, OfficeApp::PowerPoint, registration_ms, setup.app(OfficeApp::PowerPoint));
  // autorecover sits inside "excel", so that object is looked up a second time here; a missing one
  // keeps the defaults.
  const Json& autorecover = Object(Object(section, "excel", ""), "autorecover", ".excel");
  ReadBool(autorecover, "enabled", ".excel.autorecover", setup.autorecover_enabled);
  ReadInt(autorecover, "time", ".excel.autorecover", 1, 120, setup.autorecover_time);
  ReadWordOptions(Object(section, "word", ""), setup.word_options);
  ReadLibreOffice(section, setup.libreoffice);
  // Normalised after reading, so MakeOfficeSuite compares against a single spelling.
  if (setup.backend == "standin") setup.backend = "stand-in";  // the older spelling
  return setup;
}

}  // namespace platform
