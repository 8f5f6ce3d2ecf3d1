/*
 * Tests the two halves of TPrint. One captures a browser control to a 24-bit BMP file, and the
 * other prints a BMP file on the machine's printer. The fixture answers every URL with a small
 * HTML page so that Navigate yields a document, and PageForm holds a 1024×768 browser. Printed
 * jobs go to a SpoolPrinter, whose JSON job files the tests read back. FailingPrinter wraps
 * another printer so that a test can make starting a job fail.
 */
#include "windows/Print.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "StandInControls.h"
#include "TestMachine.h"

using namespace platform;
using testing_support::ControlsOf;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

class PageForm : public Form {
 public:
  // The machine's page (a test browser), as the main window takes it.
  PageForm() : Form("TBaseForm"), WebBrowser(*this, "WebBrowser", Machine::Current().NewBrowser()) {
    // This size fixes the 1024×768 capture and print sizes the tests expect.
    WebBrowser.SetBounds(0, 0, 1024, 768);
  }
  BrowserControl WebBrowser;
};

// Forwards to the machine's printer and fails what a test asks it to.
class FailingPrinter : public Printer {
 public:
  explicit FailingPrinter(std::unique_ptr<Printer> inner) : inner_(std::move(inner)) {}
  std::optional<PrinterInfo> DefaultPrinter() override { return inner_->DefaultPrinter(); }
  Point PageSize(const DeviceMode& m) override { return inner_->PageSize(m); }
  std::unique_ptr<PrintJob> StartJob(const std::string& d, const DeviceMode& m) override {
    // With fail_start set, no job is created and the caller gets null.
    if (fail_start) return nullptr;
    return inner_->StartJob(d, m);
  }
  bool fail_start = false;

 private:
  std::unique_ptr<Printer> inner_;
};

class PrintTest : public ::testing::Test {
 protected:
  PrintTest() {
    // Every load succeeds with the same page, so Navigate always yields a document.
    tm_.machine().urlmon().SetDefaultHandler([](const std::string&, const BindInfo&) {
      return FetchResult{true, true, "<html>page</html>"};
    });
  }
  std::string Path(const std::string& name) { return (tm_.temp().path() / name).string(); }

  TestMachine tm_;
  TPrint print_;
};

TEST_F(PrintTest, ACaptureWithoutADocumentFailsAndWritesNoFile) {
  PageForm form;
  // No Navigate has run, so the browser has no document to capture.
  EXPECT_FALSE(print_.SaveControlImage(form.WebBrowser, Path("shot01.bmp")));
  EXPECT_FALSE(std::filesystem::exists(Path("shot01.bmp")));
}

TEST_F(PrintTest, ACaptureIsA24BitBitmapOfTheControlsSize) {
  PageForm form;
  form.WebBrowser.Navigate("http://cbt/index.html");
  // With overflow hidden, the expected capture is a plain white page.
  form.WebBrowser.browser().Document()->BodyStyleRef().overflow_x = "hidden";
  form.WebBrowser.browser().Document()->BodyStyleRef().overflow_y = "hidden";
  ASSERT_TRUE(print_.SaveControlImage(form.WebBrowser, Path("shot01.bmp")));
  std::string file = ReadFile(Path("shot01.bmp"));
  // Byte 28 of a BMP file is the bits-per-pixel field: 14 bytes of file header plus 14 bytes into
  // the info header.
  EXPECT_EQ(static_cast<uint8_t>(file[28]), 24);
  EXPECT_EQ(Bitmap::Decode(file), Bitmap(1024, 768, Rgb(255, 255, 255)));

  auto& page = ControlsOf(form.WebBrowser.browser());
  // Without a view object the capture fails and writes no file.
  page.SetViewObjectAvailable(false);
  EXPECT_FALSE(print_.SaveControlImage(form.WebBrowser, Path("shot02.bmp")));
  EXPECT_FALSE(std::filesystem::exists(Path("shot02.bmp")));
  page.SetViewObjectAvailable(true);
  form.WebBrowser.SetBounds(0, 0, 0, 0);  // the hidden page before it is placed
  EXPECT_FALSE(print_.SaveControlImage(form.WebBrowser, Path("shot03.bmp")));
}

TEST_F(PrintTest, PrintsScaledByWholeFactorsAndCentredOnThePage) {
  Bitmap(1024, 768).Save(Path("shot01.bmp"));
  ASSERT_TRUE(print_.PrintImage(Path("shot01.bmp"), DMORIENT_LANDSCAPE, DMPAPER_A4));
  auto& spool = dynamic_cast<SpoolPrinter&>(tm_.machine().printer());
  auto jobs = spool.JobFiles();
  ASSERT_EQ(jobs.size(), 1u);
  auto job = nlohmann::json::parse(ReadFile(jobs[0]));
  // 600 dpi over 96 dpi is 6 in whole numbers: 6144 x 4608 on a 7016 x 4961 page.
  EXPECT_EQ(job["page"], nlohmann::json({7016, 4961}));
  // Centring: (7016 − 6144) / 2 = 436 and (4961 − 4608) / 2 = 176.5, which is truncated to 176.
  EXPECT_EQ(job["bitmaps"][0]["target"], nlohmann::json({436, 176, 6144, 4608}));
  // In the Windows device mode, DMORIENT_LANDSCAPE is 2 and DMPAPER_A4 is 9.
  EXPECT_EQ(job["orientation"], 2);
  EXPECT_EQ(job["paper"], 9);
}

TEST_F(PrintTest, PrintingFailsWithoutPrinterFileOrJob) {
  Bitmap(10, 10).Save(Path("shot.bmp"));
  // The image file does not exist.
  EXPECT_FALSE(print_.PrintImage(Path("missing.bmp"), DMORIENT_PORTRAIT, DMPAPER_A4));
  auto failing = std::make_unique<FailingPrinter>(
      std::make_unique<SpoolPrinter>(nlohmann::json::object(), [this] { return Path("spool"); }));
  failing->fail_start = true;
  // The printer is present, but starting the job fails.
  tm_.machine().ReplacePrinter(std::move(failing));
  EXPECT_FALSE(print_.PrintImage(Path("shot.bmp"), DMORIENT_PORTRAIT, DMPAPER_A4));
  // The printer reports itself absent and has no spool folder.
  tm_.machine().ReplacePrinter(std::make_unique<SpoolPrinter>(nlohmann::json{{"present", false}}, nullptr));
  EXPECT_FALSE(print_.PrintImage(Path("shot.bmp"), DMORIENT_PORTRAIT, DMPAPER_A4));
}

}  // namespace
