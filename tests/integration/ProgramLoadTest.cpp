// The exam program named by "-d" reaches the page: a pack file, a folder, a
// name next to the program, and a URL served by the local exam server.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "ExamServer.h"
#include "TestMachine.h"
#include "app/Tessera.h"
#include "content/ResourcePack.h"

using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

class ProgramLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_.Write("site/index.html", "<html>exam</html>");
    dir_.Write("site/item/T01/questions.txt", "q");
    std::filesystem::create_directories(dir_.path() / "packs" / "exam");
    TResourcePack::CreateFromFolder(Path("site")).SaveToFile(Path("packs/exam/program.dat"), TCrypto::DefaultKey());
  }
  std::string Path(const std::string& relative) { return dir_.str() + "/" + relative; }

  // Starts the client on a fresh machine with "-d location", asks the page for
  // index.html and returns the body served ("<failed>" when the request ended
  // without data).
  std::string IndexServedFrom(const std::string& location) {
    TestMachine tm;
    return IndexServedFrom(location, tm);
  }
  std::string IndexServedFrom(const std::string& location, TestMachine& tm) {
    tm.machine().task_switch().Load(TESSERA_BINARY_DIR);
    auto events = testing_support::RunConsole(
        dir_, "{\"get\":\"http://cbt/index.html\"}\n",
        [&](int in, int out) {
          return RunTessera({"tessera", "--browser=console", "-d", location, "-p", Path("root")}, tm.machine(), in,
                            out);
        },
        &status_);
    for (const Json& event : events)
      if (event["event"] == "response") return event["ok"] ? event["body"].get<std::string>() : "<failed>";
    return "<no response>";
  }

  // The URL of `path` on an exam server serving the packs folder, started at
  // the first call.
  std::string ServerUrl(const std::string& path) {
    if (!server_) {
      ExamServerOptions options;
      options.pack_folder = Path("packs");
      options.upload_folder = Path("uploads");
      server_ = std::make_unique<ExamServer>(options);
      EXPECT_GT(server_->Start(), 0);
    }
    return "http://127.0.0.1:" + std::to_string(server_->port()) + path;
  }

  testing_support::TempDir dir_;
  std::unique_ptr<ExamServer> server_;
  int status_ = -1;
};

TEST_F(ProgramLoadTest, APackFileAFolderAndANameNextToTheProgram) {
  EXPECT_EQ(IndexServedFrom(Path("packs/exam/program.dat")), "<html>exam</html>");
  EXPECT_EQ(status_, 0);
  EXPECT_EQ(IndexServedFrom(Path("site")), "<html>exam</html>");
  TestMachine tm;
  std::filesystem::copy_file(Path("packs/exam/program.dat"), tm.system().program_folder + "/q");
  EXPECT_EQ(IndexServedFrom("q", tm), "<html>exam</html>");  // "-d" absent means "q" too
}

TEST_F(ProgramLoadTest, AUrlServedByTheExamServer) {
  std::string url = ServerUrl("/exam/program.dat");
  EXPECT_EQ(IndexServedFrom(url), "<html>exam</html>");
  EXPECT_EQ(status_, 0);
  // The scheme is read in any case, as `loadpack` reads it.
  EXPECT_EQ(IndexServedFrom("HTTP" + url.substr(4)), "<html>exam</html>");
  // The download was kept below the session's temp folder, which the exit
  // empties with the other working folders.
  EXPECT_FALSE(std::filesystem::exists(Path("root/duvo/data/EXAMPC01/temp/exam")));
}

// A start that cannot serve the program stops with the error dialog, whose
// detail names the location and the cause; nobody sees the console's
// dialog, so its text is also a line on standard error.
TEST_F(ProgramLoadTest, NothingToLoadStopsTheStartAndSaysWhy) {
  TResourcePack::CreateFromFolder(Path("site")).SaveToFile(Path("packs/exam/other-key.dat"), TAesKey{});
  dir_.Write("pages/page.html", "<html>no start page</html>");
  TResourcePack::CreateFromFolder(Path("pages")).SaveToFile(Path("packs/exam/no-index.dat"), TCrypto::DefaultKey());
  dir_.Write("packs/exam/cut.dat", ReadFile(Path("packs/exam/program.dat")).substr(0, 40));
  // A port that was free a moment ago: nobody listens there now.
  ExamServer gone(ExamServerOptions{Path("packs"), Path("uploads")});
  ASSERT_GT(gone.Start(), 0);
  gone.Stop();
  std::string refused = "http://127.0.0.1:" + std::to_string(gone.port()) + "/exam/program.dat";
  struct Case {
    std::string location, cause;
  } cases[] = {
      {Path("none.dat"), "not found"},
      {"nothing-here", "not found"},
      {ServerUrl("/exam/none.dat"), "HTTP 404"},
      {refused, "connection refused"},
      {ServerUrl("/exam/other-key.dat"), "wrong key or damaged pack"},
      {Path("packs/exam/other-key.dat"), "wrong key or damaged pack"},
      {Path("packs/exam/cut.dat"), "wrong key or damaged pack"},
      {Path("packs/exam/no-index.dat"), "no start page index.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    TestMachine tm;
    testing::internal::CaptureStderr();
    std::string served = IndexServedFrom(c.location, tm);
    std::string echoed = testing::internal::GetCapturedStderr();
    EXPECT_EQ(served, "<no response>");
    EXPECT_EQ(status_, 1);
    ASSERT_EQ(tm.machine().shell().dialogs().size(), 1u);
    const std::string& text = tm.machine().shell().dialogs()[0].text;
    EXPECT_EQ(text.rfind("プログラム読込\r\n詳細：", 0), 0u) << text;
    EXPECT_NE(text.find(c.location.substr(c.location.find_last_of('/') + 1) + ": " + c.cause), std::string::npos)
        << text;
    EXPECT_NE(echoed.find("tessera: プログラム読込 詳細："), std::string::npos) << echoed;
    EXPECT_EQ(std::count(echoed.begin(), echoed.end(), '\n'), 1) << echoed;
  }
}

}  // namespace
