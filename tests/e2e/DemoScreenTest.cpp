// The demo exam taken by a person: the client runs the demo pack from a
// local exam server in Chromium on an X display of its own (Xvfb, with no
// window manager and with openbox), and the test takes the exam with real X
// input (xdotool): a click on the start button, number keys for the choices,
// a short answer typed as fast as xdotool types, Enter to go on; the kana
// typing item typed on the keyboard's kana layout (the keys of the JIS kana
// keyboard, を with Shift+0, a wrong key and Backspace), the English one
// on the plain layout and the romaji one on it too (the guides as shown,
// then other spellings, a wrong key and Backspace); the Excel item ended
// with Enter, a file saved in the comprehensive item's desktop folder, the client's message box seen on
// the screen and closed with Enter, and a click on the end screen's button. The answers and typing counts arrive in the answer file
// as typed, the result reaches the exam server with the item's workbook, and
// the client ends with status 0.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "ExamServer.h"
#include "ScreenSupport.h"
#include "TestMachine.h"
#include "content/CryptoUtils.h"
#include "content/ResourcePack.h"

namespace fs = std::filesystem;
using namespace testing_support;

namespace {

constexpr int kStartMs = 90000;  // Chromium starts slowly on a busy machine
constexpr int kStepMs = 30000;

// The page's primary buttons, and the title bar of the client's drawn forms.
constexpr int kPrimary[] = {0x1f, 0x6f, 0xd6};
constexpr int kTitle[] = {0x2b, 0x57, 0x9a};
// Below the page's header, where the buttons are.
constexpr int kBelowHeader = 200;

class DemoScreenTest : public ScreenFixture {
 protected:
  DemoScreenTest() : ScreenFixture(1024, 768) {}

  void SetUp() override {
    ScreenFixture::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    server_ = DemoExamServer(dir_);
    ASSERT_GT(server_->Start(), 0);
    url_ = "http://127.0.0.1:" + std::to_string(server_->port());
    client_copy_ = PrivateClient(dir_ / "bin", url_);
    events_.Watch(dir_ / "uploads", false);
  }
  void TearDown() override {
    client_.reset();
    if (server_) server_->Stop();
    ScreenFixture::TearDown();
  }

  // The answer file of the run, as it is now.
  std::string Answers() {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dir_ / "root", ec), end; !ec && it != end; it.increment(ec))
      if (it->path().filename() == "answer.txt") return ReadAll(it->path());
    return "";
  }
  bool Answered(const std::string& line) { return Answers().find(line + "\r\n") != std::string::npos; }
  // The page's primary button (its lowest one), once it is on the screen.
  Box PrimaryButton() {
    Box box = FindColour(display_->Screenshot(), kPrimary[0], kPrimary[1], kPrimary[2], kBelowHeader);
    // Only the button's own rows: a chosen answer is framed in the same
    // colour above it.
    if (!box.empty()) box.top = std::max(box.top, box.bottom - 40);
    return box;
  }
  bool ClickPrimaryButton() {
    Box button;
    if (!WaitUntil([&] { return !(button = PrimaryButton()).empty(); }, kStepMs)) return false;
    display_->Run({"xdotool", "mousemove", std::to_string(button.right - 20), std::to_string(button.cy()), "click",
                   "1"});
    return true;
  }
  // Enter, then, once the page has set its `sets`th screen, `text` typed as
  // fast as xdotool types, until the answer file holds `answer`.
  testing::AssertionResult EnterAndType(int sets, const std::string& text, const std::string& answer) {
    Keys({"Return"});
    if (!WaitUntil([&] { return SetCount(sets); }, kStepMs))
      return testing::AssertionFailure() << "screen " << sets << " was not set; " << Failure();
    display_->Run({"xdotool", "type", text});
    if (!WaitUntil([&] { return Answered(answer); }, kStepMs))
      return testing::AssertionFailure() << "no " << answer << " in " << Answers() << Failure();
    return testing::AssertionSuccess();
  }
  bool MessageBoxShown() { return CountColour(display_->Screenshot(), kTitle[0], kTitle[1], kTitle[2]) > 300; }
  bool SetCount(int n) {
    size_t count = 0;
    std::string log = Log();
    for (size_t at = 0; (at = log.find("]set end", at)) != std::string::npos; ++at) ++count;
    return static_cast<int>(count) >= n;
  }

  std::unique_ptr<ExamServer> server_;
  std::string url_;
  fs::path client_copy_;
};

