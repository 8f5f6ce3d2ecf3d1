#pragma once
// THttpResources: the table of resources the virtual site serves, path to
// bytes, looked up without regard to case.
//
// The table holds no string per path: its entries are views into shared,
// immutable blocks (a loaded pack's payload, a put resource's own small
// block) that the table keeps while some entry uses them and drops after the
// change that leaves them unused. A lookup hands the bytes out by reference
// (SharedBytes): they stay intact for their holder, a transfer in flight,
// when a later load or unload replaces or removes them.
//
// One instance exists for the program's life (the global `HttpResources`).
// Packs fill it at start-up and through `loadpack`; `unload` empties parts.
// Load fetches packs from URLs (through THttpClient, which runs the message
// loop while it waits), "local://" paths below TempFolder, files and folders,
// by the rule of ResolvePackLocation.
//
// Thread: user-interface thread only; the table is not locked.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "content/CryptoUtils.h"
#include "content/PackLocation.h"
#include "platform/SharedBytes.h"

class TResourcePack;

class THttpResources {
 public:
  // One path: views into the blocks PathBlock and BytesBlock (two, since an
  // entry keeps its path's first spelling when later bytes replace it).
  struct TEntry {
    std::string_view Path;
    std::string_view Bytes;
    uint32_t PathBlock = 0;
    uint32_t BytesBlock = 0;
  };

  bool Exists(std::string_view path) const;
  // The stored bytes by reference, or nothing.
  std::optional<platform::SharedBytes> Get(std::string_view path) const;
  // Stores a copy under `path`, replacing an earlier entry.
  void Put(std::string_view path, std::string_view bytes);
  // Put for every item, in pack order: of two items with one path the later
  // wins. The table shares the pack's blocks; no byte is copied.
  void Install(const TResourcePack& pack);
  // Removes every path that begins with `prefix` (case-sensitive); an empty
  // prefix removes everything.
  void Clear(const std::string& prefix);
  // The paths below a folder, in table order.
  std::vector<std::string> List(const std::string& prefix) const;
  // Creates or replaces the file, then copies the item into it. Raises when
  // the item is missing (the file is left empty) or the file cannot be written.
  void SaveItemToFile(const std::string& path, const std::string& file_name) const;

  // Fetches the pack at `location` (see Locate) and installs it: a URL by GET
  // (agent "REV Eruvor", "X-SID: " + session_id when one is given; only
  // status 200 counts; a copy of the image is kept below TempFolder), else a
  // pack file or a folder packed on the fly. A pack that loads only in part
  // is installed as far as it goes and counts as loaded. False on any error
  // (nothing at the location, network, file, pack); what was installed
  // before the error stays.
  bool Load(const std::string& location, const TAesKey& key, const std::string& session_id);
  // What `location` stands for, relative paths read in ProgramFolder and
  // "local://" paths in TempFolder.
  TPackLocation Locate(const std::string& location) const;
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
  // The program's folder, without a trailing "/": home of relative locations.
  std::string ProgramFolder;

  // Blocks the table keeps: exactly those that some entry uses.
  size_t BlockCount() const { return Blocks.size(); }

  // Sorted by CompareText of the path. Read only: it changes through Put,
  // Install and Clear, which keep the lookup index in step.
  std::vector<TEntry> Table;

 private:
  bool LoadFromUrl(const std::string& url, const TAesKey& key, const std::string& session_id);
  // Raises when the copy cannot be written.
  void KeepDownloadCopy(const std::string& url, const std::string& image) const;
  // First entry not less than `path`.
  std::vector<TEntry>::const_iterator LowerBound(std::string_view path) const;
  // The entry of `path` (case folded) through the index, or nullptr.
  const TEntry* Find(std::string_view path) const;
  // Fills Index from Table.
  void BuildIndex() const;
  // Forgets the blocks no entry uses; paths that alone keep a block move to
  // a block of their own, so that a large payload is not kept for its names.
  void DropUnusedBlocks();

  std::vector<std::shared_ptr<const std::string>> Blocks;
  // Positions in Table by the case-folded hash of their paths: open
  // addressing over a power of two of at least twice the entries (4 bytes a
  // slot, so 8 to 16 bytes an entry). A request finds its entry in about one
  // probe, where a binary search over the sorted table compared a dozen
  // paths. Built at the first lookup after the table changed, so that an
  // install stays one merge and a run of installs builds it once.
  mutable std::vector<uint32_t> Index;
  mutable bool IndexStale = true;
};

extern THttpResources* HttpResources;
