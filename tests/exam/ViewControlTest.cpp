/*
 * Tests how TViewControl.SetViewMode sizes and places a form and its browser control. The first
 * test is table driven: each case builds a fresh TestMachine whose profile sets the screen size,
 * attaches a new form and browser, and checks both rectangles and whether the browser fills the
 * client area. The second test checks that an unknown mode changes nothing but still repaints.
 */
#include "exam/ViewControl.h"

#include <gtest/gtest.h>

#include "TestMachine.h"
#include "platform/Desktop.h"
#include "platform/Forms.h"

using testing_support::ProfileWith;

namespace {

// Compared by value and printable through operator<<, so a failing case shows the whole rectangle.
struct Geometry {
  int left, top, width, height;
  bool operator==(const Geometry&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Geometry& g) {
  return os << "{" << g.left << "," << g.top << "," << g.width << "," << g.height << "}";
}

TEST(ViewControlTest, ViewModesSizeAndPlaceTheMainWindowAndItsBrowser) {
  struct Case {
    int screen_w, screen_h, mode, lockdown;
    Geometry window, browser;
    bool align_client;
  } cases[] = {
      // Full screen in an exam run: the whole monitor, the page centred.
      {1920, 1080, 0, 1, {0, 0, 1920, 1080}, {448, 156, 1024, 768}, false},
      {1024, 768, 0, 1, {0, 0, 1024, 768}, {0, 0, 1024, 768}, false},
      // Viewer: a framed window around the page (caption 23, edges 2).
      {1920, 1080, 0, 0, {444, 143, 1028, 793}, {0, 0, 1024, 768}, false},
      {1024, 768, 0, 0, {-4, -12, 1028, 793}, {0, 0, 1024, 768}, false},
      // Floating.
      {1920, 1080, 1, 1, {704, 349, 511, 382}, {-1, -1, -1, -1}, true},
      {1024, 768, 1, 1, {256, 193, 511, 382}, {-1, -1, -1, -1}, true},
      // Sized, from the stored outer size 800 x 600.
      {1920, 1080, 2, 1, {458, 166, 800, 600}, {-1, -1, -1, -1}, true},
      {1024, 768, 2, 1, {10, 10, 800, 600}, {-1, -1, -1, -1}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.screen_w) + " mode " + std::to_string(c.mode) + " lockdown " +
                 std::to_string(c.lockdown));
    testing_support::TestMachine tm(ProfileWith({{"screen", {{"width", c.screen_w}, {"height", c.screen_h}}}}));
    platform::Form form("TBaseForm");
    platform::BrowserControl browser(form, "WebBrowser");
    TViewControl view;
    view.Attach(&form, &browser);
    view.Lockdown = c.lockdown;
    // The stored outer size that mode 2 uses for the window.
    view.SizedWidth = 800;
    view.SizedHeight = 600;
    view.SetViewMode(c.mode);
    EXPECT_EQ((Geometry{form.left(), form.top(), form.width(), form.height()}), c.window);
    EXPECT_EQ(browser.align_client(), c.align_client);
    // An aligned browser's position is not checked, only that its width matches the form's client
    // width.
    if (!c.align_client)
      EXPECT_EQ((Geometry{browser.left(), browser.top(), browser.width(), browser.height()}), c.browser);
    else
      EXPECT_EQ(browser.width(), form.client_width());
  }
}

TEST(ViewControlTest, OtherModesChangeNothing) {
  testing_support::TestMachine tm;
  platform::Form form("TBaseForm");
  platform::BrowserControl browser(form, "WebBrowser");
  form.SetBounds(1, 2, 300, 200);
  TViewControl view;
  view.Attach(&form, &browser);
  struct Painted : platform::DesktopObserver {
    void OnWindowPainted(platform::Hwnd h) override { windows.push_back(h); }
    std::vector<platform::Hwnd> windows;
  } painted;
  form.Show();
  // The observer is added after Show, so only the paint that SetViewMode causes is recorded.
  tm.machine().desktop().AddObserver(&painted);
  view.SetViewMode(3);
  tm.machine().desktop().RemoveObserver(&painted);
  EXPECT_EQ((Geometry{form.left(), form.top(), form.width(), form.height()}), (Geometry{1, 2, 300, 200}));
  // The window is repainted all the same.
  EXPECT_EQ(painted.windows, std::vector<platform::Hwnd>{form.handle()});
}

}  // namespace
