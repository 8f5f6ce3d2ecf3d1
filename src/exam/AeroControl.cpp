#include "exam/AeroControl.h"

#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

TAeroControl* AeroControl = nullptr;

std::string TAeroControl::Survey() {
  Enabled = false;
  auto& desktop = platform::Machine::Current().desktop();
  if (!desktop.CompositionApiAvailable()) {
    LogWrite("Can not get aero settings.");
    return "null";
  }
  bool enabled = false;
  if (!platform::Succeeded(desktop.IsCompositionEnabled(&enabled))) return "False";
  return enabled ? "True" : "False";
}

void TAeroControl::SetEnabled(bool on) {
  auto& desktop = platform::Machine::Current().desktop();
  if (desktop.CompositionApiAvailable()) desktop.EnableComposition(on);
}
