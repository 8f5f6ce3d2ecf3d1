#pragma once
// The settings of the simulated system behind the desktop's settings calls:
// the system metrics that the screen does not decide (captions, frames,
// icons, scroll bars), desktop composition and the screen-saver flag. A
// desktop starts with those of the machine profile
// (ProfileDesktopSettings); a test puts a DesktopSettingsWrapper around
// them that forwards every call and overrides only the one it makes fail or
// answer otherwise.
//
// Profile sections read:
//
//   "metrics":  {"SM_CYCAPTION": 23, ...}                       (by name)
//   "desktop":  {"composition": true, "composition_api": true,
//                "composition_switchable": false}
//
// Thread: user-interface thread only.

#include <map>
#include <memory>

#include "platform/Hresult.h"
#include "platform/MachineProfile.h"

namespace platform {

class DesktopSettings {
 public:
  virtual ~DesktopSettings() = default;
  // The metric's value; 0 for one the system does not know, as for a
  // failing call.
  virtual int Metric(int index) const = 0;
  // Whether the composition calls exist on this system.
  virtual bool CompositionApiAvailable() const = 0;
  // E_NOTIMPL without the calls.
  virtual HRESULT IsCompositionEnabled(bool* enabled) const = 0;
  // On systems where composition cannot be switched off, succeeds and
  // changes nothing.
  virtual HRESULT EnableComposition(bool enable) = 0;
  // The "screen saver is running" system parameter; false when the call fails.
  virtual bool SetScreenSaverRunning(bool running) = 0;
  virtual bool ScreenSaverRunning() const = 0;
};

// The settings as the machine profile gives them, over the defaults of a
// Windows 10 desktop at 96 dots per inch.
class ProfileDesktopSettings : public DesktopSettings {
 public:
  explicit ProfileDesktopSettings(const MachineProfile& profile);

  int Metric(int index) const override;
  bool CompositionApiAvailable() const override { return composition_api_; }
  HRESULT IsCompositionEnabled(bool* enabled) const override;
  HRESULT EnableComposition(bool enable) override;
  bool SetScreenSaverRunning(bool running) override;
  bool ScreenSaverRunning() const override { return screen_saver_running_; }

 private:
  std::map<int, int> metrics_;
  bool composition_api_ = true;
  bool composition_switchable_ = false;
  bool composition_ = true;
  bool screen_saver_running_ = false;
};

// Forwards every call to the settings it wraps (and owns).
class DesktopSettingsWrapper : public DesktopSettings {
 public:
  explicit DesktopSettingsWrapper(std::unique_ptr<DesktopSettings> target) : target_(std::move(target)) {}

  int Metric(int index) const override { return target_->Metric(index); }
  bool CompositionApiAvailable() const override { return target_->CompositionApiAvailable(); }
  HRESULT IsCompositionEnabled(bool* enabled) const override { return target_->IsCompositionEnabled(enabled); }
  HRESULT EnableComposition(bool enable) override { return target_->EnableComposition(enable); }
  bool SetScreenSaverRunning(bool running) override { return target_->SetScreenSaverRunning(running); }
  bool ScreenSaverRunning() const override { return target_->ScreenSaverRunning(); }

 private:
  std::unique_ptr<DesktopSettings> target_;
};

}  // namespace platform
