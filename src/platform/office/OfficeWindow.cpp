#include "platform/office/OfficeWindow.h"

#include <cmath>

#include "platform/office/OfficeProfile.h"

namespace platform {

Hwnd CreateOfficeMainWindow(Desktop& desktop, OfficeApp app, int major, uint32_t pid, WindowProc proc) {
  Rect screen = desktop.ScreenRect();
  WindowSpec spec;
  spec.class_name = MainWindowClassOf(app, major);
  spec.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  spec.rect = Rect{screen.width() / 8, screen.height() / 8, screen.width() * 7 / 8, screen.height() * 7 / 8};
  spec.process_id = pid;
  spec.proc = std::move(proc);
  return desktop.CreateWindow(spec);
}

double WindowPlacementPoints(const Desktop& desktop, Hwnd hwnd, OfficeApp app, int index) {
  Rect r = desktop.GetWindowRect(hwnd);
  int px[] = {r.left, r.top, r.width(), r.height()};
  double points = px[index] * 72.0 / desktop.ScreenDpi();
  return app == OfficeApp::Word ? std::round(points) : points;
}

void SetWindowPlacementPoints(Desktop& desktop, Hwnd hwnd, int index, double points) {
  int px = static_cast<int>(std::lround(points * desktop.ScreenDpi() / 72.0));
  Rect r = desktop.GetWindowRect(hwnd);
  int x = r.left, y = r.top, cx = r.width(), cy = r.height();
  (index == 0 ? x : index == 1 ? y : index == 2 ? cx : cy) = px;
  uint32_t flags = SWP_NOZORDER | SWP_NOACTIVATE | (index < 2 ? SWP_NOSIZE : SWP_NOMOVE);
  desktop.SetWindowPos(hwnd, 0, x, y, cx, cy, flags);
}

}  // namespace platform
