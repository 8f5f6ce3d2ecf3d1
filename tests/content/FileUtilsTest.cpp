/*
 * Checks TFileUtils' folder upkeep, listing, deletion, version-string and special-folder helpers
 * against real files in temporary folders. Stamp sets modification times so that ordering by age
 * does not depend on how fast files are written. Tree returns a sorted listing relative to a root,
 * to compare a folder's contents after an operation. Version and folder lookups go through a
 * TestMachine built from a profile whose files and folders sections the test fills in.
 */
#include "content/FileUtils.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <cstdlib>
#include <regex>

#include "Permissions.h"
#include "TestMachine.h"

namespace fs = std::filesystem;
using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::TempDir;
using testing_support::TestMachine;

namespace {

// Sets a file's modification time to a fixed moment plus `seconds`.
void Stamp(const fs::path& file, int seconds) {
  // The base moment is computed once, so every stamp in the process is measured from the same
  // point. Only the relative order of stamps matters.
  static const auto base = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(file, base + std::chrono::seconds(seconds));
}

std::vector<std::string> Tree(const fs::path& root) {
  std::vector<std::string> found;
  // The walk includes folders as well as files. Sorting makes the comparison independent of
  // iteration order.
  for (auto& e : fs::recursive_directory_iterator(root)) found.push_back(fs::relative(e.path(), root).string());
  std::sort(found.begin(), found.end());
  return found;
}

class FileUtilsTest : public testing::Test {
 protected:
  TempDir dir;
  std::string Path(const std::string& relative) const { return (dir.path() / relative).string(); }
};

TEST_F(FileUtilsTest, KeepNewestDeletesOnlyTheOldestAndOnlyOverTheMaximum) {
  // Worked numbers: with 20 logs, nothing is deleted and 22 entries remain, the logs plus
  // other.txt and folder.log. With 21 or 22 logs, exactly one is deleted, leaving count+1 entries,
  // so 22 logs still end one over the maximum.
  for (int count : {20, 21, 22}) {
    SCOPED_TRACE(count);
    TempDir logs;
    for (int i = 0; i < count; ++i) {
      std::string name = "tessera_log_" + std::to_string(100 + i) + ".log";
      logs.Write(name, "x");
      // The oldest file sits in the middle of the name order.
      Stamp(logs.path() / name, i == 7 ? -100 : i);
    }
    logs.Write("other.txt", "x");
    // other.txt is older still but lacks the extension, so it is never a candidate.
    Stamp(logs.path() / "other.txt", -1000);
    fs::create_directories(logs.path() / "folder.log");  // folders are not counted
    // folder.log is the oldest entry and carries the extension, but folders are not counted.
    fs::last_write_time(logs.path() / "folder.log", fs::file_time_type::clock::now() - std::chrono::hours(48));

    EXPECT_EQ(TFileUtils::KeepNewest(logs.str(), "log", 20), 0);
    bool oldest_left = fs::exists(logs.path() / "tessera_log_107.log");
    EXPECT_EQ(oldest_left, count == 20);
    size_t left = Tree(logs.path()).size();
    // One file at most per call; the other file and the folder stay.
    EXPECT_EQ(left, static_cast<size_t>(count == 20 ? 22 : count + 1));
  }
  // A missing folder returns 0 without throwing.
  EXPECT_EQ(TFileUtils::KeepNewest(Path("missing"), "log", 20), 0);
}

TEST_F(FileUtilsTest, NewestFileTakesTheFirstOfEqualTimes) {
  // An empty folder gives an empty name.
  EXPECT_EQ(TFileUtils::NewestFile(dir.str(), "dat"), "");
  for (auto [name, stamp] : {std::pair{"a.dat", 5}, {"b.DAT", 9}, {"c.dat", 9}, {"d.txt", 50}}) {
    dir.Write(name, "x");
    Stamp(dir.path() / name, stamp);
  }
  // b.DAT and c.dat share the newest time. The first in name order wins, and the extension match
  // ignores case. An empty extension matches any file, so d.txt at 50 is newest.
  EXPECT_EQ(TFileUtils::NewestFile(dir.str(), "dat"), "b.DAT");
  EXPECT_EQ(TFileUtils::NewestFile(dir.str(), ""), "d.txt");
}

TEST_F(FileUtilsTest, ListFolderByTimeListsOneNamePerTimeStampOldestFirst) {
  for (auto [name, stamp] : {std::pair{"a.txt", 30}, {"b.txt", 10}, {"c.txt", 30}, {"d.txt", 20}, {"e.csv", 1}}) {
    dir.Write(name, "x");
    Stamp(dir.path() / name, stamp);
  }
  fs::create_directories(dir.path() / "sub.txt");
  std::vector<std::string> list;
  // Listing by time keeps only files with the extension, so the folder sub.txt is left out. The
  // result runs b at 10, d at 20, then c at 30.
  TFileUtils::ListFolder(dir.str(), dir.str(), list, true, "txt");
  // a.txt and c.txt share a time stamp: the later one in name order remains.
  EXPECT_THAT(list, ElementsAre("b.txt", "d.txt", "c.txt"));
}

TEST_F(FileUtilsTest, ListFolderByNameListsEveryEntryRelativeToTheRoot) {
  // Names are relative to the root. Hidden files are included. Sorting is by byte, so ".hidden"
  // and "A" come before "b".
  for (auto name : {"b.TXT", "A.txt", ".hidden.txt", "c.doc", "sub/inner.txt"}) dir.Write(name, "x");
  struct Case {
    std::string folder, root, extension;
    std::vector<std::string> expected;
  } cases[] = {
      {dir.str(), dir.str(), "", {".hidden.txt", "A.txt", "b.TXT", "c.doc", "sub"}},
      {dir.str() + "/", dir.str(), "txt", {".hidden.txt", "A.txt", "b.TXT"}},
      {Path("sub"), dir.str(), "", {"sub/inner.txt"}},
      {Path("missing"), dir.str(), "", {}},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.folder + " " + c.extension);
    std::vector<std::string> list;
    // A trailing slash on the folder is accepted, and the extension filter ignores case and drops
    // folders. Listing a subfolder gives names that include it, and a missing folder gives an
    // empty list.
    TFileUtils::ListFolder(c.folder, c.root, list, false, c.extension);
    EXPECT_EQ(list, c.expected);
  }
}

