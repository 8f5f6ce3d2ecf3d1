#include "exam/Properties.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using testing_support::ReadFile;
using testing_support::TempDir;

TEST(PropertiesTest, KeysIgnoreCaseAndEmptyValuesRemoveLines) {
  TempDir dir;
  TProperties p(dir.str() + "/property.txt");
  p.SetValue("mogi", "true");
  p.SetValue("typingmode", "0");
  p.SetValue("MOGI", "false");
  EXPECT_EQ(p.GetValue("Mogi"), "false");
  EXPECT_EQ(p.Lines(), (std::vector<std::string>{"MOGI=false", "typingmode=0"}));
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
  p.SetValue("q1", "日本語 \xff raw");
  p.SetValue("q2", "x");
  p.Save();
  EXPECT_EQ(ReadFile(file), "q1=日本語 \xff raw\r\nq2=x\r\n");
  TProperties q(file);
  q.Load();
  EXPECT_EQ(q.GetValue("q1"), "日本語 \xff raw");
  EXPECT_EQ(q.Lines().size(), 2u);
  TProperties missing(dir.str() + "/none.txt");
  EXPECT_THROW(missing.Load(), std::exception);
}
