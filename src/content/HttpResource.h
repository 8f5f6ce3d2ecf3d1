#pragma once
// THttpResources: the table of resources the virtual site serves, path to
// bytes, one owned copy per path, looked up without regard to case.
//
// One instance exists for the program's life (the global `HttpResources`).
// Packs fill it at start-up and through `loadpack`; `unload` empties parts.
// Load fetches packs from URLs (through THttpClient, which runs the message
// loop while it waits), "local://" paths below TempFolder, files and folders.
//
// Thread: user-interface thread only; the table is not locked.

#include <string>
#include <utility>
#include <vector>

#include "content/CryptoUtils.h"

class TResourcePack;

// True when `location` starts with "http://" or "https://" in any case; a
// relative path such as "httpdocs/p.dat" is a path. Start-up and `loadpack`
// both download a pack at such a location.
bool IsHttpUrl(const std::string& location);

class THttpResources {
 public:
  bool Exists(const std::string& path) const;
  // The stored bytes, or nullptr. Valid until the table changes.
  const std::string* Get(const std::string& path) const;
  // Stores a copy under `path`, replacing an earlier entry.
  void Put(const std::string& path, const std::string& bytes);
  void Put(const std::string& path, std::string&& bytes);
  // Put for every item, in pack order: of two items with one path the later
  // wins. The rvalue form moves the bytes out of the pack.
  void Install(const TResourcePack& pack);
  void Install(TResourcePack&& pack);
  // Removes every path that begins with `prefix` (case-sensitive); an empty
  // prefix removes everything.
  void Clear(const std::string& prefix);
  // The paths below a folder, in table order.
  std::vector<std::string> List(const std::string& prefix) const;
  // Creates or replaces the file, then copies the item into it. Raises when
  // the item is missing (the file is left empty) or the file cannot be written.
  void SaveItemToFile(const std::string& path, const std::string& file_name) const;

  // Fetches a pack and installs it: an "http://" or "https://" URL by GET
  // (agent "REV Eruvor", "X-SID: " + session_id when one is given; only
  // status 200 counts; a copy of the image is kept below TempFolder), a
  // "local://" path below TempFolder, else a pack file or a folder packed on
  // the fly. A pack that loads only in part is installed as far as it goes
  // and counts as loaded. False on any error (network, file, pack); what was
  // installed before the error stays.
  bool Load(const std::string& url, const TAesKey& key, const std::string& session_id);
  // Why the last Load or LoadFromFolder failed or installed a pack only in
  // part, in words for a person ("connection refused", "HTTP 404", "wrong
  // key or damaged pack"); empty after a clean load.
  std::string LoadFailure;
  // Packs the folder and installs it; false (logged) when a file cannot be read.
  bool LoadFromFolder(const std::string& folder);

  size_t Count() const { return Table.size(); }

  // The session's temp folder, without a trailing "/": home of "local://"
  // paths and of the copies of downloaded packs. Set when the working folders
  // are known; while empty no copy is kept.
  std::string TempFolder;

  // Sorted by CompareText of the path.
  std::vector<std::pair<std::string, std::string>> Table;

 private:
  bool LoadFromUrl(const std::string& url, const TAesKey& key, const std::string& session_id);
  // Raises when the copy cannot be written.
  void KeepDownloadCopy(const std::string& url, const std::string& image) const;
  // First entry not less than `path`.
  std::vector<std::pair<std::string, std::string>>::const_iterator LowerBound(const std::string& path) const;
};

extern THttpResources* HttpResources;
