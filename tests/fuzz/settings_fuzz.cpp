// The settings file and the property files ("answer.txt", "property.txt",
// "envcheck.txt"): the fuzzer gives the file's bytes and a section, key and
// value to write. Properties: reading never throws; a written value reads
// back as written; every other key keeps its value; a property file saved
// and loaded again has the same lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>

#include "FuzzSupport.h"
#include "exam/Properties.h"
#include "platform/IniFile.h"
#include "platform/Text.h"

namespace {

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool Plain(const std::string& s, const char* refused) {
  return !s.empty() && s.find_first_of(refused) == std::string::npos && s.front() > ' ' && s.back() > ' ';
}

void CheckIniFile(const std::string& bytes, const std::string& section, const std::string& key,
                  const std::string& other, const std::string& value) {
  const std::string path = tessera_fuzz::Folder() + "/settings.ini";
  WriteFile(path, bytes);
  platform::IniFile ini(path);
  std::string before;
  FUZZ_NO_THROW(before = ini.ReadString(section, other, "default"));
  // Names and values the file can hold as they are: no line breaks, no
  // brackets or "=" in names, no blanks or quotes around them.
  if (!Plain(section, "[]\r\n\"'") || !Plain(key, "=[]\r\n\"'") || !Plain(value, "\r\n\"'")) return;
  FUZZ_NO_THROW(ini.WriteString(section, key, value));
  FUZZ_CHECK(ini.ReadString(section, key, "default") == value);
  if (!platform::SameText(key, other)) FUZZ_CHECK(ini.ReadString(section, other, "default") == before);
}

void CheckProperties(const std::string& bytes, const std::string& key, const std::string& value) {
  const std::string path = tessera_fuzz::Folder() + "/property.txt";
  WriteFile(path, bytes);
  TProperties props(path);
  FUZZ_NO_THROW(props.Load());
  auto lines = props.Lines();
  FUZZ_NO_THROW(props.Save());
  FUZZ_NO_THROW(props.Load());
  FUZZ_CHECK(props.Lines() == lines);
  if (key.empty() || key.find_first_of("=\r\n") != std::string::npos || value.find_first_of("\r\n") != std::string::npos)
    return;
  // An empty value removes the key's first line only (a second line with
  // the same key then gives its own value).
  auto set = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    size_t eq = line.find('=');
    return eq != std::string::npos && platform::SameText(std::string_view(line).substr(0, eq), key);
  });
  props.SetValue(key, value);
  FUZZ_NO_THROW(props.Save());
  TProperties again(path);
  FUZZ_NO_THROW(again.Load());
  // The examinee's name is stored scrambled, so even an empty one is a line.
  if (!value.empty() || platform::SameText(key, "examinee")) {
    FUZZ_CHECK(again.GetValue(key) == value);
  } else {
    if (set != lines.end()) lines.erase(set);
    FUZZ_CHECK(again.Lines() == lines);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  std::string section = in.ConsumeRandomLengthString(32);
  std::string key = in.ConsumeRandomLengthString(32);
  std::string other = in.ConsumeRandomLengthString(32);
  std::string value = in.ConsumeRandomLengthString(64);
  std::string bytes = in.ConsumeRemainingBytesAsString();
  CheckIniFile(bytes, section, key, other, value);
  CheckProperties(bytes, key, value);
  return 0;
}
