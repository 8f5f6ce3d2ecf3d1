#include "platform/office/StandInSuite.h"

#include <filesystem>
#include <stdexcept>

#include "platform/Processes.h"
#include "platform/office/StandInObjects.h"

namespace platform {

StandInSuite::StandInSuite(OfficeSetup setup, const OfficeHost& host)
    : setup_(std::move(setup)), host_(host), instances_(setup_, host_, MakeApplicationObject) {}

StandInSuite::~StandInSuite() = default;

bool StandInSuite::HoldsFile(const std::string& path) const {
  // lexically_normal only rewrites the text, so "a/./b" and "a/b" match, but two paths reaching
  // one file through a link do not.
  auto wanted = std::filesystem::path(path).lexically_normal();
  for (auto& i : instances_.all())
    for (auto& d : i->documents())
      if (std::filesystem::path(d->path).lexically_normal() == wanted) return true;
  return false;
}

// ---- Test controls ----------------------------------------------------------------

StandInDocument& StandInSuite::ActiveDocument(OfficeApp app) {
  auto doc = Newest(app).active();
  if (!doc) throw std::runtime_error(std::string(DisplayNameOf(app)) + " has no open document");
  return *doc;
}

OfficeInstanceState StandInSuite::State(OfficeApp app) {
  StandInInstance& in = Newest(app);
  OfficeInstanceState s;
  s.pid = in.pid();
  s.main_window = in.main_window();
  s.registered = in.registered();
  s.busy = in.busy();
  s.preview = in.preview();
  s.slide_show = in.slide_show();
  for (auto& d : in.documents()) {
    // The active document's index is taken before its entry is pushed, so it is that entry's
    // position; with no active document s.active keeps its initial value.
    if (d == in.active()) s.active = static_cast<int>(s.documents.size());
    s.documents.push_back(OfficeDocumentState{d->path, DocumentName(*d), d->bytes, d->saved, d->data_source});
  }
  return s;
}

// The stand-in holds a document's bytes, not its cells: the text is
// appended wherever the candidate meant it to go.
void StandInSuite::Edit(OfficeApp app, const std::string& text, const std::string& /*cell*/) {
  StandInDocument& doc = ActiveDocument(app);
  // The text is appended to the raw bytes and the document is marked unsaved, so State reports
  // saved as false until a Save.
  doc.bytes += text;
  doc.saved = false;
}


void StandInSuite::Save(OfficeApp app) {
  StandInDocument& doc = ActiveDocument(app);
  // The document is looked up before AsCandidate, so a missing document throws before anything
  // runs as the candidate.
  AsCandidate([&] { Newest(app).Save(doc); });
}

void StandInSuite::Open(OfficeApp app, const std::string& path) {
  StandInInstance& in = Newest(app);
  AsCandidate([&] { in.Open(path); });
}

void StandInSuite::CloseDocument(OfficeApp app) {
  StandInInstance& in = Newest(app);
  auto doc = in.active();
  if (!doc) throw std::runtime_error(std::string(DisplayNameOf(app)) + " has no open document");
  in.Close(doc);
}

Hwnd StandInSuite::OpenDialog(OfficeApp app, const std::string& window_class, const std::string& title, bool modal) {
  return Newest(app).OpenDialog(window_class, title, modal);
}

void StandInSuite::SetPreview(OfficeApp app, bool on) { Newest(app).SetPreview(on); }
void StandInSuite::SetSlideShow(OfficeApp app, bool on) { Newest(app).SetSlideShow(on); }
void StandInSuite::SetBusy(OfficeApp app, bool busy) { Newest(app).SetBusy(busy); }

void StandInSuite::Kill(OfficeApp app) {
  uint32_t pid = Newest(app).pid();
  // A false return from Terminate becomes an exception naming the application.
  if (!host_.processes.Terminate(pid, 1))
    throw std::runtime_error(std::string(DisplayNameOf(app)) + " could not be ended");
}

void StandInSuite::QuitAsCandidate(OfficeApp app) { Newest(app).Quit(); }

}  // namespace platform
