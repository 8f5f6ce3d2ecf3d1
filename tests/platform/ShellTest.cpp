#include "platform/Shell.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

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

}  // namespace
