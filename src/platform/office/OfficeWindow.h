#pragma once
// The main window of an Office application on the simulated desktop, as
// both office backends show it: of the release's class, an eighth of the
// screen in from each side, hidden until made visible, belonging to the
// application's process; and its placement in points, as Office's Left,
// Top, Width and Height read it.
//
// Thread: user-interface thread only.

#include <cstdint>

#include "platform/Desktop.h"
#include "platform/office/OfficeSuite.h"

namespace platform {

Hwnd CreateOfficeMainWindow(Desktop& desktop, OfficeApp app, int major, uint32_t pid, WindowProc proc);

// Left, Top, Width or Height (index 0 to 3) in points; Word rounds to whole
// points.
double WindowPlacementPoints(const Desktop& desktop, Hwnd hwnd, OfficeApp app, int index);
void SetWindowPlacementPoints(Desktop& desktop, Hwnd hwnd, int index, double points);

}  // namespace platform
