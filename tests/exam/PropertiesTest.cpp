/*
 * Tests TProperties, a store of "key=value" lines bound to one file path. The tests cover keys
 * that ignore case, removal of a line by an empty value, scrambled storage of "examinee", and
 * byte-exact saving with CR LF. The last test checks that Save leaves the file as one whole
 * version even when the saving process is killed at any moment.
 */
#include "exam/Properties.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestMachine.h"

using testing_support::ReadFile;
using testing_support::TempDir;

TEST(PropertiesTest, KeysIgnoreCaseAndEmptyValuesRemoveLines) {
  TempDir dir;
  TProperties p(dir.str() + "/property.txt");
  p.SetValue("mogi", "true");
  p.SetValue("typingmode", "0");
  // This replaces the "mogi" line in place, keeping it first, and the line takes the new spelling
  // "MOGI".
  p.SetValue("MOGI", "false");
  EXPECT_EQ(p.GetValue("Mogi"), "false");
  EXPECT_EQ(p.Lines(), (std::vector<std::string>{"MOGI=false", "typingmode=0"}));
  // An empty value removes the whole line rather than storing "mogi=".
  p.SetValue("mogi", "");
  EXPECT_EQ(p.Lines(), (std::vector<std::string>{"typingmode=0"}));
  EXPECT_EQ(p.GetValue("mogi"), "");
  p.SetValue("note", "a=b");  // only the first "=" separates
  EXPECT_EQ(p.GetValue("note"), "a=b");
}

TEST(PropertiesTest, ExamineeIsStoredScrambled) {
  TempDir dir;
  TProperties p(dir.str() + "/property.txt");
  p.SetValue("examinee", "abc");
  // Only the scrambled text is stored, and GetValue turns it back into "abc".
  EXPECT_EQ(p.Lines(), (std::vector<std::string>{"examinee=CB4FD256"}));
  EXPECT_EQ(p.GetValue("EXAMINEE"), "abc");
  // The scrambled empty text is "A5", so the line stays.
  p.SetValue("examinee", "");
  EXPECT_EQ(p.Lines(), (std::vector<std::string>{"examinee=A5"}));
  EXPECT_EQ(p.GetValue("examinee"), "");
}

TEST(PropertiesTest, SaveAndLoadRoundTripBytesWithCrLf) {
  TempDir dir;
  std::string file = dir.str() + "/answer.txt";
  TProperties p(file);
  // The byte 0xFF is not valid UTF-8, so the expected file text shows that values are written and
  // read back byte for byte.
  p.SetValue("q1", "日本語 \xff raw");
  p.SetValue("q2", "x");
  p.Save();
  EXPECT_EQ(ReadFile(file), "q1=日本語 \xff raw\r\nq2=x\r\n");
  TProperties q(file);
  q.Load();
  EXPECT_EQ(q.GetValue("q1"), "日本語 \xff raw");
  EXPECT_EQ(q.Lines().size(), 2u);
  TProperties missing(dir.str() + "/none.txt");
  // A missing file makes Load throw instead of leaving an empty store.
  EXPECT_THROW(missing.Load(), std::exception);
}

TEST(PropertiesTest, AKillDuringSavesLeavesAWholeFile) {
  TempDir dir;
  std::string file = dir.str() + "/answer.txt";
  TProperties old_version(file), new_version(file);
  // With 2000 lines, each save lasts long enough to be interrupted part way through.
  for (int i = 0; i < 2000; ++i) {
    old_version.SetValue("q" + std::to_string(i), "old");
    new_version.SetValue("q" + std::to_string(i), "new answer");
  }
  old_version.Save();
  const std::string old_text = ReadFile(file);
  new_version.Save();
  const std::string new_text = ReadFile(file);
  for (int round = 0; round < 20; ++round) {
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // The child writes the old text once before signalling, so the parent never starts its wait
      // before the child has begun saving.
      old_version.Save();
      char started = 1;
      // _exit skips the process's exit handlers, which the forked copy of the test program must
      // not run.
      if (write(ready[1], &started, 1) != 1) _exit(1);
      for (;;) {
        new_version.Save();
        old_version.Save();
      }
    }
    // Once the child is saving, kill it at a different moment each round.
    char started = 0;
    ASSERT_EQ(read(ready[0], &started, 1), 1);
    close(ready[0]);
    close(ready[1]);
    // The wait grows by 50000 spins each round (none in round 0), so the kill lands at a different
    // point of the save cycle each time. The empty asm keeps the loop from being optimised away.
    for (int spin = 0; spin < 50000 * round; ++spin) asm volatile("");
    kill(child, SIGKILL);
    // Reaping the child before reading means no write can still be in progress.
    waitpid(child, nullptr, 0);
    std::string text = ReadFile(file);
    EXPECT_TRUE(text == old_text || text == new_text) << "round " << round << ": " << text.size() << " bytes";
  }
}
