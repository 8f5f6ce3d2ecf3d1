/*
 * Drives SpoolPrinter, which is built from a JSON profile and a function giving the spool folder.
 * Page sizes follow the paper, the orientation and the profile's dpi. A started job collects
 * stretched bitmaps and, on End, writes a numbered JSON description and the bitmap files into the
 * spool folder. A profile with present set to false gives no default printer and no jobs.
 */
#include "platform/Printer.h"

#include <gtest/gtest.h>

#include <fstream>

#include "TestMachine.h"

using namespace platform;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

TEST(PrinterTest, PageSizeFollowsPaperOrientationAndTheProfile) {
  // With dpi 600 by 300, portrait A4 is 210 mm at 600 dpi, 4961, by 297 mm at 300 dpi, 3508, and
  // landscape swaps the pair; paper 8 takes the profile's own size unchanged.
  SpoolPrinter printer(nlohmann::json{{"dpi", {600, 300}}, {"paper", {{"8", {7000, 5000}}}}}, [] { return "x"; });
  struct Case {
    int orientation, paper;
    Point size;
  };
  const Case cases[] = {
      {DMORIENT_PORTRAIT, DMPAPER_A4, {4961, 3508}},
      {DMORIENT_LANDSCAPE, DMPAPER_A4, {3508, 4961}},
      {DMORIENT_PORTRAIT, 11, {3496, 2480}},        // A5
      {DMORIENT_PORTRAIT, 8, {7000, 5000}},         // given by the profile
      {DMORIENT_PORTRAIT, 999, {4961, 3508}},       // unknown: A4
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.paper);
    EXPECT_EQ(printer.PageSize(DeviceMode{c.orientation, c.paper}), c.size);
  }
  EXPECT_EQ(printer.DefaultPrinter()->dpi_y, 300);
}

TEST(PrinterTest, JobsAreWrittenToTheSpoolFolderInOrder) {
  TempDir dir;
  std::string spool = (dir.path() / "spool").string();
  SpoolPrinter printer(nlohmann::json::object(), [&] { return spool; });
  EXPECT_EQ(printer.DefaultPrinter()->dpi_x, 600);

  auto job = printer.StartJob("shot01.bmp", DeviceMode{DMORIENT_LANDSCAPE, DMPAPER_A4});
  ASSERT_TRUE(job);
  // The target is stored as left, top, width, height: Rect{10, 20, 22, 32} becomes {10, 20, 12,
  // 12}, as checked below.
  EXPECT_TRUE(job->StretchBitmap(Bitmap(2, 2), Rect{10, 20, 22, 32}));
  // An empty bitmap is refused.
  EXPECT_FALSE(job->StretchBitmap(Bitmap(), Rect{}));
  EXPECT_TRUE(job->End());
  // A job ends only once, so a second End returns false.
  EXPECT_FALSE(job->End());

  auto dropped = printer.StartJob("dropped", DeviceMode{});
  dropped->StretchBitmap(Bitmap(1, 1), Rect{0, 0, 1, 1});
  dropped->Abort();
  auto second = printer.StartJob("second", DeviceMode{});
  second->End();

  auto files = printer.JobFiles();
  ASSERT_EQ(files.size(), 2u);
  // The files come back in job order, and the second written job is job-0002.json.
  EXPECT_EQ(std::filesystem::path(files[1]).filename(), "job-0002.json");
  auto j = nlohmann::json::parse(ReadFile(files[0]));
  EXPECT_EQ(j["document"], "shot01.bmp");
  EXPECT_EQ(j["orientation"], 2);
  EXPECT_EQ(j["paper"], 9);
  // This profile gives no dpi, and at 600 dpi landscape A4 comes out as 7016 by 4961.
  EXPECT_EQ(j["page"], nlohmann::json({7016, 4961}));
  EXPECT_EQ(j["bitmaps"][0]["target"], nlohmann::json({10, 20, 12, 12}));
  EXPECT_EQ(Bitmap::Load(spool + "/" + j["bitmaps"][0]["file"].get<std::string>()), Bitmap(2, 2));
}

TEST(PrinterTest, AMachineWithoutAPrinterStartsNoJob) {
  SpoolPrinter printer(nlohmann::json{{"present", false}}, [] { return "x"; });
  EXPECT_FALSE(printer.DefaultPrinter());
  EXPECT_EQ(printer.StartJob("x", DeviceMode{}), nullptr);
}

TEST(PrinterTest, AJobThatCannotBeWrittenFails) {
  TempDir dir;
  std::ofstream(dir.path() / "blocked") << "a file, not a folder";
  // The profile's spool path names a regular file, so End cannot write the job there and returns
  // false.
  SpoolPrinter printer(nlohmann::json{{"spool", (dir.path() / "blocked").string()}}, nullptr);
  auto job = printer.StartJob("x", DeviceMode{});
  job->StretchBitmap(Bitmap(1, 1), Rect{0, 0, 1, 1});
  EXPECT_FALSE(job->End());
}

TEST(PrinterTest, TheMachineSpoolsBelowTheApplicationDataFolder) {
  testing_support::TestMachine tm;
  auto* printer = dynamic_cast<SpoolPrinter*>(&tm.machine().printer());
  ASSERT_NE(printer, nullptr);
  EXPECT_EQ(printer->SpoolFolder(), tm.system().app_data + "/tessera/spool");
}

}  // namespace
