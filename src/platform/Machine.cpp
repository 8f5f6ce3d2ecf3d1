#include "platform/Machine.h"

#include <atomic>
#include <stdexcept>

namespace platform {

namespace {
std::atomic<Machine*> g_current{nullptr};
}

Machine::Machine(std::unique_ptr<Clock> clock, std::unique_ptr<System> system, MachineProfile profile)
    : profile_(std::move(profile)),
      clock_(std::move(clock)),
      loop_(*clock_),
      system_(std::move(system)),
      shell_(std::make_unique<Shell>()),
      versions_(profile_.Section("files")),
      registry_(profile_.Section("registry")),
      processes_(profile_.Section("processes")) {}

WindowsVersion Machine::windows_version() const {
  const auto& w = profile_.Section("windows");
  WindowsVersion v;
  v.ok = !w.value("query_fails", false);
  v.platform = w.value("platform", 2);
  v.major = w.value("major", 10);
  v.minor = w.value("minor", 0);
  v.build = w.value("build", 0);
  v.service_pack = w.value("service_pack", "");
  return v;
}

Machine::~Machine() = default;

std::unique_ptr<Machine> Machine::CreateReal(MachineProfile profile) {
  return std::make_unique<Machine>(std::make_unique<RealClock>(), std::make_unique<System>(), std::move(profile));
}

std::unique_ptr<Machine> Machine::CreateVirtual(MachineProfile profile) {
  return std::make_unique<Machine>(std::make_unique<VirtualClock>(), std::make_unique<System>(), std::move(profile));
}

Machine& Machine::Current() {
  Machine* m = g_current.load();
  if (!m) throw std::logic_error("no machine installed");
  return *m;
}

void Machine::Install(Machine* machine) { g_current.store(machine); }

}  // namespace platform
