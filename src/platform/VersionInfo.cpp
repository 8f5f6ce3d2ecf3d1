/*
 * Keeps a table of version resources by normalized file path. Entries come from the profile's
 * "files" list, from RegisterFile and from RegisterResource, and one built-in resource stands for
 * the client's own executable. Each string is keyed by an 8-digit upper-case translation key plus
 * a name. SetString writes one entry per translation the resource has when it is called, so
 * translations must be set before strings. Read tries the registered paths first and only then
 * compares the path with the own executable's. QueryString parses a sub-block path and matches the
 * translation exactly and the name without regard to case.
 */
#include "platform/VersionInfo.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/Text.h"

#ifndef TESSERA_FILE_VERSION
#define TESSERA_FILE_VERSION "0.0.0.0"
#endif

namespace platform {

namespace {

std::string TranslationKey(std::pair<uint16_t, uint16_t> t) {
  char text[9];
  // "%04X%04X" gives 8 upper-case digits, so {0x0409, 0x04B0} becomes "040904B0"; the 9-byte
  // buffer holds them and the terminator.
  std::snprintf(text, sizeof text, "%04X%04X", t.first, t.second);
  return text;
}

std::pair<uint16_t, uint16_t> ParseTranslation(const std::string& text) {
  // The length and digit check comes before stoul, which would otherwise accept leading spaces, a
  // sign or a "0x" prefix.
  if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
    throw std::runtime_error("a translation must be 8 hexadecimal digits: \"" + text + "\"");
  unsigned long v = std::stoul(text, nullptr, 16);
  // "041103A4" parses to 0x041103A4: the language 0x0411 comes from the high half and the code
  // page 0x03A4 from the low half.
  return {static_cast<uint16_t>(v >> 16), static_cast<uint16_t>(v & 0xFFFF)};
}

std::string NormalPath(const std::string& path) {
  // Normalization is purely textual: "a/./b/../c" becomes "a/c", and the file system is not
  // consulted.
  return std::filesystem::path(path).lexically_normal().string();
}

VersionResource ProgramResource(const std::string& version) {
  VersionResource r;
  r.translations = {{0x0409, 0x04B0}};
  r.SetString("FileVersion", version);
  r.SetString("ProductVersion", version);
  return r;
}

VersionResource ResourceFromProfile(const nlohmann::json& entry) {
  VersionResource r;
  r.translations = {{0x0409, 0x04B0}};
  if (auto t = entry.find("translations"); t != entry.end()) {
    if (!t->is_array()) throw std::runtime_error("\"translations\" must be a list");
    // A given list replaces the default, so an empty list leaves no translations and every later
    // SetString stores nothing.
    r.translations.clear();
    for (auto& item : *t) r.translations.push_back(ParseTranslation(item.get<std::string>()));
  }
  // "version" is applied before "strings", so a FileVersion under "strings" overrides it.
  if (auto v = entry.find("version"); v != entry.end()) {
    r.SetString("FileVersion", v->get<std::string>());
    r.SetString("ProductVersion", v->get<std::string>());
  }
  if (auto s = entry.find("strings"); s != entry.end()) {
    if (!s->is_object()) throw std::runtime_error("\"strings\" must be an object");
    for (auto& [name, value] : s->items()) r.SetString(name, value.get<std::string>());
  }
  return r;
}

}  // namespace

void VersionResource::SetString(const std::string& name, const std::string& value) {
  for (auto& t : translations) strings[{TranslationKey(t), name}] = value;
}

VersionInfo::VersionInfo(const nlohmann::json& files, std::function<std::string()> own_executable)
    : own_executable_(std::move(own_executable)) {
  // A null value or an empty object means the profile has no files section.
  if (files.is_null() || (files.is_object() && files.empty())) return;
  if (!files.is_array()) throw std::runtime_error("machine profile: \"files\" must be a list");
  for (size_t i = 0; i < files.size(); ++i) {
    const auto& entry = files[i];
    try {
      if (!entry.is_object() || !entry.contains("path") || !entry["path"].is_string())
        throw std::runtime_error("it has no \"path\"");
      RegisterResource(entry["path"].get<std::string>(), ResourceFromProfile(entry));
    } catch (const std::exception& e) {
      // Type errors from get<std::string> are caught here too, e.g. "machine profile: "files"
      // entry 2: it has no "path"".
      throw std::runtime_error("machine profile: \"files\" entry " + std::to_string(i) + ": " + e.what());
    }
  }
}

void VersionInfo::RegisterFile(const std::string& path, const std::string& version) {
  RegisterResource(path, ProgramResource(version));
}

void VersionInfo::RegisterResource(const std::string& path, VersionResource resource) {
  // Keys are normalized, so "a/./b" and "a/b" share one entry, and a later registration replaces
  // an earlier one.
  files_[NormalPath(path)] = std::move(resource);
}

std::optional<VersionResource> VersionInfo::Read(const std::string& path) const {
  if (path.empty()) return std::nullopt;
  std::string normal = NormalPath(path);
  if (auto it = files_.find(normal); it != files_.end()) return it->second;
  // A registered entry wins over the own executable; own_executable_ is called on each lookup that
  // misses the table.
  if (own_executable_ && normal == NormalPath(own_executable_())) return OwnResource();
  return std::nullopt;
}

bool VersionInfo::QueryString(const VersionResource& resource, const std::string& sub_block, std::string& value) {
  static const std::string kPrefix = "\\stringfileinfo\\";
  // The minimum is 16 prefix characters, 8 digits, a backslash and at least one name character,
  // which is 26; this also keeps rest[8] in range.
  if (sub_block.size() < kPrefix.size() + 10 || LowerAscii(sub_block.substr(0, kPrefix.size())) != kPrefix)
    return false;
  std::string rest = sub_block.substr(kPrefix.size());
  if (rest[8] != '\\') return false;
  // Upper-casing matches TranslationKey's output, so "040904b0" finds "040904B0".
  std::string translation = UpperAscii(rest.substr(0, 8));
  std::string name = rest.substr(9);
  for (auto& [key, text] : resource.strings) {
    // A linear scan, because the map orders names case-sensitively while the name is compared here
    // without regard to case.
    if (key.first == translation && SameText(key.second, name)) {
      value = text;
      return true;
    }
  }
  return false;
}

VersionResource VersionInfo::OwnResource() {
  VersionResource r;
  r.translations = {{0x0411, 0x03A4}};
  r.SetString("CompanyName", "Tessera");
  r.SetString("FileDescription", "Tessera candidate client");
  r.SetString("FileVersion", TESSERA_FILE_VERSION);
  r.SetString("InternalName", "tessera");
  r.SetString("OriginalFilename", "tessera");
  r.SetString("ProductName", "Tessera");
  r.SetString("ProductVersion", TESSERA_FILE_VERSION);
  return r;
}

}  // namespace platform
