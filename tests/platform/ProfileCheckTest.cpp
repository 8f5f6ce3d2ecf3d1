// Machine profiles from files are checked before the stand-ins read them:
// each case is a minimised profile that once aborted the client or made it
// compute with garbage.

#include "platform/ProfileCheck.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include "TestMachine.h"
#include "platform/MachineProfile.h"

using platform::CheckMachineProfile;
using platform::ProfileError;
using Json = nlohmann::json;

namespace {

// Returns the checker's message for a refused profile, or accepted when the check passes; text
// that is not JSON throws out of here instead.
std::string Refusal(const std::string& profile) {
  try {
    CheckMachineProfile(Json::parse(profile));
  } catch (const ProfileError& e) {
    return e.what();
  }
  return "accepted";
}

TEST(ProfileCheckTest, RefusesWhatTheStandInsCannotTakeNamingTheField) {
  struct Case {
    const char* profile;
    const char* refusal;
  } cases[] = {
      {R"({"files": [{"path": "C:\\a.exe", "strings": {"x": 1}}]})", "/files/0/strings/x: must be a string"},
      {R"({"files": [{"version": "1.0"}]})", "/files/0/path: is missing"},
      {R"({"files": [3]})", "/files/0: must be an object"},
      {R"({"files": [{"path": "a", "translations": ["41104B0"]}]})", "/files/0/translations/0: must be 8 hexadecimal digits"},
      {R"({"printer": {"name": null}})", "/printer/name: must be a string"},
      {R"({"screen": {"monitors": [{"rect": [0, 0, 10, 10]}, 7]}})", "/screen/monitors/1: must be an object"},
      {R"({"screen": {"width": 1e131}})", "/screen/width: must be a whole number from 1 to 100000"},
      {R"({"windows": {"major": 88888888}})", "/windows/major: 88888888 is out of range 0..1000"},
      {R"({"taskbar": {"size": 2147483647}})", "/taskbar/size: 2147483647 is out of range 0..100000"},
      {R"({"screen": {"monitors": [{"rect": [0, 0, 3000000000, 1]}]}})",
       "/screen/monitors/0/rect/2: 3000000000 is out of range -1000000..1000000"},
      {R"({"metrics": {"SM_CYCAPTION": "23"}})", "/metrics/SM_CYCAPTION: must be a whole number from -100000 to 100000"},
      {R"({"desktop": {"windows": [{"children": [{"pid": -1}]}]}})",
       "/desktop/windows/0/children/0/pid: -1 is out of range 0..4294967295"},
      {R"({"processes": [{"name": "a.exe", "path": false}]})", "/processes/0/path: must be a string"},
      {R"({"registry": {"HKCU\\Software\\x": {"v": 1e300}}})",
       "/registry/HKCU\\Software\\x/v: must be a whole number from -2147483648 to 4294967295"},
      {R"({"folders": {"a/b": 1}})", "/folders/a~1b: must be a string"},
      {R"({"registry": {"HKLM\named": {"v": 1e300}}})",
       "/registry/HKLM\\u000aamed/v: must be a whole number from -2147483648 to 4294967295"},  // one line
      {R"({"screen": "wide"})", "/screen: must be an object"},
      {R"({"screen": {"width": 1024, "monitors": [{}]}, "files": {}, "printer": {"dpi": [300, 300]}})", "accepted"},
  };
  for (const Case& c : cases) {
    // The trace names the failing profile in the test output.
    SCOPED_TRACE(c.profile);
    EXPECT_EQ(Refusal(c.profile), c.refusal);
  }
}

TEST(ProfileCheckTest, TheCompiledInProfilePasses) {
  // The profile built into the program must pass the same check, so an edit to it that breaks a
  // rule fails here.
  EXPECT_NO_THROW(CheckMachineProfile(platform::MachineProfile::Default().doc()));
}

// The program itself: one line naming the file and the field, exit status 2.
TEST(ProfileCheckTest, TheClientEndsWithOneLineAndStatusTwo) {
  testing_support::TempDir dir;
  std::string profile = dir.str() + "/machine.json";
  std::string err = dir.str() + "/err.txt";
  std::ofstream(profile) << R"({"windows": {"major": 88888888}})";
  // Standard input comes from /dev/null and standard output is discarded, so only the error text
  // is compared.
  std::string command = std::string(TESSERA_BINARY_DIR) + "/tessera --browser=console --machine " + profile +
                        " </dev/null >/dev/null 2>" + err;
  // std::system returns a wait status, so the exit code is read through WIFEXITED and WEXITSTATUS.
  int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);
  // The line puts the program name and the profile path in front of the checker's message.
  EXPECT_EQ(testing_support::ReadFile(err),
            "tessera: machine profile " + profile + ": /windows/major: 88888888 is out of range 0..1000\n");
}

}  // namespace
