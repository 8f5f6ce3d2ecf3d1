/*
 * Surveys and switches the desktop sidebar on Vista and 7 through the process list and its app-bar
 * window, logging instead of raising on any failure. Survey sets Running and Shown and
 * SetRunning(true) reads them, so nothing is restarted unless Survey ran first and found the
 * process.
 */
#include "exam/SideBarControl.h"

#include "exam/Environment.h"
#include "exam/ProcessUtils.h"
#include "exam/TaskBarControl.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

TSideBarControl* SideBarControl = nullptr;

namespace {
const char kSideBarClass[] = "SideBar_AppBarWindow";
const char kSideBarProgram[] = "C:\\Program Files\\Windows Sidebar\\sidebar.exe";

bool VistaOr7() { return Environment->IsVista() || Environment->IsWin7(); }
}  // namespace

void TSideBarControl::Survey(TProperties& list) {
  if (!VistaOr7()) return;
  try {
    // Written as "False" first so the list keeps that value if a later step raises.
    list.SetValue("env.sidebarshow", "False");
    auto& desktop = platform::Machine::Current().desktop();
    Running = TProcessUtils::FindProcess("SIDEBAR.EXE") > 0;
    list.SetValue("env.sidebarproc", BoolText(Running));
    platform::Hwnd window = desktop.FindWindow(kSideBarClass);
    // Shown needs all three: the process running, the window found and the window visible.
    Shown = Running && window && desktop.IsWindowVisible(window);
    list.SetValue("env.sidebarshow", BoolText(Shown));
  } catch (const std::exception&) {
    LogWrite("Can not get sidebar settings.");
  }
}

void TSideBarControl::SetRunning(bool on) {
  if (!VistaOr7()) return;
  try {
    auto& machine = platform::Machine::Current();
    auto& desktop = machine.desktop();
    if (!on) {
      // On 7 the process is ended; on Vista the window is asked to close.
      if (Environment->IsWin7())
        TProcessUtils::KillProcess(TProcessUtils::FindProcess("sidebar.exe"));
      else if (platform::Hwnd window = desktop.FindWindow(kSideBarClass))
        desktop.SendMessage(window, platform::WM_CLOSE);
      return;
    }
    if (!Running) return;
    machine.processes().StartProgram(kSideBarProgram, "C:\\");
    if (!Shown) {
      machine.clock().Sleep(7000);  // the sidebar shows its window a while after it starts
      if (platform::Hwnd window = desktop.FindWindow(kSideBarClass)) desktop.ShowWindow(window, platform::SW_HIDE);
    }
  } catch (const std::exception&) {
    LogWrite("Can not set sidebar settings.");
  }
}
