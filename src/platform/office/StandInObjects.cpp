#include "platform/office/StandInObjects.h"

#include <filesystem>

#include "platform/Text.h"
#include "platform/office/OfficeObjects.h"
#include "platform/office/OfficeWindow.h"
#include "platform/office/StandInInstance.h"

namespace platform {

namespace {

using Inst = std::shared_ptr<StandInInstance>;
using Doc = std::shared_ptr<StandInDocument>;
using Args = TableDispatch::Args;

// An object of a running instance (and of one of its documents): refuses
// calls as the instance does, and once its document is closed.
using ServerObject = GuardedObject;

std::shared_ptr<ServerObject> NewObject(const Inst& in, const Doc& doc = nullptr) {
  // Instance state is checked before deletion, so a closed document of an ended server answers
  // RPC_S_SERVER_UNAVAILABLE, not OFFICE_E_DELETED.
  return std::make_shared<ServerObject>([in, doc](std::string_view member) {
    in->Guard(member);
    if (doc && doc->closed) throw EOleError(OFFICE_E_DELETED, "The object has been deleted.");
  });
}

GuardedObject::GuardFn GuardOf(const Inst& in) {
  return [in](std::string_view member) { in->Guard(member); };
}

FailFn FailOf(const Inst& in) {
  return [in](const std::string& text) { in->Fail(text); };
}

bool WordInBackstagePreview(const Inst& in) { return in->preview() && PreviewRefusesCalls(in->app(), in->major()); }

DispatchPtr MailMergeObject(const Inst& in, const Doc& doc) {
  auto o = NewObject(in, doc);
  o->Method("OpenDataSource", [in, doc](const Args& args) {
    std::string path = TableDispatch::Arg(args, 0).AsString();
    std::error_code ec;
    // Only an existing regular file is accepted, and the path is stored as given.
    if (!std::filesystem::is_regular_file(path, ec))
      throw EOleError(WORD_E_FILE_NOT_FOUND, "The data source could not be found: " + path);
    doc->data_source = path;
    return Variant();
  });
  o->Property("DataSource", [in, doc](const Args&) {
    auto source = NewObject(in, doc);
    // Name reads data_source when it is called, so it follows a later OpenDataSource.
    source->Property("Name", [doc](const Args&) { return Variant(doc->data_source); });
    return Variant(DispatchPtr(source));
  });
  return o;
}

DispatchPtr DocumentObject(const Inst& in, const Doc& doc) {
  auto o = NewObject(in, doc);
  BoolField(*o, "Saved", doc->saved);
  o->Property("Name", [doc](const Args&) { return Variant(DocumentName(*doc)); });
  o->Property("FullName", [doc](const Args&) { return Variant(doc->path); });
  o->Method("Save", [in, doc](const Args&) {
    in->Save(*doc);
    return Variant();
  });
  o->Method("SaveAs", [in, doc](const Args& args) {
    in->SaveAs(*doc, TableDispatch::Arg(args, 0).AsString());
    return Variant();
  });
  o->Method("Activate", [in, doc](const Args&) {
    in->Activate(doc);
    return Variant();
  });
  o->Method("Close", [in, doc](const Args& args) {
    // PowerPoint ignores the save argument; the others save first, and a failed save leaves the
    // document open.
    if (in->app() != OfficeApp::PowerPoint && SaveChangesArg(args)) in->Save(*doc);
    if (in->preview() && in->active() == doc) in->SetPreview(false);  // closing leaves the preview
    in->Close(doc);
    return Variant();
  });
  if (in->app() == OfficeApp::Word) {
    o->Property("MailMerge", [in, doc](const Args&) { return Variant(MailMergeObject(in, doc)); });
    // XMLShowAdvancedErrors exists from major 11 on, and from major 14 on it is refused during
    // print preview.
    if (in->major() >= 11) {
      o->Property(
          "XMLShowAdvancedErrors",
          [in, doc](const Args&) {
            if (WordInBackstagePreview(in)) PreviewError();
            return Variant(doc->xml_show_advanced_errors);
          },
          [in, doc](const Args&, const Variant& v) {
            if (WordInBackstagePreview(in)) PreviewError();
            doc->xml_show_advanced_errors = v.AsBool();
          });
    }
  }
  return o;
}

Doc ItemOf(const Inst& in, const Variant& index) {
  return ItemOfDocuments(in->documents(), index, [](const Doc& d) { return DocumentName(*d); });
}

DispatchPtr CollectionObject(const Inst& in) {
  auto o = NewObject(in);
  o->Property("Count", [in](const Args&) { return Variant(static_cast<int>(in->documents().size())); });
  o->Method("Item", [in](const Args& args) { return Variant(DocumentObject(in, ItemOf(in, TableDispatch::Arg(args, 0)))); });
  o->Method("Open", [in](const Args& args) {
    return Variant(DocumentObject(in, in->Open(TableDispatch::Arg(args, 0).AsString())));
  });
  o->Method("Close", [in](const Args& args) {
    if (WordInBackstagePreview(in)) PreviewError();
    // The list is copied because Close erases from the instance's documents while the loop runs.
    auto docs = in->documents();
    for (auto& d : docs) {
      if (in->app() != OfficeApp::PowerPoint && SaveChangesArg(args)) in->Save(*d);
      in->Close(d);
    }
    return Variant();
  });
  return o;
}

// The active document; what each application answers when there is none.
Variant ActiveDocument(const Inst& in) {
  if (Doc d = in->active()) return Variant(DocumentObject(in, d));
  return NoActiveDocument(in->app());
}

// Excel's window of the active workbook; Nothing without a workbook.
Variant ActiveWindowObject(const Inst& in) {
  Doc d = in->active();
  // An empty DispatchPtr is the Nothing a client gets when there is no workbook.
  if (!d) return Variant(DispatchPtr());
  auto o = NewObject(in, d);
  AddWorkbookWindowMembers(*o, in->workbook_window_state, FailOf(in),
                           [d](const Args&) { return Variant(DocumentName(*d)); });
  return Variant(DispatchPtr(o));
}

}  // namespace

DispatchPtr MakeApplicationObject(std::shared_ptr<StandInInstance> instance) {
  Inst in = std::move(instance);
  // The captured shared pointers keep the instance alive for as long as a client holds this
  // object.
  auto o = NewObject(in);
  AddApplicationMembers(*o, in,
                        {[in](const Args&) { return Variant(CollectionObject(in)); },
                         [in](const Args&) { return ActiveDocument(in); },
                         [in](const Args&) { return ActiveWindowObject(in); }, GuardOf(in), FailOf(in)});
  return o;
}

}  // namespace platform
