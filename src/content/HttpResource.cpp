#include "content/HttpResource.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <utility>

#include "content/HttpClient.h"
#include "content/ResourcePack.h"
#include "log/Logger.h"
#include "platform/WholeFile.h"

THttpResources* HttpResources = nullptr;

namespace fs = std::filesystem;

namespace {

const char kAgent[] = "REV Eruvor";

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

static_assert(std::endian::native == std::endian::little, "words are compared from their first byte");

uint64_t LoadWord(const char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Eight bytes with the ASCII capitals among them folded to lower case.
uint64_t FoldWord(uint64_t w) {
  constexpr uint64_t kHigh = 0x8080808080808080u, kLow = 0x7F7F7F7F7F7F7F7Fu;
  uint64_t from_a = (w & kLow) + 0x3F3F3F3F3F3F3F3Fu;  // high bit: at least 'A'
  uint64_t past_z = (w & kLow) + 0x2525252525252525u;  // high bit: beyond 'Z'
  uint64_t capital = ~w & from_a & ~past_z & kHigh;
  return w | capital >> 2;
}

// The order of platform::CompareText (ASCII letters folded, then unsigned
// bytes, a prefix first), eight bytes at a time: lookups and the install's
// sort spend most of their time comparing paths, and a request's lookup
// calls it a dozen times, inline.
[[gnu::always_inline]] inline int ComparePaths(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size()), i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t x = FoldWord(LoadWord(a.data() + i)), y = FoldWord(LoadWord(b.data() + i));
    if (x == y) continue;
    int shift = std::countr_zero(x ^ y) & ~7;
    return (x >> shift & 0xFF) < (y >> shift & 0xFF) ? -1 : 1;
  }
  for (; i < n; ++i) {
    auto x = static_cast<unsigned char>(Fold(a[i])), y = static_cast<unsigned char>(Fold(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// An item of a pack being installed, by its index in the pack, with 8 bytes
// of its name, folded as CompareText folds them, as its sort key: the sort
// orders numbers and never compares names.
struct SortKey {
  uint64_t key;
  uint32_t item;
};

// How many bytes from `from` on the names of keys [first, last) share,
// ignoring case. No name may be shorter than `from`.
size_t SharedBytes(const std::vector<TPackItem>& items, std::vector<SortKey>::const_iterator first,
                   std::vector<SortKey>::const_iterator last, size_t from) {
  if (first == last) return 0;
  std::string_view model = items[first->item].Name;
  size_t n = model.size() - from;
  for (auto k = first; k != last && n > 0; ++k) {
    std::string_view name = items[k->item].Name.substr(from);
    n = std::min(n, name.size());
    size_t i = 0;
    while (i < n && Fold(name[i]) == Fold(model[from + i])) ++i;
    n = i;
  }
  return n;
}

// A stable sort of the keys by their 64-bit key, eleven bits at a time from
// the lowest: linear in the number of items, where a comparison sort of a
// million scattered names spent most of the install. Bits that all keys
// share cost no pass.
void RadixSort(std::vector<SortKey>& keys) {
  constexpr int kBits = 11;
  constexpr uint64_t kMask = (1u << kBits) - 1;
  std::vector<SortKey> spare(keys.size());
  std::vector<size_t> count(size_t{1} << kBits);
  for (int shift = 0; shift < 64; shift += kBits) {
    std::fill(count.begin(), count.end(), 0);
    for (const SortKey& k : keys) ++count[k.key >> shift & kMask];
    if (std::find(count.begin(), count.end(), keys.size()) != count.end()) continue;
    size_t at = 0;
    for (size_t& c : count) at += std::exchange(c, at);
    for (const SortKey& k : keys) spare[count[k.key >> shift & kMask]++] = k;
    keys.swap(spare);
  }
}

// The 8 bytes of a name from `at` on, folded, as one number that orders as
// they do; past the end counts as 0, the lowest byte.
uint64_t KeyAt(std::string_view name, size_t at) {
  uint64_t key = 0;
  for (size_t k = at; k < at + 8; ++k) key = key << 8 | (k < name.size() ? static_cast<unsigned char>(Fold(name[k])) : 0u);
  return key;
}

// Sorts keys[from, to) stably by key: by radix when the run is long enough
// to pay for the counting passes.
void SortByKey(std::vector<SortKey>& keys, size_t from, size_t to) {
  auto first = keys.begin() + static_cast<ptrdiff_t>(from), last = keys.begin() + static_cast<ptrdiff_t>(to);
  if (to - from < 256) {
    std::stable_sort(first, last, [](const SortKey& a, const SortKey& b) { return a.key < b.key; });
    return;
  }
  std::vector<SortKey> run(first, last);
  RadixSort(run);
  std::copy(run.begin(), run.end(), first);
}

// A run of sorted keys whose names agree, folded and padded with 0, on
// their first `depth` bytes.
struct Run {
  size_t from, to, depth;
};

// Orders a run by the rest of its names without comparing names whole, so
// that the install stays linear in the names' bytes however long the
// stretches they share. Names that end within the agreed bytes go first,
// shortest first (they differ from the others only by a missing tail); the
// rest are keyed by their 8 bytes after the stretch they all share, and
// each group of equal keys is a new run.
void RefineRun(const std::vector<TPackItem>& items, std::vector<SortKey>& keys, Run run, std::vector<Run>& pending) {
  auto first = keys.begin() + static_cast<ptrdiff_t>(run.from), last = keys.begin() + static_cast<ptrdiff_t>(run.to);
  auto ended = [&](const SortKey& k) { return items[k.item].Name.size() <= run.depth; };
  auto rest = std::stable_partition(first, last, ended);
  std::stable_sort(first, rest, [&](const SortKey& a, const SortKey& b) {
    return items[a.item].Name.size() < items[b.item].Name.size();
  });
  if (last - rest < 2) return;
  // A stretch that all the rest share is stepped over in one pass.
  size_t depth = run.depth + SharedBytes(items, rest, last, run.depth);
  for (auto k = rest; k != last; ++k) k->key = KeyAt(items[k->item].Name, depth);
  size_t from = static_cast<size_t>(rest - keys.begin());
  SortByKey(keys, from, run.to);
  for (size_t i = from, j; i < run.to; i = j) {
    for (j = i + 1; j < run.to && keys[j].key == keys[i].key;) ++j;
    if (j - i > 1) pending.push_back({i, j, depth + 8});
  }
}

// The pack's items in the order of CompareText of their names, pack order
// breaking ties: all of them one run that agrees on no byte yet, refined
// until every run is of names equal but for case.
std::vector<SortKey> SortedItems(const std::vector<TPackItem>& items) {
  std::vector<SortKey> keys;
  keys.reserve(items.size());
  for (uint32_t i = 0; i < items.size(); ++i) keys.push_back({0, i});
  std::vector<Run> pending{{0, keys.size(), 0}};
  while (!pending.empty()) {
    Run run = pending.back();
    pending.pop_back();
    RefineRun(items, keys, run, pending);
  }
  return keys;
}

}  // namespace

std::vector<THttpResources::TEntry>::const_iterator THttpResources::LowerBound(std::string_view path) const {
  return std::lower_bound(Table.begin(), Table.end(), path,
                          [](const TEntry& entry, std::string_view p) { return ComparePaths(entry.Path, p) < 0; });
}

namespace {

constexpr uint32_t kNoEntry = UINT32_MAX;

// A hash of the path with ASCII letters folded, eight bytes at a time.
uint64_t FoldedHash(std::string_view s) {
  constexpr uint64_t kMul = 0x9E3779B97F4A7C15u;
  uint64_t h = s.size() * kMul;
  size_t i = 0;
  for (; i + 8 <= s.size(); i += 8) h = (h ^ FoldWord(LoadWord(s.data() + i))) * kMul;
  uint64_t tail = 0;
  std::memcpy(&tail, s.data() + i, s.size() - i);
  h = (h ^ FoldWord(tail)) * kMul;
  return h ^ h >> 32;
}

}  // namespace

void THttpResources::BuildIndex() const {
  size_t slots = 16;
  while (slots < 2 * Table.size()) slots *= 2;
  Index.assign(slots, kNoEntry);
  const size_t mask = slots - 1;
  for (uint32_t at = 0; at < Table.size(); ++at) {
    size_t slot = FoldedHash(Table[at].Path) & mask;
    while (Index[slot] != kNoEntry) slot = (slot + 1) & mask;
    Index[slot] = at;
  }
  IndexStale = false;
}

const THttpResources::TEntry* THttpResources::Find(std::string_view path) const {
  if (IndexStale) BuildIndex();
  const size_t mask = Index.size() - 1;
  for (size_t slot = FoldedHash(path) & mask; Index[slot] != kNoEntry; slot = (slot + 1) & mask) {
    const TEntry& entry = Table[Index[slot]];
    if (entry.Path.size() == path.size() && ComparePaths(entry.Path, path) == 0) return &entry;
  }
  return nullptr;
}

bool THttpResources::Exists(std::string_view path) const { return Find(path) != nullptr; }

std::optional<platform::SharedBytes> THttpResources::Get(std::string_view path) const {
  const TEntry* entry = Find(path);
  if (!entry) return std::nullopt;
  return platform::SharedBytes(Blocks[entry->BytesBlock], entry->Bytes);
}

void THttpResources::Put(std::string_view path, std::string_view bytes) {
  TResourcePack pack;
  pack.AddItem(path, bytes);
  Install(pack);
}

void THttpResources::Install(const TResourcePack& pack) {
  // Sorting the pack's items once and merging them into the table keeps the
  // install linear in the pack's size; inserting item by item was quadratic.
  const auto first_block = static_cast<uint32_t>(Blocks.size());
  Blocks.insert(Blocks.end(), pack.Blocks.begin(), pack.Blocks.end());
  const std::vector<TPackItem>& items = pack.Items;
  std::vector<SortKey> order = SortedItems(items);
  auto same = [&](const SortKey& a, const SortKey& b) {
    return a.key == b.key && ComparePaths(items[a.item].Name, items[b.item].Name) == 0;
  };
  std::vector<TEntry> merged;
  merged.reserve(Table.size() + order.size());
  auto old = Table.begin();
  for (size_t i = 0, j; i < order.size(); i = j) {
    // The items are read in sorted order, scattered over the pack's list.
    if (i + 16 < order.size()) __builtin_prefetch(&items[order[i + 16].item]);
    // A run of items with one path: the first spelling stays (as a put into
    // the table keeps it), the last item's bytes win.
    for (j = i + 1; j < order.size() && same(order[i], order[j]);) ++j;
    const TPackItem& first = items[order[i].item];
    const TPackItem& last = items[order[j - 1].item];
    TEntry entry{first.Name, last.Data, first_block + first.Block, first_block + last.Block};
    while (old != Table.end() && ComparePaths(old->Path, entry.Path) < 0) merged.push_back(*old++);
    if (old != Table.end() && ComparePaths(old->Path, entry.Path) == 0) {
      // The table's spelling stays; the same spelling is taken from the pack,
      // so that the old block need not be kept for it.
      if (old->Path != entry.Path) entry.Path = old->Path, entry.PathBlock = old->PathBlock;
      ++old;
    }
    merged.push_back(entry);
  }
  merged.insert(merged.end(), old, Table.end());
  Table = std::move(merged);
  IndexStale = true;
  DropUnusedBlocks();
}

void THttpResources::DropUnusedBlocks() {
  enum : uint8_t { kBytes = 1, kPath = 2 };
  std::vector<uint8_t> use(Blocks.size(), 0);
  for (const TEntry& entry : Table) {
    use[entry.BytesBlock] |= kBytes;
    use[entry.PathBlock] |= kPath;
  }
  bool path_only = std::find(use.begin(), use.end(), kPath) != use.end();
  if (!path_only && std::find(use.begin(), use.end(), 0) == use.end()) return;

  std::vector<uint32_t> index(Blocks.size(), 0);
  std::vector<std::shared_ptr<const std::string>> kept;
  for (size_t b = 0; b < Blocks.size(); ++b) {
    if (!(use[b] & kBytes)) continue;
    index[b] = static_cast<uint32_t>(kept.size());
    kept.push_back(std::move(Blocks[b]));
  }
  std::string names;
  if (path_only) {
    for (const TEntry& entry : Table)
      if (use[entry.PathBlock] == kPath) names.append(entry.Path);
    kept.push_back(std::make_shared<const std::string>(std::move(names)));
  }
  const auto names_block = static_cast<uint32_t>(kept.size() - 1);
  size_t at = 0;
  for (TEntry& entry : Table) {
    if (use[entry.PathBlock] == kPath) {
      entry.Path = std::string_view(*kept.back()).substr(at, entry.Path.size());
      at += entry.Path.size();
      entry.PathBlock = names_block;
    } else {
      entry.PathBlock = index[entry.PathBlock];
    }
    entry.BytesBlock = index[entry.BytesBlock];
  }
  Blocks = std::move(kept);
}

TPackLocation THttpResources::Locate(const std::string& location) const {
  return ResolvePackLocation(location, ProgramFolder, TempFolder);
}

bool THttpResources::Load(const std::string& location, const TAesKey& key, const std::string& session_id) {
  LoadFailure.clear();
  TPackLocation where = Locate(location);
  try {
    if (where.Kind == TPackLocation::kUrl) return LoadFromUrl(where.Where, key, session_id);
    if (where.Kind == TPackLocation::kMissing) throw std::runtime_error("not found");
    TResourcePack pack = TResourcePack::CreateFromFile(where.Where, key);
    NoteDamage(pack, LoadFailure);
    Install(std::move(pack));
    return true;
  } catch (const std::exception& e) {
    LoadFailure = e.what();
    LogWrite("THttpResources.Load(E): " + where.Where + " " + e.what());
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
  if (!platform::WriteWholeFile(file, image)) throw std::runtime_error("cannot write " + file);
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
  std::erase_if(Table, [&](const TEntry& entry) { return entry.Path.starts_with(prefix); });
  IndexStale = true;
  DropUnusedBlocks();
}

std::vector<std::string> THttpResources::List(const std::string& prefix) const {
  std::vector<std::string> names;
  if (prefix.empty()) return names;
  std::string folder = prefix;
  if (folder.back() != '/') folder += '/';
  if (folder.front() == '/') folder.erase(0, 1);
  for (auto it = LowerBound(folder); it != Table.end() && it->Path.starts_with(folder); ++it)
    names.emplace_back(it->Path);
  return names;
}

void THttpResources::SaveItemToFile(const std::string& path, const std::string& file_name) const {
  const TEntry* entry = Find(path);
  if (!platform::WriteWholeFile(file_name, entry ? entry->Bytes : std::string_view()))
    throw std::runtime_error("cannot write " + file_name);
  if (!entry) throw std::runtime_error("resource not found: " + path);
}
