// A whole Excel item taken in the real office suite, through the console
// host: the page opens the item (a real .xlsx), polls the document status
// while the candidate's hands change a cell, resets the item, closes it
// (the answer lands in the result folder as a real workbook) and marks it
// with a judge script that reads the cell values with a spreadsheet library.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "OfficeSupport.h"
#include "ConsoleItemRun.h"
#include "TestMachine.h"
#include "app/Tessera.h"

using Json = nlohmann::json;
using testing_support::Get;
using testing_support::Office;
using testing_support::TestMachine;

namespace {

class PracticalItemTest : public testing_support::ConsoleItemRun {
 protected:
  // `registry`: changes to the machine's registry (the Office releases).
  explicit PracticalItemTest(const Json& registry = Json::object())
      : ConsoleItemRun(testing_support::ProfileWith(
            Json{{"registry", registry},
                 {"office", {{"backend", "libreoffice"}, {"libreoffice", {{"headless", true}}}}}})) {}

  // The client's log files of the run, joined.
  std::string LogText() {
    std::string text;
    for (auto& f : std::filesystem::recursive_directory_iterator(tm_.temp().path() / "root"))
      if (f.path().filename().string().starts_with("tessera_log_")) {
        std::ifstream in(f.path(), std::ios::binary);
        text.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
      }
    return text;
  }

  void SetUp() override {
    MakeSite();
    office_support::WriteWorkbook((site_ / "item" / "Q1" / "Q1.xlsx").string(), {{"A1", "price"}, {"B1", "100"}});
    // The judge script: q1 is whether the candidate wrote "answer" below
    // the question's row, q2 whether the question's value is still there.
    std::ofstream(site_ / "item" / "Q1" / "Q1.vbs") << R"(#!/usr/bin/python3
import openpyxl
ws = openpyxl.load_workbook("tmp.xlsx").worksheets[0]
q1 = ws["A2"].value == "answer"
q2 = ws["B1"].value == 100
with open("a.txt", "w", newline="") as f:
    f.write(f"q1={q1}\r\nq2={q2}\r\n#\r\n")
)";
  }
};

TEST_F(PracticalItemTest, AnExcelItemInTheRealSuiteIsSavedAndMarkedOnItsCellValues) {
  std::vector<std::string> replies = Replies(
      Get("appopen/excel/Q1") + Get("docsaved/excel") + Office("edit", R"(,"text":"draft")") +
      Get("docsaved/excel") + Office("save") + Get("docsaved/excel") +
      Get("docreset/excel/Q1") + Get("docsaved/excel") + Office("edit", R"(,"text":"answer")") +
      Get("docsaved/excel") + Get("appclose/excel/false") + Get("appmark/excel/Q1") +
      Get("close/false"));  // the exit keeps the folders to look at
  std::vector<std::string> expected{"true", "true", "false", "true", "true", "true", "false", "true",
                                    R"({"q1":true, "q2":true})"};
  ASSERT_GE(replies.size(), expected.size());
  replies.resize(expected.size());
  EXPECT_EQ(replies, expected);
  // The reset threw the draft away; the unsaved answer was saved by the close.
  EXPECT_EQ(office_support::ReadWorkbook((Folder("result") / "Q1.xlsx").string()),
            (std::vector<std::string>{"A1=price", "B1=100", "A2=answer"}));
  for (const auto& p : tm_.machine().processes().Snapshot()) EXPECT_NE(p.exe_name, "EXCEL.EXE");
  EXPECT_EQ(office_support::SuiteProcesses(), 0);
  // The driver turns AutoRecover off, which the suite does not have.
  EXPECT_NE(LogText().find("office: Excel has no AutoRecover.Enabled setting; kept as False\r\n"), std::string::npos);
}

// Excel 2007 shows its print preview as a window the client looks for
// (later releases are never reported in preview).
class PracticalItem2007Test : public PracticalItemTest {
 protected:
  PracticalItem2007Test()
      : PracticalItemTest(Json{{"HKCR\\Excel.Application\\CurVer", {{"", "Excel.Application.12"}}}}) {}
};

TEST_F(PracticalItem2007Test, APrintPreviewInTheRealSuiteIsReportedUntilItCloses) {
  std::vector<std::string> replies =
      Replies(Get("appopen/excel/Q1") + Office("preview") + Get("docsaved/excel") +
              Office("preview", R"(,"on":false)") + Get("docsaved/excel") + Get("appclose/excel/false") +
              Get("close/false"));
  std::vector<std::string> expected{"true", R"("preview")", "true", "true"};
  ASSERT_GE(replies.size(), expected.size());
  replies.resize(expected.size());
  EXPECT_EQ(replies, expected);
  EXPECT_EQ(office_support::SuiteProcesses(), 0);
}

}  // namespace
