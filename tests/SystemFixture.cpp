/*
 * Each test gets a fresh test machine built from the fixture's Profile(), the process singletons,
 * and a log opened in a "log" folder inside the machine's temporary folder. The log can then be
 * read back as lines or as the message parts of those lines.
 */
#include "SystemFixture.h"

#include <filesystem>

#include "app/Singletons.h"
#include "log/Logger.h"

namespace fs = std::filesystem;

namespace testing_support {

void SystemFixture::SetUp() {
  tm_ = std::make_unique<TestMachine>(Profile());
  CreateUnitSingletons();
  fs::create_directories(tm_->temp().path() / "log");
  Log->Open((tm_->temp().path() / "log").string() + "/", "log");
}

// Teardown runs in reverse order of SetUp: the singletons are freed while the machine is still
// installed.
void SystemFixture::TearDown() {
  FreeUnitSingletons();
  tm_.reset();
}

std::vector<std::string> SystemFixture::LogLines() const {
  std::string text = ReadFile(Log->FileName());
  std::vector<std::string> lines;
  size_t start = 0, end;
  // Only text ending in CR LF counts as a line, so a final line without CR LF is left out. For
  // example, "a\r\nb" yields just "a".
  while ((end = text.find("\r\n", start)) != std::string::npos) {
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

std::vector<std::string> SystemFixture::LogMessages() const {
  std::vector<std::string> messages;
  // A line without ']' is kept whole: find gives npos, and npos + 1 wraps to 0.
  for (auto& line : LogLines()) messages.push_back(line.substr(line.find(']') + 1));
  return messages;
}

}  // namespace testing_support
