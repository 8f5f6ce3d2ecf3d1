#include "platform/office/StandInSuite.h"

#include <filesystem>
#include <stdexcept>

#include "platform/MessageLoop.h"
#include "platform/Processes.h"
#include "platform/VersionInfo.h"
#include "platform/office/StandInObjects.h"

namespace platform {

StandInSuite::StandInSuite(OfficeSetup setup, const OfficeHost& host)
    : setup_(std::move(setup)), host_(host), ui_thread_(std::this_thread::get_id()) {
  for (OfficeApp app : {OfficeApp::Word, OfficeApp::Excel, OfficeApp::PowerPoint}) {
    const OfficeAppSetup& s = setup_.app(app);
    if (!s.installed) continue;
    host_.automation.RegisterClass(ProgIdOf(app), [this, app] { return Create(app); });
  }
  // However a process ends (Quit, a kill, the client ending Office), the
  // instance learns of it on the user-interface thread.
  host_.processes.AddTerminateListener([this, alive = std::weak_ptr<int>(alive_)](uint32_t pid) {
    if (alive.expired()) return;
    if (std::this_thread::get_id() == ui_thread_) return ProcessEnded(pid);
    host_.loop.Post([this, alive, pid] {
      if (!alive.expired()) ProcessEnded(pid);
    });
  });
}

StandInSuite::~StandInSuite() {
  for (auto& i : instances_) i->Ended();
}

DispatchPtr StandInSuite::Create(OfficeApp app) {
  // Once started, the executable carries the version resource of its
  // release, unless the profile describes the file itself.
  const OfficeAppSetup& s = setup_.app(app);
  std::string exe = s.folder + "\\" + ExeNameOf(app);
  if (!host_.versions.Read(exe)) host_.versions.RegisterFile(exe, s.file_version);
  auto instance = std::make_shared<StandInInstance>(app, host_, setup_);
  instance->Start();
  instances_.push_back(instance);
  return MakeApplicationObject(instance);
}

void StandInSuite::ProcessEnded(uint32_t pid) {
  for (size_t i = 0; i < instances_.size(); ++i) {
    if (instances_[i]->pid() != pid) continue;
    auto instance = instances_[i];
    instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(i));
    instance->Ended();
    return;
  }
}

bool StandInSuite::HoldsFile(const std::string& path) const {
  auto wanted = std::filesystem::path(path).lexically_normal();
  for (auto& i : instances_)
    for (auto& d : i->documents())
      if (std::filesystem::path(d->path).lexically_normal() == wanted) return true;
  return false;
}

// ---- Test controls ----------------------------------------------------------------

StandInInstance& StandInSuite::Newest(OfficeApp app) {
  for (auto it = instances_.rbegin(); it != instances_.rend(); ++it)
    if ((*it)->app() == app && (*it)->running()) return **it;
  throw std::runtime_error(std::string(DisplayNameOf(app)) + " is not running");
}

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
    if (d == in.active()) s.active = static_cast<int>(s.documents.size());
    s.documents.push_back(OfficeDocumentState{d->path, DocumentName(*d), d->bytes, d->saved, d->data_source});
  }
  return s;
}

void StandInSuite::Edit(OfficeApp app, const std::string& text) {
  StandInDocument& doc = ActiveDocument(app);
  doc.bytes += text;
  doc.saved = false;
}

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
}  // namespace

void StandInSuite::Save(OfficeApp app) {
  StandInDocument& doc = ActiveDocument(app);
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
  if (!host_.processes.Terminate(pid, 1))
    throw std::runtime_error(std::string(DisplayNameOf(app)) + " could not be ended");
}

void StandInSuite::QuitAsCandidate(OfficeApp app) { Newest(app).Quit(); }

}  // namespace platform
