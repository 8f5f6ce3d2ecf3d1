/*
 * Implements the tessera-pack commands on top of TResourcePack. RunPackTool parses the arguments
 * into an Invocation and dispatches to Build, List, Extract or Verify. Each command writes results
 * to out and diagnostics to err, then returns 0, 1 or 2. Loading goes through LoadPack, which
 * installs a presenter on the machine's shell while the pack is read. Each dialog raised during
 * reading is turned into an error line and counted as a skipped item, and Verdict then turns that
 * outcome into an exit status.
 */
#include "PackTool.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>

#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

constexpr int kDone = 0;
constexpr int kBadPack = 1;
constexpr int kUsage = 2;

const char kUsageText[] =
    "usage: tessera-pack build FOLDER OUT.dat [--key HEX32]\n"
    "       tessera-pack list PACK [--key HEX32]\n"
    "       tessera-pack extract PACK FOLDER [--key HEX32]\n"
    "       tessera-pack verify PACK [--key HEX32]\n";

struct Invocation {
  std::string command;
  std::vector<std::string> operands;
  // Used whenever no --key option is given.
  TAesKey key = TCrypto::DefaultKey();
};

// Null after printing what is wrong.
std::optional<Invocation> Parse(const std::vector<std::string>& args, std::ostream& err) {
  Invocation inv;
  // args[0] is skipped. Options may appear anywhere: the first other argument is the command and
  // the rest are operands. A later --key replaces an earlier one.
  for (size_t i = 1; i < args.size(); ++i) {
    std::string hex;
    if (args[i] == "--key") {
      // A trailing --key with no value ends the scan, so the key chosen so far stays.
      if (i + 1 == args.size()) break;
      hex = args[++i];
    } else if (args[i].starts_with("--key=")) {
      hex = args[i].substr(6);
    } else if (inv.command.empty()) {
      inv.command = args[i];
      continue;
    } else {
      inv.operands.push_back(args[i]);
      continue;
    }
    // A key that cannot be parsed prints one line and ends parsing with null.
    try {
      inv.key = TCrypto::KeyFromHex(hex);
    } catch (const std::exception&) {
      err << "tessera-pack: the key must be 32 hexadecimal digits\n";
      return std::nullopt;
    }
  }
  // build and extract take two operands, while list and verify take one. For example, "list a.dat
  // b.dat" prints the usage.
  size_t want = inv.command == "build" || inv.command == "extract" ? 2 : 1;
  bool known = inv.command == "build" || inv.command == "extract" || inv.command == "list" || inv.command == "verify";
  if (!known || inv.operands.size() != want) {
    err << kUsageText;
    return std::nullopt;
  }
  return inv;
}

// Loads a pack file; per-item problems go to `err` as they are met.
struct Loaded {
  TResourcePack pack;
  size_t skipped = 0;
};

std::optional<Loaded> LoadPack(const std::string& file, const TAesKey& key, std::ostream& err) {
  std::error_code ec;
  // A missing pack is a file error, so callers return kUsage.
  if (!fs::is_regular_file(file, ec)) {
    err << "tessera-pack: " << file << ": no such pack file\n";
    return std::nullopt;
  }
  auto& shell = platform::Machine::Current().shell();
  // skipped is the number of dialogs recorded during this load and no others.
  size_t before = shell.dialogs().size();
  shell.SetPresenter([&](const platform::DialogRecord& d) { err << "tessera-pack: " << file << ": item skipped: " << d.text << "\n"; });
  Loaded loaded;
  try {
    loaded.pack = TResourcePack::CreateFromFile(file, key);
  } catch (const std::exception& e) {
    // The presenter captures file and err by reference, so it is removed on both paths before they
    // go out of scope.
    shell.SetPresenter(nullptr);
    err << "tessera-pack: " << file << ": " << e.what() << "\n";
    return std::nullopt;
  }
  shell.SetPresenter(nullptr);
  loaded.skipped = shell.dialogs().size() - before;
  return loaded;
}

// The verdict on a loaded pack: kDone, or kBadPack after saying why.
int Verdict(const std::string& file, const Loaded& loaded, std::ostream& err) {
  // A failed open takes priority over skipped items and reports how many items were read before it
  // failed.
  if (loaded.pack.LoadFailed) {
    err << "tessera-pack: " << file << ": cannot be opened: wrong key or damaged file (" << loaded.pack.LoadError
        << "); " << loaded.pack.Count() << " items read\n";
    return kBadPack;
  }
  if (loaded.skipped > 0) {
    err << "tessera-pack: " << file << ": damaged: " << loaded.skipped << " item(s) could not be read\n";
    return kBadPack;
  }
  return kDone;
}

uint64_t TotalBytes(const TResourcePack& pack) {
  uint64_t total = 0;
  // The sum of the item data sizes, not the size of the pack file.
  for (const TPackItem& item : pack.Items) total += item.Data.size();
  return total;
}

