// The demo exam end to end: the scripted candidate (examples/demo/candidate.sh)
// runs the built client (its Office items in the simulated Office, and once
// more in the real office suite where the build has it) on the demo pack in headless Chromium with the
// console driver attached; the pack comes from a local exam server, which
// then holds the uploaded result with the candidate's answers (the written
// ones, the counts of the three typing items, the Excel workbook, the Word
// letter with its member list, their marks, and the files saved in the
// comprehensive item). The client
// runs as a child process; the test waits for it with a time-out on the
// real clock (a process descriptor polled, never a sleep).
//
// The run is private to the test: a copy of the client with its own
// settings file, and its own runtime folder (the single-instance lock) and
// data folders, so other clients on the machine neither stop it nor see it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "ExamServer.h"
#include "ScreenSupport.h"
#include "TestMachine.h"
#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"
#ifdef TESSERA_HAVE_LIBREOFFICE
#include "office/OfficeSupport.h"
#endif

namespace fs = std::filesystem;
using testing_support::FileInUpload;
using testing_support::PrivateClient;
using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

// Runs a program with its output into a file; its exit status, or -1 when it
// did not end within `timeout_ms` (its process group is then ended: the
// program and the client it started).
int RunWithTimeout(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                   const std::string& output, int timeout_ms) {
  testing_support::Child child(argv, env, output);
  if (child.pid() <= 0) return -2;
  return child.WaitEnded(timeout_ms) ? child.status() : -1;
}

// The environment of the private run: this one's, with the runtime, data,
// desktop and documents folders of the test.
std::map<std::string, std::string> PrivateEnvironment(const fs::path& root) {
  std::map<std::string, std::string> env;
  for (const char* name : {"run", "data", "desktop", "documents"}) {
    fs::create_directories(root / name);
    fs::permissions(root / name, fs::perms::owner_all, fs::perm_options::replace);
  }
  env["XDG_RUNTIME_DIR"] = (root / "run").string();
  env["XDG_DATA_HOME"] = (root / "data").string();
  env["XDG_DESKTOP_DIR"] = (root / "desktop").string();
  env["XDG_DOCUMENTS_DIR"] = (root / "documents").string();
  return env;
}

// A run of the scripted candidate on the demo pack, with `client_options`
// for the client; the environment's entries in `env` override the private
// run's.
class DemoExam : public ::testing::Test {
 protected:
  void Run(const std::vector<std::string>& client_options, std::map<std::string, std::string> env = {}) {
    auto server = testing_support::DemoExamServer(root_);
    ASSERT_GT(server->Start(), 0);
    url_ = "http://127.0.0.1:" + std::to_string(server->port());
    fs::path client = PrivateClient(root_ / "bin", url_);
    std::vector<std::string> argv{"/bin/bash", TESSERA_SOURCE_DIR "/examples/demo/candidate.sh", client.string(),
                                  url_ + "/demo.dat", (root_ / "client").string()};
    argv.insert(argv.end(), client_options.begin(), client_options.end());
    env.merge(PrivateEnvironment(root_));
    int status = RunWithTimeout(argv, env, transcript_.string(), 480000);
    server->Stop();
    ASSERT_EQ(status, 0) << ReadFile(transcript_);
    ASSERT_TRUE(fs::exists(upload_)) << ReadFile(transcript_);
  }
  // Whether the candidate said `text` (a state it saw, a step it took).
  bool Said(const std::string& text) { return ReadFile(transcript_).find(text) != std::string::npos; }

  TestMachine tm_;
  fs::path root_ = tm_.temp().path();
  fs::path transcript_ = root_ / "candidate.out";
  fs::path upload_ = root_ / "uploads" / "upload-1.dat";
  std::string url_;
};

