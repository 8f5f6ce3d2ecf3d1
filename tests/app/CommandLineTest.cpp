/*
 * Checks GetCommandLineOption against a table of argument lists, option names and fallbacks,
 * tracing each case by its joined arguments.
 */
#include "app/CommandLine.h"

#include <gtest/gtest.h>

namespace {

TEST(CommandLineTest, EveryOptionFollowsTheOneRule) {
  // Traced rules: the first argument is skipped, and names are case-sensitive. The value may be
  // joined to the name, as "-pd" gives "d" for "-p", while "-d" is then not found. A following
  // argument beginning with '-' gives "". The first occurrence wins. The fallback applies only
  // when the name is absent.
  struct Case {
    std::vector<std::string> args;
    std::string name, fallback, value;
  } cases[] = {
      {{"tessera"}, "-d", "none", "none"},
      {{"tessera", "--debug", "debug"}, "--debug", "", "debug"},
      {{"tessera", "--debugdebug"}, "--debug", "", "debug"},
      {{"tessera", "--debug", "1"}, "--debug", "", "1"},
      {{"tessera", "-p", "/srv/base"}, "-p", "", "/srv/base"},
      {{"tessera", "-p/srv/base"}, "-p", "", "/srv/base"},
      {{"tessera", "-pd"}, "-p", "", "d"},
      {{"tessera", "-pd"}, "-d", "none", "none"},
      {{"tessera", "-p", "-d"}, "-p", "", ""},
      {{"tessera", "-d"}, "-d", "none", ""},
      {{"tessera", "-d", "-p", "/srv"}, "-d", "none", ""},
      {{"tessera", "-d", "one", "-d", "two"}, "-d", "", "one"},
      {{"tessera", "-D", "x"}, "-d", "none", "none"},
      {{"-d", "program-name-is-not-read"}, "-d", "none", "none"},
  };
  for (const auto& c : cases) {
    std::string line;
    for (const auto& a : c.args) line += a + " ";
    SCOPED_TRACE(line + "/ " + c.name);
    EXPECT_EQ(GetCommandLineOption(c.args, c.name, c.fallback), c.value);
  }
}

}  // namespace
