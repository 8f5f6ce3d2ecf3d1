#pragma once
// The machine profile: a JSON document describing the simulated Windows side
// of the machine (Windows version, screen and monitors, system metrics, task
// bar, sidebar, composition, windows and processes already on the desktop,
// registry contents, installed Office applications, printer, folder
// overrides, version resources of files). Each stand-in reads its own
// section when the machine is built. A default profile is compiled in
// (src/platform/DefaultProfile.json); "--machine FILE" replaces it; tests
// build or edit profiles in code.
//
// Thread: read-only after the machine is built.

#include <nlohmann/json.hpp>
#include <string>

namespace platform {

class MachineProfile {
 public:
  // The compiled-in profile.
  static MachineProfile Default();
  // Reads a profile file; raises std::runtime_error with a clear message when
  // the file cannot be read, is not a JSON object, or fails
  // CheckMachineProfile (the message then names the field's path).
  static MachineProfile FromFile(const std::string& path);
  static MachineProfile FromJson(nlohmann::json doc);

  // A section, or an empty object when the profile has none.
  const nlohmann::json& Section(const std::string& name) const;
  nlohmann::json& doc() { return doc_; }
  const nlohmann::json& doc() const { return doc_; }

 private:
  nlohmann::json doc_ = nlohmann::json::object();
};

}  // namespace platform
