/*
 * Tests the modal message dialog on a test machine whose profile turns the taskbar's window off.
 * ShowMessageDialogForm blocks in the dialog's own modal loop, so each test arranges its input
 * before the call. PressLater sets a loop timer that presses keys. loop().Post queues a task that
 * the modal loop runs while the form is up. Dialog() finds that form by its window class, so it
 * returns null once the dialog is answered. The shell test checks two routes: a dialog shown on
 * the desktop goes through this form, and a scripted answer is returned without any form.
 */
#include "platform/MessageDialogForm.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "TestMachine.h"
#include "platform/FormDescription.h"
#include "platform/Forms.h"

using namespace platform;
using testing_support::TestMachine;

namespace {

class MessageDialogFormTest : public ::testing::Test {
 protected:
  MessageDialogFormTest() : tm_(MachineProfile::FromJson({{"taskbar", {{"window", false}}}})) {}
  Desktop& desktop() { return tm_.machine().desktop(); }
  MessageLoop& loop() { return tm_.machine().loop(); }
  // Presses the keys one every 100 ms of clock time while the dialog waits.
  void PressLater(std::vector<int> keys) {
    // The remaining keys and the timer id are shared so the callback can outlive this call and
    // still reach its own id. The id is stored as soon as SetTimer returns, before the loop can
    // run the first tick.
    auto left = std::make_shared<std::deque<int>>(keys.begin(), keys.end());
    auto id = std::make_shared<MessageLoop::TimerId>();
    *id = loop().SetTimer(100, [this, left, id] {
      // The tick after the last key finds the queue empty and kills the timer, so one extra 100 ms
      // passes before it stops.
      if (left->empty()) return loop().KillTimer(*id);
      desktop().PressKey(left->front());
      left->pop_front();
    });
  }
  // The dialog's form while it is up.
  Form* Dialog() { return Form::FromHandle(desktop().FindWindow("TMessageForm", std::nullopt)); }

  TestMachine tm_;
};

TEST_F(MessageDialogFormTest, KeysAnswerTheDialog) {
  struct Case {
    DialogKind kind;
    std::vector<int> keys;
    int result;
  } cases[] = {
      {DialogKind::Error, {VK_RETURN}, IDOK},
      {DialogKind::Error, {VK_ESCAPE}, IDOK},
      {DialogKind::Question, {VK_RETURN}, IDYES},
      {DialogKind::Question, {VK_TAB, VK_RETURN}, IDNO},
      {DialogKind::Question, {VK_TAB, VK_TAB, VK_RETURN}, IDYES},
      {DialogKind::Question, {VK_ESCAPE}, IDNO},
  };
  // Each case starts its timer before the blocking call. A question answers IDYES on Return, IDNO
  // after one Tab, and IDYES again after two Tabs. Escape gives IDNO for a question and IDOK for
  // an error.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.keys));
    PressLater(c.keys);
    EXPECT_EQ(ShowMessageDialogForm("本文", "エラー", c.kind), c.result);
  }
}

TEST_F(MessageDialogFormTest, TheFormShowsCaptionTextIconAndButtonsAndAClickAnswers) {
  // Filled by the posted task, which is the only code that runs while the dialog is up; the checks
  // below read it after the call returns.
  nlohmann::ordered_json shown;
  loop().Post([&] {  // runs in the dialog's modal loop
    Form* dialog = Dialog();
    ASSERT_NE(dialog, nullptr);
    shown = DescribeForm(*dialog);
    Control* no = dialog->FindControl("No");
    ASSERT_NE(no, nullptr);
    Point p;
    Hwnd h = no->ClickTarget(&p);
    desktop().Click(h, p);
  });
  // The text holds a line break, so the check below looks only for its first line.
  EXPECT_EQ(ShowMessageDialogForm("続けますか\r\n二行目", "確認", DialogKind::Question), IDNO);
  std::string text = shown.dump();
  for (const char* part : {"確認", "続けますか", "はい", "いいえ", "\"modal\":true"})
    EXPECT_NE(text.find(part), std::string::npos) << part << " in " << text;
  EXPECT_EQ(Dialog(), nullptr);  // gone once answered
}

TEST_F(MessageDialogFormTest, TheShellShowsItOnTheDesktopUnlessAnAnswerIsScripted) {
  Shell& shell = tm_.machine().shell();
  shell.ShowOnDesktop(true);
  PressLater({VK_TAB, VK_RETURN});
  // ShowOnDesktop sends this dialog through the form, where Tab then Return answers IDNO.
  EXPECT_EQ(shell.MessageDialog("質問", "", DialogKind::Question), IDNO);
  shell.ScriptAnswer(IDYES);
  EXPECT_EQ(shell.MessageDialog("質問", "", DialogKind::Question), IDYES);  // no form: nothing would answer it
  // Both calls are recorded in order, the form-answered one first.
  ASSERT_EQ(shell.dialogs().size(), 2u);
  EXPECT_EQ(shell.dialogs()[0].result, IDNO);
}

}  // namespace
