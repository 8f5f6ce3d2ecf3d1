/*
 * Holds registry keys in one ordered map from a lower-case full path, such as
 * "hklm\software\vendor", to the key's written name and its values. The constructor and the Set
 * methods go through Ensure, which also creates every parent key, so SubKeys can list keys that
 * are only implied by deeper ones. Lookups normalise the caller's path the same way, so the case
 * and outer backslashes of a path do not matter. A key keeps its values in the order they were
 * first set, and a later set of the same name replaces the value in place.
 */
#include "platform/Registry.h"

#include "platform/Text.h"

namespace platform {

namespace {

const char* RootName(RegRoot root) {
  switch (root) {
    case RegRoot::LocalMachine: return "hklm";
    case RegRoot::ClassesRoot: return "hkcr";
    case RegRoot::CurrentUser: return "hkcu";
  }
  // Reached only for a value outside the enumeration; it is treated as the local machine.
  return "hklm";
}

std::optional<RegRoot> ParseRoot(const std::string& name) {
  // Both the short and the long root names are accepted, in any case; any other root makes the
  // constructor skip the entry.
  std::string n = LowerAscii(name);
  if (n == "hklm" || n == "hkey_local_machine") return RegRoot::LocalMachine;
  if (n == "hkcr" || n == "hkey_classes_root") return RegRoot::ClassesRoot;
  if (n == "hkcu" || n == "hkey_current_user") return RegRoot::CurrentUser;
  return std::nullopt;
}

// Only leading and trailing backslashes go; inner ones stay as the separators.
std::string TrimSlashes(std::string path) {
  while (!path.empty() && path.front() == '\\') path.erase(0, 1);
  while (!path.empty() && path.back() == '\\') path.pop_back();
  return path;
}

}  // namespace

Registry::Registry(const nlohmann::json& section) {
  if (!section.is_object()) return;
  for (auto& [full, values] : section.items()) {
    if (!values.is_object()) continue;
    // "HKLM\Software\Vendor" splits into the root LocalMachine and the path "Software\Vendor"; a
    // bare "HKLM" has no backslash and names the root key itself, with the path "".
    size_t slash = full.find('\\');
    auto root = ParseRoot(full.substr(0, slash));
    if (!root) continue;
    std::string path = slash == std::string::npos ? "" : full.substr(slash + 1);
    // Ensured here so that a key listed with no values still exists for KeyExists and SubKeys.
    Ensure(Normalise(*root, path), TrimSlashes(path));
    for (auto& [name, v] : values.items()) {
      // Whole numbers become DWORDs through the 32-bit cast, so -1 is stored as 4294967295;
      // floating-point, boolean and null values are dropped.
      if (v.is_number_unsigned() || v.is_number_integer())
        SetDword(*root, path, name, static_cast<uint32_t>(v.get<int64_t>()));
      else if (v.is_string())
        SetString(*root, path, name, v.get<std::string>());
    }
  }
}

std::string Registry::Normalise(RegRoot root, const std::string& path) {
  std::string p = TrimSlashes(path);
  // E.g. LocalMachine with "\Software\Vendor\" gives "hklm\software\vendor", and an empty path
  // gives just "hklm".
  return std::string(RootName(root)) + (p.empty() ? "" : "\\" + LowerAscii(p));
}

Registry::Key& Registry::Ensure(const std::string& normalised, const std::string& display_path) {
  // Every parent exists too, so that sub-key listings see implied keys.
  size_t slash = normalised.rfind('\\');
  // The parent is created first, and its written name is cut from the display path at the same
  // depth, so "Software\Vendor" yields the parent "Software".
  if (slash != std::string::npos && !keys_.count(normalised.substr(0, slash))) {
    size_t dslash = display_path.rfind('\\');
    Ensure(normalised.substr(0, slash), dslash == std::string::npos ? "" : display_path.substr(0, dslash));
  }
  // Only a new key takes its name, so the first spelling of a key wins over later ones written in
  // another case.
  auto [it, inserted] = keys_.try_emplace(normalised);
  if (inserted) {
    size_t d = display_path.rfind('\\');
    it->second.name = d == std::string::npos ? display_path : display_path.substr(d + 1);
  }
  return it->second;
}

bool Registry::KeyExists(RegRoot root, const std::string& path) const { return keys_.count(Normalise(root, path)); }

std::optional<RegValue> Registry::ReadValue(RegRoot root, const std::string& path, const std::string& name) const {
  auto it = keys_.find(Normalise(root, path));
  if (it == keys_.end()) return std::nullopt;
  // Names are matched with SameText, and the first value that matches is returned.
  for (auto& [n, v] : it->second.values)
    if (SameText(n, name)) return v;
  return std::nullopt;
}

std::string Registry::ReadString(RegRoot root, const std::string& path, const std::string& name,
                                 const std::string& fallback) const {
  // A DWORD value also answers with its decimal text, which SetDword stores next to the number.
  auto v = ReadValue(root, path, name);
  return v ? v->text : fallback;
}

std::vector<std::string> Registry::SubKeys(RegRoot root, const std::string& path) const {
  // The trailing backslash keeps "hklm\soft" from matching the sibling "hklm\software".
  std::string base = Normalise(root, path) + "\\";
  std::vector<std::string> names;
  // All keys under the prefix lie together in the map from lower_bound on; only those with no
  // further backslash are direct sub-keys, returned in lower-case path order under their written
  // names.
  for (auto it = keys_.lower_bound(base); it != keys_.end() && it->first.compare(0, base.size(), base) == 0; ++it)
    if (it->first.find('\\', base.size()) == std::string::npos) names.push_back(it->second.name);
  return names;
}

std::vector<std::string> Registry::ValueNames(RegRoot root, const std::string& path) const {
  std::vector<std::string> names;
  auto it = keys_.find(Normalise(root, path));
  if (it != keys_.end())
    for (auto& [n, v] : it->second.values) names.push_back(n);
  return names;
}

void Registry::SetValue(RegRoot root, const std::string& path, const std::string& name, const RegValue& value) {
  Key& key = Ensure(Normalise(root, path), TrimSlashes(path));
  // An existing value keeps its first spelling and position; only its contents change.
  for (auto& [n, v] : key.values)
    if (SameText(n, name)) {
      v = value;
      return;
    }
  key.values.emplace_back(name, value);
}

void Registry::SetString(RegRoot root, const std::string& path, const std::string& name, const std::string& text) {
  SetValue(root, path, name, RegValue{text, std::nullopt});
}

void Registry::SetDword(RegRoot root, const std::string& path, const std::string& name, uint32_t value) {
  // The decimal text is stored next to the number, so ReadString works for DWORD values too.
  SetValue(root, path, name, RegValue{std::to_string(value), value});
}

}  // namespace platform
