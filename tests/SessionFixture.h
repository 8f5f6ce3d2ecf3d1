#pragma once
// Test support: the client as the main block sets it up, without the
// start-up steps: the singletons on a test machine, the main window, the
// exam session hooked into it, a small exam program in the virtual site;
// the main window shown with its start page loaded and the page holding the
// keyboard focus. Step helpers press keys, run the clock and call commands.

#include <string>
#include <vector>

#include "SystemFixture.h"
#include "platform/Browser.h"
#include "platform/Desktop.h"

namespace testing_support {

class SessionFixture : public SystemFixture {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Replaces the session with a new one (debug mode or not).
  void NewSession(bool debug);

  platform::Desktop& desktop() { return tm_->machine().desktop(); }
  platform::MessageLoop& loop() { return tm_->machine().loop(); }
  // The main window's page.
  platform::HeadlessBrowser& Page();
  // The page's scripts since the page was shown.
  std::vector<std::string> Scripts();
  // The key-downs (virtual keys) and characters that reached the page.
  std::vector<int> PageKeyDowns();
  std::vector<int> PageChars();

  // Input, each delivered before it returns.
  void Down(int vk);
  void Up(int vk);
  void Press(int vk);
  // Keys held down together, then released in reverse order.
  void Chord(std::initializer_list<int> keys);
  // Runs the loop for `ms` milliseconds of the virtual clock.
  void Advance(uint32_t ms);
  // Runs a command as the page's request would, returning its reply.
  std::string Command(const std::string& name, std::vector<std::string> params = {});

  std::string root_;  // working-folder root ("-p")
  std::string site_;  // the exam program (a folder)
};

}  // namespace testing_support
