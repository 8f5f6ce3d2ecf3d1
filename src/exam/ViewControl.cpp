/*
 * Wraps the task bar, sidebar and composition changes as steps that log and return -1 instead of
 * raising, and lays out the main window and browser for each view mode. The resume steps depend on
 * the surveyed values held by TaskBar and SideBarControl, so the surveys must come before them.
 */
#include "exam/ViewControl.h"

#include "exam/AeroControl.h"
#include "exam/Environment.h"
#include "exam/SideBarControl.h"
#include "exam/TaskBarControl.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Forms.h"
#include "platform/Machine.h"

TViewControl* ViewControl = nullptr;

namespace {
constexpr int kPageWidth = 1024;
constexpr int kPageHeight = 768;

bool VistaOr7() { return Environment->IsVista() || Environment->IsWin7(); }
}  // namespace

template <typename Fn>
int TViewControl::Step(const char* name, Fn&& work) {
  try {
    work();
    return 0;
  } catch (const std::exception& e) {
    LogWrite(std::string("TViewControl.") + name + "(E): " + e.what());
    return -1;
  }
}

int TViewControl::HideTaskBar() {
  return Step("HideTaskBar", [] {
    TaskBar->SetAutoHide(true);
    platform::Machine::Current().clock().Sleep(3000);  // the task bar slides away before it is hidden
    TaskBar->SetVisible(false);
  });
}

int TViewControl::HideSideBar() {
  return Step("HideSideBar", [] { SideBarControl->SetRunning(false); });
}

int TViewControl::DisableAero() {
  return Step("DisableAero", [] { AeroControl->SetEnabled(false); });
}

int TViewControl::ResumeTaskBar() {
  return Step("ResumeTaskBar", [] {
    // Restores the auto-hide flag TaskBar recorded at its survey, rather than simply switching it
    // off.
    TaskBar->SetAutoHide(TaskBar->AutoHide);
    TaskBar->SetVisible(true);
  });
}

int TViewControl::ResumeSideBar() {
  return Step("ResumeSideBar", [] {
    if (VistaOr7()) SideBarControl->SetRunning(true);
  });
}

int TViewControl::EnableAero(const std::string& surveyed_aero) {
  return Step("EnableAero", [&] {
    // The text must be exactly "True", the form BoolText writes.
    if ((VistaOr7() || Environment->IsWin8()) && surveyed_aero == "True") AeroControl->SetEnabled(true);
  });
}

void TViewControl::SetViewMode(int mode) {
  // Nothing is laid out until Attach has given both the window and the browser.
  if (!MainWindow || !Browser) return;
  auto& desktop = platform::Machine::Current().desktop();
  platform::Rect screen = desktop.ScreenRect();
  int sw = screen.width(), sh = screen.height();
  platform::Form& w = *MainWindow;
  platform::BrowserControl& b = *Browser;
  auto restore = [&] {
    if (desktop.IsIconic(w.handle()) || desktop.IsZoomed(w.handle())) desktop.ShowWindow(w.handle(), platform::SW_RESTORE);
  };
  if (mode == 0 && Lockdown == 1) {
    auto monitor = desktop.GetMonitorInfo(desktop.MonitorFromWindow(w.handle(), platform::MONITOR_DEFAULTTONEAREST));
    platform::Rect m = monitor ? monitor->rect : screen;
    w.SetBorderStyle(platform::BorderStyle::None);
    // The window spans from the origin to the monitor's right and bottom edges; on a 1920x1080
    // monitor the 1024x768 browser sits at (448, 156).
    w.SetBounds(0, 0, m.right, m.bottom);
    b.SetAlignClient(false);
    b.SetBounds((w.width() - kPageWidth) / 2, (w.height() - kPageHeight) / 2, kPageWidth, kPageHeight);
  } else if (mode == 0) {
    int c = desktop.GetSystemMetrics(platform::SM_CYCAPTION);
    int ex = desktop.GetSystemMetrics(platform::SM_CXEDGE);
    int ey = desktop.GetSystemMetrics(platform::SM_CYEDGE);
    w.SetBorderStyle(platform::BorderStyle::Single);
    // The outer size adds caption and edges to the page: with caption 23 and edges 2 on a
    // 1920x1080 screen the window is 1028x793 at (444, 143).
    w.SetBounds((sw - kPageWidth - 2 * (ex + 2)) / 2, (sh - kPageHeight - c - ey) / 2, kPageWidth + 2 * ex,
                kPageHeight + c + ey);
    restore();
    w.SetBorderIcons(platform::kSystemMenu | platform::kMinimizeBox);
    b.SetAlignClient(false);
    b.SetBounds(0, 0, kPageWidth, kPageHeight);
  } else if (mode == 1) {
    w.SetBorderStyle(platform::BorderStyle::Sizeable);
    w.SetBorderIcons(0);
    // A small centred window whose client area the browser fills.
    w.SetBounds((sw - 511) / 2, (sh - 382) / 2, 511, 382);
    b.SetAlignClient(true);
  } else if (mode == 2) {
    w.SetBorderStyle(platform::BorderStyle::Sizeable);
    w.SetBorderIcons(0);
    // The stored outer size, placed 10 pixels right and down from the centred page position.
    w.SetBounds((sw - kPageWidth) / 2 + 10, (sh - kPageHeight) / 2 + 10, SizedWidth, SizedHeight);
    restore();
    b.SetAlignClient(true);
  }
  // Whatever the mode, no remains of the old frame may stay on screen.
  w.Repaint();
}
