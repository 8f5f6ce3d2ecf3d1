/*
 * Builds the property tables the application objects share. Getters and setters capture fields by
 * reference, so those fields must outlive the objects holding them. The settings objects are made
 * afresh on each read over the OfficeSetup fields, and range checks report through the caller's
 * FailFn.
 */
#include "platform/office/OfficeObjects.h"

namespace platform {

using Args = TableDispatch::Args;

void BoolField(GuardedObject& o, const std::string& name, bool& field) {
  o.Property(name, [&field](const Args&) { return Variant(field); },
             [&field](const Args&, const Variant& v) { field = v.AsBool(); });
}

void IntField(GuardedObject& o, const std::string& name, int& field, int low, int high, FailFn fail) {
  o.Property(name, [&field](const Args&) { return Variant(field); },
             [&field, name, low, high, fail](const Args&, const Variant& v) {
               int value = v.AsInt();
               // Bounds are inclusive: with 0 to 120, 120 is kept and 121 fails.
               if (value < low || value > high)
                 fail("Unable to set the " + name + " property: " + std::to_string(value) + " is out of range");
               field = value;
             });
}

Variant NoActiveDocument(OfficeApp app) {
  switch (app) {
    case OfficeApp::Word:
      throw EOleError(OFFICE_E_NOT_AVAILABLE, "This command is not available because no document is open.");
    case OfficeApp::Excel: return Variant(DispatchPtr());  // Nothing
    case OfficeApp::PowerPoint:
      throw EOleError(PPT_E_NO_PRESENTATION, "ActivePresentation : Invalid request. There is no active presentation.");
  }
  // Reached only for a value outside the enum, which yields an empty Variant.
  return Variant();
}

// Only an explicit -1 counts as saving; no argument, an empty one or 0 all mean don't save.
bool SaveChangesArg(const Args& args) { return !args.empty() && !args[0].IsEmpty() && args[0].AsInt() == -1; }

void AddWorkbookWindowMembers(GuardedObject& o, int& state, FailFn fail, TableDispatch::Getter caption) {
  o.Property("WindowState", [&state](const Args&) { return Variant(state); },
             [&state, fail](const Args&, const Variant& v) {
               int value = v.AsInt();
               // Only Excel's normal, maximized and minimized values, as StateValuesOf lists them,
               // are accepted.
               if (value != -4143 && value != -4137 && value != -4140)
                 fail("Unable to set the WindowState property of the Window class");
               state = value;
             });
  o.Property("Caption", std::move(caption));
}

DispatchPtr MakeWordOptionsObject(OfficeSetup& setup, GuardedObject::GuardFn guard, FailFn fail) {
  // Each call makes a new object over the same WordOptions fields, so writes through any such
  // object land in the setup and outlive the object.
  auto o = std::make_shared<GuardedObject>(std::move(guard));
  WordOptions& w = setup.word_options;
  BoolField(*o, "CreateBackup", w.create_backup);
  BoolField(*o, "SaveNormalPrompt", w.save_normal_prompt);
  BoolField(*o, "BackgroundSave", w.background_save);
  BoolField(*o, "LocalNetworkFile", w.local_network_file);
  IntField(*o, "SaveInterval", w.save_interval, 0, 120, fail);
  BoolField(*o, "AutoCreateNewDrawings", w.auto_create_new_drawings);
  return o;
}

DispatchPtr MakeAutoRecoverObject(OfficeSetup& setup, GuardedObject::GuardFn guard, FailFn fail) {
  auto o = std::make_shared<GuardedObject>(std::move(guard));
  BoolField(*o, "Enabled", setup.autorecover_enabled);
  IntField(*o, "Time", setup.autorecover_time, 1, 120, fail);
  return o;
}

}  // namespace platform
