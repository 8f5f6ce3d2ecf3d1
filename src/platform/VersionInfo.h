#pragma once
// Version resources of executable files: the translations (language and code
// page) a file carries and its table of version strings.
//
// The client's own executable carries one: translation 0411/03A4 (Japanese,
// code page 932) with the build's version. Files that the machine profile's
// "files" section names, or that a stand-in registers (an Office
// application's executable), carry theirs. Every other file has none. Files
// are matched by their path as given; whether the file exists is the
// caller's question.
//
// Profile section "files": a list of
//   {"path": "/opt/office/EXCEL.EXE", "version": "16.0.4266.1001",
//    "translations": ["040904B0"], "strings": {"FileDescription": "..."}}
// where only "path" is required; "version" fills FileVersion and
// ProductVersion, "translations" defaults to ["040904B0"] (an empty list is
// a resource without translation), "strings" adds or replaces values.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

struct VersionResource {
  // Language and code page pairs; the first is the main translation.
  std::vector<std::pair<uint16_t, uint16_t>> translations;
  // Values by translation and name, the translation as 8 hexadecimal digits:
  // {"041103A4", "FileVersion"} -> "1.0.0.0".
  std::map<std::pair<std::string, std::string>, std::string> strings;

  // Sets a value for every translation the resource has.
  void SetString(const std::string& name, const std::string& value);
};

class VersionInfo {
 public:
  // Reads the profile's "files" section; raises std::runtime_error naming
  // the entry when one is malformed. `own_executable` gives the path of the
  // client's executable, whose resource is OwnResource().
  VersionInfo(const nlohmann::json& files, std::function<std::string()> own_executable);

  // Registers a file with the resource a program of that version carries:
  // translation 0409/04B0, FileVersion and ProductVersion set to `version`.
  void RegisterFile(const std::string& path, const std::string& version);
  // Registers a file with a resource of any content (replacing an earlier one).
  void RegisterResource(const std::string& path, VersionResource resource);

  // The file's resource, or nothing when the file carries none.
  std::optional<VersionResource> Read(const std::string& path) const;

  // A value by its sub-block, "\StringFileInfo\" + 8 hexadecimal digits +
  // "\" + name (compared without regard to case); false when the resource
  // has no such value.
  static bool QueryString(const VersionResource& resource, const std::string& sub_block, std::string& value);

  // The resource of the client's own executable.
  static VersionResource OwnResource();

 private:
  std::map<std::string, VersionResource> files_;
  std::function<std::string()> own_executable_;
};

}  // namespace platform
