/*
 * Finds and deletes the half-written siblings of an interrupted save, using one list of property
 * file names for both the test and the removal.
 */
#include "exam/Leftovers.h"

#include <filesystem>

namespace fs = std::filesystem;

namespace {
// The property files of the result folder, each saved through "<name>.new".
constexpr std::string_view kPropertyFiles[] = {"answer.txt", "envcheck.txt", "property.txt"};
}  // namespace

bool IsResultLeftover(std::string_view item_name) {
  for (std::string_view name : kPropertyFiles)
    if (item_name.size() == name.size() + 4 && item_name.starts_with(name) && item_name.ends_with(".new")) return true;
  return false;
}

void RemoveLeftovers(const std::string& result_folder, const std::string& history_folder) {
  std::error_code ec;
  for (std::string_view name : kPropertyFiles) fs::remove(fs::path(result_folder) / (std::string(name) + ".new"), ec);
  // A missing history folder ends the loop at once through ec.
  for (fs::directory_iterator it(history_folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.ends_with(".dat.part") && it->is_regular_file(ec)) fs::remove(it->path(), ec);
  }
}
