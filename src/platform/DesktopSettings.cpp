// The settings calls of the profile's desktop. Reading the profile into them
// is in DesktopProfile.cpp, beside the rest of the desktop's profile.
#include "platform/DesktopSettings.h"

namespace platform {

int ProfileDesktopSettings::Metric(int index) const {
  auto it = metrics_.find(index);
  return it == metrics_.end() ? 0 : it->second;
}

HRESULT ProfileDesktopSettings::IsCompositionEnabled(bool* enabled) const {
  if (!composition_api_) return E_NOTIMPL;
  *enabled = composition_;
  return S_OK;
}

HRESULT ProfileDesktopSettings::EnableComposition(bool enable) {
  if (!composition_api_) return E_NOTIMPL;
  if (composition_switchable_) composition_ = enable;
  return S_OK;
}

bool ProfileDesktopSettings::SetScreenSaverRunning(bool running) {
  screen_saver_running_ = running;
  return true;
}

}  // namespace platform
