#pragma once
// Test controls of the stand-ins, each a wrapper that forwards to the
// stand-in's own behaviour and changes only what the test asks for:
//
//   ControlsOf(desktop).SetSystemMetric(SM_CYCAPTION, 0);   // a failing metric
//   ControlsOf(processes).SetIncludeReal(false);            // only simulated ones
//   ControlsOf(page).FailNextScript("no document");
//
// The desktop's and the process list's controls are put around the
// stand-in's own on first use and stay for the machine's lifetime; the
// pages of a TestMachine are TestBrowsers from the start.

#include <atomic>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/Browser.h"
#include "platform/Desktop.h"
#include "platform/DesktopSettings.h"
#include "platform/Processes.h"

namespace testing_support {

class DesktopControls : public platform::DesktopSettingsWrapper {
 public:
  using DesktopSettingsWrapper::DesktopSettingsWrapper;

  // A metric the profile does not give, or one whose call fails (0).
  void SetSystemMetric(int index, int value) { metrics_[index] = value; }
  // The result of the composition queries from now on (S_OK to stop failing).
  void SetCompositionQueryResult(platform::HRESULT hr) { composition_query_ = hr; }
  // System-parameter calls fail.
  void SetSystemParametersFail(bool fail) { system_parameters_fail_ = fail; }

  int Metric(int index) const override;
  platform::HRESULT IsCompositionEnabled(bool* enabled) const override;
  bool SetScreenSaverRunning(bool running) override;

 private:
  std::map<int, int> metrics_;
  platform::HRESULT composition_query_ = platform::S_OK;
  bool system_parameters_fail_ = false;
};

// Read from the process-watch thread as well.
class ProcessControls : public platform::RealProcessListWrapper {
 public:
  using RealProcessListWrapper::RealProcessListWrapper;

  // Without the host's processes a snapshot holds the simulated ones only,
  // whatever runs on the machine the tests run on.
  void SetIncludeReal(bool include) { include_real_ = include; }
  void SetSnapshotFails(bool fails) { snapshot_fails_ = fails; }

  std::optional<std::vector<platform::ProcessEntry>> Read() override;

 private:
  std::atomic<bool> include_real_{true};
  std::atomic<bool> snapshot_fails_{false};
};

class TestBrowser : public platform::HeadlessBrowser {
 public:
  using HeadlessBrowser::HeadlessBrowser;

  // The next script raises ScriptError with this message.
  void FailNextScript(std::string message) { fail_next_ = std::move(message); }
  // The document refuses its view object (captures fail).
  void SetViewObjectAvailable(bool available) { view_object_available_ = available; }
  // The page's background in captures.
  void SetPageColor(platform::Color c) { page_color_ = c; }

 protected:
  void BeforeScript(const std::string& text) override;
  bool OffersViewObject() const override { return view_object_available_; }
  platform::Color PageColor() const override { return page_color_; }

 private:
  std::optional<std::string> fail_next_;
  bool view_object_available_ = true;
  platform::Color page_color_ = platform::HeadlessBrowser::PageColor();
};

DesktopControls& ControlsOf(platform::Desktop& desktop);
ProcessControls& ControlsOf(platform::Processes& processes);
// The page must be a TestBrowser (one of a TestMachine's pages).
TestBrowser& ControlsOf(platform::Browser& page);

}  // namespace testing_support
