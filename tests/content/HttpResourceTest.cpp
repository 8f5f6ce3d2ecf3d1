#include "content/HttpResource.h"

#include <gtest/gtest.h>

#include "TestMachine.h"

using testing_support::ReadFile;
using testing_support::TempDir;

class HttpResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* p : {"index.html", "item/T01/q.txt", "item/T02/q.txt", "Item/T03/x", "materials/a.doc",
                          "materials/b/c.xls", "materialsX"})
      table_.Put(p, p);
  }
  THttpResources table_;
};

TEST_F(HttpResourceTest, LookupIgnoresCaseAndPutReplaces) {
  ASSERT_NE(table_.Get("INDEX.HTML"), nullptr);
  EXPECT_EQ(*table_.Get("INDEX.HTML"), "index.html");
  table_.Put("Index.Html", "new");
  EXPECT_EQ(table_.Count(), 7u);
  EXPECT_EQ(*table_.Get("index.html"), "new");
  EXPECT_FALSE(table_.Exists("index.htm"));
  table_.Put("empty", "");
  EXPECT_TRUE(table_.Exists("empty"));
}

TEST_F(HttpResourceTest, ClearTakesAPrefixCaseSensitively) {
  table_.Clear("item/");
  EXPECT_FALSE(table_.Exists("item/T01/q.txt"));
  EXPECT_FALSE(table_.Exists("item/T02/q.txt"));
  EXPECT_TRUE(table_.Exists("Item/T03/x"));  // the prefix compares bytes
  EXPECT_TRUE(table_.Exists("index.html"));
  table_.Clear("");
  EXPECT_EQ(table_.Count(), 0u);
}

TEST_F(HttpResourceTest, ListGivesThePathsBelowAFolder) {
  std::vector<std::string> want{"materials/a.doc", "materials/b/c.xls"};
  EXPECT_EQ(table_.List("materials"), want);
  EXPECT_EQ(table_.List("/materials/"), want);
  EXPECT_TRUE(table_.List("").empty());
  EXPECT_TRUE(table_.List("nothing").empty());
}

TEST_F(HttpResourceTest, SaveItemToFile) {
  TempDir dir;
  table_.SaveItemToFile("ITEM/T01/Q.TXT", dir.str() + "/q.txt");
  EXPECT_EQ(ReadFile(dir.path() / "q.txt"), "item/T01/q.txt");
  // A missing item fails after the file was created empty.
  EXPECT_THROW(table_.SaveItemToFile("none", dir.str() + "/none.txt"), std::exception);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "none.txt"));
  EXPECT_EQ(ReadFile(dir.path() / "none.txt"), "");
}
