#include "platform/IniFile.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestMachine.h"

using platform::IniFile;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  std::string Path() const { return dir_.str() + "/tessera.ini"; }
  TempDir dir_;
};

TEST_F(IniFileTest, ReadsAsTheProfileFunctionsDo) {
  dir_.Write("tessera.ini",
             "; settings\r\n"
             "[Exam]\r\n"
             "Room = 12 \r\n"
             "quoted=\"  padded  \"\r\n"
             "single='x'\r\n"
             "half=\"open\r\n"
             "room=second\r\n"
             "empty=\r\n"
             "noequals\r\n"
             "\r\n"
             "  [ Other ]  \n"
             "key=other\r"
             "[exam]\r\n"
             "late=in a second section of the same name\r\n");
  struct Case {
    const char* section;
    const char* key;
    const char* def;
    const char* value;
  } cases[] = {
      {"exam", "ROOM", "", "12"},          // names without regard to case, blanks dropped
      {"Exam", "quoted", "", "  padded  "},  // a pair of quotes goes, what is inside stays
      {"Exam", "single", "", "x"},
      {"Exam", "half", "", "\"open"},
      {"Exam", "empty", "d", ""},           // present but empty: not the default
      {"Exam", "noequals", "d", "d"},
      {"Exam", "late", "d", "d"},           // only the first section of a name counts
      {"Other", "key", "", "other"},        // lone CR and LF end lines too
      {"Exam", "missing", "fallback  ", "fallback"},
      {"Nowhere", "Room", "", ""},
  };
  IniFile ini(Path());
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    EXPECT_EQ(ini.ReadString(c.section, c.key, c.def), c.value);
  }
  EXPECT_EQ(IniFile(dir_.str() + "/none.ini").ReadString("a", "b", "def"), "def");
  EXPECT_EQ(IniFile(dir_.str()).ReadString("a", "b", "def"), "def");  // a folder reads as no file
}

TEST_F(IniFileTest, WritesKeepEveryOtherLine) {
  IniFile ini(Path());
  ini.WriteString("Exam", "Room", "12");  // creates the file
  EXPECT_EQ(ReadFile(Path()), "[Exam]\r\nRoom=12\r\n");

  dir_.Write("tessera.ini", "\xEF\xBB\xBF; settings\n[Exam]\nROOM=1\nseat=4\n\n[Other]\nkey=v\n");
  ini.WriteString("exam", "room", "日本語");   // replaces the line, keeps the key's spelling
  ini.WriteString("Exam", "name", "a=b");     // after the section's last entry
  ini.WriteString("New", "k", "");            // a new section at the end
  EXPECT_EQ(ReadFile(Path()),
            "\xEF\xBB\xBF; settings\r\n[Exam]\r\nROOM=日本語\r\nseat=4\r\nname=a=b\r\n\r\n[Other]\r\nkey=v\r\n"
            "[New]\r\nk=\r\n");
  EXPECT_EQ(ini.ReadString("EXAM", "Room", ""), "日本語");
  EXPECT_EQ(ini.ReadString("Exam", "name", ""), "a=b");
  EXPECT_FALSE(std::filesystem::exists(Path() + ".tmp"));
}

TEST_F(IniFileTest, AFailedWriteRaisesAndLeavesWhatWasThere) {
  EXPECT_THROW(IniFile(dir_.str() + "/no/such/folder.ini").WriteString("a", "b", "c"), std::runtime_error);
  // A folder in the file's place cannot be replaced: it stays, and no
  // half-written sibling is left behind.
  dir_.Write("taken.ini/keep.txt", "kept");
  EXPECT_THROW(IniFile(dir_.str() + "/taken.ini").WriteString("a", "b", "c"), std::runtime_error);
  EXPECT_EQ(ReadFile(dir_.path() / "taken.ini" / "keep.txt"), "kept");
  EXPECT_FALSE(std::filesystem::exists(dir_.str() + "/taken.ini.tmp"));
}

}  // namespace
