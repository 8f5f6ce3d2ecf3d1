/*
 * These tests run the pack command-line tool through RunPackTool with captured output and error
 * streams, covering build from a folder, list, verify and extract. The key is given as "--key K",
 * as "--key=K", or left out to use the default key. Exit codes are 0 for success, 1 for a wrong
 * key, a damaged file or a partial extract, and 2 for bad usage or missing input. The site in
 * SetUp has two visible files plus ".hidden", which build leaves out, giving a count of 2.
 */
#include "PackTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "TestMachine.h"
#include "content/ResourcePack.h"

using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

class PackToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    tm_.temp().Write("site/index.html", "<html/>");
    tm_.temp().Write("site/item/T01/q.txt", "question");
    tm_.temp().Write("site/.hidden", "h");
  }
  // The program name is prepended as the first argument, and both streams are emptied so each
  // call's output is checked alone.
  int Tool(std::vector<std::string> args) {
    out_.str("");
    err_.str("");
    args.insert(args.begin(), "tessera-pack");
    return RunPackTool(args, out_, err_);
  }
  std::string Path(const std::string& relative) { return tm_.temp().str() + "/" + relative; }

  TestMachine tm_;
  std::ostringstream out_, err_;
  const std::string key_ = "00112233445566778899aabbccddeeff";
};

TEST_F(PackToolTest, BuildListVerifyExtract) {
  ASSERT_EQ(Tool({"build", Path("site"), Path("p.dat"), "--key", key_}), 0) << err_.str();
  EXPECT_EQ(TResourcePack::CreateFromFile(Path("p.dat"), TCrypto::KeyFromHex(key_)).Count(), 2u);

  ASSERT_EQ(Tool({"list", Path("p.dat"), "--key=" + key_}), 0) << err_.str();
  // List prints the size, a tab and the name: "<html/>" is 7 bytes and "question" is 8.
  EXPECT_NE(out_.str().find("7\tindex.html\n"), std::string::npos) << out_.str();
  EXPECT_NE(out_.str().find("8\titem/T01/q.txt\n"), std::string::npos);

  EXPECT_EQ(Tool({"verify", Path("p.dat"), "--key", key_}), 0);
  // 15 bytes is 7 + 8, the sum of both items.
  EXPECT_NE(out_.str().find("OK, 2 items, 15 bytes"), std::string::npos) << out_.str();

  ASSERT_EQ(Tool({"extract", Path("p.dat"), Path("out"), "--key", key_}), 0) << err_.str();
  EXPECT_EQ(ReadFile(Path("out/item/T01/q.txt")), "question");
  EXPECT_EQ(ReadFile(Path("out/index.html")), "<html/>");
}

TEST_F(PackToolTest, AWrongKeyOrADamagedFileIsSaidClearly) {
  ASSERT_EQ(Tool({"build", Path("site"), Path("p.dat")}), 0);  // the default key
  EXPECT_EQ(Tool({"verify", Path("p.dat")}), 0);
  EXPECT_EQ(Tool({"verify", Path("p.dat"), "--key", key_}), 1);
  EXPECT_NE(err_.str().find("wrong key or damaged file"), std::string::npos) << err_.str();

  std::string image = ReadFile(Path("p.dat"));
  // Cutting 7 bytes leaves a length decryption rejects, and that message reaches the error stream.
  tm_.temp().Write("cut.dat", image.substr(0, image.size() - 7));
  EXPECT_EQ(Tool({"list", Path("cut.dat")}), 1);
  EXPECT_NE(err_.str().find("Invalid buffer size for decryption"), std::string::npos) << err_.str();

  EXPECT_EQ(Tool({"verify", Path("none.dat")}), 2);
  EXPECT_NE(err_.str().find("no such pack file"), std::string::npos);
  // Exit 2 covers a key that is not a full hex key, an unknown command, a missing pack file and a
  // missing source folder.
  EXPECT_EQ(Tool({"verify", Path("p.dat"), "--key", "abc"}), 2);
  EXPECT_EQ(Tool({"pack", Path("site")}), 2);
  EXPECT_NE(err_.str().find("usage:"), std::string::npos);
  EXPECT_EQ(Tool({"build", Path("nothing"), Path("q.dat")}), 2);
}

TEST_F(PackToolTest, ExtractNeverWritesOutsideTheFolder) {
  TResourcePack pack;
  // The entries are a parent escape, an absolute path, an escape through "..", a path through a
  // symlink, and one ordinary name.
  for (std::string name : {std::string("../escape.txt"), Path("abs.txt"), std::string("a/../../up.txt"),
                           std::string("link/x.txt"), std::string("ok.txt")})
    pack.AddItem(name, "data");
  pack.SaveToFile(Path("evil.dat"), TCrypto::DefaultKey());
  std::filesystem::create_directories(Path("out"));
  // The link out/link points at a folder outside out, so writing link/x.txt would land there.
  std::filesystem::create_directory_symlink(Path("elsewhere"), Path("out/link"));
  std::filesystem::create_directories(Path("elsewhere"));

  // Any refused item makes the exit code 1, while the acceptable items are still written: 1 of 5
  // here.
  EXPECT_EQ(Tool({"extract", Path("evil.dat"), Path("out")}), 1);
  EXPECT_EQ(ReadFile(Path("out/ok.txt")), "data");
  EXPECT_FALSE(std::filesystem::exists(Path("escape.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("up.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("elsewhere/x.txt")));
  EXPECT_FALSE(std::filesystem::exists(Path("abs.txt")));
  EXPECT_NE(err_.str().find("\"../escape.txt\" not written"), std::string::npos) << err_.str();
  EXPECT_NE(out_.str().find("1 of 5 items written"), std::string::npos) << out_.str();
}

}  // namespace
