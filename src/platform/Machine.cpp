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
      shell_(std::make_unique<Shell>()) {}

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
