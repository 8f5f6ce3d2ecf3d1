#pragma once
// Late-bound automation: the values that cross the boundary (`Variant`), the
// objects that are called by name (`Dispatch`), the errors with their result
// codes (`EOleError`), the class table that creates objects by ProgID and the
// running-object table that finds running ones.
//
// Servers (the Office stand-ins, later other office suites) register a class
// factory per ProgID; a ProgID must also be known to the registry (HKCR key
// of that name), or creating and attaching fail with CO_E_CLASSSTRING as the
// runtime does. A running server registers its application object in the
// running-object table; until then attaching fails with MK_E_UNAVAILABLE.
//
// Names of properties and methods compare without regard to case. A property
// read of a method calls it and a method call of a property reads it, as late
// binding asks for both at once.
//
// Ownership: objects are shared; a Variant holds a reference, Clear (or its
// destruction) releases it. The running-object table holds a reference to
// each registered object until it is revoked.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Hresult.h"

namespace platform {

class Registry;

// Result codes of automation calls that the client and its servers use.
constexpr HRESULT DISP_E_UNKNOWNNAME = Hr(0x80020006);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = Hr(0x80020003);
constexpr HRESULT DISP_E_TYPEMISMATCH = Hr(0x80020005);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = Hr(0x8002000F);
constexpr HRESULT DISP_E_BADINDEX = Hr(0x8002000B);
constexpr HRESULT CO_E_CLASSSTRING = Hr(0x800401F3);
constexpr HRESULT REGDB_E_CLASSNOTREG = Hr(0x80040154);
constexpr HRESULT MK_E_UNAVAILABLE = Hr(0x800401E3);
constexpr HRESULT RPC_E_CALL_REJECTED = Hr(0x80010001);       // the server is busy
constexpr HRESULT RPC_S_SERVER_UNAVAILABLE = Hr(0x800706BA);  // the server is gone
constexpr HRESULT RPC_S_UNKNOWN_IF = Hr(0x800706B5);
constexpr HRESULT E_OBJECT_NOT_SET = Hr(0x800A005B);  // a call through an empty object reference

// The error of an automation call: the server's (or the runtime's) text and
// the result code.
class EOleError : public std::runtime_error {
 public:
  EOleError(HRESULT code, const std::string& text) : std::runtime_error(text), code_(code) {}
  HRESULT code() const { return code_; }

 private:
  HRESULT code_;
};

class Dispatch;
using DispatchPtr = std::shared_ptr<Dispatch>;

class Variant {
 public:
  enum class Type { Empty, Null, Bool, Int, Double, String, Object };

  Variant() = default;
  static Variant Null();
  Variant(bool b) : type_(Type::Bool), int_(b ? -1 : 0) {}
  Variant(int i) : type_(Type::Int), int_(i) {}
  Variant(double d) : type_(Type::Double), double_(d) {}
  Variant(std::string s) : type_(Type::String), text_(std::move(s)) {}
  Variant(const char* s) : type_(Type::String), text_(s) {}
  // An object reference; a null pointer is the empty reference ("Nothing").
  Variant(DispatchPtr object) : type_(Type::Object), object_(std::move(object)) {}

  Type type() const { return type_; }
  bool IsEmpty() const { return type_ == Type::Empty; }
  bool IsNull() const { return type_ == Type::Null; }
  bool IsObject() const { return type_ == Type::Object; }

  // Conversions as late binding makes them: true is -1 as a number and
  // "True" as text, numbers are true when not zero, text is read as a number
  // or "True"/"False". A value that does not convert raises EOleError with
  // DISP_E_TYPEMISMATCH. Empty converts to 0, false and "".
  bool AsBool() const;
  int AsInt() const;  // doubles round half to even
  double AsDouble() const;
  std::string AsString() const;
  // The object; raises EOleError (E_OBJECT_NOT_SET) for an empty reference
  // and DISP_E_TYPEMISMATCH for a value that is not an object.
  Dispatch& AsObject() const;
  const DispatchPtr& object() const { return object_; }

  // Late-bound calls on the object this value holds.
  Variant Get(std::string_view name, const std::vector<Variant>& args = {}) const;
  void Put(std::string_view name, const Variant& value) const;
  Variant Call(std::string_view name, const std::vector<Variant>& args = {}) const;

  // Releases the object and makes the value Empty.
  void Clear() { *this = Variant(); }

 private:
  Type type_ = Type::Empty;
  int int_ = 0;  // Bool and Int
  double double_ = 0;
  std::string text_;
  DispatchPtr object_;
};

// An object called by name. Put passes the new value as the last argument.
class Dispatch {
 public:
  enum class Kind { Get, Put, Call };
  virtual ~Dispatch() = default;
  virtual Variant Invoke(std::string_view name, Kind kind, const std::vector<Variant>& args) = 0;
};

// A Dispatch whose members are a table of properties and methods, for
// servers to build their object models from. Before every call Guard runs
// (a server refuses calls while it is busy or gone by raising there).
class TableDispatch : public Dispatch, public std::enable_shared_from_this<TableDispatch> {
 public:
  using Args = std::vector<Variant>;
  using Getter = std::function<Variant(const Args&)>;
  using Setter = std::function<void(const Args&, const Variant&)>;

  Variant Invoke(std::string_view name, Kind kind, const std::vector<Variant>& args) override;

  // The argument at `index`, or DISP_E_PARAMNOTOPTIONAL when it is missing.
  static const Variant& Arg(const Args& args, size_t index);

 protected:
  virtual void Guard(std::string_view name) { (void)name; }
  // A property; without a setter it is read-only.
  void Property(const std::string& name, Getter get, Setter put = {});
  void Method(const std::string& name, Getter call);

 private:
  struct Member {
    Getter get;  // property read or method call
    Setter put;
    bool method = false;
  };
  std::map<std::string, Member> members_;  // by lower-case name
};

// The runtime: class factories by ProgID and the running-object table.
class Automation {
 public:
  using Factory = std::function<DispatchPtr()>;

  // `registry` answers whether a ProgID is known; it must outlive this object.
  explicit Automation(const Registry& registry) : registry_(registry) {}

  // Installs the class factory of a ProgID (a server that can be started).
  void RegisterClass(const std::string& progid, Factory factory);

  // A new instance, never a running one. CO_E_CLASSSTRING when the registry
  // does not know the ProgID, REGDB_E_CLASSNOTREG when no server is installed.
  Variant CreateOleObject(const std::string& progid);
  // The object registered under the ProgID, the earliest registered first.
  // CO_E_CLASSSTRING as above; MK_E_UNAVAILABLE when none is registered.
  Variant GetActiveObject(const std::string& progid);

  using Cookie = uint32_t;
  // Registers a running object; `ready` (when given) is asked at each lookup
  // and the entry is found only once it says so (registration takes time).
  Cookie RegisterActiveObject(const std::string& progid, DispatchPtr object, std::function<bool()> ready = {});
  void RevokeActiveObject(Cookie cookie);
  // Whether an entry (ready or not) is still held.
  bool IsRegistered(Cookie cookie) const;

 private:
  struct Entry {
    Cookie cookie;
    std::string progid;
    DispatchPtr object;
    std::function<bool()> ready;
  };
  void CheckProgId(const std::string& progid) const;

  const Registry& registry_;
  std::map<std::string, Factory> classes_;  // by lower-case ProgID
  std::vector<Entry> running_;              // in registration order
  Cookie next_cookie_ = 1;
};

}  // namespace platform
