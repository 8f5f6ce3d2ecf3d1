#include "app/BackGroundForm.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "SessionFixture.h"
#include "app/BaseForm.h"
#include "exam/Exam.h"
#include "windows/MessageBoxForm.h"

using namespace platform;
using testing_support::ProfileWith;
using testing_support::SessionFixture;

namespace {

constexpr int kF2 = VK_F1 + 1;
constexpr int kF3 = VK_F1 + 2;

// A test name from a case's description.
std::string CaseName(const std::string& what) {
  std::string name;
  for (char ch : what) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
  return name;
}

std::string Mode(int n) { return "if (cmd != null) cmd(\"mode\"," + std::to_string(n) + ")"; }

class BackGroundFormTest : public SessionFixture {
 protected:
  TBackGroundForm& Cover() {
    EXPECT_NE(BackGroundForm, nullptr);
    return *BackGroundForm;
  }
  int Logged(const std::string& message) {
    auto m = LogMessages();
    return static_cast<int>(std::count(m.begin(), m.end(), message));
  }
  // Holds `held` in order, then lets them go in reverse order.
  void Hold(const std::vector<int>& held) {
    for (int vk : held) Down(vk);
    for (auto it = held.rbegin(); it != held.rend(); ++it) Up(*it);
  }
};

TEST_F(BackGroundFormTest, TheFirstShowPlacesTheCoverInTheDesktopBehindEveryWindow) {
  TBackGroundForm& cover = Cover();
  Hwnd progman = desktop().FindWindow(std::string("Progman"));
  EXPECT_EQ(desktop().GetParent(cover.handle()), progman);
  EXPECT_EQ(TBackGroundForm::DesktopHost, progman);
  EXPECT_TRUE(cover.visible());
  EXPECT_EQ(desktop().GetWindowRect(cover.handle()), (Rect{0, 0, 1920, 1080}));
  EXPECT_EQ(cover.color(), TBackGroundForm::kDesignedColor);
  EXPECT_EQ(cover.caption(), "BackGround");
  EXPECT_EQ(cover.border_style(), BorderStyle::None);
  for (Control* c : cover.controls()) EXPECT_FALSE(c->visible()) << c->name();
  // The main window keeps the front and the keyboard.
  EXPECT_EQ(desktop().GetForegroundWindow(), MainForm->handle());
  EXPECT_EQ(desktop().GetFocus(), Page().ServerWindow());
  // The exam run's sweep minimises every other window, but the desktop
  // itself stays, and the cover with it.
  desktop().ShowWindow(progman, SW_MINIMIZE);
  EXPECT_EQ(desktop().GetWindowRect(cover.handle()), (Rect{0, 0, 1920, 1080}));
  // A later show makes no second cover.
  EXPECT_EQ(MainForm->CoverWindow(true), static_cast<TCoverWindow*>(&cover));
}

// Which of the desktop's windows hosts the cover, and its colour there.
struct HostCase {
  const char* what;
  std::string windows;  // the profile's desktop windows
  const char* host_class;
  Color color;
};

class CoverHostTest : public BackGroundFormTest, public ::testing::WithParamInterface<HostCase> {
 protected:
  MachineProfile Profile() override {
    return ProfileWith({{"desktop", {{"windows", nlohmann::json::parse(GetParam().windows)}}}});
  }
};

TEST_P(CoverHostTest, Host) {
  const HostCase& c = GetParam();
  Hwnd host = desktop().GetParent(Cover().handle());
  ASSERT_NE(host, 0u);
  EXPECT_EQ(desktop().GetClassName(host), c.host_class);
  EXPECT_EQ(Cover().color(), c.color);
}

const char kView[] = R"({"class": "SHELLDLL_DefView", "title": "", "rect": [0, 0, 1600, 900]})";

INSTANTIATE_TEST_SUITE_P(
    Desktops, CoverHostTest,
    ::testing::Values(
        HostCase{"the program manager", R"([{"class": "Progman", "title": "Program Manager", "rect": [0, 0, 1920, 1080],
                  "children": [{"class": "SHELLDLL_DefView", "title": "", "rect": [0, 0, 1920, 1080]}]}])",
                 "Progman", TBackGroundForm::kDesignedColor},
        // With a slide-show wallpaper the icon view moves into a WorkerW.
        HostCase{"a worker window before the program manager",
                 (std::string(R"([{"class": "WorkerW", "title": "", "rect": [0, 0, 1920, 1080], "children": [)") +
                  kView + R"(]}, {"class": "Progman", "title": "Program Manager", "rect": [0, 0, 1920, 1080]}])"),
                 "WorkerW", Rgb(240, 240, 240)},
        HostCase{"a renamed program manager",
                 (std::string(R"([{"class": "Progman", "title": "", "rect": [0, 0, 1920, 1080], "children": [)") +
                  kView + "]}]"),
                 "Progman", Rgb(240, 240, 240)}),
    [](const auto& info) { return CaseName(info.param.what); });

