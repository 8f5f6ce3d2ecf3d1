#pragma once
// What the object models of both office backends share: objects that pass a
// guard before every call (a server that has gone or is busy refuses
// there), properties kept in fields, and the settings objects the client
// writes and restores (Word's Options, Excel's AutoRecover), which keep
// the machine's Office settings.
//
// Thread: user-interface thread only.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Automation.h"
#include "platform/Text.h"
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

// Visible, WindowState, Left, Top, Width, Height of an application object,
// on any instance with those accessors (Word reads positions as whole
// numbers).
template <typename Instance>
void AddWindowMembers(GuardedObject& o, const std::shared_ptr<Instance>& in) {
  using Args = TableDispatch::Args;
  o.Property("Visible", [in](const Args&) { return Variant(in->Visible()); },
             [in](const Args&, const Variant& v) { in->SetVisible(v.AsBool()); });
  o.Property("WindowState", [in](const Args&) { return Variant(in->WindowState()); },
             [in](const Args&, const Variant& v) { in->SetWindowState(v.AsInt()); });
  const char* names[] = {"Left", "Top", "Width", "Height"};
  for (int i = 0; i < 4; ++i) {
    o.Property(
        names[i],
        [in, i](const Args&) {
          double points = in->Placement(i);
          return in->app() == OfficeApp::Word ? Variant(static_cast<int>(points)) : Variant(points);
        },
        [in, i](const Args&, const Variant& v) { in->SetPlacement(i, v.AsDouble()); });
  }
}

// What the application answers for its active document when none is open:
// Word and PowerPoint fail, Excel gives Nothing.
Variant NoActiveDocument(OfficeApp app);

// The member of a document collection `Item` names: a 1-based number or a
// document name (case ignored); DISP_E_BADINDEX otherwise.
template <typename Doc, typename NameOf>
Doc ItemOfDocuments(const std::vector<Doc>& docs, const Variant& index, NameOf name_of) {
  if (index.type() == Variant::Type::String) {
    for (auto& d : docs)
      if (SameText(name_of(d), index.AsString())) return d;
  } else {
    int i = index.AsInt();
    if (i >= 1 && i <= static_cast<int>(docs.size())) return docs[static_cast<size_t>(i - 1)];
  }
  throw EOleError(DISP_E_BADINDEX, "The requested member of the collection does not exist.");
}

// Excel's window of the active workbook: its WindowState (-4143, -4137,
// -4140) kept in `state`, and its Caption.
void AddWorkbookWindowMembers(GuardedObject& o, int& state, FailFn fail, TableDispatch::Getter caption);

// Word's Options and Excel's AutoRecover over the machine's settings.
DispatchPtr MakeWordOptionsObject(OfficeSetup& setup, GuardedObject::GuardFn guard, FailFn fail);
DispatchPtr MakeAutoRecoverObject(OfficeSetup& setup, GuardedObject::GuardFn guard, FailFn fail);

// What a backend's application object is made of beyond the members both
// backends build alike.
struct ApplicationParts {
  TableDispatch::Getter collection;     // Documents, Workbooks, Presentations
  TableDispatch::Getter active;         // ActiveDocument, ...
  TableDispatch::Getter active_window;  // Excel's ActiveWindow
  GuardedObject::GuardFn guard;         // of the settings objects
  FailFn fail;
};

// The members of an application object: the window members, Version (the
// release the profile names, so that the client picks its file formats as
// for that Office), Name, Path, DisplayAlerts, the collection and the
// active document, Quit, and the settings of Word (Options) and Excel
// (ActiveWindow, AutoRecover), ScreenUpdating and UserName. `Instance`
// offers app(), major(), setup(), Quit() and the fields display_alerts
// and screen_updating.
template <typename Instance>
void AddApplicationMembers(GuardedObject& o, const std::shared_ptr<Instance>& in, const ApplicationParts& parts) {
  using Args = TableDispatch::Args;
  AddWindowMembers(o, in);
  o.Property("Version", [in](const Args&) { return Variant(std::to_string(in->major()) + ".0"); });
  o.Property("Name", [in](const Args&) { return Variant(std::string("Microsoft ") + DisplayNameOf(in->app())); });
  o.Property("Path", [in](const Args&) { return Variant(in->setup().app(in->app()).folder); });
  BoolField(o, "DisplayAlerts", in->display_alerts);
  o.Property(NamesOf(in->app()).collection, parts.collection);
  o.Property(NamesOf(in->app()).active, parts.active);
  o.Method("Quit", [in](const Args&) {
    in->Quit();
    return Variant();
  });
  if (in->app() == OfficeApp::PowerPoint) return;
  if (in->app() == OfficeApp::Word) {
    o.Property("Options", [in, parts](const Args&) {
      return Variant(MakeWordOptionsObject(in->setup(), parts.guard, parts.fail));
    });
  } else {
    o.Property("ActiveWindow", parts.active_window);
    o.Property("AutoRecover", [in, parts](const Args&) {
      return Variant(MakeAutoRecoverObject(in->setup(), parts.guard, parts.fail));
    });
  }
  BoolField(o, "ScreenUpdating", in->screen_updating);
  o.Property("UserName", [in](const Args&) { return Variant(in->setup().user_name); },
             [in](const Args&, const Variant& v) { in->setup().user_name = v.AsString(); });
}

}  // namespace platform
