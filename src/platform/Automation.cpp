/*
 * Implements the late-bound value conversions of Variant, the name-table dispatch that servers
 * build their objects on, and the runtime's class and running-object tables. Variant's Get, Put
 * and Call all go through AsObject to the held object's Invoke. TableDispatch looks the name up in
 * lower case, runs Guard, then either calls the getter or splits the last argument off as a
 * setter's value. Automation checks each ProgID against the registry before it consults its
 * factory map or running list, so an unknown ProgID fails with CO_E_CLASSSTRING even when a
 * factory is installed.
 */
#include "platform/Automation.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <sstream>

#include "platform/Registry.h"
#include "platform/Text.h"

namespace platform {

namespace {

// Marked noreturn so the conversion switches below can end a case with it instead of a return.
[[noreturn]] void Mismatch() { throw EOleError(DISP_E_TYPEMISMATCH, "Type mismatch."); }

// A number written in the text, or nothing.
bool ParseNumber(const std::string& text, double& out) {
  // Only spaces are trimmed, not tabs, and from_chars must then use up the whole rest: " 12 "
  // gives 12, but "12abc", "1,5" and "+3" give false.
  std::string t = text;
  while (!t.empty() && t.front() == ' ') t.erase(0, 1);
  while (!t.empty() && t.back() == ' ') t.pop_back();
  // Empty or all-space text is no number, so AsDouble on "" raises a mismatch rather than giving
  // 0.
  if (t.empty()) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), out);
  return ec == std::errc() && end == t.data() + t.size();
}

std::string FormatDouble(double d) {
  // Whole values below 1e15 in size print without a decimal point: 3.0 gives "3" and -2.0 gives
  // "-2". The bound keeps the cast to long long in range.
  if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
  std::ostringstream out;
  // Other values keep 15 significant digits, so 0.1 prints as "0.1" and 1e20 as "1e+20".
  out.precision(15);
  out << d;
  return out.str();
}

}  // namespace

// ---- Variant -------------------------------------------------------------------

Variant Variant::Null() {
  Variant v;
  v.type_ = Type::Null;
  return v;
}

// Text is matched against "true"/"false" in any case before it is read as a number, so " 0 " is
// false, "2" is true and other text raises.
bool Variant::AsBool() const {
  switch (type_) {
    case Type::Empty: return false;
    case Type::Bool:
    // A Bool stores -1 or 0 in int_, so the same non-zero test serves both types.
    case Type::Int: return int_ != 0;
    case Type::Double: return double_ != 0;
    case Type::String: {
      if (SameText(text_, "true")) return true;
      if (SameText(text_, "false")) return false;
      double d;
      if (ParseNumber(text_, d)) return d != 0;
      Mismatch();
    }
    default: Mismatch();
  }
}

// Unlike AsBool, this tries the number first. "true" gives -1, the value Variant(true) stores.
double Variant::AsDouble() const {
  switch (type_) {
    case Type::Empty: return 0;
    case Type::Bool:
    case Type::Int: return int_;
    case Type::Double: return double_;
    case Type::String: {
      double d;
      if (ParseNumber(text_, d)) return d;
      if (SameText(text_, "true")) return -1;
      if (SameText(text_, "false")) return 0;
      Mismatch();
    }
    default: Mismatch();
  }
}

int Variant::AsInt() const {
  if (type_ == Type::Bool || type_ == Type::Int) return int_;
  double d = std::nearbyint(AsDouble());  // the default rounding: half to even
  // The negated range test also rejects NaN, which compares false with everything. 3e9 raises
  // Overflow.
  if (!(d >= std::numeric_limits<int>::min() && d <= std::numeric_limits<int>::max()))
    throw EOleError(DISP_E_TYPEMISMATCH, "Overflow.");
  return static_cast<int>(d);
}

std::string Variant::AsString() const {
  switch (type_) {
    case Type::Empty: return "";
    // Null and Object values fall to the default case and raise.
    case Type::Bool: return int_ ? "True" : "False";
    case Type::Int: return std::to_string(int_);
    case Type::Double: return FormatDouble(double_);
    case Type::String: return text_;
    default: Mismatch();
  }
}

Dispatch& Variant::AsObject() const {
  if (type_ != Type::Object) Mismatch();
  // An Object value holding a null pointer is "Nothing". It is told apart from a non-object by its
  // error code.
  if (!object_) throw EOleError(E_OBJECT_NOT_SET, "Object variable not set.");
  return *object_;
}

Variant Variant::Get(std::string_view name, const std::vector<Variant>& args) const {
  return AsObject().Invoke(name, Dispatch::Kind::Get, args);
}

