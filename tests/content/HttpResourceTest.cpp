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
  ASSERT_TRUE(table_.Get("INDEX.HTML"));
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
  for (auto [name, bytes] : {std::pair{"zeta", "1"}, {"INDEX.html", "2"}, {"alpha", "3"}, {"Zeta", "4"}, {"item/T01/Q.TXT", "5"}})
    pack.AddItem(name, bytes);
  table_.Install(pack);
  EXPECT_EQ(table_.Count(), 9u);
  EXPECT_EQ(*table_.Get("zeta"), "4");
  EXPECT_EQ(*table_.Get("index.html"), "2");
  EXPECT_EQ(*table_.Get("item/t01/q.txt"), "5");
  EXPECT_EQ(*table_.Get("ALPHA"), "3");
  for (size_t i = 1; i < table_.Table.size(); ++i)
    EXPECT_LT(platform::CompareText(table_.Table[i - 1].Path, table_.Table[i].Path), 0);
  // The table keeps a path's first spelling, as a put does.
  EXPECT_EQ(table_.Table.back().Path, "zeta");
}

// Installing a pack gives the table that putting its items one by one gives
// (the same spellings, the later bytes), whatever the names share: long
// common prefixes, case, names that end early, NUL and high bytes right
// where the sort's key is taken, and long stretches after a differing start
// that only case or a tail of NULs tells apart.
TEST(HttpResourceInstallTest, InstallMatchesPuttingItemByItem) {
  std::mt19937 random(11);
  const std::string alphabet = std::string("aAbBzZ./0", 9) + std::string(1, '\0') + "\x81\xff";
  auto letters = [&](size_t most) {
    std::string s;
    for (size_t n = random() % (most + 1); n > 0; --n) s += alphabet[random() % alphabet.size()];
    return s;
  };
  // 20 to 30 bytes of x in either case, then now and then NULs.
  auto stretch = [&] {
    std::string s;
    for (size_t n = 20 + random() % 11; n > 0; --n) s += random() % 2 ? 'x' : 'X';
    return s + std::string(random() % 3 == 0 ? random() % 3 : 0, '\0');
  };
  for (bool stretches : {false, true}) {
    for (const std::string prefix : {"", "item/", "ITEM/Folder/Deep/"}) {
      SCOPED_TRACE(prefix + (stretches ? " with stretches" : ""));
      TResourcePack pack;
      THttpResources by_put, installed;
      for (THttpResources* t : {&by_put, &installed}) t->Put(prefix + "A", "before the pack");
      for (int i = 0; i < 3000; ++i) {
        std::string name = prefix + (stretches ? letters(1) + stretch() + letters(2) : letters(11));
        pack.AddItem(name, std::to_string(i));
        by_put.Put(name, std::to_string(i));
      }
      installed.Install(pack);
      ASSERT_EQ(installed.Table.size(), by_put.Table.size());
      for (size_t i = 0; i < installed.Table.size(); ++i) {
        ASSERT_EQ(installed.Table[i].Path, by_put.Table[i].Path) << i;
        EXPECT_EQ(*installed.Get(installed.Table[i].Path), *by_put.Get(by_put.Table[i].Path)) << i;
        if (i > 0) {
          ASSERT_LT(platform::CompareText(installed.Table[i - 1].Path, installed.Table[i].Path), 0) << i;
        }
        // Any spelling finds it: every ASCII letter's case swapped.
        std::string swapped(installed.Table[i].Path);
        for (char& c : swapped)
          if ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') c ^= 0x20;
        EXPECT_TRUE(installed.Exists(swapped)) << i;
      }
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
    auto bytes = table_.Get(path);
    return bytes ? bytes->str() : "<absent>";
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
  // fails and says so.
  EXPECT_TRUE(table_.Load(tm_.temp().str() + "/a.dat", TCrypto::KeyFromHex(std::string(32, 'f')), ""));
  EXPECT_FALSE(table_.Load(tm_.temp().str() + "/none.dat", key_, ""));
  EXPECT_EQ(table_.LoadFailure, "not found");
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

// The table keeps exactly the blocks its entries use: a pack's payload goes
// when its last entry is replaced or cleared, and a path whose first spelling
// outlives its pack's bytes takes a small block of its own, not the payload.
TEST(HttpResourceBlocksTest, BlocksNoEntryUsesAreDropped) {
  TempDir dir;
  testing_support::TestMachine tm;
  auto loaded = [&](const std::vector<std::pair<std::string, std::string>>& items) {
    TResourcePack pack;
    for (auto& [name, bytes] : items) pack.AddItem(name, bytes);
    return TResourcePack::CreateFromStream(pack.BuildImage(TCrypto::DefaultKey()), TCrypto::DefaultKey());
  };
  THttpResources table;
  table.Install(loaded({{"a/1", "one"}, {"a/2", "two"}, {"Index.html", "first"}}));
  EXPECT_EQ(table.BlockCount(), 1u);  // one payload for every item
  table.Install(loaded({{"a/1", "one"}, {"a/2", "two"}, {"Index.html", "first"}}));
  EXPECT_EQ(table.BlockCount(), 1u);  // the same pack again replaces the first
  table.Put("a/1", "put");
  EXPECT_EQ(table.BlockCount(), 2u);  // a/2 still uses the payload
  table.Clear("a/");
  table.Install(loaded({{"index.html", "second"}}));
  EXPECT_EQ(table.BlockCount(), 2u);  // the second payload and the first spelling's own block
  EXPECT_EQ(table.Table.at(0).Path, "Index.html");
  EXPECT_EQ(*table.Get("INDEX.HTML"), "second");
  table.Clear("");
  EXPECT_EQ(table.BlockCount(), 0u);
}

// Bytes handed out stay intact while the table changes under them: replaced,
// cleared, or the whole table gone.
TEST(HttpResourceBlocksTest, BytesHandedOutOutliveTheirEntry) {
  auto table = std::make_unique<THttpResources>();
  std::string page(100000, 'p');
  table->Put("index.html", page);
  table->Put("small.txt", "s");
  auto held_page = table->Get("index.html");
  auto held_small = table->Get("small.txt");
  ASSERT_TRUE(held_page && held_small);
  table->Put("index.html", std::string(100000, 'q'));
  table->Clear("small");
  EXPECT_EQ(table->BlockCount(), 1u);
  table.reset();
  EXPECT_EQ(*held_page, page);
  EXPECT_EQ(*held_small, "s");
}
