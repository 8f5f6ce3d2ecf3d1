/*
 * Tests for the resource pack format and its upload. An image is a little-endian RawSize, then a
 * zlib stream of the payload, padded with zeros to whole 16-byte blocks and encrypted with AES-128
 * ECB. The payload is a count, then every item's name and then every item's content, each as a
 * length-prefixed record. The helpers build such images by hand so that single fields can be made
 * wrong. They feed them to CreateFromStream, which must set LoadFailed or show a dialog. Other
 * tests cover building a pack from a folder, mapping item names to paths, and sending the image to
 * a local HTTP server in chunks.
 */
#include "content/ResourcePack.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>

#include "HttpTestServers.h"
#include "Permissions.h"
#include "TestMachine.h"
#include "platform/Text.h"

using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

// Writes `v` as four little-endian bytes: byte i holds bits 8i to 8i+7, so U32(4) is the byte 4
// followed by three zero bytes.
std::string U32(uint32_t v) {
  std::string b(4, '\0');
  for (int i = 0; i < 4; ++i) b[i] = static_cast<char>(v >> (8 * i));
  return b;
}

// A payload written record by record, so that tests can lie in any field.
struct Payload {
  std::string bytes;
  // Count, Record and Add append to the same buffer and return *this, so a whole payload is built
  // in one chained expression; Add writes raw bytes with no length prefix, which lets a test write
  // a length the following bytes do not match.
  Payload& Count(uint32_t n) { return Add(U32(n)); }
  Payload& Record(const std::string& s) { return Add(U32(static_cast<uint32_t>(s.size())) + s); }
  Payload& Add(const std::string& s) {
    bytes += s;
    return *this;
  }
};

std::string Deflate(const std::string& payload) {
  // compressBound gives the largest size the output can reach; compress2 then replaces len with
  // the size actually written, and the string is cut to it.
  uLongf len = compressBound(payload.size());
  std::string z(len, '\0');
  EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(z.data()), &len, reinterpret_cast<const Bytef*>(payload.data()),
                      payload.size(), Z_DEFAULT_COMPRESSION),
            Z_OK);
  z.resize(len);
  return z;
}

// Seals a zlib stream behind RawSize: zero padding to whole blocks, AES-128 ECB.
std::string SealStream(const std::string& z, uint32_t raw_size, const TAesKey& key) {
  // The image is RawSize plus the stream, rounded up to a multiple of 16 and encrypted in place;
  // for example 4 + 20 bytes become 32.
  std::string image = U32(raw_size) + z;
  image.resize((image.size() + 15) / 16 * 16, '\0');
  TCrypto::EncryptBlocks(key, image.data(), image.size());
  return image;
}

// Seals a payload the plain way: zlib at the default level behind RawSize,
// zero padding to whole blocks, AES-128 ECB.
std::string Seal(const std::string& payload, const TAesKey& key, int64_t raw_size = -1, size_t keep = SIZE_MAX) {
  // `keep` cuts the compressed stream to its first bytes, and a negative raw_size means the
  // payload's true length is written as RawSize.
  std::string z = Deflate(payload);
  z.resize(std::min<size_t>(z.size(), keep));
  return SealStream(z, raw_size < 0 ? static_cast<uint32_t>(payload.size()) : static_cast<uint32_t>(raw_size), key);
}

// The stream of `payload` with its Adler-32 check value changed.
std::string WrongCheckValue(const std::string& payload) {
  std::string z = Deflate(payload);
  // The last four bytes of a zlib stream are its Adler-32 trailer, so flipping the low bit of the
  // final byte changes only the check value.
  z.back() ^= 1;
  return z;
}

// Reads a stored image from the source tree's fuzzing folder, so the exact bytes are replayed on
// every run.
std::string KnownFault(const char* name) {
  return ReadFile(std::string(TESSERA_SOURCE_DIR) + "/tests/fuzz/known/" + name);
}

std::string Unseal(std::string image, const TAesKey& key) {
  TCrypto::DecryptBlocks(key, image.data(), image.size());
  return image;
}

class ResourcePackTest : public ::testing::Test {
 protected:
  std::vector<std::string> Names(const TResourcePack& pack) {
    std::vector<std::string> names;
    for (size_t i = 0; i < pack.Count(); ++i) names.emplace_back(pack.Names(i));
    return names;
  }
  // The number of dialogs the test machine's shell has shown so far, which is how the tests see
  // whether loading reported something to the user.
  size_t Dialogs() { return tm_.machine().shell().dialogs().size(); }

