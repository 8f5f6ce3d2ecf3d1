/*
 * Implements TFileUtils' static operations over std::filesystem, plus version strings and shell
 * folders read through the platform machine. Small helpers read a folder's entries in name order,
 * report errors through std::error_code and test entries without following links. ListFiles and
 * ListFolder build path lists. KeepNewestOutcome and NewestFile scan one folder by modification
 * time. DeleteTree and DeleteTreeExcept both end in the recursive DeleteExcept, which lists each
 * folder through ListFolder and removes its entries from the last name to the first.
 */
#include "content/FileUtils.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <stdexcept>

#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// "a/./b/" and "a/b" name the same entry.
std::string NormalPath(const std::string& path) {
  // lexically_normal keeps a trailing separator ("a/b/" for "a/./b/"), so it is stripped
  // afterwards; the disk is not consulted, so links are not resolved.
  return WithoutTrailingSlash(fs::path(path).lexically_normal().string());
}

std::string Join(const std::string& folder, const std::string& name) {
  // Without the root case, joining "/" and "x" would give "//x".
  return folder == "/" ? folder + name : folder + "/" + name;
}

bool IsHidden(const std::string& name) { return !name.empty() && name[0] == '.'; }

// The name ends in "." + extension; every name matches an empty extension.
bool MatchesExtension(const std::string& name, const std::string& extension) {
  if (extension.empty()) return true;
  if (name.size() < extension.size() + 1) return false;
  // For "a.txt" and "txt": dot = 5 - 3 - 1 = 1, name[1] is '.', and "txt" is compared without
  // regard to case.
  size_t dot = name.size() - extension.size() - 1;
  return name[dot] == '.' && platform::SameText(std::string_view(name).substr(dot + 1), extension);
}

// The entries of a folder, in name order. Empty when the folder cannot be
// read; `ec` then says why.
std::vector<fs::directory_entry> Entries(const std::string& folder, std::error_code& ec) {
  std::vector<fs::directory_entry> entries;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(*it);
  // An error partway through drops the entries already read, so callers get the whole folder or
  // nothing.
  if (ec) entries.clear();
  std::sort(entries.begin(), entries.end(),
            [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
  return entries;
}

// A file's modification time in the file system's resolution.
int64_t TimeStamp(const fs::directory_entry& entry) {
  std::error_code ec;
  auto t = entry.last_write_time(ec);
  // An unreadable time stamp counts as 0, so that file sorts as the oldest.
  return ec ? 0 : static_cast<int64_t>(t.time_since_epoch().count());
}

bool IsFile(const fs::directory_entry& entry) {
  std::error_code ec;
  return entry.is_regular_file(ec);
}

// A real folder, not a link to one.
bool IsRealFolder(const fs::directory_entry& entry) {
  std::error_code ec;
  // symlink_status does not follow a link, so a link to a folder is not entered.
  return fs::is_directory(entry.symlink_status(ec));
}

void RemoveOrRaise(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec) throw std::runtime_error("cannot delete " + path + ": " + ec.message());
}

bool IsKept(const std::string& path, const std::vector<std::string>& keep) {
  return std::find(keep.begin(), keep.end(), path) != keep.end();
}

// `top`: the path the caller named, which may be a link to the folder meant;
// below it nothing is followed.
bool DeleteExcept(const std::string& path, const std::vector<std::string>& keep, bool top) {
  if (IsKept(path, keep)) return false;
  std::error_code ec;
  // Only the top path is followed: a link named by the caller has its target's entries deleted,
  // and then the link itself is removed.
  fs::file_status st = top ? fs::status(path, ec) : fs::symlink_status(path, ec);
  // A dangling link has no target, yet it is still removed rather than reported as already gone.
  if (!fs::exists(st) && !fs::is_symlink(fs::symlink_status(path, ec))) return true;
  if (fs::is_directory(st)) {
    std::vector<std::string> names;
    // With root equal to path, the names come back relative to path, hidden ones included.
    TFileUtils::ListFolder(path, path, names, false, "");
    bool all_gone = true;
    for (auto it = names.rbegin(); it != names.rend(); ++it)
      all_gone = DeleteExcept(Join(path, *it), keep, false) && all_gone;
    // A folder holding a kept entry stays, and false makes every parent folder stay too.
    if (!all_gone) return false;
  }
  RemoveOrRaise(path);
  return true;
}

}  // namespace

std::string TFileUtils::GetVersionString(const std::string& file, int index) {
  if (index < 0 || index >= static_cast<int>(std::size(kVersionNames)))
    throw std::out_of_range("version string index " + std::to_string(index) + " is not 0..11");
  auto resource = platform::Machine::Current().versions().Read(file);
  if (!resource) return {};
  if (resource->translations.empty()) throw std::runtime_error("情報の取得に失敗しました");
  // Only the first translation is used; for example, language 0x0411 and code page 0x04B0 format
  // as "041104B0".
  auto [language, code_page] = resource->translations.front();
  char translation[9];
  std::snprintf(translation, sizeof translation, "%04X%04X", language, code_page);
  std::string value;
  if (!platform::VersionInfo::QueryString(
          *resource, std::string("\\StringFileInfo\\") + translation + "\\" + kVersionNames[index], value))
    return {};
  // Removes each CR LF pair; a lone CR or LF remains.
  for (size_t pos; (pos = value.find("\r\n")) != std::string::npos;) value.erase(pos, 2);
  return value;
}