TEST_P(DemoScreenTest, APersonTakesTheDemoWithKeyboardAndMouse) {
  StartProgram({client_copy_.string(), "--browser=chromium", "-d", url_ + "/demo.dat", "-p", (dir_ / "root").string(),
                "-c", "155F544653584566"});
  // The start screen (its screen set once the code is shown), started with
  // a click on its button.
  ASSERT_TRUE(WaitUntil([&] { return SetCount(1) || client_->Ended(); }, kStartMs)) << Failure();
  ASSERT_FALSE(client_->Ended()) << Failure();
  ASSERT_TRUE(ClickPrimaryButton()) << "no start button on the screen; " << Failure();

  // The choices with the number keys; Enter goes on.
  ASSERT_TRUE(WaitUntil([&] { return SetCount(2); }, kStepMs)) << Failure();
  Keys({"2"});
  ASSERT_TRUE(WaitUntil([&] { return Answered("q1=SUM"); }, kStepMs)) << Answers() << Failure();
  Keys({"Return", "3"});
  ASSERT_TRUE(WaitUntil([&] { return Answered("q2=転送"); }, kStepMs)) << Answers() << Failure();
  Keys({"Return", "3"});
  ASSERT_TRUE(WaitUntil([&] { return Answered("q3=1,000 バイト"); }, kStepMs)) << Answers() << Failure();
  // The short answers typed fast: every character arrives, in order.
  ASSERT_TRUE(EnterAndType(5, "=SUM(A1:A5)", "q4==SUM(A1:A5)"));
  ASSERT_TRUE(EnterAndType(6, "Excel", "q5=Excel"));

  // The kana item, once its first question is shown (the "typingmode" set,
  // then the screen), typed on the kana layout: each key gives its kana, the
  // marks are keys of their own and を is Shift+0.
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return SetCount(8); }, kStepMs)) << Failure();
  display_->Run({"setxkbmap", "-layout", "jp", "-variant", "kana"});
  Keys({"kana_NI", "kana_HO", "kana_N", "kana_NO", "kana_HA", "kana_RU", "kana_HA",
        "kana_A", "BackSpace",  // a wrong key, and Backspace, which reopens nothing
        "kana_SA", "kana_KU", "kana_RA", "kana_KA", "voicedsound", "kana_KI", "kana_RE", "kana_I", "kana_TE",
        "voicedsound", "kana_SU", "kana_fullstop"});
  Keys({"kana_A", "kana_TA", "kana_RA", "kana_SHI", "kana_I", "kana_HA", "semivoicedsound", "kana_N", "kana_WO",
        "kana_KA", "kana_U", "kana_fullstop"});
  ASSERT_TRUE(WaitUntil([&] { return Answered("t6=28"); }, kStepMs)) << Answers() << Failure();
  // The English item on the plain layout, typed fast; x is wrong.
  display_->Run({"setxkbmap", "-layout", "us"});
  ASSERT_TRUE(EnterAndType(11, "Practixce makes perfect.Save your work often.", "t7=44"));

  // The romaji item: its first three lines with the guides as shown, the
  // last, with the same kinds of syllables, in other spellings (しゃ as si
  // and lya, し as si, ちゅ as tyu) and a wrong key taken back with
  // Backspace. At a person's pace: a doubled letter typed by xdotool at its
  // own speed can reach the browser as one key.
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return SetCount(14); }, kStepMs)) << Failure();
  display_->Run({"xdotool", "type", "--delay", "120", "shashinwototta.genninhachuuibusokudeshita.honnyadepann"});
  display_->Run({"xdotool", "type", "--delay", "120", "silyasinnnotyuumq"});
  Keys({"BackSpace"});
  display_->Run({"xdotool", "type", "--delay", "120", "monn."});
  ASSERT_TRUE(WaitUntil([&] { return Answered("t8=42"); }, kStepMs)) << Answers() << Failure();

  // The Excel item opens; Enter ends and marks it and opens the Word item,
  // its member list linked and its document watched; Enter ends and marks
  // that too and opens the comprehensive item, whose folders appear on the
  // desktop; the person
  // saves a file into the result folder; Enter ends the exam, asking first
  // in the client's message box, drawn on the screen; a real Enter takes
  // its default button.
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return SetCount(16); }, kStepMs)) << Failure();
  ASSERT_TRUE(LogHas("TPracticalExcel.Start(I): Excelの起動")) << Failure();
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return SetCount(17); }, kStepMs)) << Failure();
  ASSERT_TRUE(LogHas("TPracticalWord.Start(I): Mdbがフォルダ内にあるのでリンクする")) << Failure();
  ASSERT_TRUE(LogHas("Cmd_appwatch(I): アプリケーション監視開始")) << Failure();
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return SetCount(18); }, kStepMs)) << Failure();
  EXPECT_TRUE(fs::exists(Desktop() / "総合実技課題" / "sales.csv"));
  std::ofstream(Desktop() / "総合実技結果" / "invitation.txt", std::ios::binary) << "invitation";
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return LogHas("Cmd_msgbox(I): MsgForm.ShowModal"); }, kStepMs)) << Failure();
  ASSERT_TRUE(WaitUntil([&] { return MessageBoxShown(); }, kStepMs)) << "no message box on the screen; " << Failure();
  Keys({"Return"});
  ASSERT_TRUE(WaitUntil([&] { return LogHas("msgbox end(I): Result:=1"); }, kStepMs)) << Failure();

  // The end screen once the result is sent; its button ends the client.
  fs::path upload = dir_ / "uploads" / "upload-1.dat";
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(upload); }, kStepMs)) << Failure();
  ASSERT_TRUE(ClickPrimaryButton()) << "no end button on the screen; " << Failure();
  ASSERT_TRUE(WaitUntil([&] { return client_->Ended(); }, kStepMs)) << Failure();
  EXPECT_EQ(client_->status(), 0) << Failure();
  ExpectNoBrowserFolderLeft();

  TestMachine tm;  // the pack reader's file access
  // The untouched documents, marked: no task done.
  EXPECT_EQ(FileInUpload(upload, "answer.txt"), std::string(kDemoAnswers) +
                                                    "x9={\"b6\":false, \"b7\":false}\r\n"
                                                    "x10={\"title\":false, \"name\":false}\r\n");
  // The documents were left as they opened: the answers are the questions' bytes,
  // and the letter's member list went with it.
  EXPECT_EQ(FileInUpload(upload, "X01.xlsx"), DemoItemFile("X01/X01.xlsx"));
  EXPECT_EQ(FileInUpload(upload, "W01.docx"), DemoItemFile("W01/W01.docx"));
  EXPECT_EQ(FileInUpload(upload, "tmp.mdb"), DemoItemFile("W01/W01.mdb"));
  // The saved file went into the result; the desktop folders are gone.
  EXPECT_EQ(FileInUpload(upload, "invitation.txt"), "invitation");
  EXPECT_FALSE(fs::exists(Desktop() / "総合実技結果"));
  EXPECT_FALSE(fs::exists(Desktop() / "総合実技課題"));
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, DemoScreenTest, testing::Values("none", "openbox"),
                         [](const auto& info) { return std::string(info.param); });

}  // namespace
