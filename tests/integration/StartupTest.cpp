// The process entry: one instance, the run modes and the running-application
// check, seen through the console host as a driver sees them.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "TestMachine.h"
#include "app/Tessera.h"
#include "platform/NamedMutex.h"

using Json = nlohmann::json;
using testing_support::ProfileWith;
using testing_support::TestMachine;

namespace {

// A PC where the candidate left a workbook open. The window belongs to a
// viewer program that the start-up's process control leaves alone, so that
// the window is still there to look at after the run.
platform::MachineProfile ExcelOpenProfile() {
  return ProfileWith(Json::parse(R"({"processes":[{"name":"explorer.exe","path":"C:\\Windows\\explorer.exe"},
                                                  {"name":"xlview.exe","path":"C:\\Tools\\xlview.exe"}],
    "desktop":{"windows":[{"class":"XLMAIN","title":"Book1 - Microsoft Excel","process":"xlview.exe",
                            "rect":[0,0,800,600]}]}})"));
}

class StartupTest : public ::testing::Test {
 protected:
  // Runs the client with `args` after the program name; the driver sends `input`.
  std::vector<Json> Run(TestMachine& tm, std::vector<std::string> args, const std::string& input = "") {
    tm.machine().task_switch().Load(TESSERA_BINARY_DIR);
    dir_.Write("site/index.html", "<html>exam</html>");
    args.insert(args.begin(), {"tessera", "--browser=console", "-p", dir_.str() + "/root", "-d", dir_.str() + "/site"});
    return testing_support::RunConsole(
        dir_, input, [&](int in, int out) { return RunTessera(args, tm.machine(), in, out); }, &status_);
  }
  static std::vector<std::string> ShownClasses(const std::vector<Json>& events) {
    std::vector<std::string> classes;
    for (const Json& e : events)
      if (e["event"] == "window" && e["action"] == "shown") classes.push_back(e["class"]);
    return classes;
  }
  static bool Shown(const std::vector<Json>& events, const std::string& cls) {
    auto c = ShownClasses(events);
    return std::find(c.begin(), c.end(), cls) != c.end();
  }
  platform::Hwnd ExcelWindow(TestMachine& tm) { return tm.machine().desktop().FindWindow("XLMAIN"); }

  testing_support::TempDir dir_;
  int status_ = -1;
};

TEST_F(StartupTest, ASecondStartEndsBeforeAnyWindowExists) {
  TestMachine tm;
  bool exists = false;
  auto first = platform::NamedMutex::Create(tm.system().RuntimeFolder(), "tessera", exists);
  ASSERT_TRUE(first->owned());
  auto events = Run(tm, {});
  EXPECT_EQ(status_, 0);
  EXPECT_TRUE(ShownClasses(events).empty());
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "root"));  // no folders, no log
}

TEST_F(StartupTest, AnExamRunWithExcelOpenShowsOnlyTheListAndEnds) {
  TestMachine tm(ExcelOpenProfile());
  auto events = Run(tm, {}, R"({"click":{"window":"TApplicationListForm","control":"Button1"}})" "\n");
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(ShownClasses(events), std::vector<std::string>{"TApplicationListForm"});
  for (const Json& e : events) {
    if (e["event"] == "window" && e["class"] == "TApplicationListForm" && e["action"] == "shown") {
      EXPECT_EQ(e["items"], Json::array({"Book1 - Microsoft Excel"}));
    }
  }
  EXPECT_TRUE(tm.machine().desktop().IsIconic(ExcelWindow(tm)));
  EXPECT_FALSE(std::filesystem::exists(dir_.path() / "root"));
}

TEST_F(StartupTest, RunModesDecideTheSweepAndTheCheck) {
  struct Case {
    const char* name;
    std::string executable;
    std::vector<std::string> args;
    bool minimised;  // the window sweep ran
    bool started;    // the main window came up
    std::string appmode;
  } cases[] = {
      {"debug exam run", "tessera", {"--debug", "debug"}, true, true, "exam"},
      {"debug word other than debug", "tessera", {"--debug", "1"}, true, false, ""},
      {"viewer by option", "tessera", {"-m", "viewer"}, false, true, "viewer"},
      {"viewer by file name", "exam-viewer", {"-m", "exam"}, false, true, "viewer"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm(ExcelOpenProfile());
    tm.system().executable_name = c.executable;
    auto events = Run(tm, {c.args.begin(), c.args.end()},
                      R"({"click":{"window":"TApplicationListForm","control":"Button1"}})" "\n"
                      R"({"get":"http://cbt/cmd/appmode"})" "\n"
                      R"({"quit":true})" "\n");
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(tm.machine().desktop().IsIconic(ExcelWindow(tm)), c.minimised);
    EXPECT_EQ(Shown(events, "TBaseForm"), c.started);
    EXPECT_EQ(Shown(events, "TApplicationListForm"), !c.started);
    std::string appmode;
    for (const Json& e : events)
      if (e["event"] == "response" && e["url"] == "http://cbt/cmd/appmode") appmode = e["body"];
    EXPECT_EQ(appmode, c.appmode);
  }
}

// A step that raises instead of failing ends the run as a failing start-up
// step does: the error dialog, the log line (once the log is open), status 1.
TEST_F(StartupTest, AnErrorThatNoStepCatchesEndsTheRunWithTheErrorDialog) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    bool in_loop;      // raised by a task of the running loop, else by the start
    std::string text;  // in the dialog and the log line
  } cases[] = {
      {"code that is not hexadecimal", {"-c", "zzzzzzzzzzzzzzzz"}, false, "'zz' is not a valid hexadecimal value"},
      {"task of the loop", {"--debug", "debug"}, true, "a task failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestMachine tm;
    if (c.in_loop) tm.machine().loop().SetTimer(60000, [] { throw std::runtime_error("a task failed"); });
    auto events = Run(tm, c.args, R"({"wait":120000})" "\n" R"({"get":"http://cbt/cmd/appmode"})" "\n");
    EXPECT_EQ(status_, 1);
    std::vector<Json> dialogs;
    for (const Json& e : events)
      if (e["event"] == "dialog") dialogs.push_back(e);
    ASSERT_EQ(dialogs.size(), 1u) << Json(events).dump();
    EXPECT_EQ(dialogs[0]["kind"], "error");
    EXPECT_NE(dialogs[0]["text"].get<std::string>().find(c.text), std::string::npos);
    EXPECT_EQ(Shown(events, "TBaseForm"), c.in_loop);
    std::string log;
    if (std::filesystem::exists(dir_.path() / "root"))
      for (auto& f : std::filesystem::recursive_directory_iterator(dir_.path() / "root"))
        if (f.path().extension() == ".log") log += testing_support::ReadFile(f.path());
    if (c.in_loop) {
      EXPECT_NE(log.find("(E): " + c.text + "\r\n"), std::string::npos) << log;
    }
    std::filesystem::remove_all(dir_.path() / "root");
  }
}

}  // namespace
