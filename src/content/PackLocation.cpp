/*
 * Turns a location string into a kind and a place. A URL is recognised first, by a
 * case-insensitive prefix; any other location becomes a disk path, which is then probed on disk as
 * a file or a folder, and is otherwise missing. No state is shared between calls.
 */
#include "content/PackLocation.h"

#include <filesystem>

#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

const char kLocalScheme[] = "local://";

// The path on disk a location that is no URL stands for; empty when it
// cannot stand for one.
std::string PathOf(const std::string& location, const std::string& program_folder, const std::string& temp_folder) {
  if (location.starts_with(kLocalScheme)) {
    if (temp_folder.empty()) return "";
    return temp_folder + "/" + location.substr(sizeof kLocalScheme - 1);
  }
  if (IsProgramRelative(location) && !program_folder.empty()) return program_folder + "/" + location;
  return location;
}

}  // namespace

bool IsHttpUrl(const std::string& location) {
  std::string head = platform::LowerAscii(location.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

bool IsProgramRelative(const std::string& location) {
  return location.find("://") == std::string::npos && (location.empty() || location[0] != '/');
}

TPackLocation ResolvePackLocation(const std::string& location, const std::string& program_folder,
                                  const std::string& temp_folder) {
  if (IsHttpUrl(location)) return {TPackLocation::kUrl, location};
  TPackLocation found{TPackLocation::kMissing, PathOf(location, program_folder, temp_folder)};
  if (location.empty() || found.Where.empty()) {
    found.Where = location;
    return found;
  }
  // These are the error_code overloads, so a path that cannot be examined is neither a file nor a
  // folder and stays kMissing instead of raising.
  std::error_code ec;
  if (fs::is_regular_file(found.Where, ec)) found.Kind = TPackLocation::kFile;
  else if (fs::is_directory(found.Where, ec)) found.Kind = TPackLocation::kFolder;
  return found;
}
