// Marking an answer with the item's judge script: real scripts run through
// the script host built beside the client, on the session's result folder.
#include "marking/Marker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "SessionFixture.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "platform/Machine.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "windows/WaitForm.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;

namespace {

// Writes a.txt from the answer it finds beside itself: q1 is whether the
// answer holds "answer", q2 whether it holds "chart"; "FileOpen Error"
// without an answer.
const char kJudge[] =
    "#!/bin/sh\n"
    "if [ ! -f tmp.xlsx ]; then printf 'FileOpen Error\\r\\n' > a.txt; exit 1; fi\n"
    "if grep -q answer tmp.xlsx; then q1=True; else q1=False; fi\n"
    "if grep -q chart tmp.xlsx; then q2=True; else q2=False; fi\n"
    "printf 'q1=%s\\r\\nq2=%s\\r\\n#\\r\\n' $q1 $q2 > a.txt\n";

// Runs Mark against a real session: the script host is copied into the program folder, and judge
// scripts are served as HTTP resources under item/<id>/<id>.vbs.
class MarkerTest : public testing_support::SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    WaitForm = new TWaitForm();
    // Mark fails with a CreateProcess error when this host is absent, as the last failure case
    // below shows.
    fs::copy_file(fs::path(TESSERA_BINARY_DIR) / "wscript.exe", tm_->system().program_folder + "/wscript.exe");
    // Version 2016 makes the Excel answer extension .xlsx, so item Q1's answer is Q1.xlsx and the
    // judge reads it as tmp.xlsx.
    Exam->EnvCheck->SetValue("env.excel", "2016");
    HttpResources->Put("item/Q1/Q1.vbs", kJudge);
  }
  void TearDown() override {
    // WaitForm is a global that the fixture creates, so it is deleted and cleared before the
    // session's own teardown.
    delete WaitForm;
    WaitForm = nullptr;
    SessionFixture::TearDown();
  }

  std::string Result(const std::string& name) const { return Exam->ResultFolder + "/" + name; }
  void WriteResult(const std::string& name, const std::string& bytes) const {
    std::ofstream(Result(name), std::ios::binary) << bytes;
  }
  // Needs an exact match; the failure test below matches by prefix instead, for messages that end
  // in paths or details.
  bool LogHas(const std::string& message) const {
    for (const auto& m : LogMessages())
      if (m == message) return true;
    return false;
  }
  bool ExcelRuns() { return tm_->machine().processes().FindSimulated("EXCEL.EXE") != 0; }

  TMarkControl& marker() { return *MarkControl; }
};

TEST_F(MarkerTest, TheExtensionFollowsTheApplicationAndItsVersionComparedAsText) {
  struct Case {
    const char* app;
    const char* key;
    const char* version;
    const char* extension;
  } cases[] = {
      {"EXCEL", "env.excel", "2003", ".xls"},  {"EXCEL", "env.excel", "2007", ".xlsx"},
      {"EXCEL", "env.excel", "2010", ".xlsx"}, {"EXCEL", "env.excel", "12.0", ".xls"},
      {"WORD", "env.word", "2016", ".docx"},   {"POWERPOINT", "env.power", "2002", ".ppt"},
      {"TYPING", "env.excel", "2016", ""},     {"WORD", "env.word", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.app) + " " + c.version);
    // Every case sets its own key, so a value never carries over from the case before.
    Exam->EnvCheck->SetValue(c.key, c.version);
    EXPECT_EQ(marker().GetFileExt(c.app), c.extension);
  }
  EXPECT_TRUE(LogHas("GetFileExt(E): 引数エラー App:=TYPING"));
  EXPECT_TRUE(LogHas("GetFileExt(E): アプリケーションバージョン文字列取得エラー Version:="));
}

