#pragma once
// TResourcePack: a flat list of named byte items, and its sealed image, the
// form in which exam content arrives and results leave the machine (the
// image is described in doc/pack-format.md).
//
// A pack is short-lived: it is loaded or built by one operation, handed to
// the resource table or written out, and destroyed. Item names are relative
// "/"-separated paths held as CP932 bytes; duplicates stay separate entries,
// in insertion order.
//
// The pack owns its bytes in shared, immutable blocks and its items are views
// into them: a loaded pack is one block, its inflated payload, with every
// name and item a slice of it (no string of its own per item); an added item
// is a small block of its own. The resource table takes the blocks over
// without copying a byte.
//
// Images come from outside and are treated as hostile: a damaged image sets
// LoadFailed (or skips one item) and never makes the loader read outside the
// image or allocate on the word of a length field alone.
//
// Thread: user-interface thread. Loading (between steps of inflating and
// between items) and uploading (between items) process pending messages, so the page can go on issuing commands meanwhile;
// an upload also waits on the HTTP client, which runs the loop.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "content/CryptoUtils.h"

// An item: its name and bytes, both inside the pack's block `Block`.
struct TPackItem {
  std::string_view Name;
  std::string_view Data;
  uint32_t Block = 0;
};

class TResourcePack {
 public:
  // Told the position within its maximum while an upload goes on.
  using ProgressFn = std::function<void(int position, int maximum)>;

  // Reads a whole pack image: deciphered in place, the payload inflated
  // straight out of it into one block, the items sliced out of that. Errors
  // outside a single item set LoadFailed and keep the items read so far.
  static TResourcePack CreateFromStream(std::string image, const TAesKey& key);
  // A pack file at `path`, else the folder there packed on the fly, else an
  // empty pack that is not marked failed. Raises when the file cannot be
  // opened or read.
  static TResourcePack CreateFromFolder(const std::string& folder);
  static TResourcePack CreateFromFile(const std::string& path, const TAesKey& key);

  // Appends an item holding a copy of `source`, in a block of its own.
  void AddItem(std::string_view name, std::string_view source);
  size_t Count() const { return Items.size(); }
  std::string_view Names(size_t i) const { return Items.at(i).Name; }
  // The item's bytes; the pack keeps them.
  std::string_view ItemStream(size_t i) const { return Items.at(i).Data; }

  // The sealed image of the current items. Raises when the items do not fit
  // the image's 32-bit sizes.
  std::string BuildImage(const TAesKey& key) const;
  // Creates or replaces the file; raises when it cannot be written.
  void SaveToFile(const std::string& path, const TAesKey& key) const;
  // Uploads the image to `url` in parts of kPartSize bytes, named "0", "1",
  // ... and "<n>.end" for the last, each with its MD5 in the form field "md5".
  // True when the server accepted every part; any failure stops the upload
  // and gives false (parts already sent stay sent). `progress`, when given,
  // starts at 0 of 100 and advances as parts are accepted.
  bool SendInChunks(const std::string& url, const std::string& field_name, const TAesKey& key,
                    const ProgressFn& progress = nullptr) const;

  static constexpr size_t kPartSize = 16384;

  std::vector<TPackItem> Items;
  // What the items are views into; an item names its block by index.
  std::vector<std::shared_ptr<const std::string>> Blocks;
  bool LoadFailed = false;
  // The text of the error that stopped loading, for tools and the log.
  std::string LoadError;

 private:
  std::string BuildImage(const TAesKey& key, bool process_messages) const;
  // Inflates the deciphered middle layer into the pack's block and slices
  // the items out of it; none are kept when the stream is damaged.
  void ReadPayload(std::string middle);
  void ReadItems(std::string_view payload);
};

// The file that the relative path `relative` (UTF-8; "/" and "\" both taken
// as separators, "." and empty segments dropped) names below `folder`.
// Empty when the path is empty, absolute, holds a NUL or has a ".." segment,
// so that nothing is ever written outside the folder.
std::string FileBelow(const std::string& folder, std::string_view relative);
// The file an item named `name` (CP932) becomes below `folder`, as FileBelow.
std::string ItemFilePath(const std::string& folder, std::string_view name);
