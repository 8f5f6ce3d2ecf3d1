#include "content/HttpResource.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "content/HttpClient.h"
#include "content/ResourcePack.h"
#include "log/Logger.h"
#include "platform/Text.h"

THttpResources* HttpResources = nullptr;

namespace fs = std::filesystem;

bool IsHttpUrl(const std::string& url) {
  std::string head = platform::LowerAscii(url.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

namespace {

const char kAgent[] = "REV Eruvor";
const char kLocalScheme[] = "local://";

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// What a failed download means to a person: the server's status, or what
// kept the transfer from getting one.
std::string DownloadFailure(const THttpClient& client) {
  if (client.StatusCode > 0) return "HTTP " + std::to_string(client.StatusCode);
  static const std::pair<const char*, const char*> kReasons[] = {
      {"800C0004", "connection refused"},   {"800C0005", "host not found"},
      {"800C000B", "connection timed out"}, {"800C0002", "invalid URL"},
      {"800C000D", "unknown protocol"},     {"800C000E", "security problem"},
  };
  for (const auto& [code, reason] : kReasons)
    if (client.StopResult == code) return reason;
  return "download failed (" + client.StopResult + ")";
}

// A pack that could not be read whole is noted as wrong key or damage.
void NoteDamage(const TResourcePack& pack, std::string& failure) {
  if (pack.LoadFailed) failure = "wrong key or damaged pack (" + pack.LoadError + ")";
}

char Fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// An item of a pack being installed, with the first 8 bytes in which the
// names differ, folded as CompareText folds them: most comparisons of a sort
// end at the key and never touch the names.
struct SortEntry {
  uint64_t key;
  std::string_view name;
  TPackItem* item;
};

// Length of the prefix that every name shares, ignoring case.
size_t SharedPrefix(const std::vector<TPackItem>& items) {
  if (items.empty()) return 0;
  std::string_view first = items.front().Name;
  size_t n = first.size();
  for (const TPackItem& item : items) {
    n = std::min(n, item.Name.size());
    size_t i = 0;
    while (i < n && Fold(item.Name[i]) == Fold(first[i])) ++i;
    n = i;
  }
  return n;
}

// The pack's items sorted by CompareText of their names, pack order breaking
// ties (the items lie in pack order in memory).
std::vector<SortEntry> SortedItems(std::vector<TPackItem>& pack_items) {
  size_t skip = SharedPrefix(pack_items);
  std::vector<SortEntry> items;
  items.reserve(pack_items.size());
  for (TPackItem& item : pack_items) {
    uint64_t key = 0;
    for (size_t i = 0; i < 8; ++i) {
      // Past the end counts as 0, the lowest byte: a shorter name sorts first.
      size_t at = skip + i;
      key = key << 8 | (at < item.Name.size() ? static_cast<unsigned char>(Fold(item.Name[at])) : 0u);
    }
    items.push_back({key, item.Name, &item});
  }
  std::sort(items.begin(), items.end(), [](const SortEntry& a, const SortEntry& b) {
    if (a.key != b.key) return a.key < b.key;
    int c = platform::CompareText(a.name, b.name);
    return c != 0 ? c < 0 : a.item < b.item;
  });
  return items;
}

}  // namespace

std::vector<std::pair<std::string, std::string>>::const_iterator THttpResources::LowerBound(
    const std::string& path) const {
  return std::lower_bound(Table.begin(), Table.end(), path,
                          [](const auto& entry, const std::string& p) { return platform::CompareText(entry.first, p) < 0; });
}

bool THttpResources::Exists(const std::string& path) const { return Get(path) != nullptr; }

const std::string* THttpResources::Get(const std::string& path) const {
  auto it = LowerBound(path);
  if (it == Table.end() || platform::CompareText(it->first, path) != 0) return nullptr;
  return &it->second;
}

void THttpResources::Put(const std::string& path, const std::string& bytes) { Put(path, std::string(bytes)); }

void THttpResources::Put(const std::string& path, std::string&& bytes) {
  auto pos = Table.begin() + (LowerBound(path) - Table.cbegin());
  if (pos != Table.end() && platform::CompareText(pos->first, path) == 0) {
    pos->second = std::move(bytes);
    return;
  }
  Table.insert(pos, {path, std::move(bytes)});
}

void THttpResources::Install(const TResourcePack& pack) {
  TResourcePack copy = pack;
  Install(std::move(copy));
}

void THttpResources::Install(TResourcePack&& pack) {
  // Sorting the pack's items once and merging them into the table keeps a
  // large pack at O(n log n); inserting item by item was quadratic.
  std::vector<SortEntry> items = SortedItems(pack.Items);
  auto less = [](const SortEntry& a, const SortEntry& b) {
    return a.key != b.key ? a.key < b.key : platform::CompareText(a.name, b.name) < 0;
  };
  std::vector<std::pair<std::string, std::string>> merged;
  merged.reserve(Table.size() + items.size());
  auto old = Table.begin();
  for (size_t i = 0, j; i < items.size(); i = j) {
    // A run of items with one path: the first spelling stays (as a put into
    // the table keeps it), the last item's bytes win.
    for (j = i + 1; j < items.size() && !less(items[i], items[j]);) ++j;
    std::string& name = items[i].item->Name;
    std::string& data = items[j - 1].item->Data;
    while (old != Table.end() && platform::CompareText(old->first, name) < 0) merged.push_back(std::move(*old++));
    if (old != Table.end() && platform::CompareText(old->first, name) == 0) {
      merged.emplace_back(std::move(old->first), std::move(data));
      ++old;
    } else {
      merged.emplace_back(std::move(name), std::move(data));
    }
  }
  std::move(old, Table.end(), std::back_inserter(merged));
  Table = std::move(merged);
}

bool THttpResources::Load(const std::string& url, const TAesKey& key, const std::string& session_id) {
  LoadFailure.clear();
  try {
    if (IsHttpUrl(url)) return LoadFromUrl(url, key, session_id);
    std::string path = url;
    if (StartsWith(url, kLocalScheme)) {
      if (TempFolder.empty()) throw std::runtime_error("no temp folder for " + url);
      path = TempFolder + "/" + url.substr(std::strlen(kLocalScheme));
    }
    TResourcePack pack = TResourcePack::CreateFromFile(path, key);
    NoteDamage(pack, LoadFailure);
    Install(std::move(pack));
    return true;
  } catch (const std::exception& e) {
    LoadFailure = e.what();
    LogWrite("THttpResources.Load(E): " + url + " " + e.what());
    return false;
  }
}

bool THttpResources::LoadFromUrl(const std::string& url, const TAesKey& key, const std::string& session_id) {
  THttpClient client;
  client.UserAgent = kAgent;
  if (!session_id.empty()) client.ExtraHeaders = "X-SID: " + session_id + "\r\n";
  client.SendRequest(url, "GET", "");
  if (client.StatusCode != 200) {
    LoadFailure = DownloadFailure(client);
    return false;
  }
  std::string image = client.Response ? std::move(*client.Response) : std::string();
  client.Response.reset();
  KeepDownloadCopy(url, image);
  TResourcePack pack = TResourcePack::CreateFromStream(std::move(image), key);
  NoteDamage(pack, LoadFailure);
  Install(std::move(pack));
  return true;
}

void THttpResources::KeepDownloadCopy(const std::string& url, const std::string& image) const {
  // The copy mirrors the URL's path below the temp folder: "http://host/a/b/p.dat"
  // becomes TempFolder/a/b/p.dat. A path that would lead out of the folder
  // gets no copy.
  size_t path_start = url.find('/', 8);
  if (TempFolder.empty() || path_start == std::string::npos) return;
  std::string file = FileBelow(TempFolder, std::string_view(url).substr(path_start + 1));
  if (file.empty() || url.back() == '/') return;
  fs::create_directories(fs::path(file).parent_path());
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(image.data(), static_cast<std::streamsize>(image.size()));
  out.close();
  if (!out) throw std::runtime_error("cannot write " + file);
}

bool THttpResources::LoadFromFolder(const std::string& folder) {
  LoadFailure.clear();
  try {
    Install(TResourcePack::CreateFromFolder(folder));
    return true;
  } catch (const std::exception& e) {
    LoadFailure = e.what();
    LogWrite("THttpResources.LoadFromFolder(E): " + folder + " " + e.what());
    return false;
  }
}

void THttpResources::Clear(const std::string& prefix) {
  if (prefix.empty()) {
    Table.clear();
    return;
  }
  std::erase_if(Table, [&](const auto& entry) { return StartsWith(entry.first, prefix); });
}

std::vector<std::string> THttpResources::List(const std::string& prefix) const {
  std::vector<std::string> names;
  if (prefix.empty()) return names;
  std::string folder = prefix;
  if (folder.back() != '/') folder += '/';
  if (folder.front() == '/') folder.erase(0, 1);
  for (auto it = LowerBound(folder); it != Table.end() && StartsWith(it->first, folder); ++it)
    names.push_back(it->first);
  return names;
}

void THttpResources::SaveItemToFile(const std::string& path, const std::string& file_name) const {
  std::ofstream out(file_name, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot create " + file_name);
  const std::string* bytes = Get(path);
  if (!bytes) throw std::runtime_error("resource not found: " + path);
  out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
  out.flush();
  if (!out) throw std::runtime_error("cannot write " + file_name);
}
