#pragma once
// TFileUtils: the file-system operations that packing, the working-folder
// housekeeping, the comprehensive exam and the Office detection share:
// version strings of executables, special folders, walking and listing
// folders, keeping a folder to a number of files, and deleting trees.
//
// Stateless; every operation is a static function. Names that begin with "."
// are hidden. Time stamps are the files' modification times. The deletions
// never follow a symbolic link: a link is removed as a link.
//
// Thread: any, except GetVersionString and the special folders, which read
// the machine's stand-ins (user-interface thread).

#include <string>
#include <vector>

class TFileUtils {
 public:
  // Version resource names, by index.
  static constexpr const char* kVersionNames[] = {
      "Comments",     "CompanyName",      "FileDescription", "FileVersion",    "InternalName", "LegalCopyright",
      "LegalTrademarks", "OriginalFilename", "PrivateBuild", "ProductName", "ProductVersion", "SpecialBuild"};
  static constexpr int kFileVersion = 3;

  // The value of version string `index` of the file's first translation,
  // every CR LF pair removed; empty when the file has no version resource or
  // no such value. Raises std::runtime_error "情報の取得に失敗しました" for a
  // resource without translation, and std::out_of_range for an index
  // outside 0..11.
  static std::string GetVersionString(const std::string& file, int index);

  // The path of a shell folder by its id (platform::CSIDL_...), empty when
  // unknown; GetDesktopFolder is the desktop.
  static std::string GetSpecialFolder(int folder_id);
  static std::string GetDesktopFolder();

  // Appends the full path of every file below `folder`, entering each
  // sub-folder when it is met (depth first). Hidden entries are skipped;
  // entries of a folder are taken in name order; linked folders are not
  // entered (a folder linked into itself would never end).
  static void ListFiles(const std::string& folder, std::vector<std::string>& list);

  // Lists the entries of one folder whose names end in "." + `extension`
  // (compared without regard to case; every entry when it is empty).
  // By name: every entry (hidden ones too) as its path with the first
  // root.size() + 1 characters removed, then the whole list sorted without
  // regard to case. By time: files only, one per time stamp (of several
  // with the same time stamp the last in name order remains), oldest first.
  static void ListFolder(const std::string& folder, const std::string& root, std::vector<std::string>& list,
                         bool by_time, const std::string& extension);

  // Deletes the oldest file whose name ends in "." + `extension` when there
  // are more than `maximum` of them (one file per call; folders are not
  // counted). 0, or -1 when the folder cannot be read or the file not deleted.
  static int KeepNewest(const std::string& folder, const std::string& extension, int maximum);
  // The same step, telling a folder that cannot be read from a file that
  // could not be deleted.
  enum class TKeepOutcome { Kept, NotListed, NotDeleted };
  static TKeepOutcome KeepNewestOutcome(const std::string& folder, const std::string& extension, int maximum);

  // The name of the newest file whose name ends in "." + `extension` (the
  // first in name order among equals); empty when there is none.
  static std::string NewestFile(const std::string& folder, const std::string& extension);

  // Deletes `path` unless it is in `keep` or holds something that is: a
  // folder is emptied entry by entry, from the last name to the first, and
  // removed only when every entry went. Keep entries that are not absolute
  // are taken relative to `path`. True when the path is gone (also when it
  // never existed). A file or folder that cannot be removed raises
  // std::runtime_error naming it; what was deleted before stays deleted.
  static bool DeleteTreeExcept(const std::string& path, const std::vector<std::string>& keep);

  // Deletes everything inside a folder and keeps the folder; a file is
  // deleted. Nothing happens for a path that does not exist. Raises as
  // DeleteTreeExcept does.
  static void DeleteTree(const std::string& path);
};
