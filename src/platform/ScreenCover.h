#pragma once
// A plain coloured window on the real X screen, kept below every other
// window: what the client's desktop cover is on a person's screen when the
// pages are shown in a Chromium window. The X server paints it from its
// background colour, so it needs no drawing of its own. It is not managed
// by a window manager (override-redirect), which therefore never raises it
// above the exam window.
//
// Thread: the owner's; it holds an X connection of its own.

#include <memory>

#include "platform/Bitmap.h"
#include "platform/Desktop.h"

typedef struct _XDisplay Display;

namespace platform {

class ScreenCover {
 public:
  // Null when there is no X display to open.
  static std::unique_ptr<ScreenCover> Open();
  ~ScreenCover();
  ScreenCover(const ScreenCover&) = delete;
  ScreenCover& operator=(const ScreenCover&) = delete;

  // The real screen's size.
  int screen_width() const { return width_; }
  int screen_height() const { return height_; }
  // Shown at `area` (real screen pixels) in `color`, below every window.
  void Show(const Rect& area, Color color);
  void Hide();
  bool shown() const { return shown_; }

 private:
  explicit ScreenCover(Display* display);

  Display* display_;
  unsigned long window_ = 0;
  int width_ = 0, height_ = 0;
  bool shown_ = false;
};

}  // namespace platform
