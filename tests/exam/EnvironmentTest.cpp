/*
 * Checks the environment survey on a simulated machine: which keys it writes, in what order, and
 * the values it reads from the machine profile, plus the Windows name and version tests and how
 * the program and instance names are derived. Each fixture subclass overrides Profile() so the
 * machine is built from its own profile before the survey runs. Survey() fills list_, and Value()
 * searches that saved copy, so Survey() must run before any Value() call.
 */
#include "exam/Environment.h"

#include <gtest/gtest.h>

#include <regex>

#include "TestMachine.h"

using testing_support::ProfileWith;
using testing_support::SystemFixture;

namespace {

// The fixture's profile is ProfileWith applied to changes_, which starts as an empty JSON object;
// subclasses either fill changes_ or override Profile() outright.
class EnvironmentTest : public SystemFixture {
 protected:
  platform::MachineProfile Profile() override { return ProfileWith(changes_); }
  // Runs the survey and returns the list's lines.
  std::vector<std::string> Survey() {
    // The list is backed by a file in the machine's temp folder, so each test writes into its own
    // directory.
    TProperties list(tm_->temp().str() + "/envcheck.txt");
    EXPECT_TRUE(Environment->Survey(list));
    // The lines are kept in list_ so that later Value() calls read this survey's result.
    list_ = list.Lines();
    return list_;
  }
  std::string Value(const std::string& key) {
    // rfind(key + "=", 0) == 0 is a prefix test, and the "=" stops a shorter key from matching a
    // longer one: "env.cpu" (7 characters) matches "env.cpu=2.40MHz" and returns everything from
    // index 8.
    for (auto& line : list_)
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    // "<absent>" means the survey wrote no line for the key at all, unlike "null", which the
    // survey writes for an item it could not find.
    return "<absent>";
  }
  nlohmann::json changes_ = nlohmann::json::object();
  std::vector<std::string> list_;
};

TEST_F(EnvironmentTest, TheDefaultPcInKeyOrder) {
  auto lines = Survey();
  std::vector<std::string> keys;
  // The key is the text before the first "="; a line with no "=" would be kept whole.
  for (auto& l : lines) keys.push_back(l.substr(0, l.find('=')));
  std::vector<std::string> want{"env.cpu", "env.width", "env.height", "env.physical", "env.virtual", "env.total",
                                "env.free", "env.name", "env.user", "env.os", "env.ie", "env.flash", "env.ard32",
                                "env.word", "env.excel", "env.power", "env.trendproductname", "env.trendver1",
                                "env.trendver2"};
  // Three programs times seven versions adds 21 keys in program-major order, the same 21 counted
  // in the no-office test.
  for (const char* app : {"excel", "word", "power"})
    for (const char* v : {"9", "10", "11", "12", "14", "15", "16"}) want.push_back(std::string("env.") + app + v);
  // A reported major version of 10 counts as 7: the sidebar is surveyed too.
  for (const char* k : {"env.addinexcel", "env.addinword", "env.topmost", "env.autohide", "env.sidebarshow",
                        "env.sidebarproc", "env.aero"})
    want.push_back(k);
  // Both sequences are joined into one string, each key followed by a space, so a failure prints
  // the whole order and not only the first differing element.
  auto join = [](const std::vector<std::string>& v) {
    std::string out;
    for (auto& k : v) out += k + " ";
    return out;
  };
  EXPECT_EQ(join(keys), join(want));  // no service pack, no security product: those lines are absent

  // The CPU value must be digits, exactly two decimals and "MHz" with no space; the memory total
  // below must have exactly three decimals and "GB".
  EXPECT_TRUE(std::regex_match(Value("env.cpu"), std::regex(R"(\d+\.\d\dMHz)"))) << Value("env.cpu");
  EXPECT_EQ(Value("env.width"), "1920");
  EXPECT_EQ(Value("env.height"), "1080");
  EXPECT_TRUE(std::regex_match(Value("env.physical"), std::regex(R"(\d+ MB)")));
  EXPECT_TRUE(std::regex_match(Value("env.total"), std::regex(R"(\d+\.\d\d\dGB)")));
  EXPECT_EQ(Value("env.name"), "EXAMPC01");
  EXPECT_EQ(Value("env.user"), "candidate");
  EXPECT_EQ(Value("env.os"), "Windows 10 Pro");
  EXPECT_EQ(Value("env.ie"), "11.0.19041.0");  // svcVersion differs from Version
  EXPECT_EQ(Value("env.flash"), "null");
  EXPECT_EQ(Value("env.word"), "2016");
  EXPECT_EQ(Value("env.excel16"), "true");
  EXPECT_EQ(Value("env.excel15"), "false");
  EXPECT_EQ(Value("env.addinexcel"), "null");
  EXPECT_EQ(Value("env.topmost"), "True");
  EXPECT_EQ(Value("env.autohide"), "False");
  EXPECT_EQ(Value("env.aero"), "True");
  EXPECT_EQ(Value("env.sidebarproc"), "False");
  EXPECT_TRUE(Environment->IsWin7());  // a reported major version of 10 counts as 7
}

// Replaces the default profile's whole registry with a handful of entries, so every key the survey
// looks for that is not listed here is missing.
class NoOfficeTest : public EnvironmentTest {
 protected:
  platform::MachineProfile Profile() override {
    auto profile = platform::MachineProfile::Default();
    // Assigning the registry node replaces it rather than merging, which also removes the product
    // name under CurrentVersion.
    profile.doc()["registry"] = nlohmann::json::parse(R"({
      "HKCR\\Excel.Application\\CurVer": { "": "Excel.Application.13" },
      "HKLM\\SOFTWARE\\Microsoft\\Office\\Excel\\Addins\\OLConnectorAddin.Connect": { "LoadBehavior": 3 },
      "HKLM\\SOFTWARE\\Norton\\A": { "PRODUCTNAME": "Norton A" },
      "HKLM\\SOFTWARE\\Norton\\B": { "PRODUCTNAME": "Norton B", "PRODUCTVERSION": "22.1" },
      "HKLM\\SOFTWARE\\Norton\\C": { "PRODUCTNAME": "Norton C", "PRODUCTVERSION": "23.0" },
      "HKLM\\SOFTWARE\\Adobe\\Acrobat Reader\\11.0": {},
      "HKLM\\SOFTWARE\\Adobe\\Acrobat Reader\\DC": {}
    })");
    return profile;
  }
};