TEST_F(FileUtilsTest, ListFilesWalksDepthFirstAndSkipsHiddenEntriesAndLinkedFolders) {
  TempDir outside;
  outside.Write("secret.txt", "x");
  for (auto name : {"b.txt", "a/z.txt", "a/b/c.txt", "a/.hidden", ".git/config", "c.txt"}) dir.Write(name, "x");
  // One link points outside the tree and another back to its own root. Neither is followed, so
  // secret.txt is not listed and the walk cannot loop.
  fs::create_directory_symlink(outside.path(), dir.path() / "a" / "link");
  fs::create_directory_symlink(dir.path(), dir.path() / "loop");
  std::vector<std::string> list;
  TFileUtils::ListFiles(dir.str(), list);
  // Hidden entries and everything under them are skipped. Paths are full, in name order, with each
  // folder's files listed where the folder falls in that order.
  EXPECT_THAT(list, ElementsAre(Path("a/b/c.txt"), Path("a/z.txt"), Path("b.txt"), Path("c.txt")));
}

TEST_F(FileUtilsTest, DeleteTreeExceptKeepsTheKeptEntryAndTheFoldersAboveIt) {
  TempDir outside;
  outside.Write("precious.txt", "x");
  for (auto name : {"main/pack.dat", "main/sub/x", "other/deep/y", ".hidden", "file.txt", "keep/me.txt",
                    "keep/not.txt"})
    dir.Write(name, "x");
  fs::create_directory_symlink(outside.path(), dir.path() / "other" / "link");
  fs::create_symlink(outside.path() / "precious.txt", dir.path() / "file-link");

  // Kept entries may be given relative with ./ and a trailing slash, or as an absolute path. A
  // folder that holds a kept entry stays, but its other entries go. The false reply reflects that
  // the root could not be removed.
  EXPECT_FALSE(TFileUtils::DeleteTreeExcept(dir.str(), {"./main/", dir.str() + "/keep/me.txt"}));
  EXPECT_THAT(Tree(dir.path()), ElementsAre("keep", "keep/me.txt", "main", "main/pack.dat", "main/sub", "main/sub/x"));
  // Links were removed as links; what they pointed at is untouched.
  EXPECT_THAT(Tree(outside.path()), ElementsAre("precious.txt"));

  // With nothing kept, the root itself is removed and the reply is true. A path that does not
  // exist also answers true.
  EXPECT_TRUE(TFileUtils::DeleteTreeExcept(dir.str(), {}));
  EXPECT_FALSE(fs::exists(dir.path()));
  EXPECT_TRUE(TFileUtils::DeleteTreeExcept(dir.str(), {}));  // a path that does not exist
}

