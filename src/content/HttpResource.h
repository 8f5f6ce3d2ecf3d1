#pragma once
// THttpResources: the table of resources the virtual site serves, path to
// bytes, one owned copy per path, looked up without regard to case.
//
// One instance exists for the program's life (the global `HttpResources`).
// Packs fill it at start-up and through `loadpack`; `unload` empties parts.
//
// Thread: user-interface thread only; the table is not locked.

#include <string>
#include <utility>
#include <vector>

class THttpResources {
 public:
  bool Exists(const std::string& path) const;
  // The stored bytes, or nullptr. Valid until the table changes.
  const std::string* Get(const std::string& path) const;
  // Stores a copy under `path`, replacing an earlier entry.
  void Put(const std::string& path, const std::string& bytes);
  // Removes every path that begins with `prefix` (case-sensitive); an empty
  // prefix removes everything.
  void Clear(const std::string& prefix);
  // The paths below a folder, in table order.
  std::vector<std::string> List(const std::string& prefix) const;
  // Creates or replaces the file, then copies the item into it. Raises when
  // the item is missing (the file is left empty) or the file cannot be written.
  void SaveItemToFile(const std::string& path, const std::string& file_name) const;

  size_t Count() const { return Table.size(); }

  // Sorted by CompareText of the path.
  std::vector<std::pair<std::string, std::string>> Table;

 private:
  // First entry not less than `path`.
  std::vector<std::pair<std::string, std::string>>::const_iterator LowerBound(const std::string& path) const;
};

extern THttpResources* HttpResources;
