#include "platform/Shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "EventWaits.h"
#include "TestMachine.h"

namespace {

// What the shell wrote into the pipe so far.
std::string Drain(int fd) {
  std::string text;
  char buf[256];
  ssize_t n;
  while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  return text;
}

TEST(ShellTest, ErrorDialogsAreEchoedAsOneLineEachWhileAsked) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
  platform::Shell shell(nullptr, nlohmann::json::object());  // no folders asked
  shell.EchoErrorsTo(fds[1], "tessera: ");
  shell.MessageDialog("プログラム読込\r\n詳細：/srv/exam.dat: not found", "エラー", platform::DialogKind::Error);
  shell.MessageDialog("a reply", "", platform::DialogKind::Information);
  shell.MessageDialog("two\nlines", "エラー", platform::DialogKind::Error);
  EXPECT_EQ(Drain(fds[0]), "tessera: プログラム読込 詳細：/srv/exam.dat: not found\ntessera: two lines\n");
  shell.EchoErrorsTo(-1, "");
  shell.MessageDialog("unseen", "エラー", platform::DialogKind::Error);
  EXPECT_EQ(Drain(fds[0]), "");
  EXPECT_EQ(shell.dialogs().size(), 4u);  // echoed or not, every dialog was shown
  close(fds[0]);
  close(fds[1]);
}

// The desktop's opener gets the URL as one argument, however it is written,
// while the command goes on at once; a name the opener would take for an
// option is refused. The opener here is a script of the test's own, found
// first on the path.
TEST(ShellTest, OpeningOnTheDesktopHandsTheFileToTheOpenerUnchanged) {
  testing_support::TempDir dir;
  std::string out = dir.str() + "/opened.txt";
  dir.Write("bin/xdg-open", "#!/bin/sh\nprintf '%s' \"$1\" > " + out + ".part && mv " + out + ".part " + out + "\n");
  ASSERT_EQ(chmod((dir.str() + "/bin/xdg-open").c_str(), 0755), 0);
  std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", (dir.str() + "/bin:" + path).c_str(), 1);
  platform::Shell shell(nullptr, nlohmann::json::object());
  shell.OpenOnDesktop(true);
  const std::string url = "http://127.0.0.1/a b?x=1&y=$HOME;`true`";
  bool started = shell.ShellExecute("open", url, 1);
  bool refused = !shell.ShellExecute("open", "--help", 1);
  setenv("PATH", path.c_str(), 1);
  EXPECT_TRUE(started);
  EXPECT_TRUE(refused);
  ASSERT_TRUE(testing_support::WaitFileExists(out, 20000));
  EXPECT_EQ(testing_support::ReadFile(out), url);
  ASSERT_EQ(shell.opened().size(), 2u);
  EXPECT_TRUE(shell.opened()[0].launched);
  EXPECT_FALSE(shell.opened()[1].launched);
}

}  // namespace