TEST_F(NoOfficeTest, OfficeAddInsAndSecurityProducts) {
  Survey();
  EXPECT_EQ(Value("env.word"), "null");
  EXPECT_EQ(Value("env.power"), "null");
  // The current version registered is 13, which is not one of the seven surveyed versions, so this
  // program gets the undecided text while the two with no key at all get "null".
  EXPECT_EQ(Value("env.excel"), "判定できない");
  int installed = 0;
  for (auto& l : list_)
    if (std::regex_match(l, std::regex(R"(env\.(excel|word|power)\d+=.*)"))) {
      EXPECT_EQ(l.substr(l.find('=') + 1), "false") << l;
      ++installed;
    }
  // 21 = 3 × 7, and each of those lines must read "false".
  EXPECT_EQ(installed, 21);
  // The add-in keys are crossed: registered for Excel shows as "env.addinword".
  EXPECT_EQ(Value("env.addinword"), "true");
  EXPECT_EQ(Value("env.addinexcel"), "null");
  // Of the three entries, A has no PRODUCTVERSION and is passed over, and C, with the later
  // version, is not the one reported.
  EXPECT_EQ(Value("env.nortonproductname"), "Norton B");
  EXPECT_EQ(Value("env.nortonver"), "22.1");
  // Two reader keys exist, "11.0" and "DC", and the survey reports "11.0".
  EXPECT_EQ(Value("env.ard32"), "11.0");
  EXPECT_EQ(Value("env.os"), "null");  // no product name in the registry
}

