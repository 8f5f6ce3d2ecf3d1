#pragma once
// Read-only access to the registry roots the client reads (local machine,
// classes, current user), filled from the machine profile's "registry"
// section:
//
//   "registry": { "HKLM\\SOFTWARE\\Vendor\\Key": { "Name": "text", "Count": 3, "": "default value" } }
//
// Key paths compare without regard to case and may be written with or
// without a leading "\"; a key's values come in name order, its sub-keys are the listed keys one level
// below it (also those only implied by a deeper key), also in name order. A
// number is a DWORD value, anything else a string.
//
// Thread: any (read-only after construction).

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

enum class RegRoot { LocalMachine, ClassesRoot, CurrentUser };

struct RegValue {
  std::string text;               // the string, or the DWORD in decimal
  std::optional<uint32_t> dword;  // set for DWORD values
};

class Registry {
 public:
  Registry() = default;
  // Takes the profile's "registry" section; entries that are not objects are ignored.
  explicit Registry(const nlohmann::json& section);

  bool KeyExists(RegRoot root, const std::string& path) const;
  std::optional<RegValue> ReadValue(RegRoot root, const std::string& path, const std::string& name) const;
  // The string of a value, or `fallback` when the key or value is missing.
  std::string ReadString(RegRoot root, const std::string& path, const std::string& name,
                         const std::string& fallback) const;
  std::vector<std::string> SubKeys(RegRoot root, const std::string& path) const;
  std::vector<std::string> ValueNames(RegRoot root, const std::string& path) const;

  // Adds or replaces a value (for tests and the profile loader).
  void SetValue(RegRoot root, const std::string& path, const std::string& name, const RegValue& value);
  void SetString(RegRoot root, const std::string& path, const std::string& name, const std::string& text);
  void SetDword(RegRoot root, const std::string& path, const std::string& name, uint32_t value);

 private:
  struct Key {
    std::string name;  // as written, last segment
    std::vector<std::pair<std::string, RegValue>> values;
  };
  // Lower-case full path ("hklm\software\...") without a trailing "\".
  static std::string Normalise(RegRoot root, const std::string& path);
  Key& Ensure(const std::string& normalised, const std::string& display_name);

  std::map<std::string, Key> keys_;
};

}  // namespace platform
