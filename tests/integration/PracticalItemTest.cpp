// A whole Excel item through the console host: the page opens it, polls
// the document status while the candidate works in the stand-in Excel,
// resets it and closes it; the answer lands in the result folder.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <filesystem>
#include <fstream>

#include "TestMachine.h"
#include "app/Tessera.h"

using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

class PracticalItemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.machine().task_switch().Load(TESSERA_BINARY_DIR);
    site_ = tm_.temp().path() / "site";
    std::filesystem::create_directories(site_ / "item" / "Q1");
    std::ofstream(site_ / "index.html") << "<html>item</html>";
    std::ofstream(site_ / "item" / "Q1" / "Q1.xlsx") << "question";
    std::ofstream(site_ / "item" / "Q1" / "Q1.vbs") << "judge";
  }

  // The replies of the command calls, in order.
  std::vector<std::string> Replies(const std::string& input) {
    std::vector<std::string> args{"tessera", "--browser=console", "-d", site_.string(), "-p",
                                  (tm_.temp().path() / "root").string()};
    auto events = testing_support::RunConsole(
        tm_.temp(), input, [&](int in, int out) { return RunTessera(args, tm_.machine(), in, out); });
    std::vector<std::string> replies;
    for (const Json& e : events)
      if (e["event"] == "response" && e["url"].get<std::string>().find("/cmd/") != std::string::npos)
        replies.push_back(e.value("body", ""));
    return replies;
  }

  std::filesystem::path Folder(const char* name) {
    return tm_.temp().path() / "root" / "duvo" / "data" / "EXAMPC01" / name;
  }

  TestMachine tm_;
  std::filesystem::path site_;
};

std::string Get(const std::string& command) { return R"({"get":"http://cbt/cmd/)" + command + "\"}\n"; }
std::string Office(const std::string& action, const std::string& more = "") {
  return R"({"office":{"app":"excel","action":")" + action + "\"" + more + "}}\n";
}

TEST_F(PracticalItemTest, AWholeExcelItemEndsWithTheSavedAnswerInTheResultFolder) {
  std::vector<std::string> replies = Replies(
      Get("appopen/excel/Q1") + Get("docsaved/excel") + Office("edit", R"(,"text":" draft")") +
      Get("docsaved/excel") + Office("save") + Get("docsaved/excel") +
      Office("dialog", R"(,"class":"bosa_sdm_XL9","title":"Format","modal":false)") + Get("docsaved/excel") +
      Get("docreset/excel/Q1") + Get("docsaved/excel") + Office("edit", R"(,"text":" answer")") + Office("save") +
      Get("appclose/excel/false") + Get("close/false"));  // the exit keeps the folders to look at
  std::vector<std::string> expected{"true", "true", "false", "true", "\"dialog\"", "true", "true", "true"};
  ASSERT_GE(replies.size(), expected.size());
  replies.resize(expected.size());
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(ReadFile(Folder("result") / "Q1.xlsx"), "question answer");
  for (const auto& p : tm_.machine().processes().Snapshot()) EXPECT_NE(p.exe_name, "EXCEL.EXE");
}

}  // namespace
