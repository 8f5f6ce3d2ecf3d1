// The half-written files a killed client leaves behind (the stray files the
// kill test found: "answer.txt.new", "property.txt.new", "*.dat.part").

#include "exam/Leftovers.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "TestMachine.h"

namespace fs = std::filesystem;

// Only the ".new" copies of the answer, property and survey files directly in the result folder,
// and ".dat.part" files in the history folder, are deleted; "notes.new", a ".new" in a subfolder
// and "other.part" stay.
TEST(LeftoversTest, OnlyTheClientsOwnHalfWrittenFilesAreRemoved) {
  testing_support::TempDir dir;
  for (const char* f : {"result/answer.txt.new", "result/property.txt.new", "result/envcheck.txt.new",
                        "result/answer.txt", "result/notes.new", "result/sub/answer.txt.new", "history/h1.dat.part",
                        "history/h1.dat", "history/other.part"})
    dir.Write(f, "x");
  RemoveLeftovers(dir.str() + "/result", dir.str() + "/history");
  std::vector<std::string> left;
  // Paths are collected relative to the temp root and sorted so that the comparison does not
  // depend on directory order.
  for (auto& e : fs::recursive_directory_iterator(dir.path()))
    if (e.is_regular_file()) left.push_back(fs::relative(e.path(), dir.path()).string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"history/h1.dat", "history/other.part", "result/answer.txt",
                                            "result/notes.new", "result/sub/answer.txt.new"}));
  // Missing folders raise no error and delete nothing.
  RemoveLeftovers(dir.str() + "/missing", dir.str() + "/missing");  // absent folders are fine
}

// Only a bare file name counts; the same name under a folder is not a leftover.
TEST(LeftoversTest, ResultItemsThatAreLeftovers) {
  EXPECT_TRUE(IsResultLeftover("answer.txt.new"));
  EXPECT_TRUE(IsResultLeftover("property.txt.new"));
  EXPECT_FALSE(IsResultLeftover("answer.txt"));
  EXPECT_FALSE(IsResultLeftover("item/answer.txt.new"));
  EXPECT_FALSE(IsResultLeftover("notes.new"));
}
