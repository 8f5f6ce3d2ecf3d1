// Practical items through the console host. A whole Excel item: the page
// opens it, polls the document status while the candidate works in the
// stand-in Excel, resets it and closes it; the answer lands in the result
// folder and the item's judge script marks it. A comprehensive item: the
// materials on the test's desktop, the candidate's saved files listed and
// collected.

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
    // The judge script: q1 is whether the candidate wrote "answer".
    std::ofstream(site_ / "item" / "Q1" / "Q1.vbs")
        << "#!/bin/sh\n"
           "if grep -q answer tmp.xlsx; then q1=True; else q1=False; fi\n"
           "printf 'q1=%s\\r\\nq2=False\\r\\n#\\r\\n' $q1 > a.txt\n";
    std::filesystem::copy_file(std::filesystem::path(TESSERA_BINARY_DIR) / "wscript.exe",
                               tm_.system().program_folder + "/wscript.exe");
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
      Get("appclose/excel/false") + Get("appmark/excel/Q1") +
      Get("close/false"));  // the exit keeps the folders to look at
  std::vector<std::string> expected{"true", "true",  "false", "true", "\"dialog\"",
                                    "true", "true", "true",  R"({"q1":true, "q2":false})"};
  ASSERT_GE(replies.size(), expected.size());
  replies.resize(expected.size());
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(ReadFile(Folder("result") / "Q1.xlsx"), "question answer");
  for (const auto& p : tm_.machine().processes().Snapshot()) EXPECT_NE(p.exe_name, "EXCEL.EXE");
  for (const char* name : {"a.txt", "tmp.xlsx", "Judge.vbs"}) EXPECT_FALSE(std::filesystem::exists(Folder("result") / name));
}

TEST_F(PracticalItemTest, AComprehensiveItemCollectsWhatTheCandidateSavedOnTheDesktop) {
  std::filesystem::path desktop = tm_.system().env["XDG_DESKTOP_DIR"];
  std::filesystem::create_directories(desktop);
  std::filesystem::create_directories(site_ / "item" / "C1" / "materials" / "data");
  for (const char* name : {"letter.docx", "slides.pptx", "data/sales.xlsx"})
    std::ofstream(site_ / "item" / "C1" / "materials" / name) << name;
  // The candidate saves two files into the desktop result folder once it is there.
  std::filesystem::path saved = desktop / "総合実技結果";
  auto candidate = tm_.machine().loop().SetTimer(100, [&] {
    if (!std::filesystem::is_directory(saved) || std::filesystem::exists(saved / "letter.docx")) return;
    std::ofstream(saved / "letter.docx") << "signed letter";
    std::ofstream(saved / "sales.xlsx") << "sums";
  });
  std::vector<std::string> replies =
      Replies(Get("appopen/comps/C1") + Get("docopen/comps/C1") + R"({"wait":500})" "\n" + Get("doclist/comps/x") +
              Get("docsave/comps/x") + Get("appclose/comps/false") + Get("close/false"));
  tm_.machine().loop().KillTimer(candidate);
  std::vector<std::string> expected{"true", "true", R"(["letter.docx","sales.xlsx"])", "true", "true"};
  ASSERT_GE(replies.size(), expected.size());
  replies.resize(expected.size());
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(ReadFile(Folder("result") / "C1" / "letter.docx"), "signed letter");
  EXPECT_EQ(ReadFile(Folder("result") / "C1" / "sales.xlsx"), "sums");
  EXPECT_FALSE(std::filesystem::exists(desktop / "総合実技課題"));
  EXPECT_FALSE(std::filesystem::exists(saved));
}

}  // namespace
