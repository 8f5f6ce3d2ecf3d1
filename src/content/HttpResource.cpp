#include "content/HttpResource.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

#include "platform/Text.h"

THttpResources* HttpResources = nullptr;

namespace {
bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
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

void THttpResources::Put(const std::string& path, const std::string& bytes) {
  auto pos = Table.begin() + (LowerBound(path) - Table.cbegin());
  if (pos != Table.end() && platform::CompareText(pos->first, path) == 0) {
    pos->second = bytes;
    return;
  }
  Table.insert(pos, {path, bytes});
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
