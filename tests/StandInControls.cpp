#include "StandInControls.h"

#include <utility>

namespace testing_support {

int DesktopControls::Metric(int index) const {
  auto it = metrics_.find(index);
  return it != metrics_.end() ? it->second : DesktopSettingsWrapper::Metric(index);
}

platform::HRESULT DesktopControls::IsCompositionEnabled(bool* enabled) const {
  // A system without the calls still answers E_NOTIMPL.
  if (CompositionApiAvailable() && !platform::Succeeded(composition_query_)) return composition_query_;
  return DesktopSettingsWrapper::IsCompositionEnabled(enabled);
}

bool DesktopControls::SetScreenSaverRunning(bool running) {
  return !system_parameters_fail_ && DesktopSettingsWrapper::SetScreenSaverRunning(running);
}

std::optional<std::vector<platform::ProcessEntry>> ProcessControls::Read() {
  if (snapshot_fails_) return std::nullopt;
  // An empty list, not nullopt: the snapshot succeeds with no host processes in it.
  if (!include_real_) return std::vector<platform::ProcessEntry>{};
  return RealProcessListWrapper::Read();
}

void TestBrowser::BeforeScript(const std::string&) {
  // exchange clears the message as it is used, so only one script fails.
  if (fail_next_) throw platform::ScriptError(*std::exchange(fail_next_, std::nullopt));
}

DesktopControls& ControlsOf(platform::Desktop& desktop) {
  if (auto* controls = dynamic_cast<DesktopControls*>(&desktop.settings())) return *controls;
  desktop.WrapSettings([](auto own) { return std::make_unique<DesktopControls>(std::move(own)); });
  return static_cast<DesktopControls&>(desktop.settings());
}

ProcessControls& ControlsOf(platform::Processes& processes) {
  if (auto* controls = dynamic_cast<ProcessControls*>(&processes.real_processes())) return *controls;
  processes.WrapRealProcesses([](auto own) { return std::make_unique<ProcessControls>(std::move(own)); });
  return static_cast<ProcessControls&>(processes.real_processes());
}

TestBrowser& ControlsOf(platform::Browser& page) { return dynamic_cast<TestBrowser&>(page); }

}  // namespace testing_support
