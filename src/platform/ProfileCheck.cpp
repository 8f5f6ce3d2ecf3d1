/*
 * Checks a parsed machine profile section by section and throws a ProfileError at the first field
 * whose type or range is wrong. CheckMachineProfile requires an object at the top, then hands each
 * known section to its check function, mostly through Section, which first requires the section to
 * be an object. The check functions descend with a JSON pointer path built by Child, so Refuse can
 * name the exact field. A missing optional field or section passes, keys that are not looked for
 * are not checked, and nothing is changed or returned.
 */
#include "platform/ProfileCheck.h"

#include <cstdio>
#include <cstdint>
#include <string>

namespace platform {

namespace {

using Json = nlohmann::json;

// Coordinates and sizes stay far enough from the int limits that the
// desktop's rectangle arithmetic (edges plus sizes, centring) cannot overflow.
constexpr int64_t kMaxCoordinate = 1000000;
constexpr int64_t kMaxSize = 100000;

// The path of a field as a JSON pointer, built as the check descends. A
// control character of a key is written as a JSON escape, so that the
// error stays one line.
std::string Child(const std::string& path, const std::string& key) {
  std::string escaped;
  for (char c : key) {
    if (c == '~' || c == '/') {
      escaped += c == '~' ? "~0" : "~1";
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      char code[8];
      std::snprintf(code, sizeof code, "\\u%04x", static_cast<unsigned char>(c));
      escaped += code;
    } else {
      escaped += c;
    }
  }
  return path + "/" + escaped;
}
// The index form, for list entries: Child("/screen/monitors", 1) gives "/screen/monitors/1".
std::string Child(const std::string& path, size_t index) { return path + "/" + std::to_string(index); }

// The root of the document has the empty path, which is shown as "/", so a top-level failure reads
// "/: must be an object".
[[noreturn]] void Refuse(const std::string& path, const std::string& why) {
  throw ProfileError((path.empty() ? "/" : path) + ": " + why);
}

// Null when the key is absent; callers check that `object` is an object before they look fields up
// in it.
const Json* Field(const Json& object, const char* key) {
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

// Floating-point numbers, strings and other types get the type message; a whole number outside
// min..max gets its own value in the message, e.g. "/screen/dpi: 20000 is out of range 1..10000".
void Integer(const Json& v, const std::string& path, int64_t min, int64_t max) {
  bool in_range = false;
  if (v.is_number_unsigned())
    in_range = v.get<uint64_t>() <= static_cast<uint64_t>(max);
  else if (v.is_number_integer())
    in_range = v.get<int64_t>() >= min && v.get<int64_t>() <= max;
  else
    Refuse(path, "must be a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  if (!in_range) Refuse(path, v.dump() + " is out of range " + std::to_string(min) + ".." + std::to_string(max));
}

void OfType(const Json& v, const std::string& path, Json::value_t type, const char* name) {
  // An integer check accepts both signed and unsigned numbers, since nlohmann stores a
  // non-negative whole number as number_unsigned, whose type() would not equal number_integer.
  bool ok = type == Json::value_t::number_integer ? v.is_number_integer() : v.type() == type;
  if (!ok) Refuse(path, std::string("must be ") + name);
}

void Object(const Json& v, const std::string& path) { OfType(v, path, Json::value_t::object, "an object"); }
void List(const Json& v, const std::string& path) { OfType(v, path, Json::value_t::array, "a list"); }

// Optional fields of one object, each with its own check.
void OptionalString(const Json& o, const std::string& path, const char* key) {
  if (auto* v = Field(o, key)) OfType(*v, Child(path, key), Json::value_t::string, "a string");
}
void OptionalBool(const Json& o, const std::string& path, const char* key) {
  if (auto* v = Field(o, key)) OfType(*v, Child(path, key), Json::value_t::boolean, "true or false");
}
void OptionalInteger(const Json& o, const std::string& path, const char* key, int64_t min, int64_t max) {
  if (auto* v = Field(o, key)) Integer(*v, Child(path, key), min, max);
}

void Rect(const Json& v, const std::string& path) {
  // A rectangle is exactly four whole numbers, each within plus or minus kMaxCoordinate; a list of
  // three or five entries, or an object, is refused as a whole.
  if (!v.is_array() || v.size() != 4) Refuse(path, "must be a list of four whole numbers");
  for (size_t i = 0; i < 4; ++i) Integer(v[i], Child(path, i), -kMaxCoordinate, kMaxCoordinate);
}

template <typename Fn>
void EachObject(const Json& o, const std::string& path, const char* key, Fn check) {
  // An absent list passes; a present one must be a list, and each entry must be an object before
  // `check` runs on it with the entry's own path.
  auto* list = Field(o, key);
  if (!list) return;
  std::string list_path = Child(path, key);
  List(*list, list_path);
  for (size_t i = 0; i < list->size(); ++i) {
    Object((*list)[i], Child(list_path, i));
    check((*list)[i], Child(list_path, i));
  }
}

void Window(const Json& w, const std::string& path) {
  // Every field of a window is optional, and no field is required.
  for (const char* key : {"class", "title", "process", "show"}) OptionalString(w, path, key);
  for (const char* key : {"visible", "topmost"}) OptionalBool(w, path, key);
  OptionalInteger(w, path, "icon", 0, INT32_MAX);
  OptionalInteger(w, path, "pid", 0, UINT32_MAX);
  if (auto* r = Field(w, "rect")) Rect(*r, Child(path, "rect"));
  // Children are windows themselves, so this recursion checks a tree of any depth with the same
  // rules.
  EachObject(w, path, "children", Window);
}

void Windows(const Json& s, const std::string& path) {
  OptionalBool(s, path, "query_fails");
  OptionalInteger(s, path, "platform", 0, 10);
  OptionalInteger(s, path, "major", 0, 1000);
  OptionalInteger(s, path, "minor", 0, 99);
  OptionalInteger(s, path, "build", 0, INT32_MAX);
  OptionalString(s, path, "service_pack");
}

void Screen(const Json& s, const std::string& path) {
  OptionalInteger(s, path, "width", 1, kMaxSize);
  OptionalInteger(s, path, "height", 1, kMaxSize);
  OptionalInteger(s, path, "dpi", 1, 10000);
  EachObject(s, path, "monitors", [](const Json& m, const std::string& p) {
    if (auto* r = Field(m, "rect")) Rect(*r, Child(p, "rect"));
  });
}

void Metrics(const Json& s, const std::string& path) {
  // Metrics have no fixed names: every member, whatever its key, must be a whole number within
  // plus or minus kMaxSize.
  for (auto& [name, value] : s.items()) Integer(value, Child(path, name), -kMaxSize, kMaxSize);
}

void TaskBar(const Json& s, const std::string& path) {
  OptionalBool(s, path, "window");
  OptionalString(s, path, "edge");
  OptionalInteger(s, path, "size", 0, kMaxSize);
  OptionalBool(s, path, "autohide");
  OptionalBool(s, path, "topmost");
  EachObject(s, path, "children", Window);
}

void Desktop(const Json& s, const std::string& path) {
  for (const char* key : {"composition", "composition_api", "composition_switchable"}) OptionalBool(s, path, key);
  EachObject(s, path, "windows", Window);
}

void Printer(const Json& s, const std::string& path) {
  OptionalBool(s, path, "present");
  OptionalString(s, path, "name");
  OptionalString(s, path, "spool");
  // Only the type of the paper setting is checked; its members are not.
  if (auto* p = Field(s, "paper")) Object(*p, Child(path, "paper"));
  if (auto* d = Field(s, "dpi")) {
    std::string p = Child(path, "dpi");
    // The printer resolution is two whole numbers, each from 1 to kMaxSize.
    if (!d->is_array() || d->size() != 2) Refuse(p, "must be a list of two whole numbers");
    for (size_t i = 0; i < 2; ++i) Integer((*d)[i], Child(p, i), 1, kMaxSize);
  }
}

void StringValues(const Json& s, const std::string& path) {
  Object(s, path);
  for (auto& [name, value] : s.items()) OfType(value, Child(path, name), Json::value_t::string, "a string");
}

void StringList(const Json& s, const std::string& path) {
  List(s, path);
  for (size_t i = 0; i < s.size(); ++i) OfType(s[i], Child(path, i), Json::value_t::string, "a string");
}

// A version resource's language and code page, "041104B0".
void Translations(const Json& t, const std::string& path) {
  StringList(t, path);
  for (size_t i = 0; i < t.size(); ++i) {
    const std::string& text = t[i].get_ref<const std::string&>();
    // StringList has already made every entry a string, so get_ref cannot throw here; an entry
    // passes only with exactly eight digits of either case.
    if (text.size() != 8 || text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
      Refuse(Child(path, i), "must be 8 hexadecimal digits");
  }
}

void File(const Json& f, const std::string& path) {
  auto* p = Field(f, "path");
  // "path" is the one required field of a file entry; OptionalString then checks its type.
  if (!p) Refuse(Child(path, "path"), "is missing");
  OptionalString(f, path, "path");
  OptionalString(f, path, "version");
  if (auto* t = Field(f, "translations")) Translations(*t, Child(path, "translations"));
  if (auto* s = Field(f, "strings")) StringValues(*s, Child(path, "strings"));
}

void Registry(const Json& s, const std::string& path) {
  for (auto& [key, values] : s.items()) {
    std::string key_path = Child(path, key);
    Object(values, key_path);
    for (auto& [name, v] : values.items())
      if (v.is_number()) Integer(v, Child(key_path, name), INT32_MIN, UINT32_MAX);
  }
}

void Process(const Json& p, const std::string& path) {
  OptionalString(p, path, "name");
  OptionalString(p, path, "path");
}

// A section that must be an object when present, checked by its function.
void Section(const Json& doc, const char* name, void (*check)(const Json&, const std::string&)) {
  auto* s = Field(doc, name);
  if (!s) return;
  // Section paths start from the root, so "screen" gives "/screen".
  std::string path = Child("", name);
  Object(*s, path);
  check(*s, path);
}

}  // namespace

void CheckMachineProfile(const Json& doc) {
  Object(doc, "");
  Section(doc, "windows", Windows);
  Section(doc, "screen", Screen);
  Section(doc, "metrics", Metrics);
  Section(doc, "taskbar", TaskBar);
  Section(doc, "desktop", Desktop);
  Section(doc, "printer", Printer);
  Section(doc, "registry", Registry);
  // Folders must be an object of strings. For files, null also counts as no files, and any other
  // value that is not a list is refused by EachObject as "must be a list".
  if (doc.contains("folders")) StringValues(doc["folders"], "/folders");
  // An empty "files" object was always taken as no files.
  if (auto* f = Field(doc, "files"); f && !f->is_null() && !(f->is_object() && f->empty()))
    EachObject(doc, "", "files", File);
  EachObject(doc, "", "processes", Process);
}

}  // namespace platform
