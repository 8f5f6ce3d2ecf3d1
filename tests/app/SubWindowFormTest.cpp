/*
 * Tests the sub-window made through the session, each at bounds 100,100 500x400. They check its
 * designed form, the click into a loaded page, the click that a caption press sends into the page
 * first, the width being held while Resizable is false, and how closing clears the SubWindow
 * reference and destroys the window.
 */
#include "app/SubWindowForm.h"

#include <gtest/gtest.h>

#include "SessionFixture.h"

using namespace platform;
using testing_support::SessionFixture;

namespace {

class SubWindowFormTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    form_ = static_cast<TSubWindowForm*>(MakeSubWindow());
    // Resizable is on only while the bounds are set, so the width takes effect; the tests then run
    // with it off.
    form_->Resizable = true;
    form_->SetBounds(100, 100, 500, 400);
    form_->Resizable = false;
  }
  // dynamic_cast to a reference throws std::bad_cast if the browser is of another type.
  HeadlessBrowser& Page() { return dynamic_cast<HeadlessBrowser&>(form_->WebBrowser1.browser()); }
  // The left-button presses and releases that reached the sub-window's page.
  std::vector<Message> Clicks() {
    std::vector<Message> clicks;
    // Only left-button presses and releases are kept; other page input is dropped.
    for (const Message& m : Page().page_input())
      if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP) clicks.push_back(m);
    return clicks;
  }

  TSubWindowForm* form_ = nullptr;
};

TEST_F(SubWindowFormTest, IsDesignedAsAPlainWindowWithACloseBoxOnly) {
  EXPECT_EQ(form_->caption(), "SubWindow");
  EXPECT_EQ(form_->border_icons(), kSystemMenu);
  EXPECT_EQ(form_->owner(), 0u);
  EXPECT_FALSE(TSubWindowForm().Resizable);
  EXPECT_FALSE(form_->visible());
  EXPECT_EQ(form_->WebBrowser1.width(), form_->client_width());
}

TEST_F(SubWindowFormTest, ALoadedPageIsClickedAtOneHundredOneHundredAndTakesTheFocus) {
  form_->Show();
  form_->Navigate("http://cbt/index.html");
  auto clicks = Clicks();
  ASSERT_EQ(clicks.size(), 2u);
  EXPECT_EQ(clicks[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(clicks[1].message, WM_LBUTTONUP);
  // MakeLParam packs x into the low word and y into the high word, so both messages carry client
  // point (100, 100).
  for (const Message& m : clicks) EXPECT_EQ(m.lparam, MakeLParam(100, 100));
  EXPECT_EQ(desktop().GetFocus(), Page().ServerWindow());
}

TEST_F(SubWindowFormTest, APressOnTheCaptionClicksIntoThePageFirst) {
  form_->Show();
  // A single non-client press on the caption yields a full press and release in the page.
  desktop().SendMessage(form_->handle(), WM_NCLBUTTONDOWN, 2, MakeLParam(150, 105));
  EXPECT_EQ(Clicks().size(), 2u);
}

TEST_F(SubWindowFormTest, OnlyTheHeightChangesWhileItIsNotResizable) {
  // Width stays 500 while the height goes from 400 to 450.
  form_->SetBounds(100, 100, 600, 450);
  EXPECT_EQ(form_->width(), 500);
  EXPECT_EQ(form_->height(), 450);
  form_->Resizable = true;
  form_->SetBounds(100, 100, 600, 300);
  EXPECT_EQ(form_->width(), 600);
  EXPECT_EQ(form_->height(), 300);
}

TEST_F(SubWindowFormTest, ClosingHidesItClearsTheReferenceAndFreesItAfterwards) {
  // Setting the global lets the close clear it.
  SubWindow = form_;
  form_->Show();
  Hwnd hwnd = form_->handle();
  desktop().PostMessage(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
  loop().ProcessMessages();
  EXPECT_EQ(SubWindow, nullptr);
  // After the posted close is processed, the window handle no longer exists.
  EXPECT_FALSE(desktop().IsWindow(hwnd));
}

}  // namespace