TEST_F(MarkerTest, TheResultFileBecomesAJsonObjectOnlyWhenItEndsWithHash) {
  struct Case {
    const char* name;
    std::string text;
    const char* reply;
  } cases[] = {
      {"two results", "q1=True\r\nq2=False\r\n#\r\n", R"({"q1":true, "q2":false})"},
      {"no end line", "q1=True\r\nq2=False\r\n", "null"},
      {"a lone name", "q3\n#\n", R"({"q3":"error"})"},
      {"blanks, quotes, empty lines", "\r\na b=c\r\n\"q 4\"=TRUE\r\nq5 = 3\r\n#\r\nq6=True\r\n",
       R"({"q 4":true, "q5":3})"},
      {"lines after the end are not read", "#\nq1=True\n", "{}"},
      {"a name in code page 932", platform::Utf8ToCp932("問1=False\r\n#\r\n"), R"({"問1":false})"},
      {"values that are no JSON words stay JSON", "q1=Yes\nq2=\nq\"=1\n#\n", R"({"q1":"yes", "q2":"error", "q\"":1})"},
      {"the script could not open the answer", "q1=True\r\nFileOpen Error\r\n#\r\n", "null"},
      {"an empty file", "", "null"},
      {"garbage", std::string("\x00\xff\x81=\x01\n\x7f", 7), "null"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WriteResult("a.txt", c.text);
    EXPECT_EQ(marker().GenResultString(Result("a.txt")), c.reply);
  }
  // One byte over the size limit gives null even though the file ends with a "#" line.
  WriteResult("a.txt", std::string(TMarkControl::kMaxResultFileBytes + 1, 'x') + "\n#\n");
  EXPECT_EQ(marker().GenResultString(Result("a.txt")), "null");
  fs::remove(Result("a.txt"));
  EXPECT_EQ(marker().GenResultString(Result("a.txt")), "null");
  EXPECT_TRUE(LogHas("=>TMarkControl.GenResultString(E): 採点結果ファイルの存在確認 NG"));
  EXPECT_TRUE(LogHas("TMarkControl.GenResultString(E):回答ファイルオープンエラー"));
  EXPECT_TRUE(LogHas("TMarkControl.GenResultString(E):採点結果ファイルが空白です"));
}

TEST_F(MarkerTest, AJudgeScriptMarksTheSavedAnswerAndLeavesNoWorkingFile) {
  WriteResult("Q1.xlsx", "the answer with a chart");
  tm_->machine().processes().AddSimulated("EXCEL.EXE", "C:\\Office\\EXCEL.EXE");
  uint32_t before = tm_->clock().NowMs();
  // Only the answer file is left in place. Mark removes the script, the working copy and a.txt,
  // ends the running Excel, hides the wait window and enables the main window again.
  EXPECT_EQ(marker().Mark("excel", "Q1"), R"({"q1":true, "q2":true})");
  // Eleven wait-window steps of 300 ms, and the script's slices on top.
  EXPECT_GE(tm_->clock().NowMs() - before, 11 * 300u);
  EXPECT_EQ(ReadFile(Result("Q1.xlsx")), "the answer with a chart");
  for (const char* name : {"a.txt", "tmp.xlsx", "Judge.vbs"}) EXPECT_FALSE(fs::exists(Result(name))) << name;
  EXPECT_FALSE(WaitForm->visible());
  EXPECT_TRUE(desktop().IsWindowEnabled(Exam->MainWindowHandle()));
  EXPECT_FALSE(ExcelRuns());
  EXPECT_TRUE(LogHas("TMarkControl.Mark(I): ResutlFolder設定値チェック ResultFolder:=" + Exam->ResultFolder));
  EXPECT_TRUE(LogHas("TMarkControl.Mark(I): スクリプト名設定値チェック FScriptName:=wscript.exe "));
  EXPECT_TRUE(LogHas("TMarkControl.CreateProcess(I): 引数チェック Script:wscript.exe \"" + Result("Judge.vbs") + "\""));
  EXPECT_TRUE(LogHas("TMarkControl.CreateProcess(I): ExitCode:=0"));
  EXPECT_TRUE(LogHas("=>TMarkControl.Mark(E): 採点結果文字列の構築"));
  EXPECT_TRUE(LogHas("=>TMarkControl.DeleteFiles(I): 採点するマクロファイルがあるので削除(" + Result("Judge.vbs") + ")"));

  // Another answer, another mark: nothing carries over.
  WriteResult("Q1.xlsx", "nothing yet");
  // The same item marked again reads the new answer, so no earlier a.txt or tmp.xlsx can be read
  // in its place.
  EXPECT_EQ(marker().Mark("excel", "Q1"), R"({"q1":false, "q2":false})");
}

TEST_F(MarkerTest, APythonJudgeScriptRunsInItsOwnFolder) {
  HttpResources->Put("item/P1/P1.vbs",
                     "#!/usr/bin/env python3\n"
                     "import os\n"
                     "ok = os.path.exists('tmp.xls')\n"
                     "open('a.txt', 'w', encoding='cp932').write('見出し=%s\\n#\\n' % ok)\n");
  // With version 2003 the answer is P1.xls and the working copy is tmp.xls. The script opens it by
  // a relative name, which works only because it runs in the result folder.
  Exam->EnvCheck->SetValue("env.excel", "2003");
  WriteResult("P1.xls", "answer");
  EXPECT_EQ(marker().Mark("excel", "P1"), R"({"見出し":true})");
}

