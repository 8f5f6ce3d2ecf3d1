/*
 * Keeps one plain X window on its own display connection. The constructor creates it full screen,
 * black and override-redirect, but leaves it unmapped. Show recolours it, moves it, maps it on the
 * first call and lowers it on every call. Hide unmaps it, and the destructor destroys the window
 * and closes the connection.
 */
#include "platform/ScreenCover.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace platform {

std::unique_ptr<ScreenCover> ScreenCover::Open() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) return nullptr;
  return std::unique_ptr<ScreenCover>(new ScreenCover(display));
}

ScreenCover::ScreenCover(Display* display) : display_(display) {
  int screen = DefaultScreen(display_);
  width_ = DisplayWidth(display_, screen);
  height_ = DisplayHeight(display_, screen);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = BlackPixel(display_, screen);
  // Created at the full screen size but not mapped; nothing is visible until the first Show.
  window_ = XCreateWindow(display_, RootWindow(display_, screen), 0, 0, static_cast<unsigned>(width_),
                          static_cast<unsigned>(height_), 0, CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
  XStoreName(display_, window_, "BackGround");
  XFlush(display_);
}

ScreenCover::~ScreenCover() {
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

void ScreenCover::Show(const Rect& area, Color color) {
  // The colour as the screen's visual takes it (the X server allocates the
  // nearest on a visual with a palette).
  XColor wanted{};
  // Scaling by 257 spreads 0..255 over X's 0..65535 range, e.g. 255 becomes 65535 and 128 becomes
  // 32896.
  wanted.red = static_cast<unsigned short>(RedOf(color) * 257);
  wanted.green = static_cast<unsigned short>(GreenOf(color) * 257);
  wanted.blue = static_cast<unsigned short>(BlueOf(color) * 257);
  wanted.flags = DoRed | DoGreen | DoBlue;
  // When no colour can be allocated, the window keeps its last background, which is black at
  // first.
  if (XAllocColor(display_, DefaultColormap(display_, DefaultScreen(display_)), &wanted))
    XSetWindowBackground(display_, window_, wanted.pixel);
  // X refuses windows of zero width or height, so an empty area becomes a one-pixel window.
  XMoveResizeWindow(display_, window_, area.left, area.top, static_cast<unsigned>(std::max(1, area.width())),
                    static_cast<unsigned>(std::max(1, area.height())));
  if (!shown_) XMapWindow(display_, window_);
  XLowerWindow(display_, window_);
  // Changing the background does not repaint the window; clearing it repaints it in the new
  // colour.
  XClearWindow(display_, window_);
  XFlush(display_);
  shown_ = true;
}

void ScreenCover::Hide() {
  if (!shown_) return;
  XUnmapWindow(display_, window_);
  XFlush(display_);
  shown_ = false;
}

}  // namespace platform