int Build(const Invocation& inv, std::ostream& out, std::ostream& err) {
  const std::string& folder = inv.operands[0];
  const std::string& target = inv.operands[1];
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) {
    err << "tessera-pack: " << folder << ": not a folder\n";
    return kUsage;
  }
  try {
    TResourcePack pack = TResourcePack::CreateFromFolder(folder);
    // Saved before file_size is read. The line reports both the raw total and the image size on
    // disk.
    pack.SaveToFile(target, inv.key);
    out << target << ": " << pack.Count() << " items, " << TotalBytes(pack) << " bytes, image "
        << fs::file_size(target) << " bytes\n";
  } catch (const std::exception& e) {
    err << "tessera-pack: " << e.what() << "\n";
    return kUsage;
  }
  return kDone;
}

int List(const Invocation& inv, std::ostream& out, std::ostream& err) {
  auto loaded = LoadPack(inv.operands[0], inv.key, err);
  if (!loaded) return kUsage;
  // Items are listed even from a bad pack, and Verdict decides the status afterwards.
  for (const TPackItem& item : loaded->pack.Items)
    out << item.Data.size() << "\t" << platform::Cp932ToUtf8(item.Name) << "\n";
  return Verdict(inv.operands[0], *loaded, err);
}

int Verify(const Invocation& inv, std::ostream& out, std::ostream& err) {
  auto loaded = LoadPack(inv.operands[0], inv.key, err);
  if (!loaded) return kUsage;
  int status = Verdict(inv.operands[0], *loaded, err);
  if (status == kDone)
    out << inv.operands[0] << ": OK, " << loaded->pack.Count() << " items, " << TotalBytes(loaded->pack)
        << " bytes\n";
  return status;
}

// True when `file`'s folder, links resolved, lies inside `root` (resolved).
bool StaysInside(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  // Links in the existing part of the folder are resolved, and any part that does not exist is
  // kept as written.
  fs::path parent = fs::weakly_canonical(file.parent_path(), ec);
  if (ec) return false;
  // root must be a prefix of parent component by component. For example, root /out accepts
  // /out/img but rejects /outside, because "out" and "outside" differ as components.
  auto [r, p] = std::mismatch(root.begin(), root.end(), parent.begin(), parent.end());
  return r == root.end();
}

int Extract(const Invocation& inv, std::ostream& out, std::ostream& err) {
  const std::string& folder = inv.operands[1];
  auto loaded = LoadPack(inv.operands[0], inv.key, err);
  if (!loaded) return kUsage;
  std::error_code ec;
  // Created first so that weakly_canonical can resolve the whole path.
  fs::create_directories(folder, ec);
  fs::path root = fs::weakly_canonical(folder, ec);
  if (ec || !fs::is_directory(root)) {
    err << "tessera-pack: " << folder << ": cannot make the folder\n";
    return kUsage;
  }
  // Decided before writing: a damaged pack still has its readable items written but ends with
  // status 1.
  int status = Verdict(inv.operands[0], *loaded, err);
  size_t written = 0;
  for (const TPackItem& item : loaded->pack.Items) {
    std::string shown = platform::Cp932ToUtf8(item.Name);
    std::string file = ItemFilePath(root.string(), item.Name);
    // An empty path from ItemFilePath is treated as a name that leads outside the folder.
    if (file.empty()) {
      err << "tessera-pack: item \"" << shown << "\" not written: its name leads outside " << folder << "\n";
      status = kBadPack;
      continue;
    }
    // Subfolders are made before the check so that StaysInside can resolve any links they pass
    // through. An existing link at the file itself is refused as well.
    fs::create_directories(fs::path(file).parent_path(), ec);
    if (!StaysInside(root, file) || fs::is_symlink(file, ec)) {
      err << "tessera-pack: item \"" << shown << "\" not written: a link leads outside " << folder << "\n";
      status = kBadPack;
      continue;
    }
    std::ofstream f(file, std::ios::binary | std::ios::trunc);
    f.write(item.Data.data(), static_cast<std::streamsize>(item.Data.size()));
    f.close();
    // Checked after close so that a failure while flushing also counts.
    if (!f) {
      err << "tessera-pack: item \"" << shown << "\" could not be written to " << file << "\n";
      status = kBadPack;
      continue;
    }
    ++written;
  }
  // The summary is printed whatever the status.
  out << folder << ": " << written << " of " << loaded->pack.Count() << " items written\n";
  return status;
}

}  // namespace

int RunPackTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  auto inv = Parse(args, err);
  if (!inv) return kUsage;
  if (inv->command == "build") return Build(*inv, out, err);
  if (inv->command == "list") return List(*inv, out, err);
  if (inv->command == "extract") return Extract(*inv, out, err);
  return Verify(*inv, out, err);
}