  TestMachine tm_;
  TAesKey key_ = TCrypto::DefaultKey();
};

TEST_F(ResourcePackTest, EmptyPackIsWholeBlocksAndLoadsBack) {
  std::string image = TResourcePack().BuildImage(key_);
  ASSERT_EQ(image.size() % 16, 0u);
  std::string middle = Unseal(image, key_);
  // RawSize of an empty pack is 4, because its payload is only the item count.
  EXPECT_EQ(middle.substr(0, 4), U32(4));
  // The zlib stream after RawSize holds the 4-byte payload; zero padding follows it.
  std::string payload(4, 'x');
  // len starts as the output capacity, so the inflated payload has to fit in exactly these 4
  // bytes.
  uLongf len = payload.size();
  EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(payload.data()), &len,
                       reinterpret_cast<const Bytef*>(middle.data() + 4), middle.size() - 4),
            Z_OK);
  EXPECT_EQ(payload, U32(0));

  TResourcePack back = TResourcePack::CreateFromStream(image, key_);
  EXPECT_FALSE(back.LoadFailed);
  EXPECT_EQ(back.Count(), 0u);
}

TEST_F(ResourcePackTest, ItemsRoundTripThroughAFile) {
  TResourcePack pack;
  // The length argument keeps the embedded zero byte, which a plain C string would end at.
  std::string binary("\0\x01\x82\xa0\xff", 5);
  pack.AddItem("index.html", "<html/>");
  // An empty name, empty content and two items with the same name are all kept, so six items go
  // out and six come back.
  pack.AddItem("", "no name");
  pack.AddItem("empty", "");
  pack.AddItem("dup", "first");
  pack.AddItem("dup", "second");
  pack.AddItem("item/T01/\x8e\x9a.bin", binary);
  std::string file = tm_.temp().str() + "/pack.dat";
  pack.SaveToFile(file, key_);
  EXPECT_EQ(ReadFile(file).size() % 16, 0u);

  // The middle layer: RawSize counts every record.
  std::string middle = Unseal(ReadFile(file), key_);
  // Each name and content costs 4 length bytes plus its own bytes, on top of the 4-byte count. The
  // names come to 14+4+9+14+19 = 60 and the contents to 11+11+4+9+10+9 = 54, giving 118.
  EXPECT_EQ(middle.substr(0, 4), U32(4 + (4 + 10) + (4 + 0) + (4 + 5) + 2 * (4 + 3) + (4 + 15) + (4 + 7) + (4 + 7) +
                                     (4 + 0) + (4 + 5) + (4 + 6) + (4 + 5)));

  TResourcePack back = TResourcePack::CreateFromFile(file, key_);
  EXPECT_FALSE(back.LoadFailed);
  ASSERT_EQ(back.Count(), 6u);
  EXPECT_EQ(Names(back), Names(pack));
  for (size_t i = 0; i < pack.Count(); ++i) EXPECT_EQ(back.ItemStream(i), pack.ItemStream(i)) << i;
  // Saving must not leave a ".part" file next to the target.
  EXPECT_FALSE(std::filesystem::exists(file + ".part"));
}

TEST_F(ResourcePackTest, LoadsAnImageSealedThePlainWay) {
  // Names first, then contents, in the same order: item 1 is "b/c.txt" with empty content.
  std::string payload = Payload().Count(2).Record("a.txt").Record("b/c.txt").Record("alpha").Record("").bytes;
  std::string image = Seal(payload, key_);
  TResourcePack pack = TResourcePack::CreateFromStream(image, key_);
  EXPECT_FALSE(pack.LoadFailed) << pack.LoadError;
  EXPECT_EQ(Names(pack), (std::vector<std::string>{"a.txt", "b/c.txt"}));
  EXPECT_EQ(pack.ItemStream(0), "alpha");
  EXPECT_EQ(pack.ItemStream(1), "");
}

TEST_F(ResourcePackTest, AWrongKeySetsLoadFailed) {
  TResourcePack pack;
  pack.AddItem("index.html", "<html/>");
  // The image is opened with a key other than the one it was sealed with; no item may survive.
  TResourcePack back = TResourcePack::CreateFromStream(pack.BuildImage(key_), TCrypto::KeyFromHex(std::string(32, '0')));
  EXPECT_TRUE(back.LoadFailed);
  EXPECT_FALSE(back.LoadError.empty());
  EXPECT_EQ(back.Count(), 0u);
}

