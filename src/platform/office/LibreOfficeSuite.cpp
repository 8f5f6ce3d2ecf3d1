#include "platform/office/LibreOfficeSuite.h"

#include <filesystem>
#include <stdexcept>

#include "platform/MessageLoop.h"
#include "platform/Processes.h"
#include "platform/VersionInfo.h"
#include "platform/office/LibreOfficeObjects.h"

namespace platform {

namespace {

// The candidate's actions report failures as plain errors, not automation ones.
template <typename Fn>
void AsCandidate(Fn fn) {
  try {
    fn();
  } catch (const EOleError& e) {
    throw std::runtime_error(e.what());
  }
}

[[noreturn]] void NotInSuite(const char* what) {
  throw std::runtime_error(std::string(what) + " cannot be made to order in the real office suite");
}

}  // namespace

LibreOfficeSuite::LibreOfficeSuite(OfficeSetup setup, const OfficeHost& host)
    : setup_(std::move(setup)), host_(host), ui_thread_(std::this_thread::get_id()) {
  for (OfficeApp app : {OfficeApp::Word, OfficeApp::Excel, OfficeApp::PowerPoint}) {
    if (!setup_.app(app).installed) continue;
    host_.automation.RegisterClass(ProgIdOf(app), [this, app] { return Create(app); });
  }
  // Ending the mirror process (the client ends Office by its executable
  // name) ends the suite behind it.
  host_.processes.AddTerminateListener([this, alive = std::weak_ptr<int>(alive_)](uint32_t pid) {
    if (alive.expired()) return;
    if (std::this_thread::get_id() == ui_thread_) return ProcessEnded(pid);
    host_.loop.Post([this, alive, pid] {
      if (!alive.expired()) ProcessEnded(pid);
    });
  });
}

LibreOfficeSuite::~LibreOfficeSuite() {
  auto instances = std::move(instances_);
  for (auto& i : instances) i->Ended();
}

DispatchPtr LibreOfficeSuite::Create(OfficeApp app) {
  const OfficeAppSetup& s = setup_.app(app);
  std::string exe = s.folder + "\\" + ExeNameOf(app);
  if (!host_.versions.Read(exe)) host_.versions.RegisterFile(exe, s.file_version);
  auto instance = std::make_shared<LibreOfficeInstance>(app, host_, setup_);
  instance->Start();
  instances_.push_back(instance);
  return MakeLibreOfficeApplication(instance);
}

void LibreOfficeSuite::ProcessEnded(uint32_t pid) {
  for (size_t i = 0; i < instances_.size(); ++i) {
    if (instances_[i]->pid() != pid) continue;
    auto instance = instances_[i];
    instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(i));
    instance->Ended();
    return;
  }
}

bool LibreOfficeSuite::HoldsFile(const std::string& path) const {
  auto wanted = std::filesystem::path(path).lexically_normal();
  for (auto& i : instances_) {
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

LibreOfficeInstance& LibreOfficeSuite::Newest(OfficeApp app) {
  for (auto it = instances_.rbegin(); it != instances_.rend(); ++it)
    if ((*it)->app() == app && (*it)->running()) return **it;
  throw std::runtime_error(std::string(DisplayNameOf(app)) + " is not running");
}

LibreOfficeDoc LibreOfficeSuite::ActiveDocument(OfficeApp app) {
  LibreOfficeDoc doc;
  AsCandidate([&] { doc = Newest(app).Active(); });
  if (!doc) throw std::runtime_error(std::string(DisplayNameOf(app)) + " has no open document");
  return doc;
}

OfficeInstanceState LibreOfficeSuite::State(OfficeApp app) {
  LibreOfficeInstance& in = Newest(app);
  OfficeInstanceState s;
  s.pid = in.pid();
  s.main_window = in.main_window();
  s.registered = in.registered();
  AsCandidate([&] {
    LibreOfficeDoc active = in.Active();
    for (auto& d : in.Documents()) {
      if (d == active) s.active = static_cast<int>(s.documents.size());
      s.documents.push_back(OfficeDocumentState{in.FullName(d), in.Name(d), "", in.Saved(d), ""});
    }
  });
  return s;
}

void LibreOfficeSuite::Edit(OfficeApp app, const std::string& text) {
  LibreOfficeDoc doc = ActiveDocument(app);
  AsCandidate([&] { Newest(app).Edit(doc, text); });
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

Hwnd LibreOfficeSuite::OpenDialog(OfficeApp, const std::string&, const std::string&, bool) { NotInSuite("A dialog"); }
void LibreOfficeSuite::SetPreview(OfficeApp, bool) { NotInSuite("A print preview"); }
void LibreOfficeSuite::SetSlideShow(OfficeApp, bool) { NotInSuite("A slide show"); }
void LibreOfficeSuite::SetBusy(OfficeApp, bool) { NotInSuite("A busy server"); }

void LibreOfficeSuite::Kill(OfficeApp app) { Newest(app).Kill(); }

void LibreOfficeSuite::QuitAsCandidate(OfficeApp app) { Newest(app).Quit(); }

}  // namespace platform