// Every case registers the product name "Windows 8", yet the expected names follow only the
// platform, major and minor numbers: (2,6,3) and (1,4,20) give "unknown", and only 6.0, 6.1 and
// 6.2 set the Vista, 7 and 8 flags.
TEST(WindowsNameTest, FromTheVersionQuery) {
  struct Case {
    int platform, major, minor;
    std::string name;
    bool vista, win7, win8;
  } cases[] = {
      {0, 3, 10, "Windows 3.1", false, false, false}, {1, 4, 10, "Windows 98", false, false, false},
      {1, 4, 20, "unknown", false, false, false},     {2, 5, 1, "Windows XP", false, false, false},
      {2, 5, 2, "Windows NT 4.0", false, false, false}, {2, 6, 0, "Windows Vista", true, false, false},
      {2, 6, 1, "Windows 7", false, true, false},     {2, 6, 2, "Windows 8", false, false, true},
      {2, 6, 3, "unknown", false, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The machine is declared before TEnvironment so that the environment reads this case's
    // profile; it is dropped at the end of each iteration.
    testing_support::TestMachine tm(ProfileWith(nlohmann::json::parse(
        R"({"windows":{"platform":)" + std::to_string(c.platform) + R"(,"major":)" + std::to_string(c.major) +
        R"(,"minor":)" + std::to_string(c.minor) +
        R"(},"registry":{"HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion":{"ProductName":"Windows 8"}}})")));
    TEnvironment env;
    EXPECT_EQ(env.WindowsName(), c.name);
    EXPECT_EQ(env.IsVista(), c.vista);
    EXPECT_EQ(env.IsWin7(), c.win7);
    EXPECT_EQ(env.IsWin8(), c.win8);
  }
}

// An XP profile with a service pack, so the survey writes "env.ver" and the version-gated keys can
// be checked for absence.
class WindowsXpTest : public EnvironmentTest {
 protected:
  platform::MachineProfile Profile() override {
    return ProfileWith(nlohmann::json::parse(R"({"windows":{"major":5,"minor":1,"service_pack":"Service Pack 3"}})"));
  }
};

TEST_F(WindowsXpTest, NoSidebarOrAeroKeys) {
  Survey();
  EXPECT_EQ(Value("env.os"), "Windows XP");
  EXPECT_EQ(Value("env.ver"), "Service Pack 3");
  // On XP the sidebar and composition keys are not written at all, while the task bar key still
  // is.
  EXPECT_EQ(Value("env.sidebarshow"), "<absent>");
  EXPECT_EQ(Value("env.sidebarproc"), "<absent>");
  EXPECT_EQ(Value("env.aero"), "<absent>");
  EXPECT_EQ(Value("env.topmost"), "True");
}

}  // namespace

// Per the table, a file name with no extension gains ".exe" and any other name is kept as given;
// the instance name is the text before ".exe" and is empty when ".exe" does not occur.
TEST(ProgramNameTest, ALinuxFileNameReadsAsAWindowsProgramName) {
  struct Case {
    std::string file, program, instance;
  } cases[] = {
      {"tessera", "tessera.exe", "tessera"},
      {"tessera-viewer", "tessera-viewer.exe", "tessera-viewer"},
      {"cbt.exe", "cbt.exe", "cbt"},
      {"a.exe.bak", "a.exe.bak", "a"},
      {"tessera.bin", "tessera.bin", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    testing_support::TestMachine tm;
    tm.system().program_folder = "/opt/exam";
    tm.system().executable_name = c.file;
    TEnvironment env;
    EXPECT_EQ(env.ProgramFileName(), c.program);
    EXPECT_EQ(env.InstanceName(), c.instance);
  }
}

// The program name comes from the file name the program was started as, while the program folder
// stays the real folder.
TEST(ProgramNameTest, TheNameIsTheOneStartedUnderTheFolderTheRealOne) {
  testing_support::TestMachine tm;
  tm.system().program_folder = "/opt/exam";
  tm.system().executable_name = "tessera";
  tm.system().SetStartedAs("/home/me/bin/tessera-viewer");  // a link to /opt/exam/tessera
  EXPECT_EQ(TEnvironment().ProgramFileName(), "tessera-viewer.exe");
  EXPECT_EQ(tm.system().ProgramFolder(), "/opt/exam");
  // A bare name found on the search path yields the same ".exe" form as a file name.
  tm.system().SetStartedAs("tessera");  // found on the search path
  EXPECT_EQ(TEnvironment().ProgramFileName(), "tessera.exe");
}