void Variant::Put(std::string_view name, const Variant& value) const {
  AsObject().Invoke(name, Dispatch::Kind::Put, {value});
}

Variant Variant::Call(std::string_view name, const std::vector<Variant>& args) const {
  return AsObject().Invoke(name, Dispatch::Kind::Call, args);
}

// ---- TableDispatch -------------------------------------------------------------

void TableDispatch::Property(const std::string& name, Getter get, Setter put) {
  // A later registration of the same name, in any case, replaces the earlier one.
  members_[LowerAscii(name)] = Member{std::move(get), std::move(put), false};
}

void TableDispatch::Method(const std::string& name, Getter call) {
  members_[LowerAscii(name)] = Member{std::move(call), {}, true};
}

const Variant& TableDispatch::Arg(const Args& args, size_t index) {
  // An Empty argument counts as missing, as an omitted optional parameter does.
  if (index >= args.size() || args[index].IsEmpty())
    throw EOleError(DISP_E_PARAMNOTOPTIONAL, "Parameter not optional.");
  return args[index];
}

Variant TableDispatch::Invoke(std::string_view name, Kind kind, const std::vector<Variant>& args) {
  auto it = members_.find(LowerAscii(name));
  if (it == members_.end()) throw EOleError(DISP_E_UNKNOWNNAME, "Unknown name: " + std::string(name));
  // The object stays alive while its member runs (a Quit may drop the
  // server's own references).
  auto keep = shared_from_this();
  // Guard runs only after the name is found, so an unknown name reports DISP_E_UNKNOWNNAME even
  // when the server would refuse the call.
  Guard(name);
  const Member& m = it->second;
  // Get and Call both run the getter.
  if (kind != Kind::Put) return m.get(args);
  // A method or a property without a setter cannot be assigned.
  if (!m.put || m.method) throw EOleError(DISP_E_MEMBERNOTFOUND, "Member not found: " + std::string(name));
  if (args.empty()) throw EOleError(DISP_E_PARAMNOTOPTIONAL, "Parameter not optional.");
  // For Put, the arguments before the last are indices: args {2, "x"} call the setter with index
  // {2} and value "x".
  Args index(args.begin(), args.end() - 1);
  m.put(index, args.back());
  return Variant();
}

// ---- Automation ----------------------------------------------------------------

void Automation::RegisterClass(const std::string& progid, Factory factory) {
  // Replaces any factory installed earlier under the same ProgID.
  classes_[LowerAscii(progid)] = std::move(factory);
}

void Automation::CheckProgId(const std::string& progid) const {
  if (progid.empty() || !registry_.KeyExists(RegRoot::ClassesRoot, "\\" + progid))
    throw EOleError(CO_E_CLASSSTRING, "Invalid class string");
}

Variant Automation::CreateOleObject(const std::string& progid) {
  CheckProgId(progid);
  auto it = classes_.find(LowerAscii(progid));
  // A missing factory, an empty one, and one that returns null all count as no server installed.
  if (it == classes_.end() || !it->second) throw EOleError(REGDB_E_CLASSNOTREG, "Class not registered");
  DispatchPtr object = it->second();
  if (!object) throw EOleError(REGDB_E_CLASSNOTREG, "Class not registered");
  return Variant(std::move(object));
}

Variant Automation::GetActiveObject(const std::string& progid) {
  CheckProgId(progid);
  // An entry whose ready callback still says no is skipped, so a later, ready entry of the same
  // ProgID can be returned instead.
  for (const Entry& e : running_)
    if (SameText(e.progid, progid) && (!e.ready || e.ready())) return Variant(e.object);
  throw EOleError(MK_E_UNAVAILABLE, "Operation unavailable");
}

Automation::Cookie Automation::RegisterActiveObject(const std::string& progid, DispatchPtr object,
                                                    std::function<bool()> ready) {
  // Cookies start at 1 and only increase, so a revoked cookie is never handed out again.
  Cookie cookie = next_cookie_++;
  running_.push_back(Entry{cookie, progid, std::move(object), std::move(ready)});
  return cookie;
}

void Automation::RevokeActiveObject(Cookie cookie) {
  // Revoking an unknown or already revoked cookie changes nothing.
  std::erase_if(running_, [cookie](const Entry& e) { return e.cookie == cookie; });
}

bool Automation::IsRegistered(Cookie cookie) const {
  for (const Entry& e : running_)
    if (e.cookie == cookie) return true;
  return false;
}

}  // namespace platform
