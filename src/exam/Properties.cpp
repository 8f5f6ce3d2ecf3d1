/*
 * Keeps a key=value text file as a list of lines in memory: Load fills the list, GetValue,
 * SetValue and Remove find a line through IndexOfName, and Save writes the list back. Lookups take
 * the first line whose name matches, so a later duplicate loaded from disk is never read or
 * changed. Values under "examinee" pass through TCrypto on the way in and out, so the list and the
 * file hold only the scrambled form.
 */
#include "exam/Properties.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>

#include "content/CryptoUtils.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

namespace {
const char kExaminee[] = "examinee";
}

void TProperties::Load() {
  std::optional<std::string> read = platform::ReadWholeFile(FileName);
  if (!read) throw std::runtime_error("cannot open " + FileName);
  const std::string& text = *read;
  lines_.clear();
  size_t start = 0;
  // Splitting "a\r\nb\n" gives "a" and "b"; a final line ending adds no empty line, while "a\n\nb"
  // keeps the empty middle line.
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines_.push_back(text.substr(start, end - start));
    // CR LF, LF and a lone CR each end one line.
    if (end < text.size() && text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

void TProperties::Save() const {
  // A crash at any moment leaves either the old file or the new one whole:
  // the lines go to a sibling, which is flushed to disk and then renamed
  // over the file.
  std::string text;
  for (const auto& line : lines_) text += line + "\r\n";
  std::string sibling = FileName + ".new";
  int fd = ::open(sibling.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot create " + sibling);
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // A short write or a failed fsync still lets close run on the next line; either failure leaves
  // ok false, so the sibling is removed and the old file stays.
  bool ok = done == text.size() && ::fsync(fd) == 0;
  ok = ::close(fd) == 0 && ok;
  if (!ok || std::rename(sibling.c_str(), FileName.c_str()) != 0) {
    std::remove(sibling.c_str());
    throw std::runtime_error("cannot write " + FileName);
  }
}

int TProperties::IndexOfName(const std::string& key) const {
  for (size_t i = 0; i < lines_.size(); ++i) {
    // Only the text before the first "=" is the name; lines without "=" never match, and among
    // duplicates the first line wins.
    size_t eq = lines_[i].find('=');
    if (eq != std::string::npos && platform::SameText(std::string_view(lines_[i]).substr(0, eq), key))
      return static_cast<int>(i);
  }
  return -1;
}

std::string TProperties::GetValue(const std::string& key) const {
  int i = IndexOfName(key);
  if (i < 0) return {};
  // Everything after the first "=" is the value, so "k=a=b" gives "a=b".
  std::string value = lines_[i].substr(lines_[i].find('=') + 1);
  return platform::SameText(key, kExaminee) ? TCrypto::Unscramble(value) : value;
}

void TProperties::SetValue(const std::string& key, const std::string& value) {
  std::string stored = platform::SameText(key, kExaminee) ? TCrypto::Scramble(value) : value;
  int i = IndexOfName(key);
  if (stored.empty()) {
    if (i >= 0) lines_.erase(lines_.begin() + i);
  } else if (i >= 0) {
    lines_[i] = key + "=" + stored;
  } else {
    lines_.push_back(key + "=" + stored);
  }
}

void TProperties::Remove(const std::string& key) {
  int i = IndexOfName(key);
  if (i >= 0) lines_.erase(lines_.begin() + i);
}
