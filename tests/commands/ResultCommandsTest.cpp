/*
 * Tests the result commands. saveresult seals the result folder and the current log into a pack in
 * the history folder, and history lists those packs. checkresult reopens one with the exam key,
 * exportresult copies one to a folder the candidate picks, and sendresult uploads it over HTTP.
 * Names are checked so that nothing is written outside the history folder. A failed write shows a
 * message box and closes the run with the folders kept. The fixture reads packs back through
 * TResourcePack and dates files with Stamp so that ordering by time stamp is deterministic.
 */
#include "commands/ResultCommands.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>

#include "ExamServer.h"
#include "ExamSessionFixture.h"
#include "HttpTestServers.h"
#include "Permissions.h"
#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;

namespace {

// The log the session opens under the simulated clock; saveresult must pack it.
const char kDaysLog[] = "tessera_log_20260115.log";

class ResultCommandsTest : public testing_support::ExamSessionFixture {
 protected:
  std::string History(const std::string& name) const { return Exam->HistoryFolder + "/" + name; }
  // Dates a file `seconds` after a moment a year ago.
  static void Stamp(const std::string& file, int seconds) {
    // The base is computed once, so every stamp shares it and the seconds alone order the files.
    // Going a year back keeps them older than any file the test writes without a stamp.
    static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24 * 365);
    fs::last_write_time(file, base + std::chrono::seconds(seconds));
  }
  // The items of a pack file opened with the exam key, by name.
  static std::map<std::string, std::string> Items(const std::string& file) {
    // Uses the exam key in force at the call, so after a setkey a pack opens only if it was sealed
    // with the new key.
    TResourcePack pack = TResourcePack::CreateFromFile(file, Crypto->GetExamKey());
    EXPECT_FALSE(pack.LoadFailed) << file;
    std::map<std::string, std::string> items;
    // A later item with a duplicate name overwrites an earlier one in the map.
    for (auto& item : pack.Items) items[std::string(item.Name)] = item.Data;
    return items;
  }
  size_t HistoryCount() const {
    return std::distance(fs::directory_iterator(Exam->HistoryFolder), fs::directory_iterator());
  }
  bool CloseRan() const {
    auto log = LogMessages();
    // A "close start" line shows that a failed write ended the run.
    return std::find(log.begin(), log.end(), "close start") != log.end();
  }
};

TEST_F(ResultCommandsTest, SaveResultSealsTheResultFolderWithTheDaysLog) {
  Run("write", {"q1", "A"});
  EXPECT_EQ(Run("saveresult", {"r1"}), "true");
  auto items = Items(History("r1.dat"));
  // Answers are stored as key=value lines ending in CRLF.
  EXPECT_EQ(items["answer.txt"], "q1=A\r\n");
  ASSERT_TRUE(items.count(kDaysLog));
  // The packed log holds the write command's start line, so it is the live log at the moment of
  // saving.
  EXPECT_NE(items[kDaysLog].find("]write start\r\n"), std::string::npos);

  // The same name again replaces the file.
  Run("write", {"q1", "B"});
  EXPECT_EQ(Run("saveresult", {"r1"}), "true");
  EXPECT_EQ(HistoryCount(), 1u);
  EXPECT_EQ(Items(History("r1.dat"))["answer.txt"], "q1=B\r\n");
  EXPECT_FALSE(CloseRan());
}

TEST_F(ResultCommandsTest, AfterMidnightTheNewestLogGoesWithTheResult) {
  // With the clock moved past midnight, no log carries the current day's name. saveresult must
  // take the newest log by time stamp, and this file, stamped a year back, is not it.
  std::string older = Exam->LogFolder + "/tessera_log_20260110.log";
  std::ofstream(older) << "old";
  Stamp(older, 0);
  tm_->clock().SetLocal({2026, 1, 16, 0, 5, 0, 0});  // the log is still the one of the 15th
  EXPECT_EQ(Run("saveresult", {"r1"}), "true");
  auto items = Items(History("r1.dat"));
  EXPECT_TRUE(items.count(kDaysLog));
  EXPECT_FALSE(items.count("tessera_log_20260110.log"));
}

