#include "platform/IniFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/Text.h"
#include "platform/WholeFile.h"

namespace platform {

namespace {

const std::string_view kBom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view s) {
  size_t begin = s.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t") - begin + 1);
}

// The file's lines without their line ends; a leading byte-order mark is
// kept apart so that it neither hides the first line nor gets lost.
struct Text {
  std::string bom;
  std::vector<std::string> lines;
};

Text ReadText(const std::string& path) {
  Text text;
  std::optional<std::string> bytes = ReadWholeFile(path);
  if (!bytes) return text;
  std::string_view all = *bytes;
  if (all.substr(0, kBom.size()) == kBom) {
    text.bom = kBom;
    all.remove_prefix(kBom.size());
  }
  while (!all.empty()) {
    size_t end = all.find_first_of("\r\n");
    text.lines.emplace_back(all.substr(0, end));
    if (end == std::string_view::npos) break;
    size_t next = end + (all.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    all.remove_prefix(next);
  }
  return text;
}

// The name a "[name]" line opens, or nothing for any other line.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trim(line);
  if (line.empty() || line.front() != '[') return std::nullopt;
  size_t close = line.find(']');
  return Trim(line.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
}

// The key of a "key=value" line, or nothing for a line without "=".
std::optional<std::string_view> KeyOf(std::string_view line) {
  size_t eq = line.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return Trim(line.substr(0, eq));
}

// The lines of a section: [begin, end) after its header line.
struct Span {
  bool found = false;
  size_t begin = 0, end = 0;
};

Span FindSection(const std::vector<std::string>& lines, std::string_view section) {
  Span span;
  for (size_t i = 0; i < lines.size(); ++i) {
    auto name = SectionOf(lines[i]);
    if (!name) continue;
    if (span.found) {
      span.end = i;
      return span;
    }
    if (SameText(*name, section)) span = {true, i + 1, lines.size()};
  }
  return span;
}

// The index of the key's line in the span, or -1.
long FindKey(const std::vector<std::string>& lines, const Span& span, std::string_view key) {
  for (size_t i = span.begin; i < span.end; ++i) {
    auto name = KeyOf(lines[i]);
    if (name && SameText(*name, key)) return static_cast<long>(i);
  }
  return -1;
}

std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
    return value.substr(1, value.size() - 2);
  return value;
}

// Writes the bytes to a sibling, flushes them to disk and renames the sibling
// over the file, so that a crash or a full disk leaves the old file whole.
void ReplaceFile(const std::string& path, const std::string& bytes) {
  std::string sibling = path + ".tmp";
  int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  const char* p = bytes.data();
  size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    p += n;
    left -= static_cast<size_t>(n);
  }
  bool written = left == 0 && ::fsync(fd) == 0;
  if (::close(fd) != 0) written = false;
  if (written && std::rename(sibling.c_str(), path.c_str()) == 0) return;
  std::remove(sibling.c_str());
  throw std::runtime_error("cannot write " + path);
}

}  // namespace

std::string IniFile::ReadString(const std::string& section, const std::string& key, const std::string& def) const {
  Text text = ReadText(path_);
  Span span = FindSection(text.lines, Trim(section));
  long line = span.found ? FindKey(text.lines, span, Trim(key)) : -1;
  if (line < 0) return std::string(def.substr(0, def.find_last_not_of(' ') + 1));
  const std::string& found = text.lines[line];
  return std::string(Unquote(Trim(std::string_view(found).substr(found.find('=') + 1))));
}

void IniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
  Text text = ReadText(path_);
  std::vector<std::string>& lines = text.lines;
  std::string name(Trim(key));
  Span span = FindSection(lines, Trim(section));
  if (!span.found) {
    lines.push_back("[" + std::string(Trim(section)) + "]");
    lines.push_back(name + "=" + value);
  } else if (long at = FindKey(lines, span, name); at >= 0) {
    lines[at] = std::string(*KeyOf(lines[at])) + "=" + value;
  } else {
    // After the section's last entry, before the blank lines that end it.
    size_t insert = span.end;
    while (insert > span.begin && Trim(lines[insert - 1]).empty()) --insert;
    lines.insert(lines.begin() + static_cast<long>(insert), name + "=" + value);
  }
  std::string bytes = text.bom;
  for (const auto& line : lines) bytes += line + "\r\n";
  ReplaceFile(path_, bytes);
}

}  // namespace platform
