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

#include "ConsoleItemRun.h"
#include "TestMachine.h"
#include "app/Tessera.h"

using Json = nlohmann::json;
using testing_support::ReadFile;
using testing_support::Get;
using testing_support::Office;
using testing_support::TestMachine;

namespace {

class PracticalItemTest : public testing_support::ConsoleItemRun {
 protected:
  void SetUp() override {
    MakeSite();
    std::ofstream(site_ / "item" / "Q1" / "Q1.xlsx") << "question";
    // The judge script: q1 is whether the candidate wrote "answer".
    std::ofstream(site_ / "item" / "Q1" / "Q1.vbs")
        << "#!/bin/sh\n"
           "if grep -q answer tmp.xlsx; then q1=True; else q1=False; fi\n"
           "printf 'q1=%s\\r\\nq2=False\\r\\n#\\r\\n' $q1 > a.txt\n";
  }
};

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