TEST_F(ResultCommandsTest, TheHistoryKeepsTheNewestTwenty) {
  for (int i = 0; i <= 20; ++i) {
    std::string name = "r" + std::to_string(100 + i);
    ASSERT_EQ(Run("saveresult", {name}), "true");
    // Each save is stamped with its index, so r100 is the oldest, and the 21st save prunes it; the
    // exists check covers a file already pruned.
    if (fs::exists(History(name + ".dat"))) Stamp(History(name + ".dat"), i);
  }
  EXPECT_EQ(HistoryCount(), 20u);
  EXPECT_FALSE(fs::exists(History("r100.dat")));
  EXPECT_TRUE(fs::exists(History("r101.dat")));
  EXPECT_TRUE(fs::exists(History("r120.dat")));
}

TEST_F(ResultCommandsTest, AHistoryFolderThatCannotBeListedIsNoDeletionError) {
  // Write and execute but no read: a file can be created, but the folder cannot be listed to prune
  // it.
  fs::permissions(Exam->HistoryFolder, fs::perms::owner_write | fs::perms::owner_exec);
  std::string reply;
  {
    testing_support::PermissionsHold hold;
    reply = Run("saveresult", {"r1"});
  }
  fs::permissions(Exam->HistoryFolder, fs::perms::owner_all);
  EXPECT_EQ(reply, "true");
  EXPECT_TRUE(fs::is_regular_file(History("r1.dat")));
  // The listing failure raises no dialog.
  EXPECT_TRUE(tm_->machine().shell().dialogs().empty());
}

TEST_F(ResultCommandsTest, HistoryListsNamesByTimeStamp) {
  EXPECT_EQ(Run("history"), "[]");
  struct File {
    const char* name;
    int stamp;
  } files[] = {{"b.dat", 1}, {"a.dat", 2}, {"same1.dat", 3}, {"same2.dat", 3}, {"q\"x.dat", 4},
               {"notes.txt", 5}, {"C.DAT", 6}};
  for (auto& f : files) {
    std::ofstream(History(f.name)) << "x";
    Stamp(History(f.name), f.stamp);
  }
  fs::create_directories(History("folder.dat"));
  // One name per time stamp; a quote in a name keeps the array readable.
  EXPECT_EQ(Run("history"), R"(["b.dat","a.dat","same2.dat","q\"x.dat","C.DAT"])");
  fs::remove_all(Exam->HistoryFolder);
  // A missing history folder lists as an empty array, not as an error.
  EXPECT_EQ(Run("history"), "[]");
}

TEST_F(ResultCommandsTest, CheckResultOpensTheHistoryFileWithTheExamKey) {
  ASSERT_EQ(Run("saveresult", {"r1"}), "true");
  std::ofstream(History("short.dat")) << "not a multiple of sixteen";
  fs::create_directories(History("folder.dat"));
  // Sealed with the exam key, but their streams are damaged past the items.
  const std::string known = std::string(TESSERA_SOURCE_DIR) + "/tests/fuzz/known/";
  fs::copy_file(known + "pack_image-bad-check-value.dat", History("badcheck.dat"));
  fs::copy_file(known + "pack_image-short.dat", History("cut.dat"));
  struct Case {
    const char* name;
    const char* reply;
  } cases[] = {{"r1", "true"},     {"none", "false"},     {"short", "false"},
               {"folder", "false"}, {"badcheck", "false"}, {"cut", "false"}};
  // Only the sealed r1 opens. A missing name, a short file, a folder, a bad check value and a cut
  // stream all answer "false".
  for (auto& c : cases) EXPECT_EQ(Run("checkresult", {c.name}), c.reply) << c.name;
  // setkey replaces the exam key, so the pack sealed before no longer opens.
  Run("setkey", {"p0", "00112233445566778899aabbccddeeff"});
  EXPECT_EQ(Run("checkresult", {"r1"}), "false");  // sealed with another key
}

TEST_F(ResultCommandsTest, ANameNeverLeadsOutOfTheHistoryFolder) {
  std::ofstream(Exam->BaseFolder + "escape.dat") << "outside";
  // Refused names: empty, parent references, either slash, ".." inside a name, and an embedded
  // NUL.
  for (std::string name : {std::string(""), std::string("../escape"), std::string("a/b"), std::string("a\\b"),
                           std::string(".."), std::string("x..y"), std::string("a\0b", 3)}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run("saveresult", {name}), "false");
    EXPECT_EQ(Run("checkresult", {name}), "false");
  }
  // The file one level above the history folder is untouched by both commands.
  EXPECT_EQ(ReadFile(Exam->BaseFolder + "escape.dat"), "outside");
  EXPECT_EQ(HistoryCount(), 0u);
  EXPECT_FALSE(fs::exists(Exam->HistoryFolder + "/a"));
  EXPECT_FALSE(CloseRan());  // a refused name is no write error
}

