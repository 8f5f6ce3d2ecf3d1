/*
 * These tests drive ExamServer over real HTTP on the loopback address. Each test writes files into
 * a temporary folder, then Start builds the server with packs and uploads folders under it and an
 * optional session id, and an httplib client talks to its port. Downloads come from the packs
 * folder, and when a session id is set, only with a matching X-SID header. Uploads arrive as
 * multipart parts named by index, the last marked ".end", each checked against its md5 and
 * assembled into numbered files. The last two tests run the client-side pack classes against the
 * server.
 */
#include "ExamServer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "TestMachine.h"
#include "content/HttpResource.h"
#include "content/ResourcePack.h"

using testing_support::ReadFile;
using testing_support::TestMachine;

namespace {

class ExamServerTest : public ::testing::Test {
 protected:
  void Start(const std::string& session_id = "") {
    ExamServerOptions options;
    options.pack_folder = tm_.temp().str() + "/packs";
    options.upload_folder = tm_.temp().str() + "/uploads";
    options.session_id = session_id;
    server_ = std::make_unique<ExamServer>(options);
    // Start must return a positive value; the client is then bound to port().
    ASSERT_GT(server_->Start(), 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }
  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(server_->port()) + path; }
  // One part as the client sends it, with the md5 given.
  std::string PostPart(const std::string& bytes, const std::string& name, const std::string& md5) {
    httplib::MultipartFormDataItems items{{"md5", md5, "", ""}, {"file", bytes, name, "text/plain"}};
    auto res = client_->Post("/upload", items);
    return res ? res->body : "<no answer>";
  }
  std::string PostPart(const std::string& bytes, const std::string& name) {
    // This overload sends the correct md5 of the bytes.
    return PostPart(bytes, name, TCrypto::MD5Hex(bytes));
  }
  std::string Stored(const std::string& name) { return ReadFile(tm_.temp().path() / "uploads" / name); }

  TestMachine tm_;
  std::unique_ptr<ExamServer> server_;
  std::unique_ptr<httplib::Client> client_;
};

TEST_F(ExamServerTest, ServesPackFilesFromItsFolderOnly) {
  tm_.temp().Write("packs/exam/p.dat", "pack bytes");
  tm_.temp().Write("secret.txt", "secret");
  Start();
  auto res = client_->Get("/exam/p.dat");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, "pack bytes");
  // The cases are a missing file, a directory, the root, and escapes to secret.txt one level above
  // packs, both plain and percent-encoded. None may answer 200.
  for (const char* path : {"/exam/none.dat", "/exam", "/../secret.txt", "/exam/%2e%2e/%2e%2e/secret.txt", "/"}) {
    SCOPED_TRACE(path);
    auto r = client_->Get(path);
    ASSERT_TRUE(r);
    EXPECT_NE(r->status, 200);
  }
}

TEST_F(ExamServerTest, HonoursTheSessionIdWhenConfigured) {
  tm_.temp().Write("packs/p.dat", "pack bytes");
  Start("S-42");
  // A missing header and a wrong id are both refused with 403.
  EXPECT_EQ(client_->Get("/p.dat")->status, 403);
  EXPECT_EQ(client_->Get("/p.dat", {{"X-SID", "S-41"}})->status, 403);
  EXPECT_EQ(client_->Get("/p.dat", {{"X-SID", "S-42"}})->status, 200);
}

TEST_F(ExamServerTest, AssemblesPartsInOrderAndChecksEachMd5) {
  Start();
  const std::string ok = R"({"result":"success","error":""})";
  EXPECT_EQ(PostPart("first-", "0"), ok);
  EXPECT_EQ(PostPart("second-", "1"), ok);
  // Only the ".end" part completes an upload, and its answer names the stored file; the counter
  // starts at upload-1.
  EXPECT_EQ(PostPart("last", "2.end"), R"({"result":"success","error":"","stored":"upload-1.dat"})");
  EXPECT_EQ(Stored("upload-1.dat"), "first-second-last");

  EXPECT_EQ(PostPart("single", "0.end"), R"({"result":"success","error":"","stored":"upload-2.dat"})");
  EXPECT_EQ(Stored("upload-2.dat"), "single");

  // A bad md5 fails the part and drops the upload; so does a part out of order.
  EXPECT_EQ(PostPart("a", "0"), ok);
  // A wrong md5 drops the upload, so the next "2.end" is out of order. "1" is also out of order,
  // since a new upload has to begin at 0.
  EXPECT_EQ(PostPart("b", "1", TCrypto::MD5Hex("x")), R"({"result":"failure","error":"md5 mismatch"})");
  EXPECT_EQ(PostPart("c", "2.end"), R"({"result":"failure","error":"part out of order"})");
  EXPECT_EQ(PostPart("d", "1"), R"({"result":"failure","error":"part out of order"})");
  EXPECT_EQ(PostPart("e", "x.end"), R"({"result":"failure","error":"bad part name"})");
  // Failed uploads leave no file behind, so only the two completed ones exist.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tm_.temp().path() / "uploads"), {}), 2);
}

TEST_F(ExamServerTest, AnUploadOfTheClientIsStoredAndLoadsBack) {
  Start();
  TResourcePack pack;
  std::mt19937 random(11);
  std::string big(40000, '\0');
  // Fixed-seed random bytes keep the run repeatable. 40000 of them push the image past two part
  // sizes, forcing at least three parts.
  for (char& c : big) c = static_cast<char>(random());
  pack.AddItem("index.html", "<html/>");
  pack.AddItem("result/answer.txt", big);
  TAesKey key = TCrypto::KeyFromHex("0fcbe43a4a730a4ac6326f793beae681");
  std::string image = pack.BuildImage(key);
  ASSERT_GT(image.size(), 2 * TResourcePack::kPartSize);

  ASSERT_TRUE(pack.SendInChunks(Url("/upload"), "file", key));
  // The stored upload equals the image BuildImage gave for the same pack and key.
  EXPECT_EQ(Stored("upload-1.dat"), image);
  TResourcePack back = TResourcePack::CreateFromFile((tm_.temp().path() / "uploads" / "upload-1.dat").string(), key);
  EXPECT_FALSE(back.LoadFailed);
  ASSERT_EQ(back.Count(), 2u);
  EXPECT_EQ(back.ItemStream(1), big);
}

TEST_F(ExamServerTest, TheClientLoadsAPackItServes) {
  TResourcePack pack;
  pack.AddItem("index.html", "<html>served</html>");
  std::filesystem::create_directories(tm_.temp().path() / "packs" / "exam");
  pack.SaveToFile(tm_.temp().str() + "/packs/exam/p.dat", TCrypto::DefaultKey());
  Start("S-1");
  THttpResources table;
  // The third argument is the session id; without it the server refuses and Load returns false.
  EXPECT_FALSE(table.Load(Url("/exam/p.dat"), TCrypto::DefaultKey(), ""));
  ASSERT_TRUE(table.Load(Url("/exam/p.dat"), TCrypto::DefaultKey(), "S-1"));
  EXPECT_EQ(*table.Get("index.html"), "<html>served</html>");
}

}  // namespace
