/*
 * Tests TCommandController: its fixed table of names, lookup without regard to case, the start and
 * end lines Execute logs, and how thrown errors and missing parameters turn the reply into
 * "false". It also covers the session and resource commands. Handlers are registered on the shared
 * CommandController from SystemFixture, except in one test that builds its own controller.
 */
#include "commands/CommandControl.h"

#include <gtest/gtest.h>

#include "TestMachine.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"

using testing_support::SystemFixture;

namespace {

// Reads params[0] with no size check, so a call with no parameters makes the controller report the
// index error seen in ErrorsBecomeFalse.
void ReplyWithFirst(const TParamList& params, std::string& reply) { reply = params[0]; }
// Writes a reply before throwing, to show that the controller replaces it with "false" instead of
// keeping it.
void Throws(const TParamList&, std::string& reply) {
  reply = "partial";
  throw std::runtime_error("'abc' is not a valid integer value");
}

class CommandControlTest : public SystemFixture {};

TEST_F(CommandControlTest, TheTableHoldsThe66NamesInOrder) {
  const auto& names = CommandController->Names();
  ASSERT_EQ(names.size(), 66u);
  EXPECT_EQ(names.front(), "setkey");
  EXPECT_EQ(names[12], "msgbox");
  EXPECT_EQ(names[43], "unload");
  EXPECT_EQ(names[54], "appmode");
  EXPECT_EQ(names.back(), "subwindowclose");
  // Lookup ignores case, although the table holds the name in lower case.
  EXPECT_TRUE(CommandController->Has("APPMODE"));
}

TEST_F(CommandControlTest, ExecuteLogsStartAndResult) {
  CommandController->RegisterCommand("echo", ReplyWithFirst);
  CommandController->RegisterCommand("idle", nullptr);
  std::string reply = "stale";
  // Registered as "echo" but run as "ECHO": the log lines use the name as passed to Execute.
  CommandController->Execute("ECHO", TParamList({"日本"}), reply);
  EXPECT_EQ(reply, "日本");
  CommandController->Execute("idle", {}, reply);
  EXPECT_EQ(reply, "");  // a null handler: empty body
  // An unknown name still clears the reply but writes no log line, as the expected log shows.
  CommandController->Execute("nosuch", {}, reply);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"ECHO start", "ECHO end(I): Result:=日本", "idle start",
                                                     "idle end(I): Result:="}));
}

TEST_F(CommandControlTest, GetDoesNotLogItsValue) {
  TCommandController controller;
  controller.RegisterCommand("get", ReplyWithFirst);
  std::string reply;
  // For get only "end(I)" is logged, without the Result part, so values read back never reach the
  // log.
  controller.Execute("GET", TParamList({"secret"}), reply);
  EXPECT_EQ(reply, "secret");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"GET start", "GET end(I)"}));
}

TEST_F(CommandControlTest, ErrorsBecomeFalse) {
  CommandController->RegisterCommand("boom", Throws);
  CommandController->RegisterCommand("echo", ReplyWithFirst);
  std::string reply;
  CommandController->Execute("boom", {}, reply);
  EXPECT_EQ(reply, "false");
  CommandController->Execute("echo", {}, reply);  // a parameter that was not given
  EXPECT_EQ(reply, "false");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{"boom start",
                                                     "boom end(E): エラー発生! 'abc' is not a valid integer value",
                                                     "echo start", "echo end(E): エラー発生! List index out of bounds (0)"}));
}

TEST_F(CommandControlTest, CommandsOfTheSessionAnswerFalseWithoutOne) {
  // The assertion guards the premise: SystemFixture sets up no exam session, so each of these
  // commands must answer "false".
  ASSERT_EQ(Exam, nullptr);
  for (const char* name : {"timerget", "timerstart", "timerstop", "timerset", "close", "read", "localcode"}) {
    SCOPED_TRACE(name);
    std::string reply = "stale";
    CommandController->Execute(name, TParamList({"5"}), reply);
    EXPECT_EQ(reply, "false");
  }
}

TEST_F(CommandControlTest, ResourceCommands) {
  HttpResources->Put("item/a", "1");
  HttpResources->Put("item/b", "2");
  HttpResources->Put("index.html", "3");
  std::string reply;
  CommandController->Execute("checkresource", TParamList({"ITEM/A"}), reply);
  EXPECT_EQ(reply, "true");
  CommandController->Execute("unload", TParamList({"x"}), reply);  // exactly one parameter fails
  EXPECT_EQ(reply, "false");
  EXPECT_EQ(HttpResources->Count(), 3u);
  // With two parameters, the second works as a name prefix. Both "item/" entries go and
  // "index.html" stays, so the count drops from 3 to 1 and the reply is empty.
  CommandController->Execute("unload", TParamList({"x", "item/"}), reply);
  EXPECT_EQ(reply, "");
  EXPECT_EQ(HttpResources->Count(), 1u);
  // With no parameters, every resource is unloaded.
  CommandController->Execute("unload", {}, reply);
  EXPECT_EQ(HttpResources->Count(), 0u);
  CommandController->Execute("checkresource", TParamList({"index.html"}), reply);
  EXPECT_EQ(reply, "false");
}

}  // namespace