TEST_F(ResultCommandsTest, AResultThatCannotBeSavedEndsTheRunKeepingTheFolders) {
  struct Case {
    const char* what;
    // Each case breaks a different write: a folder standing where the history file goes, or the
    // folder being packed removed.
    std::function<void()> break_it;
  } cases[] = {
      {"history file cannot be replaced", [this] { fs::create_directories(History("r1.dat/inside")); }},
      {"result folder gone", [] { fs::remove_all(Exam->ResultFolder); }},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a fresh session, because the previous case's failure has closed the run.
    Restart();
    c.break_it();
    nlohmann::ordered_json box;
    // RunClicking presses the box's button so that the blocking command can return.
    EXPECT_EQ(RunClicking("saveresult", {"r1"}, box), "false");
    EXPECT_EQ(box["caption"], "ファイル書き込みエラー");
    EXPECT_EQ(box["buttons"][0]["caption"], "閉じる");
    EXPECT_TRUE(Exam->KeepFolders);
    EXPECT_TRUE(CloseRan());
    EXPECT_FALSE(fs::is_regular_file(History("r1.dat")));
    // Neither the target file nor a ".part" file remains.
    EXPECT_FALSE(fs::exists(History("r1.dat.part")));
  }
}

TEST_F(ResultCommandsTest, ExportResultCopiesAHistoryFileToAChosenFolder) {
  ASSERT_EQ(Run("saveresult", {"r1"}), "true");
  std::string target = tm_->temp().str() + "/usb";
  fs::create_directories(target);
  // An older copy already at the target shows that export overwrites it.
  std::ofstream(target + "/r1.dat") << "an older copy";
  struct Case {
    std::vector<std::string> params;
    bool dialog;                       // the folder dialog opens
    std::optional<std::string> chosen;  // the folder picked; nothing: cancelled
    const char* reply;
  } cases[] = {
      {{}, false, {}, "failure"},
      {{"r1", "x"}, false, {}, "failure"},
      {{"none"}, false, {}, "failure"},
      {{"../r1"}, false, {}, "false"},
      {{"r1"}, true, std::nullopt, "cancel"},
      {{"r1"}, true, "", "failure"},
      {{"r1"}, true, target, "success"},
  };
  auto& shell = tm_->machine().shell();
  for (auto& c : cases) {
    SCOPED_TRACE(c.reply);
    size_t before = shell.file_dialogs().size();
    if (c.dialog) shell.ScriptFileAnswer(c.chosen);
    EXPECT_EQ(Run("exportresult", c.params), c.reply);
    // The dialog count rises only for rows that expect a dialog.
    EXPECT_EQ(shell.file_dialogs().size(), before + (c.dialog ? 1 : 0));
  }
  EXPECT_EQ(shell.file_dialogs().back().kind, platform::FileDialogKind::Folder);
  EXPECT_EQ(shell.file_dialogs().back().title, "保存するフォルダを選択してください。");
  EXPECT_EQ(ReadFile(target + "/r1.dat"), ReadFile(History("r1.dat")));
}

TEST_F(ResultCommandsTest, SendResultUploadsTheResultFolder) {
  ExamServerOptions options;
  options.pack_folder = tm_->temp().str() + "/packs";
  options.upload_folder = tm_->temp().str() + "/uploads";
  ExamServer server(options);
  ASSERT_GT(server.Start(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/upload";
  // The upload is sealed with this key, and Items reads it back with the same key.
  Run("setkey", {"p0", "00112233445566778899aabbccddeeff"});
  Run("write", {"q1", std::string(40000, 'x')});  // more than two parts
  ASSERT_EQ(Run("saveresult", {"r1"}), "true");

  // The JSON reply holds a result word and an error text, which is empty on success.
  EXPECT_EQ(Run("sendresult", {url, "file"}), R"({"result":"success","error":""})");
  auto items = Items(tm_->temp().str() + "/uploads/upload-1.dat");
  EXPECT_EQ(items["answer.txt"], "q1=" + std::string(40000, 'x') + "\r\n");
  EXPECT_TRUE(items.count(kDaysLog));

  // A closed port makes the connection fail: "failure", still with an empty error text.
  std::string closed = "http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/upload";
  EXPECT_EQ(Run("sendresult", {closed, "file"}), R"({"result":"failure","error":""})");
  // sendresult needs a second parameter as well as the URL.
  EXPECT_EQ(Run("sendresult", {url}), "false");
}

}  // namespace