// Damaged images: each stops loading with LoadFailed, keeps no item of a
// stream that cannot be inflated whole, and never reads or allocates beyond
// what the image holds.
TEST_F(ResourcePackTest, DamagedImagesFailSafely) {
  std::string good = Payload().Count(2).Record("a").Record("b").Record("one").Record("two").bytes;
  struct Case {
    const char* what;
    std::string image;
    const char* error;
    // items_kept is 0 in every case, so a damaged stream yields an empty pack and never a partial
    // one.
    size_t items_kept;
  } cases[] = {
      {"empty image", "", "Stream read error", 0},
      {"not whole blocks", Seal(good, key_).substr(0, 20), "Invalid buffer size for decryption", 0},
      {"cut at a block", Seal(good, key_).substr(0, 16), nullptr, 0},
      {"RawSize beyond any inflation", Seal(good, key_, 0xFFFFFFF0), "Invalid pack size", 0},
      {"RawSize beyond the stream", Seal(good, key_, good.size() + 100), "Stream read error", 0},
      {"last item beyond a short stream", Seal(Payload().Count(1).Record("a").Add(U32(27000)).bytes, key_, 27012),
       "Stream read error", 0},
      {"zlib stream cut short", Seal(good, key_, -1, 12), "Stream read error", 0},
      {"count beyond the payload", Seal(Payload().Count(0x7FFFFFFF).Record("a").bytes, key_), "Stream read error", 0},
      {"count one beyond the payload", Seal(Payload().Count(3).Record("").Record("").Record("").Record("").bytes, key_),
       "Stream read error", 0},
      {"name length beyond the payload", Seal(Payload().Count(1).Add(U32(0xFFFFFFFF)).bytes, key_),
       "Stream read error", 0},
      {"payload without a count", Seal("ab", key_), "Stream read error", 0},
      {"wrong check value", SealStream(WrongCheckValue(good), good.size(), key_), nullptr, 0},
      {"stream cut before its check value", SealStream(Deflate(good).substr(0, Deflate(good).size() - 4), good.size(), key_),
       nullptr, 0},
      {"stream longer than RawSize", SealStream(Deflate(good + "zz"), good.size(), key_), "Invalid pack size", 0},
      {"found: a short stream", KnownFault("pack_image-short.dat"), "Stream read error", 0},
      {"found: a wrong check value", KnownFault("pack_image-bad-check-value.dat"), nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TResourcePack pack = TResourcePack::CreateFromStream(c.image, key_);
    EXPECT_TRUE(pack.LoadFailed);
    if (c.error) {
      EXPECT_EQ(pack.LoadError, c.error);
    }
    EXPECT_EQ(pack.Count(), c.items_kept);
  }
  // Damage to the whole image is reported only through LoadFailed and LoadError, never by a
  // dialog.
  EXPECT_EQ(Dialogs(), 0u);
}

TEST_F(ResourcePackTest, ABadItemIsShownAndSkipped) {
  // The last item claims more than is left: shown, skipped, the rest kept.
  std::string last = Payload().Count(2).Record("a").Record("b").Record("one").Add(U32(1000)).Add("xy").bytes;
  TResourcePack pack = TResourcePack::CreateFromStream(Seal(last, key_), key_);
  EXPECT_FALSE(pack.LoadFailed);
  EXPECT_EQ(Names(pack), std::vector<std::string>{"a"});
  ASSERT_EQ(Dialogs(), 1u);
  EXPECT_EQ(tm_.machine().shell().dialogs()[0].text, "Stream read error");

  // An item in the middle that uses up the payload: one message, not one per
  // item still due, and the pack counts as damaged.
  std::string middle =
      Payload().Count(4).Record("a").Record("b").Record("c").Record("d").Record("one").Add(U32(1 << 30)).Add("rest").bytes;
  pack = TResourcePack::CreateFromStream(Seal(middle, key_), key_);
  EXPECT_TRUE(pack.LoadFailed);
  EXPECT_EQ(Names(pack), std::vector<std::string>{"a"});
  // Only one dialog is added for the second load, raising the total from 1 to 2.
  EXPECT_EQ(Dialogs(), 2u);
}

TEST_F(ResourcePackTest, LoadingLetsTheLoopRun) {
  TResourcePack pack;
  pack.AddItem("a", "1");
  std::string image = pack.BuildImage(key_);
  bool ran = false;
  // The posted task can only run if CreateFromStream pumps the message loop while it works.
  tm_.machine().loop().Post([&] { ran = true; });
  EXPECT_EQ(TResourcePack::CreateFromStream(image, key_).Count(), 1u);
  EXPECT_TRUE(ran);
}

TEST_F(ResourcePackTest, PacksAFolder) {
  auto& dir = tm_.temp();
  dir.Write("site/index.html", "<html/>");
  dir.Write("site/a/b.txt", "b");
  dir.Write("site/a/.hidden", "h");
  dir.Write("site/.git/config", "c");
  dir.Write("site/\xe8\xa9\xa6\xe9\xa8\x93/q.txt", "q");  // a UTF-8 folder name
  // A link from inside the folder back to its root; the expected names show it is not followed and
  // cannot cause endless recursion.
  std::filesystem::create_directory_symlink(dir.path() / "site", dir.path() / "site" / "a" / "loop");

  TResourcePack pack = TResourcePack::CreateFromFolder(dir.str() + "/site");
  std::vector<std::string> names = Names(pack);
  std::sort(names.begin(), names.end());
  // Entries starting with a dot, both files and folders, are left out of the pack.
  EXPECT_EQ(names, (std::vector<std::string>{"a/b.txt", "index.html", "\x8e\x8e\x8c\xb1/q.txt"}));
  // Given a folder path, CreateFromFile packs the folder; a missing path gives an empty pack that
  // has not failed.
  EXPECT_EQ(TResourcePack::CreateFromFile(dir.str() + "/site", key_).Count(), 3u);

  TResourcePack none = TResourcePack::CreateFromFile(dir.str() + "/nothing", key_);
  EXPECT_FALSE(none.LoadFailed);
  EXPECT_EQ(none.Count(), 0u);
}

TEST_F(ResourcePackTest, AFolderThatCannotBeListedCostsOnlyItsOwnFiles) {
  auto& dir = tm_.temp();
  dir.Write("site/index.html", "<html/>");
  dir.Write("site/locked/x.txt", "x");
  dir.Write("site/z/y.txt", "y");
  std::filesystem::permissions(dir.path() / "site" / "locked", std::filesystem::perms::none);
  std::vector<std::string> names;
  {
    testing_support::PermissionsHold hold;
    names = Names(TResourcePack::CreateFromFolder(dir.str() + "/site"));
  }
  // The permissions are restored so that the temporary folder can be removed afterwards.
  std::filesystem::permissions(dir.path() / "site" / "locked", std::filesystem::perms::owner_all);
  EXPECT_EQ(names, (std::vector<std::string>{"index.html", "z/y.txt"}));
}

// Receives parts as an exam server does, recording them, and answers each
// with the reply the test sets.
class ChunkUploadTest : public ResourcePackTest {
 protected:
  struct Part {
    std::string field, file_name, bytes, md5;
  };
  void SetUp() override {
    // The handler runs on the server's thread, so it takes mu_ before touching parts_. Only form
    // entries with a file name are recorded as parts, each with the "md5" field sent alongside it.
    server_.server().Post("/upload", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard<std::mutex> lock(mu_);
      for (const auto& [field, item] : req.files)
        if (!item.filename.empty()) parts_.push_back({field, item.filename, item.content, req.get_file_value("md5").content});
      res.status = status_;
      res.set_content(reply_, "application/json");
    });
  }
  // A pack of incompressible bytes whose image is exactly `size` bytes.
  TResourcePack PackWithImageSize(size_t size) {
    // A fixed seed gives the same data on every run. Random bytes barely compress, so the image
    // grows with the content length.
    std::mt19937 random(7);
    std::string data(size, '\0');
    for (char& c : data) c = static_cast<char>(random());
    // Images grow in whole 16-byte blocks, so the 64 lengths below `size` are tried until one
    // seals to exactly `size` bytes; otherwise the test fails and gets an empty pack.
    for (size_t length = size - 64; length < size; ++length) {
      TResourcePack pack;
      pack.AddItem("x", std::string_view(data).substr(0, length));
      if (pack.BuildImage(key_).size() == size) return pack;
    }
    ADD_FAILURE() << "no pack with an image of " << size << " bytes";
    return {};
  }
  std::vector<Part> Parts() {
    std::lock_guard<std::mutex> lock(mu_);
    return parts_;
  }

  testing_support::LocalHttpServer server_;
  std::mutex mu_;
  std::vector<Part> parts_;
  int status_ = 200;
  std::string reply_ = R"({"result":"success","error":""})";
};

