#pragma once
// The running instances of an office backend, and the wiring every backend
// needs: a class factory per installed application that starts a new
// instance (its executable then carries the version resource of its
// release, unless the profile describes the file itself), and the end of
// an instance when its process ends, however it ends (Quit, a kill, the
// client ending Office), learnt on the user-interface thread.
//
// `Instance` offers Start(), Ended(), pid(), app() and running().
//
// Ownership: owns the running instances; its end ends them.
//
// Thread: user-interface thread; a process ended on another thread is
// handled on the loop.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "platform/MessageLoop.h"
#include "platform/Processes.h"
#include "platform/VersionInfo.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/OfficeSuite.h"

namespace platform {

template <typename Instance>
class OfficeInstances {
 public:
  using InstancePtr = std::shared_ptr<Instance>;
  using ObjectOf = std::function<DispatchPtr(InstancePtr)>;

  // `setup` must outlive this object; `object_of` makes the application
  // object of a started instance.
  OfficeInstances(OfficeSetup& setup, const OfficeHost& host, ObjectOf object_of)
      : setup_(setup), host_(host), object_of_(std::move(object_of)), ui_thread_(std::this_thread::get_id()) {
    for (OfficeApp app : {OfficeApp::Word, OfficeApp::Excel, OfficeApp::PowerPoint})
      if (setup_.app(app).installed) host_.automation.RegisterClass(ProgIdOf(app), [this, app] { return Create(app); });
    host_.processes.AddTerminateListener([this, alive = std::weak_ptr<int>(alive_)](uint32_t pid) {
      if (alive.expired()) return;
      if (std::this_thread::get_id() == ui_thread_) return ProcessEnded(pid);
      host_.loop.Post([this, alive, pid] {
        if (!alive.expired()) ProcessEnded(pid);
      });
    });
  }

  ~OfficeInstances() {
    alive_.reset();
    auto instances = std::move(instances_);
    for (auto& i : instances) i->Ended();
  }

  const std::vector<InstancePtr>& all() const { return instances_; }

  // The newest running instance; raises std::runtime_error when none runs.
  Instance& Newest(OfficeApp app) {
    for (auto it = instances_.rbegin(); it != instances_.rend(); ++it)
      if ((*it)->app() == app && (*it)->running()) return **it;
    throw std::runtime_error(std::string(DisplayNameOf(app)) + " is not running");
  }

 private:
  DispatchPtr Create(OfficeApp app) {
    const OfficeAppSetup& s = setup_.app(app);
    std::string exe = s.folder + "\\" + ExeNameOf(app);
    if (!host_.versions.Read(exe)) host_.versions.RegisterFile(exe, s.file_version);
    auto instance = std::make_shared<Instance>(app, host_, setup_);
    instance->Start();
    instances_.push_back(instance);
    return object_of_(instance);
  }

  void ProcessEnded(uint32_t pid) {
    for (size_t i = 0; i < instances_.size(); ++i) {
      if (instances_[i]->pid() != pid) continue;
      auto instance = instances_[i];
      instances_.erase(instances_.begin() + static_cast<std::ptrdiff_t>(i));
      instance->Ended();
      return;
    }
  }

  OfficeSetup& setup_;
  OfficeHost host_;
  ObjectOf object_of_;
  std::thread::id ui_thread_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // listeners check it
  std::vector<InstancePtr> instances_;                     // running, oldest first
};

// The candidate's actions report failures as plain errors, not automation ones.
inline void AsCandidate(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const EOleError& e) {
    throw std::runtime_error(e.what());
  }
}

}  // namespace platform
