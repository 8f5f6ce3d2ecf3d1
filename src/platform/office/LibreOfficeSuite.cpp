/*
 * Implements the test controls of the suite backend over LibreOfficeInstance objects held in an
 * OfficeInstances collection, which gets MakeLibreOfficeApplication to build each instance's
 * automation object. Each control picks the newest instance of the named application and makes its
 * calls inside AsCandidate. Controls that act on a document first resolve the active document and
 * raise when there is none. HoldsFile compares normalized paths against every running instance's
 * documents. The slide-show and busy controls always throw.
 */
#include "platform/office/LibreOfficeSuite.h"

#include <filesystem>
#include <stdexcept>

#include "platform/office/LibreOfficeObjects.h"

namespace platform {

namespace {

[[noreturn]] void NotInSuite(const char* what) {
  // For example, "A slide show cannot be made to order in the real office suite".
  throw std::runtime_error(std::string(what) + " cannot be made to order in the real office suite");
}

}  // namespace

LibreOfficeSuite::LibreOfficeSuite(OfficeSetup setup, const OfficeHost& host)
    : setup_(std::move(setup)), host_(host), instances_(setup_, host_, MakeLibreOfficeApplication) {}

LibreOfficeSuite::~LibreOfficeSuite() = default;

bool LibreOfficeSuite::HoldsFile(const std::string& path) const {
  // The normalization is purely textual, so "/a/./b/../c.docx" equals "/a/c.docx", but symbolic
  // links are not resolved.
  auto wanted = std::filesystem::path(path).lexically_normal();
  for (auto& i : instances_.all()) {
    if (!i->running()) continue;
    try {
      for (auto& d : i->Documents())
        if (std::filesystem::path(i->FullName(d)).lexically_normal() == wanted) return true;
    } catch (const EOleError&) {
      // A suite that has gone holds nothing.
    }
  }
  return false;
}

// ---- Test controls ----------------------------------------------------------------


LibreOfficeDoc LibreOfficeSuite::ActiveDocument(OfficeApp app) {
  LibreOfficeDoc doc;
  AsCandidate([&] { doc = Newest(app).Active(); });
  // The check runs after AsCandidate returns, so an empty answer becomes a std::runtime_error
  // naming the application.
  if (!doc) throw std::runtime_error(std::string(DisplayNameOf(app)) + " has no open document");
  return doc;
}

OfficeInstanceState LibreOfficeSuite::State(OfficeApp app) {
  LibreOfficeInstance& in = Newest(app);
  OfficeInstanceState s;
  s.pid = in.pid();
  s.main_window = in.main_window();
  s.registered = in.registered();
  s.preview = in.preview();
  AsCandidate([&] {
    LibreOfficeDoc active = in.Active();
    for (auto& d : in.Documents()) {
      // The index is taken before the push, so a third document that is active gives 2. When the
      // active document is not in the list, s.active keeps its default.
      if (d == active) s.active = static_cast<int>(s.documents.size());
      s.documents.push_back(OfficeDocumentState{in.FullName(d), in.Name(d), "", in.Saved(d), ""});
    }
  });
  return s;
}

void LibreOfficeSuite::Edit(OfficeApp app, const std::string& text, const std::string& cell) {
  // A cell is allowed only for Excel; an empty cell is accepted for any application.
  if (!cell.empty() && app != OfficeApp::Excel) throw std::runtime_error("only a workbook has cells to edit");
  // The document is resolved first so that a missing one raises before any edit starts.
  LibreOfficeDoc doc = ActiveDocument(app);
  AsCandidate([&] { Newest(app).Edit(doc, text, cell); });
}

void LibreOfficeSuite::Save(OfficeApp app) {
  LibreOfficeDoc doc = ActiveDocument(app);
  AsCandidate([&] { Newest(app).Save(doc); });
}

void LibreOfficeSuite::Open(OfficeApp app, const std::string& path) {
  AsCandidate([&] { Newest(app).Open(path); });
}

void LibreOfficeSuite::CloseDocument(OfficeApp app) {
  LibreOfficeDoc doc = ActiveDocument(app);
  AsCandidate([&] { Newest(app).Close(doc); });
}

Hwnd LibreOfficeSuite::OpenDialog(OfficeApp app, const std::string&, const std::string&, bool) {
  // The suite's own dialogs are modal and carry their own titles.
  Hwnd hwnd = 0;
  AsCandidate([&] { hwnd = Newest(app).OpenFormatDialog(); });
  return hwnd;
}
void LibreOfficeSuite::SetPreview(OfficeApp app, bool on) {
  AsCandidate([&] { Newest(app).SetPreview(on); });
}
void LibreOfficeSuite::SetSlideShow(OfficeApp, bool) { NotInSuite("A slide show"); }
void LibreOfficeSuite::SetBusy(OfficeApp, bool) { NotInSuite("A busy server"); }

// Kill and Quit are not wrapped in AsCandidate.
void LibreOfficeSuite::Kill(OfficeApp app) { Newest(app).Kill(); }

void LibreOfficeSuite::QuitAsCandidate(OfficeApp app) { Newest(app).Quit(); }

}  // namespace platform
