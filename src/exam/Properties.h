#pragma once
// TProperties: a key=value text file bound to a path ("answer.txt",
// "envcheck.txt", "property.txt" of the result folder). Keys match without
// regard to case and have at most one line each; an empty value removes the
// line. The "examinee" value is kept scrambled on disk.
//
// Thread: user-interface thread.

#include <string>
#include <vector>

class TProperties {
 public:
  // Binds the path; nothing is read.
  explicit TProperties(std::string file_name) : FileName(std::move(file_name)) {}

  // Replaces the lines with the file's lines. Raises when the file cannot be read.
  void Load();
  // Writes every line, CR LF ended, creating or replacing the file. Raises on failure.
  void Save() const;

  std::string GetValue(const std::string& key) const;
  void SetValue(const std::string& key, const std::string& value);
  // Deletes the key's line, if there is one (in memory; "examinee" too).
  void Remove(const std::string& key);

  const std::vector<std::string>& Lines() const { return lines_; }
  // Removes every line (in memory).
  void Clear() { lines_.clear(); }

  const std::string FileName;

 private:
  // Index of the key's line, or -1.
  int IndexOfName(const std::string& key) const;

  std::vector<std::string> lines_;
};
