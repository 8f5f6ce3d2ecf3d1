/*
 * Opens a short-lived X connection for each call, closed again by DisplayCloser.
 * WindowManagerRunning only asks whether a window manager has announced itself on the root window.
 * FitWindowsToScreenWithoutWindowManager goes further only when none has: it finds the viewable,
 * managed top-level windows whose _NET_WM_PID equals the given process and moves each to 0,0 at
 * the full screen size. X errors are ignored for the whole of that call.
 */
#include "platform/ScreenFit.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>

namespace platform {

namespace {

struct DisplayCloser {
  void operator()(Display* d) const { XCloseDisplay(d); }
};

// The window's _NET_WM_PID, or 0.
long WindowPid(Display* d, Window w, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = 0;
  // Xlib hands back format-32 property data as longs, so the one item is read as a long; anything
  // but exactly one 32-bit item counts as no pid.
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      data && format == 32 && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

bool WindowManagerRuns(Display* d, Window root) {
  // With only_if_exists set, no atom is created; a missing atom means no window manager ever set
  // this property.
  Atom check = XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", True);
  if (check == None) return false;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  // A window manager counts as running when the root window holds exactly one window id in this
  // property.
  bool present = XGetWindowProperty(d, root, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                                    &data) == Success &&
                 data && count == 1;
  if (data) XFree(data);
  return present;
}

// A window of the browser may go away between listing the windows and
// asking about one of them: the request then fails with BadWindow, which
// the X library's own handler answers by ending the whole client. Such
// errors are ignored while the windows are fitted.
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

struct ErrorHandlerScope {
  ErrorHandlerScope() : previous(XSetErrorHandler(IgnoreXError)) {}
  ~ErrorHandlerScope() { XSetErrorHandler(previous); }
  XErrorHandler previous;
};

}  // namespace

bool WindowManagerRunning() {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  return display && WindowManagerRuns(display.get(), DefaultRootWindow(display.get()));
}

bool FitWindowsToScreenWithoutWindowManager(pid_t pid) {
  std::unique_ptr<Display, DisplayCloser> display(XOpenDisplay(nullptr));
  if (!display) return false;
  // Declared after the display, so the previous handler comes back before the connection closes.
  ErrorHandlerScope ignore_errors;
  Display* d = display.get();
  Window root = DefaultRootWindow(d);
  if (WindowManagerRuns(d, root)) return false;
  Atom pid_atom = XInternAtom(d, "_NET_WM_PID", True);
  if (pid_atom == None) return false;
  Window parent, unused, *children = nullptr;
  unsigned count = 0;
  // Only direct children of the root, the top-level windows, are looked at.
  if (!XQueryTree(d, root, &unused, &parent, &children, &count)) return false;
  int width = DisplayWidth(d, DefaultScreen(d)), height = DisplayHeight(d, DefaultScreen(d));
  bool fitted = false;
  for (unsigned i = 0; i < count; ++i) {
    XWindowAttributes attributes;
    // Windows of other processes, windows that are not viewable and override-redirect windows such
    // as menus are left alone.
    if (WindowPid(d, children[i], pid_atom) != pid || !XGetWindowAttributes(d, children[i], &attributes) ||
        attributes.map_state != IsViewable || attributes.override_redirect)
      continue;
    XMoveResizeWindow(d, children[i], 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height));
    fitted = true;
  }
  if (children) XFree(children);
  // Waits until the server has handled every request, so that errors from windows that went away
  // arrive while they are still ignored.
  XSync(d, False);
  return fitted;
}

}  // namespace platform
