#include "platform/Machine.h"

#include <atomic>
#include <stdexcept>
#include <thread>

#include "platform/Text.h"

namespace platform {

namespace {
// Atomic so that Current may read it from any thread. Install stores a plain pointer, and
// ownership stays with the caller.
std::atomic<Machine*> g_current{nullptr};
}

Machine::Machine(std::unique_ptr<Clock> clock, std::unique_ptr<System> system, MachineProfile profile)
    : profile_(std::move(profile)),
      clock_(std::move(clock)),
      loop_(*clock_),
      system_(std::move(system)),
      shell_(NewShell()),
      urlmon_(loop_),
      versions_(profile_.Section("files"), [this] { return system_->ExecutablePath(); }),
      registry_(profile_.Section("registry")),
      processes_(profile_.Section("processes")) {
  // Windows of other programs belong to simulated processes of the same name;
  // when such a process ends, its windows go with it.
  desktop_ = std::make_unique<Desktop>(loop_, profile_, [this](const std::string& exe_name) -> uint32_t {
    // A pid of 0 means no simulated process has that name yet, so one is added under the Windows
    // folder; later windows of the same program then share its pid.
    if (uint32_t pid = processes_.FindSimulated(exe_name)) return pid;
    return processes_.AddSimulated(exe_name, "C:\\Windows\\" + exe_name);
  });
  // A process may be ended from the process-watch thread; the desktop is
  // only touched on the user-interface thread that built the machine.
  processes_.AddTerminateListener([this, ui = std::this_thread::get_id()](uint32_t pid) {
    // The thread id is captured once, when the machine is built. A call from any other thread only
    // posts the work, so the desktop changes when the loop runs that task.
    if (std::this_thread::get_id() == ui)
      desktop_->DestroyProcessWindows(pid);
    else
      loop_.Post([this, pid] { desktop_->DestroyProcessWindows(pid); });
  });
  // The sidebar opens its window when it is started again.
  processes_.RegisterProgram("sidebar.exe", [this](uint32_t pid) {
    WindowSpec spec;
    spec.class_name = "SideBar_AppBarWindow";
    spec.style = WS_VISIBLE;
    spec.process_id = pid;
    desktop_->CreateWindow(spec);
  });
  ime_ = std::make_unique<Ime>(profile_.Section("ime"), *desktop_, processes_);
  desktop_->SetSwitchGuard([this] { return task_switch_.SwitchingBlocked(); });
  printer_ = std::make_unique<SpoolPrinter>(profile_.Section("printer"),
                                            [this] { return system_->AppDataFolder() + "/tessera/spool"; });
  office_ = MakeOfficeSuite(profile_, OfficeHost{*clock_, loop_, *desktop_, processes_, registry_, versions_, automation_});
}

std::unique_ptr<Shell> Machine::NewShell() {
  return std::make_unique<Shell>([this]() -> System& { return *system_; }, profile_.Section("folders"));
}

std::unique_ptr<Browser> Machine::NewBrowser(bool own_window) {
  if (browser_factory_) return browser_factory_(own_window);
  return std::make_unique<HeadlessBrowser>(urlmon_);
}

WindowsVersion Machine::windows_version() const {
  const auto& w = profile_.Section("windows");
  WindowsVersion v;
  // Each field falls back when the section lacks it: with an empty section the result is ok,
  // platform 2, version 10.0, build 0 and no service pack.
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
