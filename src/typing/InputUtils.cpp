#include "typing/InputUtils.h"

#include "exam/ProcessUtils.h"
#include "platform/Machine.h"

using namespace platform;

TIMEUtil* IMEUtil = nullptr;

namespace {

constexpr uint32_t kWatchIntervalMs = 1000;

// A process list that cannot be taken counts as no program running: the
// main window must not stay disabled for good.
bool ConfigurationRuns() {
  for (const std::string& name : Machine::Current().ime().ConfigurationPrograms())
    if (TProcessUtils::FindProcess(name) > 0) return true;
  return false;
}

}  // namespace

void TIMEUtil::SetIME(TTypingWindow& window, bool open) {
  Machine& machine = Machine::Current();
  Ime& ime = machine.ime();
  ime.SendControl(open ? IMC_OPENSTATUSWINDOW : IMC_CLOSESTATUSWINDOW, 0);
  Hwnd browser = window.BrowserHandle();
  machine.desktop().SetFocus(browser);
  ime.SetConversionStatus(browser, IME_CMODE_NATIVE | IME_CMODE_FULLSHAPE | IME_CMODE_ROMAN,
                          IME_SMODE_PHRASEPREDICT);
  ime.SetOpenStatus(browser, open);
}

bool TIMEUtil::Configure(TTypingWindow& window) {
  Machine& machine = Machine::Current();
  bool result = machine.ime().ConfigureDialog(window.Handle(), IME_CONFIG_GENERAL);
  StopWatch();
  loop_ = &machine.loop();
  watch_ = loop_->SetTimer(kWatchIntervalMs, [this, &window] {
    if (ConfigurationRuns()) return;
    Hwnd main = window.Handle();
    StopWatch();  // this callback goes with its timer: nothing of it is used after
    Machine::Current().desktop().EnableWindow(main, true);
  });
  return result;
}

void TIMEUtil::StopWatch() {
  if (loop_ && watch_) loop_->KillTimer(watch_);
  loop_ = nullptr;
  watch_ = 0;
}

TIMEUtil::~TIMEUtil() { StopWatch(); }
