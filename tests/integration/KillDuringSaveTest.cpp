// Fault injection: a child client, driven over the console host as a page
// would drive it, is killed at random moments while it saves answers
// ("write"), properties ("set" + "commit") and result packs ("saveresult").
// After each kill every file is a whole old or new version and no answered
// write is lost; after the next start no half-written file is left.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "TestMachine.h"
#include "app/Tessera.h"
#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"

namespace fs = std::filesystem;
using testing_support::ReadFile;
using testing_support::TempDir;

namespace {

// One client process on the virtual clock, its console on two pipes.
class Child {
 public:
  Child(const fs::path& root, const fs::path& site) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) std::abort();
    pid_ = fork();
    if (pid_ == 0) {
      close(in[1]);
      close(out[0]);
      // The child's temporary folders go below the test's, which removes them.
      setenv("TMPDIR", root.parent_path().c_str(), 1);
      auto* tm = new testing_support::TestMachine();
      tm->machine().task_switch().Load(TESSERA_BINARY_DIR);
      std::vector<std::string> args{"tessera", "--browser=console", "-d", site.string(), "-p", root.string()};
      _exit(RunTessera(args, tm->machine(), in[0], out[1]));
    }
    close(in[0]);
    close(out[1]);
    to_ = in[1];
    from_ = fdopen(out[0], "r");
  }
  ~Child() {
    if (to_ >= 0) close(to_);
    if (from_) fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  void Send(const std::string& line) {
    std::string text = line + "\n";
    if (write(to_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  }
  // The body of the next response, or nothing when the child's output ended.
  std::optional<std::string> NextResponse() {
    char* line = nullptr;
    size_t cap = 0;
    std::optional<std::string> body;
    while (getline(&line, &cap, from_) > 0) {
      seen_ += line;
      auto event = nlohmann::json::parse(line, nullptr, false);
      if (event.is_object() && event.value("event", "") == "response") {
        body = event.value("body", "");
        break;
      }
    }
    free(line);
    return body;
  }
  void Kill() { kill(pid_, SIGKILL); }
  // Everything the child wrote so far, for failure messages.
  const std::string& seen() const { return seen_; }
  void CloseInput() {
    close(to_);
    to_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  FILE* from_ = nullptr;
  std::string seen_;
};

std::string Get(const std::string& command) { return "{\"get\":\"http://cbt/cmd/" + command + "\"}"; }

// The keys of a property file that this test wrote ("<prefix><n>=v<prefix><n>");
// fails on a torn line.
std::set<std::string> Keys(const std::string& text, const std::string& prefix) {
  std::set<std::string> keys;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    EXPECT_TRUE(!line.empty() && line.back() == '\r') << "torn line: " << line;
    size_t eq = line.find('=');
    if (!line.starts_with(prefix) || eq == std::string::npos) continue;
    EXPECT_EQ(line.substr(eq), "=v" + line.substr(0, eq) + "\r") << "torn value: " << line;
    keys.insert(line.substr(0, eq));
  }
  return keys;
}

// Keys prefix0 .. prefix<n-1>.
std::set<std::string> First(int n, const std::string& prefix) {
  std::set<std::string> keys;
  for (int i = 0; i < n; ++i) keys.insert(prefix + std::to_string(i));
  return keys;
}

// A whole version: the first `answered` saves at least, one more at most.
void ExpectVersion(const std::set<std::string>& keys, int answered, const std::string& prefix) {
  EXPECT_TRUE(keys == First(answered, prefix) || keys == First(answered + 1, prefix))
      << prefix << ": " << keys.size() << " keys, " << answered << " answered";
}

std::vector<std::string> Leftovers(const fs::path& root) {
  std::vector<std::string> found;
  for (auto& e : fs::recursive_directory_iterator(root)) {
    std::string name = e.path().filename().string();
    if (name.ends_with(".new") || name.ends_with(".part")) found.push_back(e.path().string());
  }
  return found;
}

class KillDuringSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    site_ = dir_.path() / "site";
    root_ = dir_.path() / "root";
    fs::create_directories(site_);
    fs::create_directories(root_);
    std::ofstream(site_ / "index.html") << "<html>exam</html>";
  }
  fs::path Result() const { return root_ / "duvo" / "data" / "EXAMPC01" / "result"; }
  fs::path History() const { return root_ / "duvo" / "history"; }

  TempDir dir_;
  fs::path site_, root_;
};

TEST_F(KillDuringSaveTest, EveryFileIsAWholeVersionAndNoStrayFileSurvivesTheNextStart) {
  std::mt19937 random(12345);
  auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
  int rounds = 0, strays_seen = 0;
  while (rounds < 3 || std::chrono::steady_clock::now() < end) {
    ++rounds;
    SCOPED_TRACE("round " + std::to_string(rounds));
    fs::remove_all(Result());
    fs::remove_all(History());
    int writes = 0, commits = 0, sets = 0;
    {
      Child child(root_, site_);
      int steps = std::uniform_int_distribution<int>(0, 40)(random);
      for (int step = 0;; ++step) {
        std::string line;
        int kind = step % 4;
        if (kind == 0) line = Get("write/zq" + std::to_string(writes) + "/vzq" + std::to_string(writes));
        if (kind == 1) line = Get("set/zp" + std::to_string(sets) + "/vzp" + std::to_string(sets));
        if (kind == 2) line = Get("commit");
        if (kind == 3) line = Get("saveresult/h");
        child.Send(line);
        if (step == steps) {
          // Kill while the client works on the line just sent.
          int spin = std::uniform_int_distribution<int>(0, 400000)(random);
          for (int i = 0; i < spin; ++i) asm volatile("");
          child.Kill();
          break;
        }
        auto reply = child.NextResponse();
        ASSERT_TRUE(reply) << "the child ended early:\n" << child.seen();
        if (kind != 3) {
          ASSERT_EQ(*reply, "true") << line;
        }
        if (kind == 0) ++writes;
        if (kind == 1) ++sets;
        if (kind == 2) commits = sets;
      }
    }
    // Old or new: every answered write is there, at most the one in flight more.
    if (fs::exists(Result() / "answer.txt")) ExpectVersion(Keys(ReadFile(Result() / "answer.txt"), "zq"), writes, "zq");
    else EXPECT_EQ(writes, 0);
    if (fs::exists(Result() / "property.txt"))
      ExpectVersion(Keys(ReadFile(Result() / "property.txt"), "zp"), commits, "zp");
    if (fs::exists(History() / "h.dat")) {
      testing_support::TestMachine loader;  // loading a pack lets the loop run
      TResourcePack pack = TResourcePack::CreateFromFile((History() / "h.dat").string(), TCrypto::DefaultKey());
      EXPECT_FALSE(pack.LoadFailed) << pack.LoadError;
      for (auto& item : pack.Items) EXPECT_FALSE(item.Name.ends_with(".new")) << item.Name;
    }
    strays_seen += !Leftovers(root_).empty();
    // The next start clears the leftovers of the killed one.
    {
      Child next(root_, site_);
      next.Send("{\"quit\":true}");
      next.CloseInput();
      while (next.NextResponse()) {
      }
    }
    EXPECT_EQ(Leftovers(root_), std::vector<std::string>{});
    if (::testing::Test::HasFailure()) break;
  }
  RecordProperty("rounds", rounds);
  RecordProperty("rounds_with_strays", strays_seen);
  std::printf("%d kills, %d left a half-written file behind\n", rounds, strays_seen);
}

}  // namespace