TEST_F(MarkerTest, EveryFailureAnswersNullHidesTheWaitWindowAndEndsOffice) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    const char* log;
  } cases[] = {
      {"no answer file", [] {}, "TMarkControl.Mark(I): 採点処理エラー回答ファイルがありません "},
      {"no judge script in the pack", [&] { WriteResult("Q2.xlsx", "answer"); }, "TMarkControl.Mark(I): 採点処理エラー"},
      {"a script without interpreter line",
       [&] {
         WriteResult("Q2.xlsx", "answer");
         HttpResources->Put("item/Q2/Q2.vbs", "WScript.Echo 1\n");
       },
       "TMarkControl.GenResultString(E):採点結果ファイルが見つかりません("},
      {"a script that writes nothing",
       [&] { HttpResources->Put("item/Q2/Q2.vbs", "#!/bin/sh\nexit 3\n"); },
       "TMarkControl.CreateProcess(I): ExitCode:=3"},
      {"no script host", [&] { fs::remove(tm_->system().program_folder + "/wscript.exe"); },
       "TMarkControl.CreateProcess(E): CreateProcess エラー"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.arrange();
    // A fresh simulated Excel in each case shows that every failure path also ends Office.
    tm_->machine().processes().AddSimulated("EXCEL.EXE", "C:\\Office\\EXCEL.EXE");
    EXPECT_EQ(marker().Mark("excel", "Q2"), "null");
    EXPECT_FALSE(WaitForm->visible());
    EXPECT_FALSE(ExcelRuns());
    EXPECT_TRUE(desktop().IsWindowEnabled(Exam->MainWindowHandle()));
    bool logged = false;
    for (const auto& m : LogMessages()) logged |= m.rfind(c.log, 0) == 0;
    EXPECT_TRUE(logged) << c.log;
    EXPECT_FALSE(fs::exists(Result("tmp.xlsx")));
  }
  // With the result folder gone, Mark stops before anything else and still answers null.
  fs::remove_all(Exam->ResultFolder);
  EXPECT_EQ(marker().Mark("excel", "Q2"), "null");
  EXPECT_TRUE(LogHas("=>TMarkControl.Mark(E): ResutlFolder存在確認 NG"));
}

// The script waits for a file that a timer of the client makes once the
// script has started: the timer can only fire when the client keeps its
// loop running during the wait.
TEST_F(MarkerTest, AWaitingScriptLeavesTheClientRespondingWithItsMainWindowDisabled) {
  HttpResources->Put("item/Q1/Q1.vbs",
                     "#!/bin/sh\n"
                     ": > started\n"
                     "while [ ! -f go ]; do sleep 0.01; done\n"
                     "printf 'q1=True\\n#\\n' > a.txt\n");
  WriteResult("Q1.xlsx", "answer");
  bool disabled_meanwhile = false;
  std::string second_mark;
  // The timer checks every 100 ms, but its body runs once: only after the script has made
  // "started" and before "go" exists. It can fire only if Mark keeps the loop running while the
  // script runs.
  auto timer = loop().SetTimer(100, [&] {
    if (!fs::exists(Result("started")) || fs::exists(Result("go"))) return;
    disabled_meanwhile = !desktop().IsWindowEnabled(Exam->MainWindowHandle());
    // A Mark call nested inside a running Mark gets null, and the outer mark is not disturbed.
    second_mark = marker().Mark("excel", "Q1");  // the page asks again meanwhile
    WriteResult("go", "");
  });
  EXPECT_EQ(marker().Mark("excel", "Q1"), R"({"q1":true})");
  loop().KillTimer(timer);
  EXPECT_TRUE(disabled_meanwhile);
  EXPECT_EQ(second_mark, "null");
  EXPECT_TRUE(desktop().IsWindowEnabled(Exam->MainWindowHandle()));
}

TEST_F(MarkerTest, AHangingScriptEndsWhenTheClientCloses) {
  HttpResources->Put("item/Q1/Q1.vbs", "#!/bin/sh\nexec sleep 600\n");
  WriteResult("Q1.xlsx", "answer");
  // The script would sleep for ten minutes. Finish after one second makes Mark abandon the script,
  // answer null and still remove Judge.vbs.
  auto timer = loop().SetTimer(1000, [&] { Exam->Finish(); });
  EXPECT_EQ(marker().Mark("excel", "Q1"), "null");
  loop().KillTimer(timer);
  EXPECT_TRUE(LogHas("TMarkControl.CreateProcess(E): 終了処理中のため採点マクロを中止します"));
  EXPECT_FALSE(fs::exists(Result("Judge.vbs")));
}

}  // namespace
