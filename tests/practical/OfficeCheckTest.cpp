// The Office installation check against the stand-in Office.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "platform/Machine.h"
#include "platform/Processes.h"
#include "practical/OfficeCheck.h"
#include "practical/PracticalFixture.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing_support::ReadFile;

namespace {

// A PC whose Office releases and settings the test names before the
// machine starts (0: not installed).
class OfficeCheckTest : public testing_support::PracticalFixture {
 protected:
  // Builds the machine's registry: each program id's CurVer key gets "<progid>.<major>", or null
  // when the major is 0 so that application counts as not installed.
  platform::MachineProfile Profile() override {
    Json registry = Json::object();
    auto set = [&](const char* progid, int major) {
      std::string key = std::string("HKCR\\") + progid + "\\CurVer";
      registry[key] = major ? Json{{"", std::string(progid) + "." + std::to_string(major)}} : Json(nullptr);
    };
    set("Word.Application", word_);
    set("Excel.Application", excel_major_);
    set("PowerPoint.Application", power_);
    return testing_support::ProfileWith(Json{{"registry", registry}, {"office", office_}});
  }
  std::string Env(const std::string& key) { return Exam->EnvCheck->GetValue(key); }

  // All three default to major 16; subclasses change these fields in their constructors, before
  // Profile() is read.
  int word_ = 16, excel_major_ = 16, power_ = 16;
  Json office_ = Json::object();
};

// Known version texts map to year names, an unknown number such as "13.0" gets a fixed answer, the
// empty text gives "null", and a non-numeric text throws std::invalid_argument.
TEST(GetVersionNameTest, MapsVersionTextsToYearNames) {
  std::pair<const char*, const char*> cases[] = {{"9.0", "2000"},  {"10.0", "2002"}, {"12.0", "2007"},
                                                 {"14.0", "2010"}, {"16.0", "2016"}, {"13.0", "判定できない"},
                                                 {"", "null"}};
  for (auto [text, year] : cases) {
    std::string name;
    GetVersionName(text, name);
    EXPECT_EQ(name, year) << text;
  }
  std::string name;
  EXPECT_THROW(GetVersionName("sixteen", name), std::invalid_argument);
}

TEST_F(OfficeCheckTest, ABlankUserNameFallsBackThroughTheEnvironmentList) {
  struct Case {
    const char* name;
    const char* env_name;
    const char* env_user;
    const char* resolved;
  } cases[] = {{" ", "Hanako", "hsato", "Hanako"},
               {"", "", "hsato", "hsato"},
               {" ", "", "", "IG470IV"},
               {"Taro", "Hanako", "hsato", "Taro"}};
  for (const Case& c : cases) {
    Exam->EnvCheck->SetValue("env.name", c.env_name);
    Exam->EnvCheck->SetValue("env.user", c.env_user);
    std::string resolved;
    ResolveUserName(c.name, resolved);
    EXPECT_EQ(resolved, c.resolved) << "'" << c.name << "'";
  }
}

class OfficeCheckStoreTest : public OfficeCheckTest {
 protected:
  OfficeCheckStoreTest() {
    // mkdtemp fills in the XXXXXX in the array and returns it, so root_ copies the path before the
    // array goes out of scope.
    char pattern[] = "/tmp/officecheckXXXXXX";
    root_ = mkdtemp(pattern);
    folder_ = root_ + "/WindowsApps/Office16";
    fs::create_directories(folder_);
    std::ofstream(folder_ + "/EXCEL.EXE") << "exe";
    // The profile gives Office a one-space user name and an Excel in a WindowsApps folder with a
    // file version of its own.
    office_ = {{"user_name", " "}, {"excel", {{"folder", folder_}, {"file_version", "16.0.4266.1001"}}}};
  }
  ~OfficeCheckStoreTest() override { fs::remove_all(root_); }
  std::string root_, folder_;
};

TEST_F(OfficeCheckStoreTest, AStoreExcelIsRecordedWithAppAndItsFileVersion) {
  Exam->EnvCheck->SetValue("env.name", "Hanako");
  // An Excel in the WindowsApps folder is recorded as "2016app", and its version comes from the
  // profile's file_version.
  EXPECT_TRUE(CheckExcel());
  EXPECT_EQ(Env("env.excel"), "2016app");
  EXPECT_EQ(Env("env.excelver"), "16.0.4266.1001");
  // The list reached its file, Office got the user name, Excel is gone.
  EXPECT_NE(ReadFile(Exam->ResultFolder + "/envcheck.txt").find("env.excel=2016app"), std::string::npos);
  platform::Variant excel = tm_->machine().automation().CreateOleObject("Excel.Application");
  // The blank user name was replaced on the application by the env.name value set above.
  EXPECT_EQ(excel.Get("UserName").AsString(), "Hanako");
  excel.Call("Quit");
  // Word lies in the default folder, which this machine does not have.
  EXPECT_TRUE(CheckWord());
  EXPECT_EQ(Env("env.word"), "2016");
  EXPECT_EQ(Env("env.wordver"), "null");
  EXPECT_FALSE(ExcelRuns());
}

class OfficeCheckOddReleasesTest : public OfficeCheckTest {
 protected:
  OfficeCheckOddReleasesTest() {
    // This machine has no Excel, and its PowerPoint reports major 13, a release that gets no year
    // name.
    excel_major_ = 0;
    power_ = 13;
  }
};

TEST_F(OfficeCheckOddReleasesTest, AMissingExcelKeepsItsKeysAndAnUnknownReleaseIsNamedSo) {
  Exam->EnvCheck->SetValue("env.excel", "earlier");
  Exam->EnvCheck->SetValue("env.excelver", "earlier");
  // A failed Excel check leaves the earlier env.excel and env.excelver values untouched.
  EXPECT_FALSE(CheckExcel());
  EXPECT_EQ(Env("env.excel"), "earlier");
  EXPECT_EQ(Env("env.excelver"), "earlier");
  EXPECT_TRUE(CheckPower());
  EXPECT_EQ(Env("env.power"), "判定できない");
}

}  // namespace
