#include "commands/WindowCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "SessionFixture.h"
#include "app/BaseForm.h"
#include "exam/Exam.h"
#include "platform/Machine.h"
#include "windows/MessageBoxForm.h"

using namespace platform;
using testing_support::SessionFixture;

namespace {

class WindowCommandsTest : public SessionFixture {
 protected:
  // Runs `msgbox` with the prompt list while `act` runs on the open box.
  std::string MsgBox(std::vector<std::string> prompts, std::function<void(TMessageBoxForm&)> act) {
    loop().Post([act] {
      ASSERT_NE(CurrentMessageBox, nullptr);
      act(*CurrentMessageBox);
    });
    return Command("msgbox", std::move(prompts));
  }
  static void ClickButton(Button& b) {
    Machine::Current().desktop().Click(b.handle(), Point{5, 5});
  }
};

TEST_F(WindowCommandsTest, MsgBoxWithTitleAndTextShowsOneOkButton) {
  std::vector<std::string> buttons;
  std::string reply = MsgBox({"確認", "I試験を終了します"}, [&](TMessageBoxForm& box) {
    for (Button* b : {&box.Button1, &box.Button2, &box.Button3})
      if (b->visible()) buttons.push_back(b->caption());
    EXPECT_EQ(box.owner(), MainForm->handle());
    ClickButton(box.Button1);
  });
  EXPECT_EQ(reply, "1");
  EXPECT_EQ(buttons, (std::vector<std::string>{"OK"}));
  EXPECT_EQ(CurrentMessageBox, nullptr);
  auto log = LogMessages();
  std::vector<std::string> own;
  for (auto& m : log)
    if (m.starts_with("Cmd_msgbox")) own.push_back(m);
  EXPECT_EQ(own, (std::vector<std::string>{"Cmd_msgbox(I): 引数チェックParams.Count:=2", "Cmd_msgbox(I): MsgForm作成",
                                           "Cmd_msgbox(I): MsgForm.ShowModal",
                                           "Cmd_msgbox(I): MsgForm.ShowModal := 1001",
                                           "Cmd_msgbox(I): MsgFormの戻り値 Result:=1", "Cmd_msgbox(I): MsgForm解放"}));
}

TEST_F(WindowCommandsTest, MsgBoxRepliesWithThePressedButton) {
  std::string reply = MsgBox({"確認", "Q保存しますか", "はい", "いいえ", "*キャンセル"},
                             [](TMessageBoxForm& box) { ClickButton(box.Button3); });
  EXPECT_EQ(reply, "3");
}

TEST_F(WindowCommandsTest, MsgBoxCloseEndsTheOpenBox) {
  std::string reply = MsgBox({"確認", "I待機中"}, [this](TMessageBoxForm&) { EXPECT_EQ(Command("msgboxclose"), "true"); });
  EXPECT_EQ(reply, "4");
  EXPECT_EQ(Command("msgboxclose"), "true");  // none open: nothing to do
}

TEST_F(WindowCommandsTest, ABoxOpenedOverAnotherHandsTheCloseBackWhenItEnds) {
  std::string inner;
  std::string outer = MsgBox({"一", "I外側"}, [&](TMessageBoxForm& first) {
    inner = MsgBox({"二", "I内側"}, [](TMessageBoxForm& second) { ClickButton(second.Button1); });
    EXPECT_EQ(CurrentMessageBox, &first);
    Command("msgboxclose");
  });
  EXPECT_EQ(inner, "1");
  EXPECT_EQ(outer, "4");
}

TEST_F(WindowCommandsTest, CloseClosesTheMainWindowOneSecondLater) {
  EXPECT_EQ(Command("close"), "true");
  EXPECT_TRUE(Exam->CanClose);
  EXPECT_FALSE(Exam->KeepFolders);
  EXPECT_EQ(desktop().ProgramCursor(), IDC_WAIT);
  EXPECT_FALSE(MainForm->ModalCatch.Running());
  Advance(999);
  EXPECT_TRUE(MainForm->visible());
  Advance(1);
  EXPECT_TRUE(MainForm->closed());
  EXPECT_TRUE(Exam->Finished());
  EXPECT_TRUE(std::filesystem::is_empty(Exam->ResultFolder));
}

TEST_F(WindowCommandsTest, CloseFalseKeepsTheWorkingFolders) {
  std::ofstream(Exam->ResultFolder + "/answer.txt") << "q1=a\r\n";
  Command("close", {"false"});
  Advance(1000);
  EXPECT_TRUE(MainForm->closed());
  EXPECT_TRUE(std::filesystem::exists(Exam->ResultFolder + "/answer.txt"));
}

TEST_F(WindowCommandsTest, DebugShowsTheConsoleAndAllowsTaskSwitching) {
  auto& task_switch = tm_->machine().task_switch();
  task_switch.DisableTaskSwitch();
  EXPECT_EQ(Command("debug", {"on"}), "true");
  EXPECT_FALSE(task_switch.SwitchingBlocked());
  EXPECT_TRUE(MainForm->CommandHistoryCbx.visible());
  EXPECT_TRUE(MainForm->Button1.visible());
  EXPECT_EQ(Command("debug", {"x", "off"}), "true");
  EXPECT_TRUE(task_switch.SwitchingBlocked());
  EXPECT_FALSE(MainForm->CommandHistoryCbx.visible());
  EXPECT_EQ(Command("debug", {"off"}), "false");  // the second parameter is missing
  EXPECT_EQ(Command("debug", {"x", "y"}), "true");
  EXPECT_TRUE(task_switch.SwitchingBlocked());
}

TEST_F(WindowCommandsTest, VersionIsTheProgramsFileVersion) {
  EXPECT_EQ(Command("version"), "1.0.0.0");
  VersionResource english;
  english.translations = {{0x0409, 0x04B0}};
  english.SetString("FileVersion", "2.0.0.0");
  tm_->machine().versions().RegisterResource(tm_->system().ExecutablePath(), english);
  EXPECT_EQ(Command("version"), "false");
  auto log = LogMessages();
  EXPECT_EQ(log.back(), "version end(E): エラー発生! アサートの? (CommandControl)");
}

TEST_F(WindowCommandsTest, CaptionSetsTheMainWindowsCaption) {
  EXPECT_EQ(Command("caption", {"Tessera 模擬試験"}), "true");
  EXPECT_EQ(MainForm->caption(), "Tessera 模擬試験");
  EXPECT_EQ(Command("caption"), "false");
}

}  // namespace
