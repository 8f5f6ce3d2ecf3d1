// A whole run of the client driven as the page drives it: an exam that was
// interrupted comes back, the result is sealed into the history and sent to
// the local exam server; a result that cannot be written ends the run with
// the write-error box and keeps the working folders.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>

#include "ExamServer.h"
#include "TestMachine.h"
#include "app/Tessera.h"
#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"

namespace fs = std::filesystem;
using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

const char kCmd[] = "http://cbt/cmd/";

// Every byte but letters and digits as %XX, so that a URL is one parameter.
std::string Escaped(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    out += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  return out;
}

class ResultSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.machine().task_switch().Load(TESSERA_BINARY_DIR);
    tm_.temp().Write("site/index.html", "<html>exam</html>");
  }
  std::string Path(const std::string& relative) { return tm_.temp().str() + "/" + relative; }
  // The session's folders below the root: "-d" is an absolute path.
  std::string Folder(const std::string& name) {
    return Path(name == "history" ? "root/duvo/history" : "root/duvo/data/EXAMPC01/" + name);
  }

  // Runs the client over the lines; the reply to each command request, by
  // the request's path after "cmd/". Replies can come in another order than
  // the requests: a command that processes messages while it works lets the
  // next request run first.
  std::map<std::string, std::string> Run(const std::vector<std::string>& lines) {
    std::string input;
    for (auto& line : lines) input += line + "\n";
    events_ = testing_support::RunConsole(tm_.temp(), input, [&](int in, int out) {
      return RunTessera({"tessera", "--browser=console", "-d", Path("site"), "-p", Path("root")}, tm_.machine(), in,
                        out);
    });
    std::map<std::string, std::string> replies;
    for (const Json& e : events_) {
      std::string url = e.value("url", "");
      if (e["event"] == "response" && url.starts_with(kCmd))
        replies[url.substr(sizeof kCmd - 1)] = e.value("body", "<not text>");
    }
    return replies;
  }
  static std::string Get(const std::string& path) { return Json{{"get", kCmd + path}}.dump(); }

  TestMachine tm_;
  std::vector<Json> events_;
};

TEST_F(ResultSessionTest, AnInterruptedExamComesBackAndItsResultReachesTheServer) {
  // What a run that crashed in the middle of an exam left behind.
  tm_.temp().Write("root/duvo/data/EXAMPC01/result/property.txt", "blockIds=B1\r\nstage=3\r\n");
  tm_.temp().Write("root/duvo/data/EXAMPC01/result/answer.txt", "q1=A\r\n");
  ExamServerOptions options;
  options.pack_folder = Path("packs");
  options.upload_folder = Path("uploads");
  ExamServer server(options);
  ASSERT_GT(server.Start(), 0);
  std::string upload = "http://127.0.0.1:" + std::to_string(server.port()) + "/upload";

  std::string send = "sendresult/" + Escaped(upload) + "/file";
  std::string refused = "sendrequest/" + Escaped("HTTP://127.0.0.1/") + "/GET/";
  auto replies = Run({Get("read/q1"), Get("get/stage"), Get("write/q2/B"), Get("saveresult/r1"), Get("history"),
                      Get("checkresult/r1"), Get(send), Get(refused)});
  EXPECT_EQ(replies, (std::map<std::string, std::string>{{"read/q1", "A"},
                                                         {"get/stage", "3"},
                                                         {"write/q2/B", "true"},
                                                         {"saveresult/r1", "true"},
                                                         {"history", R"(["r1.dat"])"},
                                                         {"checkresult/r1", "true"},
                                                         {send, R"({"result":"success","error":""})"},
                                                         {refused, "false"}}));

  platform::MachineScope scope(tm_.machine());  // the run took its machine away when it ended
  TResourcePack sent = TResourcePack::CreateFromFile(Path("uploads/upload-1.dat"), TCrypto::DefaultKey());
  ASSERT_FALSE(sent.LoadFailed) << sent.LoadError;
  std::map<std::string, std::string> items;
  for (auto& item : sent.Items) items[std::string(item.Name)] = item.Data;
  EXPECT_EQ(items["answer.txt"], "q1=A\r\nq2=B\r\n");
  ASSERT_TRUE(items.count("tessera_log_20260115.log"));
  EXPECT_NE(items["tessera_log_20260115.log"].find("]saveresult start\r\n"), std::string::npos);
  EXPECT_TRUE(fs::is_regular_file(Folder("history") + "/r1.dat"));  // the history outlives the run
}

TEST_F(ResultSessionTest, AResultThatCannotBeWrittenEndsTheRunAndKeepsTheFolders) {
  fs::create_directories(Folder("history") + "/r1.dat/in-the-way");
  auto replies = Run({Get("write/q1/A"), Get("saveresult/r1"),
                      R"({"click":{"window":"TMessageBoxForm","control":"Button1"}})"});
  EXPECT_EQ(replies, (std::map<std::string, std::string>{{"write/q1/A", "true"}, {"saveresult/r1", "false"}}));
  Json box;
  for (const Json& e : events_)
    if (e["event"] == "window" && e["class"] == "TMessageBoxForm" && e["action"] == "shown") box = e;
  ASSERT_FALSE(box.is_null());
  EXPECT_EQ(box["caption"], "ファイル書き込みエラー");
  EXPECT_EQ(box["modal"], true);
  EXPECT_EQ(box["buttons"][0]["caption"], "閉じる");
  EXPECT_EQ(box["buttons"][0]["focused"], true);
  // The exit kept what the candidate did.
  EXPECT_EQ(ReadFile(Folder("result") + "/answer.txt"), "q1=A\r\n");
}

}  // namespace
