#pragma once
// A namespace handler for "http://cbt/" on a machine's UrlMon, for the tests
// and benchmarks of the Chromium page host: pages of the test's own, and
// "cmd/<name>/<params>" calls answered by a function, the path and a posted
// body split and decoded as the command bridge does.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/UrlMon.h"

namespace testing_support {

class TestSite {
 public:
  using Command = std::function<std::string(const std::string& name, const std::vector<std::string>& params)>;
  TestSite(platform::UrlMon& urlmon, std::map<std::string, std::string> pages, Command command);
  ~TestSite();
  TestSite(const TestSite&) = delete;
  TestSite& operator=(const TestSite&) = delete;

  // The answer for a path below the host; false when there is none.
  bool Answer(const std::string& path, const std::string& verb, const std::string& body, std::string& reply);

 private:
  platform::UrlMon& urlmon_;
  std::map<std::string, std::string> pages_;
  Command command_;
};

}  // namespace testing_support
