#pragma once
// IniFile: a settings file of sections and key=value lines, read and
// written the way the system's private-profile functions do it.
//
// Reading: section names and keys match without regard to case (ASCII
// letters), blanks around names and values are dropped, a value wrapped in a
// pair of matching quotes loses them, the first section of a name and the
// first key of a name in it count; an absent file, section or key gives the
// default (its trailing blanks dropped).
// Writing: the key's line in the section becomes "key=value" (the key keeps
// its spelling in the file); a new key goes after the section's last entry;
// a new section is added at the end of the file; a missing file is created.
// Every other line stays as it is. The file is replaced whole: a failed
// write leaves the old file untouched.
//
// Lines end in CR LF when written; LF, CR LF and a lone CR are read as line
// ends. Text is taken and given as bytes (UTF-8 in this program).
//
// The file is read at every call; nothing is cached. Thread: any, but two
// writers of one file must not overlap.

#include <string>

namespace platform {

class IniFile {
 public:
  explicit IniFile(std::string path) : path_(std::move(path)) {}

  const std::string& path() const { return path_; }

  std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
  // Raises std::runtime_error when the file cannot be written.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);

 private:
  std::string path_;
};

}  // namespace platform
