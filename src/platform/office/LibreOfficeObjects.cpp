#include "platform/office/LibreOfficeObjects.h"

#include "platform/Text.h"
#include "platform/office/LibreOfficeInstance.h"
#include "platform/office/OfficeObjects.h"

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
    // The suite has no print preview that refuses calls: the property is
    // kept and never fails.
    auto xml_errors = std::make_shared<bool>(false);
    o->Property("XMLShowAdvancedErrors", [xml_errors](const Args&) { return Variant(*xml_errors); },
                [xml_errors](const Args&, const Variant& v) { *xml_errors = v.AsBool(); });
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
  o->Property("WindowState", [in](const Args&) { return Variant(in->workbook_window_state); },
              [in](const Args&, const Variant& v) {
                int value = v.AsInt();
                if (value != -4143 && value != -4137 && value != -4140)
                  in->Fail("Unable to set the WindowState property of the Window class");
                in->workbook_window_state = value;
              });
  o->Property("Caption", [in, d](const Args&) { return Variant(in->Name(d)); });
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
  return o;
}

}  // namespace platform
