/*
 * Tests the storage commands against an exam session. Answers go through write and read, and
 * properties through set, get, remove and commit, layered over the environment survey. Also
 * covered are clear, the settings file through setini and getini, and text files through readfile
 * and the save and open dialogs. Further tests cover HTTP requests carrying the session id, packs
 * loaded with the exam or program key, and the key commands. Several tests call Restart to show
 * what survives a run that ended without its exit work. Commands answer "false" for a missing
 * parameter, an absent session or a failed write, and a failed commit also shows a box and ends
 * the run.
 */
#include "commands/StorageCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "ExamSessionFixture.h"
#include "ExamServer.h"
#include "HttpTestServers.h"
#include "Permissions.h"
#include "content/CryptoUtils.h"
#include "content/FileUtils.h"
#include "content/HttpResource.h"
#include "content/ResourcePack.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;

namespace {

class StorageCommandsTest : public testing_support::ExamSessionFixture {
 protected:
  // The settings file sits next to the program, outside the session folders.
  std::string Settings() const { return tm_->system().program_folder + "/tessera.ini"; }
};

TEST_F(StorageCommandsTest, AnswersPropertiesAndTheSurvey) {
  EXPECT_EQ(Run("write", {"q1", "ア"}), "true");
  EXPECT_EQ(ReadFile(Exam->ResultFolder + "/answer.txt"), "q1=ア\r\n");  // saved at once
  // Keys match without regard to case, and an unknown key answers "null", not "false".
  EXPECT_EQ(Run("read", {"Q1"}), "ア");
  EXPECT_EQ(Run("read", {"q2"}), "null");

  Exam->EnvCheck->SetValue("env.os", "Windows 10 Pro");
  EXPECT_EQ(Run("get", {"env.os"}), "Windows 10 Pro");  // only in the survey
  EXPECT_EQ(Run("set", {"env.os", "mine"}), "true");
  EXPECT_EQ(Run("get", {"env.os"}), "mine");  // the property comes first
  // remove also ignores case, and once the property is gone, the survey value shows through again.
  EXPECT_EQ(Run("remove", {"ENV.OS"}), "true");
  EXPECT_EQ(Run("get", {"env.os"}), "Windows 10 Pro");
  EXPECT_EQ(Run("get", {"nowhere"}), "null");
  // Removing a key that is absent still answers "true".
  EXPECT_EQ(Run("remove", {"nowhere"}), "true");
  EXPECT_EQ(Run("set", {"examinee", "山田"}), "true");
  EXPECT_EQ(Run("remove", {"examinee"}), "true");  // a scrambled line goes too
  EXPECT_EQ(Run("get", {"examinee"}), "null");
  EXPECT_EQ(Run("read", {}), "false");  // a parameter that was not given
}

TEST_F(StorageCommandsTest, OnlyCommittedPropertiesOfAnExamInProgressSurviveARestart) {
  // Setting blockIds marks an exam as in progress, which is what lets committed values survive the
  // restart.
  EXPECT_EQ(Run("set", {"blockIds", "B1,B2"}), "true");
  EXPECT_EQ(Run("set", {"kept", "1"}), "true");
  EXPECT_EQ(Run("commit"), "true");
  // Set after the commit, so it is lost on restart, while the written answer and the saved survey
  // survive.
  EXPECT_EQ(Run("set", {"lost", "2"}), "true");
  EXPECT_EQ(Run("write", {"q1", "A"}), "true");
  Exam->EnvCheck->SetValue("env.os", "Windows 10 Pro");
  Exam->EnvCheck->Save();

  Restart();  // the last run ended without its exit work
  EXPECT_EQ(Run("get", {"blockIds"}), "B1,B2");
  EXPECT_EQ(Run("get", {"kept"}), "1");
  EXPECT_EQ(Run("get", {"lost"}), "null");
  EXPECT_EQ(Run("read", {"q1"}), "A");
  EXPECT_EQ(Run("get", {"env.os"}), "Windows 10 Pro");

  // With no exam in progress a restart starts from nothing.
  EXPECT_EQ(Run("remove", {"blockIds"}), "true");
  EXPECT_EQ(Run("commit"), "true");
  Restart();
  EXPECT_EQ(Run("get", {"kept"}), "null");
  // After a fresh start, typingmode still answers "0", so some properties have defaults.
  EXPECT_EQ(Run("get", {"typingmode"}), "0");
}

TEST_F(StorageCommandsTest, ACommitThatCannotWriteEndsTheRunKeepingTheFolders) {
  struct Case {
    const char* what;
    std::function<void()> break_it;
  } cases[] = {
      {"result folder gone", [] { fs::remove_all(Exam->ResultFolder); }},
      {"property file cannot be replaced", [] { fs::create_directories(Exam->ResultFolder + "/property.txt/x"); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    Restart();
    // This work file, made before the failure, shows that Finish leaves the kept folders' contents
    // in place.
    std::ofstream(Exam->WorkFolder + "/task.xlsx") << "work";
    c.break_it();
    nlohmann::ordered_json box;
    EXPECT_EQ(RunClicking("commit", {}, box), "false");
    EXPECT_EQ(box["class"], "TMessageBoxForm");
    EXPECT_EQ(box["caption"], "ファイル書き込みエラー");
    EXPECT_EQ(box["icon"], "information");  // "W" is no kind letter of its own
    EXPECT_EQ(box["texts"][0], "ファイル書き込みエラー(No.8)\n\nファイルの書き込みに失敗しました。\nボタンを押して画面を閉じてください。");
    EXPECT_EQ(box["buttons"][0]["caption"], "閉じる");
    EXPECT_TRUE(Exam->KeepFolders);
    auto log = LogMessages();
    EXPECT_NE(std::find(log.begin(), log.end(), "close start"), log.end());
    // The commit's own end line comes last, after the close that the failure started.
    EXPECT_EQ(log.back().rfind("commit end(E): エラー発生! ", 0), 0u) << log.back();
    Exam->Finish();
    EXPECT_EQ(ReadFile(Exam->WorkFolder + "/task.xlsx"), "work");
  }
}

TEST_F(StorageCommandsTest, ClearStopsAtADesktopTaskFolderThatCannotBeDeleted) {
  fs::path task = fs::path(TFileUtils::GetDesktopFolder()) / "総合実技課題";
  fs::create_directories(task);
  std::ofstream(task / "material.xlsx") << "x";
  // Read and execute without write, so the files inside cannot be deleted.
  fs::permissions(task, fs::perms::owner_read | fs::perms::owner_exec);
  Run("set", {"examinee", "山田"});
  std::string reply;
  {
    testing_support::PermissionsHold hold;
    reply = Run("clear");
  }
  fs::permissions(task, fs::perms::owner_all);
  EXPECT_EQ(reply, "false");
  EXPECT_TRUE(fs::exists(task / "material.xlsx"));
  // Once permissions return, a second clear succeeds and removes the folder.
  EXPECT_EQ(Run("get", {"examinee"}), "山田");  // the later steps did not run
  EXPECT_EQ(Run("clear"), "true");
  EXPECT_FALSE(fs::exists(task));
}

TEST_F(StorageCommandsTest, TheSettingsFile) {
  struct Case {
    std::vector<std::string> params;
    const char* reply;
  } writes[] = {
      {{"Exam", "room"}, "false"},
      {{"Exam", "room", "1", "x"}, "false"},
      {{"Exam", "room", "会場 12"}, "true"},
      {{"exam", "ROOM", "会場 13"}, "true"},
  };
  for (auto& c : writes) EXPECT_EQ(Run("setini", c.params), c.reply);
  EXPECT_EQ(ReadFile(Settings()), "[Exam]\r\nroom=会場 13\r\n");

  Case reads[] = {
      {{"Exam"}, "false"},
      {{"EXAM", "Room"}, "会場 13"},
      {{"Exam", "seat"}, ""},
      {{"Exam", "seat", "A-1"}, "A-1"},
      {{"Other", "room", "d"}, "d"},
  };
  for (auto& c : reads) EXPECT_EQ(Run("getini", c.params), c.reply);
  fs::remove(Settings());
  EXPECT_EQ(Run("getini", {"Exam", "room"}), "");  // no file: the default
}

TEST_F(StorageCommandsTest, ReadFileGivesLinesAsUtf8) {
  auto& dir = tm_->temp();
  // Mixes LF, CRLF and a last line with no newline.
  dir.Write("utf8.txt", "一行目\nzwei\r\ndrei");
  dir.Write("sjis.txt", std::string("\x93\xfa\x96\x7b\r\n", 6));  // 日本 in CP932
  dir.Write("bom.txt", "\xEF\xBB\xBF" "a\rb\n\n");
  dir.Write("empty.txt", "");
  struct Case {
    std::vector<std::string> params;
    std::string reply;
  } cases[] = {
      {{dir.str() + "/utf8.txt"}, "一行目\r\nzwei\r\ndrei\r\n"},
      {{dir.str() + "/sjis.txt"}, "日本\r\n"},
      {{dir.str() + "/bom.txt"}, "a\r\nb\r\n\r\n"},
      {{dir.str() + "/empty.txt"}, ""},
      {{dir.str() + "/missing.txt"}, "false"},
      {{dir.str()}, "false"},
      {{}, "false"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.params.empty() ? "(none)" : c.params[0]);
    EXPECT_EQ(Run("readfile", c.params), c.reply);
  }
}

TEST_F(StorageCommandsTest, SaveTextAndLoadTextGoThroughTheDialogs) {
  auto& shell = tm_->machine().shell();
  std::string dir = tm_->temp().str();
  shell.ScriptFileAnswer(dir + "/notes");  // no extension: the dialog adds ".txt"
  EXPECT_EQ(Run("savetext", {"メモ", "一行目\r\n二行目"}), "true");
  EXPECT_EQ(ReadFile(dir + "/notes.txt"), "一行目\r\n二行目");
  ASSERT_EQ(shell.file_dialogs().size(), 1u);
  const auto& save = shell.file_dialogs()[0];
  EXPECT_EQ(save.kind, platform::FileDialogKind::Save);
  // The save dialog opens on the desktop with a txt filter and the first parameter as the file
  // name.
  EXPECT_EQ(save.initial_folder, TFileUtils::GetDesktopFolder());
  EXPECT_EQ(save.default_ext, "txt");
  EXPECT_EQ(save.filter, "テキストファイル|*.txt");
  EXPECT_EQ(save.file_name, "メモ");
  // Each scripted answer serves one dialog, so this call and the next find none and cancel.
  EXPECT_EQ(Run("savetext", {"メモ", "other"}), "true");  // cancelled: nothing written
  EXPECT_EQ(ReadFile(dir + "/notes.txt"), "一行目\r\n二行目");
  EXPECT_EQ(Run("savetext", {"メモ"}), "true");  // cancelled before the missing text is needed
  shell.ScriptFileAnswer(dir + "/notes");
  // The text parameter is needed only once a file has been chosen.
  EXPECT_EQ(Run("savetext", {"メモ"}), "false");  // no text to write

  tm_->temp().Write("sjis.txt", std::string("\x93\xfa\x96\x7b", 4));  // 日本 in CP932
  shell.ScriptFileAnswer(dir + "/notes.txt");
  // loadtext returns the file with its CRLFs kept and converts CP932 text to UTF-8.
  EXPECT_EQ(Run("loadtext"), "一行目\r\n二行目");
  shell.ScriptFileAnswer(dir + "/sjis.txt");
  EXPECT_EQ(Run("loadtext"), "日本");
  EXPECT_EQ(shell.file_dialogs().back().kind, platform::FileDialogKind::Open);
  EXPECT_EQ(shell.file_dialogs().back().filter, "テキストファイル|*.txt");
  // A cancelled open answers "", not "false".
  EXPECT_EQ(Run("loadtext"), "");  // cancelled
}

TEST_F(StorageCommandsTest, SendRequestSendsTheSessionId) {
  testing_support::WireRecorder wire;
  EXPECT_EQ(Run("sendrequest", {"HTTP://" + wire.Url("/a").substr(7), "GET", ""}), "false");
  EXPECT_EQ(Run("sendrequest", {"ftp://127.0.0.1/a", "GET", ""}), "false");
  EXPECT_EQ(Run("sendrequest", {wire.Url("/a"), "GET", ""}), "ok");
  EXPECT_EQ(Run("setsid", {"S-42"}), "");
  EXPECT_EQ(Run("sendrequest", {wire.Url("/b"), "POST", "x=1"}), "ok");
  auto requests = wire.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The first request went before any setsid; after it, requests carry the id in X-SID.
  EXPECT_EQ(requests[0].Header("X-SID"), "<none>");
  EXPECT_EQ(requests[1].Header("X-SID"), "S-42");
  EXPECT_EQ(requests[1].body, "x=1");
  // Nothing came back: "null".
  EXPECT_EQ(Run("sendrequest", {"http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/", "GET", ""}),
            "null");
  // sendrequest needs all three parameters.
  EXPECT_EQ(Run("sendrequest", {wire.Url("/c"), "GET"}), "false");
}

TEST_F(StorageCommandsTest, LoadPackChoosesItsKeyAndLocation) {
  ASSERT_EQ(Run("setkey", {"p0", "00112233445566778899aabbccddeeff"}), "");
  // After setkey the two keys differ, so a pack opens only with the key that sealed it.
  ASSERT_NE(Crypto->GetExamKey(), Crypto->GetProgramKey());
  auto seal = [&](const std::string& path, const std::string& item, const TAesKey& key) {
    TResourcePack pack;
    pack.AddItem(item, "x");
    pack.SaveToFile(path, key);
  };
  std::string dir = tm_->temp().str();
  seal(dir + "/exam.dat", "exam.html", Crypto->GetExamKey());
  seal(dir + "/program.dat", "program.html", Crypto->GetProgramKey());
  std::string program = tm_->system().program_folder;
  seal(program + "/true", "true.html", Crypto->GetExamKey());
  // "q" is the pack location given to TExam, so it is the session's default.
  seal(program + "/q", "q.html", Crypto->GetExamKey());
  tm_->temp().Write("site/site.html", "x");
  struct Case {
    std::vector<std::string> params;
    const char* loaded;
  } cases[] = {
      {{dir + "/exam.dat"}, "exam.html"},
      {{dir + "/program.dat", "true"}, "program.html"},
      {{dir + "/exam.dat", "true", "3rd"}, "exam.html"},  // "true" counts only as the second of two
      {{"true"}, "true.html"},                            // a location next to the program, opened with the exam key
      {{}, "q.html"},                                     // the session's location, next to the program
      {{dir + "/site"}, "site.html"},                     // a folder, packed on the fly
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.loaded);
    // Empties the resources between cases, so each Exists check sees only the pack just loaded.
    HttpResources->Clear("");
    EXPECT_EQ(Run("loadpack", c.params), "true");
    EXPECT_TRUE(HttpResources->Exists(c.loaded));
  }
  // Sealed with the other key: nothing comes in.
  HttpResources->Clear("");
  Run("loadpack", {dir + "/program.dat"});
  // A pack sealed with the program key, loaded without "true", brings no items.
  EXPECT_EQ(HttpResources->Count(), 0u);
  // Nothing at the location is a failure, not an empty pack.
  EXPECT_EQ(Run("loadpack", {dir + "/none.dat"}), "false");
}

TEST_F(StorageCommandsTest, LoadPackSendsTheSessionId) {
  tm_->temp().Write("packs/p.dat", "");
  TResourcePack pack;
  pack.AddItem("served.html", "x");
  pack.SaveToFile(tm_->temp().str() + "/packs/p.dat", Crypto->GetExamKey());
  ExamServerOptions options;
  options.pack_folder = tm_->temp().str() + "/packs";
  options.upload_folder = tm_->temp().str() + "/uploads";
  options.session_id = "S-7";
  ExamServer server(options);
  ASSERT_GT(server.Start(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/p.dat";
  // The server wants session id S-7, so loadpack fails until setsid provides it.
  EXPECT_EQ(Run("loadpack", {url}), "false");
  Run("setsid", {"S-7"});
  EXPECT_EQ(Run("loadpack", {url}), "true");
  EXPECT_TRUE(HttpResources->Exists("served.html"));
}

TEST_F(StorageCommandsTest, KeysAndTheStartCode) {
  // With no key set, localcode gives the code passed to TExam.
  EXPECT_EQ(Run("localcode"), "q");
  TCrypto expected;
  // The expected key is derived separately from the local code and setkey's two parameters.
  expected.DeriveExamKey("q", "p0", "00112233445566778899aabbccddeeff");
  EXPECT_EQ(Run("setkey", {"p0", "00112233445566778899aabbccddeeff"}), "");
  EXPECT_EQ(Crypto->GetExamKey(), expected.GetExamKey());
  EXPECT_EQ(Run("setkey", {"p0"}), "false");  // exactly one parameter fails
  EXPECT_EQ(Crypto->GetExamKey(), expected.GetExamKey());
  // setkey with no parameters resets both keys to the default.
  EXPECT_EQ(Run("setkey"), "");
  EXPECT_EQ(Crypto->GetExamKey(), TCrypto::DefaultKey());
  EXPECT_EQ(Crypto->GetProgramKey(), TCrypto::DefaultKey());
}

TEST_F(StorageCommandsTest, WithoutASessionTheCommandsAnswerFalse) {
  // Only the global pointer is cleared; the fixture still owns the session and frees it in
  // TearDown.
  Exam = nullptr;
  for (const char* name : {"read", "get", "commit", "localcode", "loadpack"}) {
    SCOPED_TRACE(name);
    // Each command answers "false" even when it is given a parameter.
    EXPECT_EQ(Run(name, {"k"}), "false");
  }
}

}  // namespace