// The administrator keys: which window has the keyboard, the keys held in
// order, and the "mode" events the page gets.
struct AdminKeyCase {
  const char* what;
  bool message_box_focused;
  std::vector<int> held;
  std::vector<std::string> scripts;
};

class AdminKeyTest : public BackGroundFormTest, public ::testing::WithParamInterface<AdminKeyCase> {};

TEST_P(AdminKeyTest, Keys) {
  const AdminKeyCase& c = GetParam();
  std::unique_ptr<TMessageBoxForm> box;
  if (c.message_box_focused) {
    box = std::make_unique<TMessageBoxForm>(MainForm->handle());
    box->SetMessageInfo({"確認", "Q保存しますか", "はい", "いいえ"});
    box->Show();
    ASSERT_EQ(desktop().GetRoot(desktop().GetFocus()), box->handle());
  }
  Hold(c.held);
  EXPECT_EQ(Scripts(), c.scripts);
  int cover_lines = Logged("TBackGroundForm:管理者モードコマンドを受け取りました");
  EXPECT_EQ(cover_lines, c.scripts.empty() ? 0 : 1);
}

INSTANTIATE_TEST_SUITE_P(
    Focus, AdminKeyTest,
    ::testing::Values(
        AdminKeyCase{"message box Ctrl+Shift+F2", true, {VK_CONTROL, VK_SHIFT, kF2}, {Mode(2)}},
        // The page's own filter answers as well.
        AdminKeyCase{"page Ctrl+Shift+F2", false, {VK_CONTROL, VK_SHIFT, kF2}, {Mode(2), Mode(2)}},
        // The last key-down (Ctrl) finds F1 and F3 held: the lowest wins.
        AdminKeyCase{"message box F3 F1 held", true, {kF3, VK_F1, VK_SHIFT, VK_CONTROL}, {Mode(1)}},
        AdminKeyCase{"message box Shift+F2 alone", true, {VK_SHIFT, kF2}, {}},
        AdminKeyCase{"message box Ctrl+Shift+F5", true, {VK_CONTROL, VK_SHIFT, VK_F5}, {Mode(5)}}),
    [](const auto& info) { return CaseName(info.param.what); });

TEST_F(BackGroundFormTest, AltF4OnTheCoverIsRefusedAndReachesNoOtherWindow) {
  TBackGroundForm& cover = Cover();
  Hwnd progman = TBackGroundForm::DesktopHost;
  desktop().SetFocus(cover.handle());
  Down(VK_MENU);
  Press(VK_F4);
  Up(VK_MENU);
  EXPECT_TRUE(cover.visible());
  EXPECT_TRUE(desktop().IsWindow(progman));
  EXPECT_TRUE(MainForm->visible());
  // Any other close closes it (it is hidden, ready to be shown again).
  desktop().SendMessage(cover.handle(), WM_CLOSE);
  EXPECT_FALSE(cover.visible());
}

TEST_F(BackGroundFormTest, CloseShowsTheTaskBar) {
  Hwnd tray = desktop().FindWindow(std::string("Shell_TrayWnd"));
  desktop().ShowWindow(tray, SW_HIDE);
  Cover().Button1.Click();
  EXPECT_TRUE(desktop().IsWindowVisible(tray));
}

TEST_F(BackGroundFormTest, InformationMovesWordShowsTheSizeAndStartsInfo) {
  WindowSpec word;
  word.class_name = "OpusApp";
  word.style = WS_VISIBLE | WS_CAPTION;
  word.rect = Rect{300, 200, 1100, 800};
  Hwnd opus = desktop().CreateWindow(word);
  auto& shell = tm_->machine().shell();

  // No "Info.exe" beside the program: the candidate is told.
  Cover().Button2.Click();
  EXPECT_EQ(desktop().GetWindowRect(opus), (Rect{0, 0, 540, 570}));
  ASSERT_EQ(shell.dialogs().size(), 3u);
  EXPECT_EQ(shell.dialogs()[0].text, std::to_string(MainForm->width()));
  EXPECT_EQ(shell.dialogs()[1].text, std::to_string(MainForm->height()));
  EXPECT_EQ(shell.dialogs()[2].text, "実行ファイルが起動できませんでした。");

  // With the program there, it starts without a word.
  std::string info = tm_->system().program_folder + "/Info.exe";
  std::ofstream(info) << "#!/bin/sh\nexit 0\n";
  ASSERT_EQ(chmod(info.c_str(), 0755), 0);
  Cover().Button2.Click();
  EXPECT_EQ(shell.dialogs().size(), 5u);
}

TEST(BackGroundFormUnshown, ACoverMadeBesideTheApplicationListStaysHidden) {
  testing_support::TestMachine tm;
  TBackGroundForm cover;
  EXPECT_EQ(BackGroundForm, &cover);
  EXPECT_FALSE(cover.visible());
  // Not placed: it fills the work area.
  Desktop& desktop = tm.machine().desktop();
  EXPECT_EQ(desktop.GetParent(cover.handle()), 0u);
  EXPECT_EQ(desktop.GetWindowRect(cover.handle()), desktop.WorkArea());
}

}  // namespace
