#pragma once
// Puts a browser's full-screen window exactly over the X screen when no
// window manager runs.
//
// With a window manager, the full-screen state sizes the window. Without
// one, the browser sizes it itself and keeps it one pixel short of the
// screen in each direction (a window of exactly the screen's size is taken
// for a full-screen one by some window managers); an exam window must cover
// the whole screen, so it is moved and sized here on the X server itself.
//
// Thread: any; it opens a connection of its own for each call.

#include <sys/types.h>

namespace platform {

// Sizes the top-level windows of process `pid` (by their _NET_WM_PID) to
// the screen. False when there is no X display, a window manager runs, or
// the process has no window.
bool FitWindowsToScreenWithoutWindowManager(pid_t pid);

// True when a window manager runs on the X display.
bool WindowManagerRunning();

}  // namespace platform