TEST_F(FileUtilsTest, DeleteTreeEmptiesAFolderButKeepsIt) {
  for (auto name : {"a/b/c.txt", ".hidden", "x.txt"}) dir.Write(name, "x");
  // Emptying a folder removes hidden entries and subfolders but keeps the folder itself.
  TFileUtils::DeleteTree(dir.str());
  EXPECT_TRUE(fs::is_directory(dir.path()));
  EXPECT_THAT(Tree(dir.path()), IsEmpty());

  dir.Write("single.txt", "x");
  // Given a file, DeleteTree deletes just that file.
  TFileUtils::DeleteTree(Path("single.txt"));
  EXPECT_FALSE(fs::exists(Path("single.txt")));
  EXPECT_NO_THROW(TFileUtils::DeleteTree(Path("missing")));
}

TEST_F(FileUtilsTest, AnEntryThatCannotBeDeletedRaisesAndNamesIt) {
  dir.Write("locked/inner.txt", "x");
  // The folder loses write permission, so its entry cannot be removed.
  fs::permissions(dir.path() / "locked", fs::perms::owner_read | fs::perms::owner_exec);
  testing_support::PermissionsHold hold;
  try {
    TFileUtils::DeleteTree(dir.str());
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& e) {
    // The error message names the entry that could not be deleted.
    EXPECT_THAT(e.what(), testing::HasSubstr("inner.txt"));
  }
  // Restores write permission so the temporary folder can be cleaned up.
  fs::permissions(dir.path() / "locked", fs::perms::owner_all);
}

nlohmann::json FilesSection() {
  // One file has a version and a description with CR LF pairs, one has an empty translation list,
  // and one lists two translations with the Japanese one first.
  return nlohmann::json::parse(R"([
    {"path": "/opt/office/EXCEL.EXE", "version": "16.0.4266.1001",
     "strings": {"FileDescription": "Microsoft Excel\r\nfor tests\r"}},
    {"path": "/opt/odd/NOTRANS.EXE", "version": "1.0", "translations": []},
    {"path": "/opt/odd/JA.EXE", "translations": ["041103A4", "040904B0"], "strings": {"Comments": "jp"}}
  ])");
}

TEST(FileUtilsVersionTest, VersionStringsComeFromTheFilesFirstTranslation) {
  auto profile = platform::MachineProfile::Default();
  profile.doc()["files"] = FilesSection();
  TestMachine tm(profile);
  tm.machine().versions().RegisterFile("/opt/later/WINWORD.EXE", "15.0.1.2");
  std::string own = tm.system().ExecutablePath();
  struct Case {
    std::string file;
    int index;
    std::string expected;
  } cases[] = {
      {"/opt/office/EXCEL.EXE", TFileUtils::kFileVersion, "16.0.4266.1001"},
      {"/opt/office/../office/EXCEL.EXE", 10, "16.0.4266.1001"},
      // Only CR LF pairs are removed.
      {"/opt/office/EXCEL.EXE", 2, "Microsoft Excelfor tests\r"},
      {"/opt/office/EXCEL.EXE", 0, ""},
      {"/opt/later/WINWORD.EXE", 3, "15.0.1.2"},
      {"/opt/odd/JA.EXE", 0, "jp"},
      {"/opt/office/OTHER.EXE", 3, ""},
      {"", 3, ""},
      {own, 9, "Tessera"},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.file + " #" + std::to_string(c.index));
    EXPECT_EQ(TFileUtils::GetVersionString(c.file, c.index), c.expected);
  }
  // The program's own resource: Japanese, code page 932, the build's version.
  auto resource = tm.machine().versions().Read(own);
  ASSERT_TRUE(resource.has_value());
  EXPECT_EQ(resource->translations.front(), std::make_pair(uint16_t{0x0411}, uint16_t{0x03A4}));
  std::string version;
  // The query uses lowercase hex and a lowercase name and still finds the string, so the lookup
  // ignores case.
  EXPECT_TRUE(platform::VersionInfo::QueryString(*resource, "\\StringFileInfo\\041103a4\\fileversion", version));
  // The build's version must be four dotted numbers.
  EXPECT_TRUE(std::regex_match(version, std::regex(R"(\d+\.\d+\.\d+\.\d+)"))) << version;
  EXPECT_EQ(TFileUtils::GetVersionString(own, TFileUtils::kFileVersion), version);
}

