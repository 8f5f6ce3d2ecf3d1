#include "platform/office/LibreOfficeObjects.h"

#include "platform/Text.h"
#include "platform/office/LibreOfficeInstance.h"
#include "platform/office/OfficeObjects.h"
#include "platform/office/OfficeWindow.h"

namespace platform {

namespace {

using Inst = std::shared_ptr<LibreOfficeInstance>;
using Args = TableDispatch::Args;

std::shared_ptr<GuardedObject> NewObject(const Inst& in, const LibreOfficeDoc& doc = nullptr) {
  return std::make_shared<GuardedObject>([in, doc](std::string_view) {
    in->Guard();
    if (doc) in->CheckOpen(doc);
  });
}

// Settings the suite does not have: `inner` keeps them, and each one the
// client writes is reported with the value kept. `settings` names the
// members that are settings (none: all of them); reading a member of
// `groups` gives an object of settings, reported under its name.
class KeptSettings : public Dispatch {
 public:
  KeptSettings(DispatchPtr inner, Inst in, std::string path, std::vector<std::string> settings = {},
               std::vector<std::string> groups = {})
      : inner_(std::move(inner)), in_(std::move(in)), path_(std::move(path)), settings_(std::move(settings)),
        groups_(std::move(groups)) {}

  Variant Invoke(std::string_view name, Kind kind, const std::vector<Variant>& args) override {
    Variant result = inner_->Invoke(name, kind, args);
    if (kind == Kind::Put && (settings_.empty() || Among(settings_, name))) Report(name);
    if (kind == Kind::Get && result.IsObject() && result.object() && Among(groups_, name))
      return Variant(DispatchPtr(std::make_shared<KeptSettings>(result.object(), in_, path_ + std::string(name) + ".")));
    return result;
  }

 private:
  static bool Among(const std::vector<std::string>& names, std::string_view name) {
    for (auto& n : names)
      if (SameText(n, name)) return true;
    return false;
  }

  void Report(std::string_view name) {
    const auto& report = in_->setup().report_kept_setting;
    if (!report) return;
    std::string kept = inner_->Invoke(name, Kind::Get, {}).AsString();
    report(std::string("office: ") + DisplayNameOf(in_->app()) + " has no " + path_ + std::string(name) +
           " setting; kept as " + kept);
  }

  DispatchPtr inner_;
  Inst in_;
  std::string path_;
  std::vector<std::string> settings_;
  std::vector<std::string> groups_;
};

// Word 2010 and later refuse some calls while a document is in print
// preview; the suite is asked at the call, not at the last look.
void RefuseInPreview(const Inst& in) {
  if (PreviewRefusesCalls(in->app(), in->major()) && in->InPreview()) PreviewError();
}

DispatchPtr MailMergeObject(const Inst& in, const LibreOfficeDoc& doc, const std::shared_ptr<std::string>& source) {
  auto o = NewObject(in, doc);
  // The data source is only recorded: the answer documents are judged on
  // their own content.
  o->Method("OpenDataSource", [source](const Args& args) {
    *source = TableDispatch::Arg(args, 0).AsString();
    return Variant();
  });
  return o;
}

DispatchPtr DocumentObject(const Inst& in, const LibreOfficeDoc& doc) {
  auto o = NewObject(in, doc);
  o->Property("Saved", [in, doc](const Args&) { return Variant(in->Saved(doc)); },
              [in, doc](const Args&, const Variant& v) { in->SetSaved(doc, v.AsBool()); });
  o->Property("Name", [in, doc](const Args&) { return Variant(in->Name(doc)); });
  o->Property("FullName", [in, doc](const Args&) { return Variant(in->FullName(doc)); });
  o->Method("Save", [in, doc](const Args&) {
    in->Save(doc);
    return Variant();
  });
  o->Method("SaveAs", [in, doc](const Args& args) {
    in->SaveAs(doc, TableDispatch::Arg(args, 0).AsString());
    return Variant();
  });
  o->Method("Activate", [in, doc](const Args&) {
    in->Activate(doc);
    return Variant();
  });
  o->Method("Close", [in, doc](const Args& args) {
    if (in->app() != OfficeApp::PowerPoint && SaveChangesArg(args)) in->Save(doc);
    in->Close(doc);
    return Variant();
  });
  if (in->app() == OfficeApp::Word) {
    auto source = std::make_shared<std::string>();
    o->Property("MailMerge", [in, doc, source](const Args&) { return Variant(MailMergeObject(in, doc, source)); });
    // The suite keeps no such setting; the property is kept, and refused
    // in print preview as Word refuses it.
    auto xml_errors = std::make_shared<bool>(false);
    o->Property(
        "XMLShowAdvancedErrors",
        [in, xml_errors](const Args&) {
          RefuseInPreview(in);
          return Variant(*xml_errors);
        },
        [in, xml_errors](const Args&, const Variant& v) {
          RefuseInPreview(in);
          *xml_errors = v.AsBool();
        });
  }
  return o;
}

LibreOfficeDoc ItemOf(const Inst& in, const Variant& index) {
  return ItemOfDocuments(in->Documents(), index, [&in](const LibreOfficeDoc& d) { return in->Name(d); });
}

DispatchPtr CollectionObject(const Inst& in) {
  auto o = NewObject(in);
  o->Property("Count", [in](const Args&) { return Variant(static_cast<int>(in->Documents().size())); });
  o->Method("Item", [in](const Args& args) { return Variant(DocumentObject(in, ItemOf(in, TableDispatch::Arg(args, 0)))); });
  o->Method("Open", [in](const Args& args) {
    return Variant(DocumentObject(in, in->Open(TableDispatch::Arg(args, 0).AsString())));
  });
  o->Method("Add", [in](const Args&) { return Variant(DocumentObject(in, in->New())); });
  o->Method("Close", [in](const Args& args) {
    RefuseInPreview(in);
    for (auto& d : in->Documents()) {
      if (in->app() != OfficeApp::PowerPoint && SaveChangesArg(args)) in->Save(d);
      in->Close(d);
    }
    return Variant();
  });
  return o;
}

// The active document; what each application answers when there is none.
Variant ActiveDocument(const Inst& in) {
  if (LibreOfficeDoc d = in->Active()) return Variant(DocumentObject(in, d));
  return NoActiveDocument(in->app());
}

// Excel's window of the active workbook; Nothing without a workbook.
Variant ActiveWindowObject(const Inst& in) {
  LibreOfficeDoc d = in->Active();
  if (!d) return Variant(DispatchPtr());
  auto o = NewObject(in, d);
  AddWorkbookWindowMembers(*o, in->workbook_window_state, [in](const std::string& text) { in->Fail(text); },
                           [in, d](const Args&) { return Variant(in->Name(d)); });
  return Variant(DispatchPtr(o));
}

}  // namespace

DispatchPtr MakeLibreOfficeApplication(std::shared_ptr<LibreOfficeInstance> instance) {
  Inst in = std::move(instance);
  auto o = NewObject(in);
  AddApplicationMembers(*o, in,
                        {[in](const Args&) { return Variant(CollectionObject(in)); },
                         [in](const Args&) { return ActiveDocument(in); },
                         [in](const Args&) { return ActiveWindowObject(in); },
                         [in](std::string_view) { in->Guard(); },
                         [in](const std::string& text) { in->Fail(text); }});
  return std::make_shared<KeptSettings>(o, in, "", std::vector<std::string>{"DisplayAlerts", "ScreenUpdating", "UserName"},
                                        std::vector<std::string>{"Options", "AutoRecover", "ActiveWindow"});
}

}  // namespace platform
