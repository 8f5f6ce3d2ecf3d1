/*
 * Tests the two command-line helpers. AnswerInformationOption writes help or version text to a
 * stream and returns whether it answered. ChoosePageHost picks a page host from the arguments and
 * from whether a display exists, and fills a one-line reason when it picks none. Each test walks a
 * table of cases under SCOPED_TRACE so that a failing row is named.
 */
#include "app/Usage.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(UsageTest, HelpAndVersionAnswerAndNothingElseDoes) {
  struct Case {
    std::vector<std::string> args;
    bool answered;
    std::string starts;
  } cases[] = {
      {{"tessera", "--help"}, true, "usage: tessera "},
      {{"tessera", "-d", "q", "-h"}, true, "usage: tessera "},
      {{"tessera", "--version"}, true, "tessera 1."},
      {{"tessera", "-d", "q"}, false, ""},
      {{"--help"}, false, ""},  // the program's own name is not an option
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::ostringstream out;
    EXPECT_EQ(AnswerInformationOption(c.args, out), c.answered);
    // rfind from position 0 is a prefix check. An empty `starts` always matches, so unanswered
    // rows depend on the next check that nothing was written.
    EXPECT_EQ(out.str().rfind(c.starts, 0), 0u) << out.str();
    if (!c.answered) {
      EXPECT_EQ(out.str(), "");
    }
  }
}

TEST(UsageTest, TheDefaultPageHostNeedsADisplay) {
  struct Case {
    std::vector<std::string> args;
    bool display;
    std::string host;
  } cases[] = {
      {{"tessera"}, true, "chromium"},
      {{"tessera", "-d", "q"}, false, ""},
      {{"tessera", "--browser=console"}, false, "console"},
      {{"tessera", "--browser=chromium", "--headless"}, false, "chromium"},
      {{"tessera", "--browser="}, true, "headless"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back() + (c.display ? " with a display" : " without a display"));
    std::string why;
    EXPECT_EQ(ChoosePageHost(c.args, c.display, why), c.host);
    // An empty host means no host could be chosen. The reason must mention the missing display and
    // the --headless way out, all on a single line.
    if (c.host.empty()) {
      EXPECT_NE(why.find("no display"), std::string::npos) << why;
      EXPECT_NE(why.find("--headless"), std::string::npos) << why;
      EXPECT_EQ(why.find('\n'), std::string::npos) << why;
    } else {
      EXPECT_EQ(why, "");
    }
  }
}

}  // namespace
