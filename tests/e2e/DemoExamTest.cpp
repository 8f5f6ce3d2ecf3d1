// The demo exam end to end: the scripted candidate (examples/demo/candidate.sh)
// runs the built client on the demo pack in headless Chromium with the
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

TEST(DemoExam, TheScriptedCandidateUploadsItsAnswers) {
  TestMachine tm;
  fs::path root = tm.temp().path();
  auto server_owner = testing_support::DemoExamServer(root);
  ExamServer& server = *server_owner;
  ASSERT_GT(server.Start(), 0);
  std::string url = "http://127.0.0.1:" + std::to_string(server.port());
  fs::path client = PrivateClient(root / "bin", url);

  std::string transcript = (root / "candidate.out").string();
  int status = RunWithTimeout({"/bin/bash", TESSERA_SOURCE_DIR "/examples/demo/candidate.sh", client.string(),
                               url + "/demo.dat", (root / "client").string()},
                              PrivateEnvironment(root), transcript, 480000);
  server.Stop();
  ASSERT_EQ(status, 0) << ReadFile(transcript);

  fs::path upload = root / "uploads" / "upload-1.dat";
  ASSERT_TRUE(fs::exists(upload)) << ReadFile(transcript);
  // The answers with the typing counts, and nothing of where the candidate
  // went.
  // The Office items marked by their judge scripts: the sum entered, no
  // average; the title written, no name field.
  EXPECT_EQ(FileInUpload(upload, "answer.txt"), std::string(testing_support::kDemoAnswers) +
                                                    "x9={\"b6\":true, \"b7\":false}\r\n"
                                                    "x10={\"title\":true, \"name\":false}\r\n");
  // Their answers: each document as the candidate saved it, its edit after
  // the question's bytes; beside the letter its member list, as the pack
  // holds it.
  EXPECT_EQ(FileInUpload(upload, "X01.xlsx"), testing_support::DemoItemFile("X01/X01.xlsx") + "=SUM(B2:B5)");
  EXPECT_EQ(FileInUpload(upload, "W01.docx"), testing_support::DemoItemFile("W01/W01.docx") + "販売会議のご案内");
  EXPECT_EQ(FileInUpload(upload, "tmp.mdb"), testing_support::DemoItemFile("W01/W01.mdb"));
  // The comprehensive item: the two files saved on the desktop, moved into
  // the result; the desktop folders gone.
  EXPECT_EQ(FileInUpload(upload, "invitation.txt"), "販売会議のご案内\r\n");
  EXPECT_EQ(FileInUpload(upload, "summary.csv"), "month,sales\r\ntotal,4060\r\n");
  EXPECT_TRUE(fs::is_empty(root / "desktop"));
  // It saw each state of the workbook that the page polls for, and the
  // watch closed the second document it opened in Word.
  std::string said = ReadFile(transcript);
  for (const char* state : {"docsaved excel: true", "docsaved excel: false", R"(docsaved excel: \"dialog\")",
                            "the client closed the second document"})
    EXPECT_NE(said.find(state), std::string::npos) << state;
  // The settings file of the run was its own.
  EXPECT_FALSE(fs::exists(TESSERA_BINARY_DIR "/tessera.ini") &&
               ReadFile(TESSERA_BINARY_DIR "/tessera.ini").find(url) != std::string::npos);
}

}  // namespace
