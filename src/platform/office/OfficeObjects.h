#pragma once
// What the object models of both office backends share: objects that pass a
// guard before every call (a server that has gone or is busy refuses
// there), properties kept in fields, and the settings objects the client
// writes and restores (Word's Options, Excel's AutoRecover), which keep
// the machine's Office settings.
//
// Thread: user-interface thread only.

#include <functional>
#include <string>

#include "platform/Automation.h"
#include "platform/office/OfficeProfile.h"

namespace platform {

class GuardedObject : public TableDispatch {
 public:
  // `guard` runs before every call (with the member's name) and raises to
  // refuse it.
  using GuardFn = std::function<void(std::string_view member)>;
  explicit GuardedObject(GuardFn guard) : guard_(std::move(guard)) {}
  using TableDispatch::Method;
  using TableDispatch::Property;

 protected:
  void Guard(std::string_view member) override { guard_(member); }

 private:
  GuardFn guard_;
};

// Raises the application's error of a failed call with the text.
using FailFn = std::function<void(const std::string& text)>;

// A boolean property kept in a field.
void BoolField(GuardedObject& o, const std::string& name, bool& field);
// A whole-number property kept in a field; a value outside [low, high] fails.
void IntField(GuardedObject& o, const std::string& name, int& field, int low, int high, FailFn fail);

// Word's SaveChanges and Excel's true both are -1.
bool SaveChangesArg(const TableDispatch::Args& args);

// Word's Options and Excel's AutoRecover over the machine's settings.
DispatchPtr MakeWordOptionsObject(OfficeSetup& setup, GuardedObject::GuardFn guard, FailFn fail);
DispatchPtr MakeAutoRecoverObject(OfficeSetup& setup, GuardedObject::GuardFn guard, FailFn fail);

}  // namespace platform