TEST_F(ChunkUploadTest, PartsAreNamedByIndexAndTheLastEndsWithEnd) {
  struct Case {
    size_t image;
    std::vector<std::string> names;
    std::vector<size_t> sizes;
  } cases[] = {
      {16384, {"0.end"}, {16384}},
      {16400, {"0", "1.end"}, {16384, 16}},
      {32768, {"0", "1.end"}, {16384, 16384}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.image);
    parts_.clear();
    TResourcePack pack = PackWithImageSize(c.image);
    std::string image = pack.BuildImage(key_);
    std::vector<std::pair<int, int>> progress;
    ASSERT_TRUE(pack.SendInChunks(server_.Url("/upload"), "resultfile", key_,
                                  [&](int pos, int max) { progress.emplace_back(pos, max); }));
    std::vector<Part> parts = Parts();
    ASSERT_EQ(parts.size(), c.names.size());
    std::string joined;
    for (size_t i = 0; i < parts.size(); ++i) {
      EXPECT_EQ(parts[i].field, "resultfile");
      EXPECT_EQ(parts[i].file_name, c.names[i]);
      EXPECT_EQ(parts[i].bytes.size(), c.sizes[i]);
      EXPECT_EQ(parts[i].md5, TCrypto::MD5Hex(parts[i].bytes));
      joined += parts[i].bytes;
    }
    EXPECT_EQ(joined, image);
    // Progress is reported as a value out of 100, starting at 0 and ending at 100.
    EXPECT_EQ(progress.front(), std::make_pair(0, 100));
    EXPECT_EQ(progress.back(), std::make_pair(100, 100));
  }
}

