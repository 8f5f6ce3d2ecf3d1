// The script host of this platform: runs the script named on its command
// line through the interpreter of its "#!" line, in the script's folder,
// and exits with the interpreter's exit code. Options written "//X" (the
// host's own switches) are ignored; further words go to the script.
//
//   wscript.exe [//B ...] SCRIPT [ARGUMENTS...]
//
// A script without a "#!" line, or one that cannot be read, ends the host
// with a message on standard error and exit code 2; an interpreter that
// cannot be started, with exit code 127.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

int Fail(int code, const std::string& text) {
  std::fprintf(stderr, "wscript.exe: %s\n", text.c_str());
  return code;
}

// The interpreter line as the kernel reads it: the program, then at most
// one argument (everything after the first blank, trimmed).
std::vector<std::string> InterpreterOf(const std::string& first_line) {
  std::string rest = first_line.substr(2);
  if (!rest.empty() && rest.back() == '\r') rest.pop_back();
  size_t begin = rest.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  rest = rest.substr(begin);
  size_t blank = rest.find_first_of(" \t");
  std::vector<std::string> words{rest.substr(0, blank)};
  if (blank != std::string::npos) {
    std::string argument = rest.substr(blank);
    size_t a = argument.find_first_not_of(" \t");
    size_t b = argument.find_last_not_of(" \t");
    if (a != std::string::npos) words.push_back(argument.substr(a, b - a + 1));
  }
  return words;
}

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  while (first < argc && std::strncmp(argv[first], "//", 2) == 0) ++first;
  if (first >= argc) return Fail(2, "no script named (usage: wscript.exe SCRIPT [ARGUMENTS...])");
  std::filesystem::path script = std::filesystem::absolute(argv[first]);
  std::ifstream in(script, std::ios::binary);
  std::string line;
  if (!in || !std::getline(in, line)) return Fail(2, "cannot read the script " + script.string());
  if (line.rfind("#!", 0) != 0)
    return Fail(2, "the script " + script.string() + " has no \"#!\" line naming its interpreter");
  std::vector<std::string> words = InterpreterOf(line);
  if (words.empty()) return Fail(2, "the \"#!\" line of " + script.string() + " names no interpreter");
  words.push_back(script.string());
  for (int i = first + 1; i < argc; ++i) words.emplace_back(argv[i]);

  if (chdir(script.parent_path().c_str()) != 0)
    return Fail(2, "cannot enter the script's folder: " + std::string(std::strerror(errno)));
  std::vector<char*> args;
  for (auto& w : words) args.push_back(w.data());
  args.push_back(nullptr);
  if (words[0].find('/') != std::string::npos)
    execv(args[0], args.data());
  else
    execvp(args[0], args.data());
  return Fail(127, "cannot start the interpreter " + words[0] + ": " + std::strerror(errno));
}
