/*
 * Tests the page commands on the simulated desktop: subwindowopen and subwindowclose, screenshot,
 * hiddenpage, print and urlopen. They act on the main browser, the hidden print browser and a sub
 * window. Commands run through SessionFixture's Command helper. Captures land as shotNN.bmp in the
 * exam's result folder, and print reads them back from there, so a capture must exist before
 * printing. screenshot and print answer "-1" when they succeed, "0" when the capture or print
 * itself fails and "false" for parameters they refuse.
 */
#include "commands/PageCommands.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "SessionFixture.h"
#include "StandInControls.h"
#include "app/BaseForm.h"
#include "app/SubWindowForm.h"
#include "exam/Exam.h"
#include "platform/Machine.h"

using namespace platform;
using testing_support::ControlsOf;
using testing_support::SessionFixture;

namespace {

class PageCommandsTest : public SessionFixture {
 protected:
  // dynamic_cast to a reference throws std::bad_cast if the control holds another browser type, so
  // the test fails instead of reading the wrong object.
  static HeadlessBrowser& PageOf(BrowserControl& control) { return dynamic_cast<HeadlessBrowser&>(control.browser()); }
  // Dereferences the global SubWindow, so it needs an open sub window.
  static HeadlessBrowser& SubPage() { return PageOf(static_cast<TSubWindowForm*>(SubWindow)->WebBrowser1); }
  std::string Shot(const std::string& file) { return Exam->ResultFolder + "/" + file; }
  SpoolPrinter& Spool() { return dynamic_cast<SpoolPrinter&>(tm_->machine().printer()); }
  // Opens a 400 by 300 sub window titled 資料 at the given left and top; passing "null" for both
  // centres it.
  std::string Open(const std::string& url, const std::string& left = "40", const std::string& top = "50") {
    return Command("subwindowopen", {"資料", left, top, "400", "300", url});
  }
};

TEST_F(PageCommandsTest, SubWindowOpenNeedsExactlySixParameters) {
  // Five or seven parameters both answer "" yet create nothing, unlike a bad number, which answers
  // "false".
  EXPECT_EQ(Command("subwindowopen", {"資料", "40", "50", "400", "300"}), "");
  EXPECT_EQ(Command("subwindowopen", {"資料", "40", "50", "400", "300", "http://cbt/index.html", "x"}), "");
  EXPECT_EQ(SubWindow, nullptr);
  EXPECT_EQ(desktop().FindWindow(std::string("TSubWindowForm")), 0u);
}

TEST_F(PageCommandsTest, SubWindowOpenMakesAResizableWindowWithThePage) {
  EXPECT_EQ(Open("http://cbt/index.html"), "");
  ASSERT_NE(SubWindow, nullptr);
  EXPECT_TRUE(SubWindow->visible());
  EXPECT_TRUE(SubWindow->Resizable);
  EXPECT_EQ(SubWindow->caption(), "資料");
  // The expected rect is left, top, right, bottom: 40 + 400 = 440 and 50 + 300 = 350.
  EXPECT_EQ((Rect{SubWindow->left(), SubWindow->top(), SubWindow->left() + SubWindow->width(),
                  SubWindow->top() + SubWindow->height()}),
            (Rect{40, 50, 440, 350}));
  EXPECT_EQ(SubPage().LocationUrl(), "http://cbt/index.html");
  EXPECT_EQ(SubPage().DocumentBody(), "<html>exam</html>");
  // An owner handle of 0 means the sub window is not owned by the main form.
  EXPECT_EQ(SubWindow->owner(), 0u);
}

TEST_F(PageCommandsTest, NullEdgesCentreTheSubWindowOnTheScreen) {
  Open("http://cbt/index.html", "null", "null");
  Rect screen = desktop().ScreenRect();
  // For a screen 1920 wide, for example, the left edge would be (1920 − 400) / 2 = 760.
  EXPECT_EQ(SubWindow->left(), (screen.width() - 400) / 2);
  EXPECT_EQ(SubWindow->top(), (screen.height() - 300) / 2);
}

TEST_F(PageCommandsTest, ABadNumberFailsAndLeavesNoWindow) {
  for (const auto& bad : std::vector<std::vector<std::string>>{{"資料", "x", "50", "400", "300", "u"},
                                                              {"資料", "40", "50", "wide", "300", "u"}}) {
    EXPECT_EQ(Command("subwindowopen", bad), "false");
    EXPECT_EQ(SubWindow, nullptr);
    EXPECT_EQ(desktop().FindWindow(std::string("TSubWindowForm")), 0u);
  }
}

TEST_F(PageCommandsTest, ASecondOpenBringsBackTheFirstWindowWithItsFirstPage) {
  Open("http://cbt/index.html");
  TSubWindow* first = SubWindow;
  // Moving the foreground to the main form first lets the test see that the second open brings the
  // first window back.
  desktop().SetForegroundWindow(MainForm->handle());
  // The new caption, size and URL are ignored: the existing window keeps its title and first page.
  EXPECT_EQ(Command("subwindowopen", {"別", "0", "0", "200", "100", "http://cbt/other.html"}), "");
  EXPECT_EQ(SubWindow, first);
  EXPECT_EQ(SubPage().LocationUrl(), "http://cbt/index.html");
  EXPECT_EQ(SubWindow->caption(), "資料");
  EXPECT_EQ(desktop().GetForegroundWindow(), first->handle());
}

TEST_F(PageCommandsTest, AfterTheCandidateClosesItCloseDoesNothingAndOpenMakesAFreshOne) {
  Open("http://cbt/index.html");
  Hwnd first = SubWindow->handle();
  // Closing through the system menu, as the candidate would, clears SubWindow once the message
  // loop has run.
  desktop().PostMessage(first, WM_SYSCOMMAND, SC_CLOSE, 0);
  loop().ProcessMessages();
  EXPECT_EQ(SubWindow, nullptr);
  // subwindowclose with no window open still answers "".
  EXPECT_EQ(Command("subwindowclose"), "");
  Open("http://cbt/other.html");
  ASSERT_NE(SubWindow, nullptr);
  EXPECT_NE(SubWindow->handle(), first);
  EXPECT_EQ(SubPage().LocationUrl(), "http://cbt/other.html");
  EXPECT_EQ(Command("subwindowclose"), "");
  EXPECT_EQ(SubWindow, nullptr);
  EXPECT_FALSE(desktop().IsWindowVisible(desktop().FindWindow(std::string("TSubWindowForm"))));
}

TEST_F(PageCommandsTest, ScreenshotCapturesThePageTheParametersName) {
  // The print browser gets a size and a page of its own, so its capture has known dimensions.
  MainForm->WebBrowserForPrint.SetBounds(0, 0, 300, 200);
  MainForm->WebBrowserForPrint.Navigate("http://cbt/index.html");
  struct Case {
    std::vector<std::string> params;
    const char* file;
    BrowserControl* control;
  } cases[] = {{{}, "shot01.bmp", &MainForm->WebBrowser},
               {{"hidden"}, "shot02.bmp", &MainForm->WebBrowserForPrint},
               {{"hidden", "portrait"}, "shot03.bmp", &MainForm->WebBrowserForPrint}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    uint32_t before = tm_->clock().NowMs();
    EXPECT_EQ(Command("screenshot", c.params), "-1");
    EXPECT_EQ(tm_->clock().NowMs() - before, 3000u);  // the second capture, three seconds on
    Bitmap shot = Bitmap::Load(Shot(c.file));
    // The bitmap matches the control's size, so the whole control is captured.
    EXPECT_EQ(shot.width(), c.control->width());
    EXPECT_EQ(shot.height(), c.control->height());
  }
}

TEST_F(PageCommandsTest, ScreenshotWithOtherParametersAnswersFalseAndCapturesNothing) {
  for (const auto& params : std::vector<std::vector<std::string>>{{"portrait"}, {"hidden", "landscape"},
                                                                  {"HIDDEN"}, {"hidden", "portrait", "x"}}) {
    EXPECT_EQ(Command("screenshot", params), "false");
    EXPECT_EQ(Command("print", params), "false");
  }
  // None of the refused calls leaves a file behind.
  EXPECT_TRUE(std::filesystem::is_empty(Exam->ResultFolder));
}

TEST_F(PageCommandsTest, AFailedSecondCaptureAnswersZero) {
  // With the view object unavailable, the second capture fails, which answers "0" and writes no
  // file.
  ControlsOf(MainForm->WebBrowser.browser()).SetViewObjectAvailable(false);
  EXPECT_EQ(Command("screenshot"), "0");
  EXPECT_FALSE(std::filesystem::exists(Shot("shot01.bmp")));
}

TEST_F(PageCommandsTest, HiddenPageLiesBehindTheMainPageOrOffScreenInPortrait) {
  BrowserControl& main = MainForm->WebBrowser;
  BrowserControl& print = MainForm->WebBrowserForPrint;
  EXPECT_EQ(Command("hiddenpage", {"http://cbt/index.html"}), "true");
  // Without "portrait", the print browser takes the main browser's bounds exactly.
  EXPECT_EQ((Rect{print.left(), print.top(), print.width(), print.height()}),
            (Rect{main.left(), main.top(), main.width(), main.height()}));
  EXPECT_EQ(print.browser().LocationUrl(), "http://cbt/index.html");
  EXPECT_EQ(Command("hiddenpage", {"http://cbt/index.html", "portrait"}), "true");
  EXPECT_EQ((Rect{print.left(), print.top(), print.width(), print.height()}),
            (Rect{2560, 0, main.height(), main.width()}));
  // hiddenpage needs a URL.
  EXPECT_EQ(Command("hiddenpage"), "false");
}

TEST_F(PageCommandsTest, TheLoadedPrintPageIsCapturedWithoutScrollBars) {
  // With a white page, white pixels at the right edge and at the bottom edge show that no scroll
  // bars were drawn there.
  ControlsOf(MainForm->WebBrowserForPrint.browser()).SetPageColor(Rgb(255, 255, 255));
  Command("hiddenpage", {"http://cbt/index.html"});
  ASSERT_EQ(Command("screenshot", {"hidden"}), "-1");
  Bitmap shot = Bitmap::Load(Shot("shot02.bmp"));
  EXPECT_EQ(shot.Pixel(shot.width() - 1, shot.height() / 2), Rgb(255, 255, 255));
  EXPECT_EQ(shot.Pixel(shot.width() / 2, shot.height() - 1), Rgb(255, 255, 255));
}

TEST_F(PageCommandsTest, PrintPutsTheCaptureOnA4InItsOrientation) {
  // The print browser gets portrait bounds first, yet the print orientation still follows the
  // parameters, not the browser's shape.
  Command("hiddenpage", {"http://cbt/index.html", "portrait"});
  struct Case {
    std::vector<std::string> params;
    const char* file;
    int orientation;
  } cases[] = {{{}, "shot01.bmp", DMORIENT_LANDSCAPE},
               {{"hidden"}, "shot02.bmp", DMORIENT_LANDSCAPE},
               {{"hidden", "portrait"}, "shot03.bmp", DMORIENT_PORTRAIT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(Command("screenshot", c.params), "-1");
    // Counting the spool files before and after isolates the one job this print adds.
    size_t jobs = Spool().JobFiles().size();
    EXPECT_EQ(Command("print", c.params), "-1");
    auto files = Spool().JobFiles();
    ASSERT_EQ(files.size(), jobs + 1);
    auto job = nlohmann::json::parse(testing_support::ReadFile(files.back()));
    EXPECT_EQ(job["orientation"], c.orientation);
    EXPECT_EQ(job["paper"], DMPAPER_A4);
    // The last five characters of the job file name are replaced by "-1.bmp" to find the image the
    // spool wrote for that job.
    std::string printed = files.back().substr(0, files.back().size() - 5) + "-1.bmp";
    // The spooled image equals the saved capture, so print sends that bitmap unchanged.
    EXPECT_EQ(Bitmap::Load(printed), Bitmap::Load(Shot(c.file)));
  }
}

TEST_F(PageCommandsTest, PrintWithoutACaptureAnswersZeroAndLeavesTheTopmostLayer) {
  // The main form is made topmost first, so the test can see print take it out of the topmost
  // layer even when it fails.
  desktop().SetWindowPos(MainForm->handle(), HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(Command("print"), "0");
  EXPECT_FALSE(desktop().GetExStyle(MainForm->handle()) & WS_EX_TOPMOST);
  // With no capture, nothing is spooled.
  EXPECT_TRUE(Spool().JobFiles().empty());
}

TEST_F(PageCommandsTest, UrlOpenHandsTheUrlToTheShell) {
  EXPECT_EQ(Command("urlopen", {"http://127.0.0.1/help?a=1"}), "");
  auto& opened = tm_->machine().shell().opened();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].operation, "open");
  EXPECT_EQ(opened[0].file, "http://127.0.0.1/help?a=1");
  EXPECT_EQ(opened[0].show, SW_SHOWNORMAL);
  EXPECT_FALSE(opened[0].launched);
  // urlopen needs a URL.
  EXPECT_EQ(Command("urlopen"), "false");
}

}  // namespace
