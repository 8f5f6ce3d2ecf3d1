#include "content/HttpResource.h"

#include <gtest/gtest.h>

#include <mutex>
#include <random>

#include "HttpTestServers.h"
#include "TestMachine.h"
#include "content/ResourcePack.h"
#include "platform/Text.h"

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

TEST_F(HttpResourceTest, InstallMergesAPackTheLaterItemWinning) {
  TResourcePack pack;
  pack.Items = {{"zeta", "1"}, {"INDEX.html", "2"}, {"alpha", "3"}, {"Zeta", "4"}, {"item/T01/Q.TXT", "5"}};
  table_.Install(pack);
  EXPECT_EQ(table_.Count(), 9u);
  EXPECT_EQ(*table_.Get("zeta"), "4");
  EXPECT_EQ(*table_.Get("index.html"), "2");
  EXPECT_EQ(*table_.Get("item/t01/q.txt"), "5");
  EXPECT_EQ(*table_.Get("ALPHA"), "3");
  for (size_t i = 1; i < table_.Table.size(); ++i)
    EXPECT_LT(platform::CompareText(table_.Table[i - 1].first, table_.Table[i].first), 0);
  // The table keeps a path's first spelling, as a put does.
  EXPECT_EQ(table_.Table.back().first, "zeta");
}

// Installing a pack gives the table that putting its items one by one gives,
// whatever the names share: long common prefixes, case, names that end
// early, NUL and high bytes right where the sort's key is taken.
TEST(HttpResourceInstallTest, InstallMatchesPuttingItemByItem) {
  std::mt19937 random(11);
  const std::string alphabet = std::string("aAbBzZ./0", 9) + std::string(1, '\0') + "\x81\xff";
  for (const std::string prefix : {"", "item/", "ITEM/Folder/Deep/"}) {
    SCOPED_TRACE(prefix);
    TResourcePack pack;
    THttpResources by_put, installed;
    for (THttpResources* t : {&by_put, &installed}) t->Put(prefix + "A", "before the pack");
    for (int i = 0; i < 3000; ++i) {
      std::string name = prefix;
      for (size_t n = random() % 12; n > 0; --n) name += alphabet[random() % alphabet.size()];
      pack.Items.push_back({name, std::to_string(i)});
      by_put.Put(name, std::to_string(i));
    }
    installed.Install(pack);
    EXPECT_EQ(installed.Table.size(), by_put.Table.size());
    for (const auto& [path, bytes] : by_put.Table) {
      const std::string* got = installed.Get(path);
      ASSERT_NE(got, nullptr) << path;
      EXPECT_EQ(*got, bytes) << path;
    }
  }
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

// Loading packs into the table: files, folders, "local://" paths and URLs.
class HttpResourceLoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    table_.TempFolder = tm_.temp().str() + "/temp";
    server_.server().Get("/.*", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      agents_.push_back(req.get_header_value("User-Agent"));
      sids_.push_back(req.has_header("X-SID") ? req.get_header_value("X-SID") : "<none>");
      if (req.path.ends_with("missing.dat")) {
        res.status = 404;
        return;
      }
      res.set_content(image_, "application/octet-stream");
    });
  }
  static std::string Image(const std::vector<std::pair<std::string, std::string>>& items, const TAesKey& key) {
    TResourcePack pack;
    for (auto& [name, bytes] : items) pack.AddItem(name, bytes);
    return pack.BuildImage(key);
  }
  std::string Body(const std::string& path) {
    const std::string* bytes = table_.Get(path);
    return bytes ? *bytes : "<absent>";
  }

  testing_support::TestMachine tm_;
  testing_support::LocalHttpServer server_;
  THttpResources table_;
  TAesKey key_ = TCrypto::DefaultKey();
  std::mutex mu_;
  std::string image_;
  std::vector<std::string> agents_, sids_;
};

TEST_F(HttpResourceLoadTest, FilesFoldersAndLocalPaths) {
  tm_.temp().Write("a.dat", Image({{"index.html", "a"}, {"item/T01/q.txt", "q"}, {"index.html", "a2"}}, key_));
  tm_.temp().Write("temp/packs/b.dat", Image({{"index.html", "b"}}, key_));
  tm_.temp().Write("site/page.html", "p");

  ASSERT_TRUE(table_.Load(tm_.temp().str() + "/a.dat", key_, ""));
  EXPECT_EQ(Body("index.html"), "a2");  // the later duplicate wins
  ASSERT_TRUE(table_.Load("local://packs/b.dat", key_, ""));
  EXPECT_EQ(Body("index.html"), "b");
  EXPECT_EQ(Body("item/T01/q.txt"), "q");
  ASSERT_TRUE(table_.LoadFromFolder(tm_.temp().str() + "/site"));
  EXPECT_EQ(Body("page.html"), "p");

  // A pack that fails to open still counts as loaded; a path that is nothing
  // loads an empty pack.
  EXPECT_TRUE(table_.Load(tm_.temp().str() + "/a.dat", TCrypto::KeyFromHex(std::string(32, 'f')), ""));
  EXPECT_TRUE(table_.Load(tm_.temp().str() + "/none.dat", key_, ""));
  EXPECT_EQ(table_.Count(), 3u);
}

TEST_F(HttpResourceLoadTest, UrlsAreFetchedWithTheAgentAndSessionIdAndKeptBelowTemp) {
  image_ = Image({{"index.html", "from the server"}}, key_);
  ASSERT_TRUE(table_.Load(server_.Url("/exam/2026/p.dat"), key_, "S-9"));
  EXPECT_EQ(Body("index.html"), "from the server");
  EXPECT_EQ(testing_support::ReadFile(tm_.temp().path() / "temp" / "exam" / "2026" / "p.dat"), image_);
  ASSERT_TRUE(table_.Load(server_.Url("/p.dat"), key_, ""));
  EXPECT_EQ(agents_, (std::vector<std::string>{"REV Eruvor", "REV Eruvor"}));
  EXPECT_EQ(sids_, (std::vector<std::string>{"S-9", "<none>"}));

  // Only status 200 counts; what is installed stays.
  EXPECT_FALSE(table_.Load(server_.Url("/missing.dat"), key_, ""));
  EXPECT_FALSE(table_.Load("http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/p.dat", key_, ""));
  EXPECT_EQ(Body("index.html"), "from the server");
}

TEST_F(HttpResourceLoadTest, ADownloadCopyNeverLandsOutsideTemp) {
  image_ = Image({{"index.html", "x"}}, key_);
  // The URL text, not what goes on the wire, names the copy.
  ASSERT_TRUE(table_.Load(server_.Url("/a/../../escape.dat"), key_, ""));
  EXPECT_EQ(Body("index.html"), "x");
  EXPECT_FALSE(std::filesystem::exists(tm_.temp().path() / "escape.dat"));
  EXPECT_FALSE(std::filesystem::exists(tm_.temp().path() / "temp" / "escape.dat"));
  ASSERT_TRUE(table_.Load(server_.Url("/folder/"), key_, ""));  // no file name: no copy
  EXPECT_FALSE(std::filesystem::exists(tm_.temp().path() / "temp" / "folder"));
}
