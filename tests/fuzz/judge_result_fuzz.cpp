// The marking result file a judge script leaves in the result folder: code
// page 932 lines "name=value" or "name", ended by a line "#". The input is
// the file's bytes.
// Properties: no exception leaves the reader; the reply is "null" or a JSON
// object text the page can parse (valid UTF-8 included); it is "null"
// whenever no line is "#" or the text holds "FileOpen Error"; an object has
// at most one item per line before the "#"; and every plain line there (a
// name and a value of letters, digits, "_", "." and "-") gives its item, in
// order, with the name as written and the value lower-cased: true, false,
// null and numbers as JSON values, any other word as a string, a lone name
// as the string "error".
#include <cctype>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "FuzzSupport.h"
#include "marking/Marker.h"
#include "platform/Text.h"

namespace {

using Item = std::pair<std::string, nlohmann::json>;

// The lines of the file as a judge script means them: CR LF and a lone CR
// end a line as LF does.
std::vector<std::string> Lines(std::string text) {
  for (size_t at = 0; (at = text.find('\r', at)) != std::string::npos;)
    text.replace(at, at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1, "\n");
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool Word(const std::string& s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!std::isalnum(c) && c != '_' && c != '.' && c != '-') return false;
  return true;
}

// The item a plain line must give, or false for a line that is not plain.
bool PlainItem(const std::string& line, Item& item) {
  size_t eq = line.find('=');
  std::string name = line.substr(0, eq);
  if (!Word(name)) return false;
  if (eq == std::string::npos) {
    item = {name, "error"};
    return true;
  }
  std::string value = platform::LowerAscii(line.substr(eq + 1));
  if (!Word(value)) return false;
  nlohmann::json parsed = nlohmann::json::parse(value, nullptr, false);
  item = {name, !parsed.is_discarded() && parsed.is_primitive() ? parsed : nlohmann::json(value)};
  return true;
}

// The object's items in the order of the text (a JSON object read back
// would merge repeated names).
std::vector<Item> ReplyItems(const std::string& reply) {
  std::vector<Item> items;
  std::string key;
  nlohmann::json object = nlohmann::json::parse(
      reply,
      [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& value) {
        if (depth == 1 && event == nlohmann::json::parse_event_t::key) key = value.get<std::string>();
        if (depth == 1 && event == nlohmann::json::parse_event_t::value) {
          FUZZ_CHECK(value.is_primitive());
          items.emplace_back(key, value);
        }
        return true;
      },
      false);
  FUZZ_CHECK(!object.is_discarded() && object.is_object());
  return items;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TMarkControl marker;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string path = tessera_fuzz::Folder() + "/a.txt";
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  std::string reply;
  FUZZ_NO_THROW(reply = marker.GenResultString(path));

  std::vector<std::string> lines = Lines(text);
  size_t end = 0;
  while (end < lines.size() && lines[end] != "#") ++end;
  if (end == lines.size() || text.find("FileOpen Error") != std::string::npos) {
    FUZZ_CHECK(reply == "null");
    return 0;
  }
  FUZZ_CHECK(reply != "null");
  std::vector<Item> items = ReplyItems(reply);
  FUZZ_CHECK(items.size() <= end);
  // The plain lines' items appear among the reply's in the same order.
  size_t next = 0;
  for (size_t i = 0; i < end; ++i) {
    Item expected;
    if (!PlainItem(lines[i], expected)) continue;
    while (next < items.size() && items[next] != expected) ++next;
    FUZZ_CHECK(next < items.size());
    ++next;
  }
  return 0;
}