std::string TFileUtils::GetSpecialFolder(int folder_id) {
  return platform::Machine::Current().shell().GetSpecialFolder(folder_id);
}

std::string TFileUtils::GetDesktopFolder() { return GetSpecialFolder(platform::CSIDL_DESKTOP); }

void TFileUtils::ListFiles(const std::string& folder, std::vector<std::string>& list) {
  std::string base = WithoutTrailingSlash(folder);
  std::error_code ec;
  auto entries = Entries(base, ec);
  // One folder that cannot be read must not cost the files beside it.
  if (ec) LogWrite("TFileUtils.ListFiles(E): " + base + ": " + ec.message());
  for (auto& entry : entries) {
    std::string name = entry.path().filename().string();
    if (IsHidden(name)) continue;
    std::string path = Join(base, name);
    // Sub-folders are walked as they are met, so their files land between their siblings.
    if (IsRealFolder(entry))
      ListFiles(path, list);
    else if (IsFile(entry))
      list.push_back(path);
  }
}

void TFileUtils::ListFolder(const std::string& folder, const std::string& root, std::vector<std::string>& list,
                            bool by_time, const std::string& extension) {
  std::string base = WithoutTrailingSlash(folder);
  // With root "/data/", cut is 5 + 1 = 6, so "/data/x.txt" is listed as "x.txt".
  size_t cut = WithoutTrailingSlash(root).size() + 1;
  std::error_code ec;
  std::map<int64_t, std::string> by_stamp;
  for (auto& entry : Entries(base, ec)) {
    std::string name = entry.path().filename().string();
    if (!MatchesExtension(name, extension)) continue;
    std::string path = Join(base, name);
    std::string listed = path.size() > cut ? path.substr(cut) : std::string();
    if (!by_time)
      list.push_back(listed);
    else if (IsFile(entry))
      by_stamp[TimeStamp(entry)] = listed;
  }
  if (by_time) {
    // The map ascends by stamp, so the list runs oldest first and skips the sort below.
    for (auto& [stamp, name] : by_stamp) list.push_back(name);
    return;
  }
  // Sorts the whole list, including entries it held before the call.
  std::stable_sort(list.begin(), list.end(),
                   [](const std::string& a, const std::string& b) { return platform::CompareText(a, b) < 0; });
}

int TFileUtils::KeepNewest(const std::string& folder, const std::string& extension, int maximum) {
  // NotListed and NotDeleted both map to -1.
  return KeepNewestOutcome(folder, extension, maximum) == TKeepOutcome::Kept ? 0 : -1;
}

TFileUtils::TKeepOutcome TFileUtils::KeepNewestOutcome(const std::string& folder, const std::string& extension,
                                                       int maximum) {
  std::error_code ec;
  auto entries = Entries(folder, ec);
  // A missing folder has nothing to trim, so it counts as Kept.
  if (ec) return ec == std::errc::no_such_file_or_directory ? TKeepOutcome::Kept : TKeepOutcome::NotListed;
  int count = 0;
  const fs::directory_entry* oldest = nullptr;
  for (auto& entry : entries) {
    if (!IsFile(entry) || !MatchesExtension(entry.path().filename().string(), extension)) continue;
    ++count;
    // The strict < keeps the first file in name order among equal stamps.
    if (!oldest || TimeStamp(entry) < TimeStamp(*oldest)) oldest = &entry;
  }
  // With maximum 3 and four matching files, only the oldest one goes; each call removes at most
  // one file.
  if (count <= maximum || !oldest) return TKeepOutcome::Kept;
  fs::remove(oldest->path(), ec);
  return ec ? TKeepOutcome::NotDeleted : TKeepOutcome::Kept;
}

std::string TFileUtils::NewestFile(const std::string& folder, const std::string& extension) {
  std::error_code ec;
  const fs::directory_entry* newest = nullptr;
  auto entries = Entries(folder, ec);
  for (auto& entry : entries) {
    if (!IsFile(entry) || !MatchesExtension(entry.path().filename().string(), extension)) continue;
    // The strict > keeps the first file in name order among equal stamps.
    if (!newest || TimeStamp(entry) > TimeStamp(*newest)) newest = &entry;
  }
  return newest ? newest->path().filename().string() : std::string();
}

bool TFileUtils::DeleteTreeExcept(const std::string& path, const std::vector<std::string>& keep) {
  std::string base = NormalPath(path);
  std::vector<std::string> absolute;
  // Keep paths are normalized the same way, so they compare equal to the paths DeleteExcept builds
  // with Join.
  for (auto& k : keep) absolute.push_back(NormalPath(!k.empty() && k[0] == '/' ? k : Join(base, k)));
  return DeleteExcept(base, absolute, true);
}

void TFileUtils::DeleteTree(const std::string& path) {
  std::string base = WithoutTrailingSlash(path);
  std::error_code ec;
  // status follows a link, so a link to a folder has its target emptied and the link itself stays.
  if (!fs::is_directory(fs::status(base, ec))) {
    if (fs::exists(fs::symlink_status(base, ec))) RemoveOrRaise(base);
    return;
  }
  std::vector<std::string> names;
  ListFolder(base, base, names, false, "");
  // With an empty keep list, DeleteExcept either returns true or raises, so its result is not
  // checked.
  for (auto it = names.rbegin(); it != names.rend(); ++it) DeleteExcept(Join(base, *it), {}, false);
}
