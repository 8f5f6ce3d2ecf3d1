// The timers of a form (WM_TIMER of the form's window).
#include "platform/Forms.h"

namespace platform {

Timer::Timer(Form& form, std::string name, uint32_t interval_ms, bool enabled)
    : form_(form), name_(std::move(name)), id_(form.AddTimer(this)), interval_(interval_ms), enabled_(enabled) {
  // Applies the interval and enabled state at once, so a timer built enabled with a nonzero
  // interval starts on construction.
  Update();
}

Timer::~Timer() {
  form_.desktop().KillTimer(form_.handle(), id_);
  form_.RemoveTimer(this);
}

void Timer::SetInterval(uint32_t ms) {
  interval_ = ms;
  Update();
}

void Timer::SetEnabled(bool enabled) {
  // An unchanged state makes no desktop call.
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Update();
}

bool Timer::Running() const { return form_.loop().WindowTimerActive(form_.handle(), id_); }

void Timer::Update() {
  // A zero interval counts as stopped: SetInterval(0) kills the timer even while enabled_ stays
  // true.
  if (enabled_ && interval_ > 0)
    form_.desktop().SetTimer(form_.handle(), id_, interval_);
  else
    form_.desktop().KillTimer(form_.handle(), id_);
}
}  // namespace platform