TEST(FileUtilsVersionTest, BadResourcesAndIndexesRaiseClearErrors) {
  auto profile = platform::MachineProfile::Default();
  profile.doc()["files"] = FilesSection();
  TestMachine tm(profile);
  EXPECT_THROW(
      {
        try {
          // An empty translation list raises a runtime_error with a fixed message. The inner catch
          // checks the message and rethrows, so EXPECT_THROW still sees the type.
          TFileUtils::GetVersionString("/opt/odd/NOTRANS.EXE", 3);
        } catch (const std::runtime_error& e) {
          EXPECT_STREQ(e.what(), "情報の取得に失敗しました");
          throw;
        }
      },
      std::runtime_error);
  // Indexes 12 and -1 fall outside the valid range.
  EXPECT_THROW(TFileUtils::GetVersionString("/opt/office/EXCEL.EXE", 12), std::out_of_range);
  EXPECT_THROW(TFileUtils::GetVersionString("/opt/office/EXCEL.EXE", -1), std::out_of_range);

  // Three malformed sections: a value that is not an array, an entry without a path, and a
  // translation of only 4 digits. Each makes the constructor throw.
  for (auto bad : {R"({"path": 5})", R"([{"version": "1.0"}])", R"([{"path": "/x", "translations": ["0411"]}])"}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW((platform::VersionInfo{nlohmann::json::parse(bad), nullptr}), std::runtime_error);
  }
}

TEST(FileUtilsFolderTest, SpecialFoldersFollowTheProfileThenTheEnvironment) {
  auto profile = platform::MachineProfile::Default();
  profile.doc()["folders"] = {{"desktop", "/home/candidate/デスクトップ/"}};
  TestMachine tm(profile);
  // The trailing slash from the profile is dropped.
  EXPECT_EQ(TFileUtils::GetDesktopFolder(), "/home/candidate/デスクトップ");
  EXPECT_EQ(TFileUtils::GetSpecialFolder(platform::CSIDL_DESKTOPDIRECTORY), "/home/candidate/デスクトップ");
  EXPECT_EQ(TFileUtils::GetSpecialFolder(platform::CSIDL_APPDATA), tm.system().app_data);
  // An unknown folder id gives an empty string.
  EXPECT_EQ(TFileUtils::GetSpecialFolder(0x7777), "");

  // A machine whose profile names no folders falls back to the XDG environment variable.
  TestMachine plain;
  const char* saved = std::getenv("XDG_DOCUMENTS_DIR");
  // The old value is copied before setenv, since the pointer from getenv may not stay valid after
  // the environment changes. It is put back afterwards.
  std::string kept = saved ? saved : "";
  setenv("XDG_DOCUMENTS_DIR", "/srv/docs", 1);
  EXPECT_EQ(TFileUtils::GetSpecialFolder(platform::CSIDL_PERSONAL), "/srv/docs");
  if (saved)
    setenv("XDG_DOCUMENTS_DIR", kept.c_str(), 1);
  else
    unsetenv("XDG_DOCUMENTS_DIR");
}

}  // namespace