TEST_F(ChunkUploadTest, AnyPartNotAcceptedStopsTheUpload) {
  struct Case {
    int status;
    std::string reply;
    bool accepted;
  } cases[] = {
      {200, R"({"result" : "success"})", true},
      {200, R"({"error":"","result":"failure"})", false},
      {200, R"({"status":"success"})", false},
      {200, "success", false},
      {200, "", false},
      {500, R"({"result":"success"})", false},
  };
  TResourcePack pack = PackWithImageSize(16400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    parts_.clear();
    status_ = c.status;
    reply_ = c.reply;
    EXPECT_EQ(pack.SendInChunks(server_.Url("/upload"), "f", key_), c.accepted);
    // A refused first part stops the upload, so the second part is never sent.
    EXPECT_EQ(Parts().size(), c.accepted ? 2u : 1u);
  }
  // A port nobody listens on makes the upload return false instead of throwing.
  EXPECT_FALSE(pack.SendInChunks("http://127.0.0.1:" + std::to_string(testing_support::ClosedPort()) + "/upload", "f",
                                 key_));
}

TEST(ItemFilePathTest, NamesNeverLeaveTheFolder) {
  struct Case {
    std::string name, want;
  } cases[] = {
      {"index.html", "/t/index.html"},
      {"item/T01/q.txt", "/t/item/T01/q.txt"},
      {"a\\b.txt", "/t/a/b.txt"},
      {"./a//b", "/t/a/b"},
      {"\x8e\x8e\x8c\xb1.txt", "/t/\xe8\xa9\xa6\xe9\xa8\x93.txt"},
      {"..", ""},
      {"../x", ""},
      {"a/../../x", ""},
      {"a\\..\\..\\x", ""},
      {"/etc/passwd", ""},
      {"\\x", ""},
      {"", ""},
      {".", ""},
      {std::string("a\0b", 3), ""},
  };
  // Backslashes become slashes, "." and empty segments are dropped, and names are converted to the
  // UTF-8 the folder test uses. Any name that climbs out, is absolute, is empty or ".", or holds a
  // zero byte gives an empty path.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ItemFilePath("/t", c.name), c.want);
  }
}

}  // namespace