TEST_F(DemoExam, TheScriptedCandidateUploadsItsAnswers) {
  ASSERT_NO_FATAL_FAILURE(Run({}));
  // The answers with the typing counts, and nothing of where the candidate
  // went. The Office items marked by their judge scripts: the Word item's
  // title written, no name field. The Excel judge reads the workbook's
  // cells, which the simulated Excel never changes (it appends the
  // candidate's text to the file's bytes): no sum, no average.
  EXPECT_EQ(FileInUpload(upload_, "answer.txt"), std::string(testing_support::kDemoAnswers) +
                                                     "x9={\"b6\":false, \"b7\":false}\r\n"
                                                     "x10={\"title\":true, \"name\":false}\r\n");
  // Their answers: each document as the candidate saved it, its edit after
  // the question's bytes; beside the letter its member list, as the pack
  // holds it.
  EXPECT_EQ(FileInUpload(upload_, "X01.xlsx"), testing_support::DemoItemFile("X01/X01.xlsx") + "=SUM(B2:B5)");
  EXPECT_EQ(FileInUpload(upload_, "W01.docx"), testing_support::DemoItemFile("W01/W01.docx") + "販売会議のご案内");
  EXPECT_EQ(FileInUpload(upload_, "tmp.mdb"), testing_support::DemoItemFile("W01/W01.mdb"));
  // The comprehensive item: the two files saved on the desktop, moved into
  // the result; the desktop folders gone.
  EXPECT_EQ(FileInUpload(upload_, "invitation.txt"), "販売会議のご案内\r\n");
  EXPECT_EQ(FileInUpload(upload_, "summary.csv"), "month,sales\r\ntotal,4060\r\n");
  EXPECT_TRUE(fs::is_empty(root_ / "desktop"));
  // It saw each state of the workbook that the page polls for, and the
  // watch closed the second document it opened in Word.
  for (const char* state : {"docsaved excel: true", "docsaved excel: false", R"(docsaved excel: \"dialog\")",
                            "the client closed the second document"})
    EXPECT_TRUE(Said(state)) << state;
  // The settings file of the run was its own.
  EXPECT_FALSE(fs::exists(TESSERA_BINARY_DIR "/tessera.ini") &&
               ReadFile(TESSERA_BINARY_DIR "/tessera.ini").find(url_) != std::string::npos);
}

#ifdef TESSERA_HAVE_LIBREOFFICE
// The same exam with the Office items in the real office suite, headless:
// the candidate's sum goes into cell B6 of a real workbook, the judge
// script reads the saved cells with the spreadsheet library and marks the
// sum right, and the answers in the result are real Office files.
TEST_F(DemoExam, TheOfficeItemsInTheRealSuiteAreRealFilesMarkedOnTheirContent) {
  fs::path temp = root_ / "tmp";
  fs::create_directories(temp);
  ASSERT_NO_FATAL_FAILURE(
      Run({"--office=libreoffice"}, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}, {"TMPDIR", temp.string()}}));
  EXPECT_EQ(FileInUpload(upload_, "answer.txt"), std::string(testing_support::kDemoAnswers) +
                                                     "x9={\"b6\":true, \"b7\":false}\r\n"
                                                     "x10={\"title\":true, \"name\":false}\r\n");
  fs::path answers = root_ / "answers";
  fs::create_directories(answers);
  for (const char* name : {"X01.xlsx", "W01.docx"})
    std::ofstream(answers / name, std::ios::binary) << FileInUpload(upload_, name);
  EXPECT_EQ(office_support::ReadWorkbook((answers / "X01.xlsx").string()),
            (std::vector<std::string>{"A1=月", "B1=売上", "A2=1月", "B2=1200", "A3=2月", "B3=1350", "A4=3月",
                                      "B4=1510", "A5=4月", "B5=980", "A6=合計", "B6==SUM(B2:B5)", "A7=平均"}));
  EXPECT_NE(office_support::PackageText((answers / "W01.docx").string()).find("販売会議のご案内"), std::string::npos);
  EXPECT_EQ(FileInUpload(upload_, "tmp.mdb"), testing_support::DemoItemFile("W01/W01.mdb"));
  for (const char* state : {"docsaved excel: true", "docsaved excel: false", "docsaved word: false",
                            "the client closed the second document"})
    EXPECT_TRUE(Said(state)) << state;
  // The suites have ended, and their private profiles have gone.
  EXPECT_TRUE(office_support::PidsMentioning((temp / "tessera-office-").string()).empty());
  EXPECT_TRUE(fs::is_empty(temp));
}
#endif

}  // namespace
