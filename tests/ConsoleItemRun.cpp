/*
 * Backs the console-host item tests. MakeSite lays out the site and copies the script host beside
 * the program. Replies runs the whole client on a driver script through the console browser and
 * keeps the bodies of the command responses. Folder points into the data folder of the run.
 * MakeSite comes first, since Replies passes its site folder with a root under the temporary
 * folder.
 */
#include "ConsoleItemRun.h"

#include <fstream>
#include <nlohmann/json.hpp>

#include "app/Tessera.h"

namespace testing_support {

using Json = nlohmann::json;

void ConsoleItemRun::MakeSite() {
  tm_.machine().task_switch().Load(TESSERA_BINARY_DIR);
  site_ = tm_.temp().path() / "site";
  std::filesystem::create_directories(site_ / "item" / "Q1");
  std::ofstream(site_ / "index.html") << "<html>item</html>";
  std::filesystem::copy_file(std::filesystem::path(TESSERA_BINARY_DIR) / "wscript.exe",
                             tm_.system().program_folder + "/wscript.exe");
}

std::vector<std::string> ConsoleItemRun::Replies(const std::string& input) {
  std::vector<std::string> args{"tessera", "--browser=console", "-d", site_.string(), "-p",
                                (tm_.temp().path() / "root").string()};
  auto events =
      RunConsole(tm_.temp(), input, [&](int in, int out) { return RunTessera(args, tm_.machine(), in, out); });
  std::vector<std::string> replies;
  for (const Json& e : events)
    if (e["event"] == "response" && e["url"].get<std::string>().find("/cmd/") != std::string::npos)
      replies.push_back(e.value("body", ""));
  return replies;
}

std::filesystem::path ConsoleItemRun::Folder(const char* name) {
  return tm_.temp().path() / "root" / "duvo" / "data" / "EXAMPC01" / name;
}

std::string Get(const std::string& command) { return R"({"get":"http://cbt/cmd/)" + command + "\"}\n"; }

std::string Office(const std::string& action, const std::string& more) {
  return R"({"office":{"app":"excel","action":")" + action + "\"" + more + "}}\n";
}

}  // namespace testing_support
