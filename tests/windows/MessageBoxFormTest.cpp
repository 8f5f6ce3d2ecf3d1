/*
 * Tests TMessageBoxForm, which takes a prompt list and sizes and lays itself out from it. The list
 * holds the title, then the message (whose first letter picks the icon), then up to three button
 * captions. The fixture supplies a test machine with a 1920-pixel-wide screen and a captured log.
 * ShowModal posts an action so that it runs inside the modal loop. Clicking Button1, Button2 or
 * Button3 yields 1001, 1002 or 1003, and any other way of closing yields 1004.
 */
#include "windows/MessageBoxForm.h"

#include <gtest/gtest.h>

#include "TestMachine.h"
#include "platform/FormDescription.h"

using namespace platform;

namespace {

class MessageBoxFormTest : public testing_support::SystemFixture {
 protected:
  Desktop& desktop() { return tm_->machine().desktop(); }
  MessageLoop& loop() { return tm_->machine().loop(); }

  // Shows the box modally; `act` runs once it is up.
  int ShowModal(TMessageBoxForm& box, std::function<void()> act) {
    loop().Post(std::move(act));
    return box.ShowModal();
  }
  // Clicks through the desktop at the point the button names as its target, rather than calling
  // the button directly.
  void Click(Button& b) {
    Point p;
    Hwnd h = b.ClickTarget(&p);
    desktop().Click(h, p);
  }
};

TEST_F(MessageBoxFormTest, SizesItselfToTheMessageAndLaysOutTheButtons) {
  struct Case {
    const char* what;
    std::vector<std::string> prompts;
    int client_width;
    int height;
    std::vector<int> lefts;  // of the visible buttons
    StockIcon icon;
  };
  std::string wide;
  // 20 characters at 14 pixels each gives 280 pixels.
  for (int i = 0; i < 20; ++i) wide += "あ";  // 20 bold full-width characters: 280 pixels
  // A one-line message gives a height of 117 = 32 + 85, and four 13-pixel lines give 52 + 85 =
  // 137. Buttons are 82 pixels apart and centred in 246, so one button sits at 85, two at 44 and
  // 126, and three at 3, 85 and 167. The letters F, Q, I, E and A pick the icons shown here, and
  // an unknown letter such as X falls back to Information.
  const Case cases[] = {
      {"short message keeps the width", {"確認", "Fエラーです", "OK"}, 246, 32 + 85, {85}, StockIcon::Error},
      {"two buttons", {"確認", "Q保存?", "はい", "いいえ"}, 246, 117, {44, 126}, StockIcon::Question},
      {"three buttons", {"確認", "I3", "A", "B", "C"}, 246, 117, {3, 85, 167}, StockIcon::Information},
      {"wide message", {"確認", "E" + wide, "OK"}, 342, 117, {133}, StockIcon::Warning},
      {"three lines", {"確認", "Aa\r\nb\r\nc\r\nd", "OK"}, 246, 13 * 4 + 85, {85}, StockIcon::Application},
      {"unknown kind", {"確認", "Xtext", "OK"}, 246, 117, {85}, StockIcon::Information},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    TMessageBoxForm box;
    box.SetMessageInfo(c.prompts);
    EXPECT_EQ(box.caption(), "確認");
    EXPECT_EQ(box.client_width(), c.client_width);
    EXPECT_EQ(box.height(), c.height);
    EXPECT_EQ(box.IconImage.icon(), c.icon);
    // Centred across the 1920-pixel screen.
    EXPECT_EQ(box.left(), (1920 - box.width()) / 2);
    std::vector<int> lefts;
    for (Button* b : {&box.Button1, &box.Button2, &box.Button3})
      if (b->visible()) {
        lefts.push_back(b->left());
        // Every visible button's top is 20 pixels below the start of the bottom 85-pixel band.
        EXPECT_EQ(b->top(), box.height() - 85 + 20);
      }
    EXPECT_EQ(lefts, c.lefts);
  }
}

TEST_F(MessageBoxFormTest, TitleAndMessageOnlyGetTheSingleButtonOk) {
  // Whether the OK caption is given or left out, Button1 shows OK.
  for (auto prompts : {std::vector<std::string>{"題", "Iこんにちは", "OK"}, std::vector<std::string>{"題", "Iこんにちは"}}) {
    SCOPED_TRACE(prompts.size());
    TMessageBoxForm box;
    box.SetMessageInfo(prompts);
    EXPECT_EQ(box.MessageLabel.caption(), "こんにちは");
    EXPECT_TRUE(box.Button1.visible());
    EXPECT_EQ(box.Button1.caption(), "OK");
    EXPECT_FALSE(box.Button2.visible());
    EXPECT_EQ(ShowModal(box, [&] { Click(box.Button1); }), 1001);
  }
}

TEST_F(MessageBoxFormTest, AStarredCaptionTakesTheFocusAndLosesItsStar) {
  TMessageBoxForm box;
  // The leading '*' marks the focused button and is removed from the shown caption.
  box.SetMessageInfo({"確認", "Q続けますか", "はい", "*いいえ"});
  EXPECT_EQ(box.Button2.caption(), "いいえ");
  nlohmann::ordered_json shown;
  int result = ShowModal(box, [&] {
    // Taken while the box is up, so focus reflects its state during the modal loop.
    shown = platform::DescribeForm(box);
    EXPECT_EQ(desktop().GetFocus(), box.Button2.handle());
    desktop().PressKey(VK_RETURN);  // Enter clicks the focused button
  });
  EXPECT_EQ(result, 1002);
  EXPECT_EQ(shown["buttons"][1], nlohmann::ordered_json::parse(R"({"name":"Button2","caption":"いいえ","focused":true})"));
  EXPECT_EQ(shown["icon"], "question");
}

TEST_F(MessageBoxFormTest, ALongCaptionWidensItsButtonWithoutMovingTheOthers) {
  TMessageBoxForm box;
  box.SetMessageInfo({"確認", "I?", "とても長いボタンの表題です", "B"});
  // 13 characters at 13 pixels plus 14 pixels of padding gives 183.
  EXPECT_EQ(box.Button1.width(), 13 * 13 + 14);
  // The buttons keep their two-button positions, 44 and 126, and Button2 keeps its normal width of
  // 76.
  EXPECT_EQ(box.Button1.left(), 44);
  EXPECT_EQ(box.Button2.left(), 126);  // now under Button1's right part
  EXPECT_EQ(box.Button2.width(), 76);
}

TEST_F(MessageBoxFormTest, MoreThanFiveEntriesAreCutToThreeButtons) {
  TMessageBoxForm box;
  // Seven entries leave five captions. Only the first three become buttons, and the count is
  // logged.
  box.SetMessageInfo({"確認", "I?", "1", "2", "3", "4", "5"});
  EXPECT_TRUE(box.Button3.visible());
  EXPECT_EQ(box.Button3.caption(), "3");
  EXPECT_EQ(LogMessages().back(), "TMessageBoxForm.SetMessageInfo(I): 引数チェックPromptList.Count:=7");
}

TEST_F(MessageBoxFormTest, ClosingItAnyOtherWayYields1004) {
  TMessageBoxForm box;
  box.SetMessageInfo({"確認", "I?", "OK"});
  // The same box can be shown again after each close, and it returns 1004 until a button is
  // clicked.
  EXPECT_EQ(ShowModal(box, [&] { desktop().PostMessage(box.handle(), WM_SYSCOMMAND, SC_CLOSE); }), 1004);
  EXPECT_EQ(ShowModal(box, [&] { box.Close(); }), 1004);
  EXPECT_EQ(ShowModal(box, [&] { Click(box.Button1); }), 1001);
  EXPECT_EQ(box.ShowModal(), 1004);  // nothing could ever close it
}

TEST_F(MessageBoxFormTest, AnIncompleteListIsLoggedAndTheBoxKeepsItsOkButton) {
  TMessageBoxForm box;
  // With only a title, the box logs both the count and the missing message, then falls back to a
  // single OK button.
  box.SetMessageInfo({"題だけ"});
  EXPECT_EQ(box.caption(), "題だけ");
  EXPECT_TRUE(box.Button1.visible());
  EXPECT_EQ(box.Button1.caption(), "OK");
  EXPECT_EQ(LogMessages(), (std::vector<std::string>{
                               "TMessageBoxForm.SetMessageInfo(I): 引数チェックPromptList.Count:=1",
                               "TMessageBoxForm.SetMessageInfo(I): MsgBoxエラーList index out of bounds (1)"}));
}

TEST_F(MessageBoxFormTest, TheOwnerFormIsShownAgainWhenTheBoxCloses) {
  class Owner : public Form {
   public:
    Owner() : Form("TBaseForm") {}
  } owner;
  // The owner form starts hidden and is visible again once the box has closed.
  TMessageBoxForm box(owner.handle());
  box.SetMessageInfo({"確認", "I?", "OK"});
  EXPECT_FALSE(owner.visible());
  EXPECT_EQ(ShowModal(box, [&] { Click(box.Button1); }), 1001);
  EXPECT_TRUE(owner.visible());
}

}  // namespace
