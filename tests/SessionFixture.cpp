/*
 * Brings up a full client session on the test machine for each test and takes it down again. SetUp
 * loads the task-switch library, writes a one-page site, creates the main window and then a
 * session given that window's handle. It then loads the site, shows the window and clears the
 * script log. TearDown deletes the session before the window. The input helpers feed the desktop
 * and pump the loop, so each event is handled before they return.
 */
#include "SessionFixture.h"

#include <filesystem>

#include "app/BaseForm.h"
#include "commands/CommandControl.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"

namespace fs = std::filesystem;

namespace testing_support {

void SessionFixture::SetUp() {
  SystemFixture::SetUp();
  tm_->machine().task_switch().Load(TESSERA_BINARY_DIR);
  root_ = tm_->temp().str() + "/root";
  site_ = tm_->temp().str() + "/site";
  tm_->temp().Write("site/index.html", "<html>exam</html>");
  MainForm = new TBaseForm();
  // The session takes MainForm's handle, so the window has to exist first.
  NewSession(false);
  HttpResources->LoadFromFolder(site_);
  MainForm->Show();
  loop().ProcessMessages();
  // Cleared after the first messages have run, so Scripts holds only what the test itself causes.
  Page().ClearScripts();
}

void SessionFixture::TearDown() {
  delete Exam;
  Exam = nullptr;
  delete MainForm;
  MainForm = nullptr;
  tm_->machine().task_switch().EnableTaskSwitch(0);
  SystemFixture::TearDown();
}

void SessionFixture::NewSession(bool debug) {
  delete Exam;
  // The old session is deleted before its replacement is built.
  Exam = new TExam(1, site_, "q", root_, debug, MainForm->handle());
  for (const std::string& folder : {Exam->ResultFolder, Exam->WorkFolder, Exam->TempFolder})
    fs::create_directories(folder);
}

platform::HeadlessBrowser& SessionFixture::Page() {
  return dynamic_cast<platform::HeadlessBrowser&>(MainForm->WebBrowser.browser());
}

std::vector<std::string> SessionFixture::Scripts() { return Page().scripts(); }

std::vector<int> SessionFixture::PageKeyDowns() {
  std::vector<int> keys;
  for (const auto& m : Page().page_input())
    if (m.message == platform::WM_KEYDOWN) keys.push_back(static_cast<int>(m.wparam));
  return keys;
}

std::vector<int> SessionFixture::PageChars() {
  std::vector<int> chars;
  for (const auto& m : Page().page_input())
    if (m.message == platform::WM_CHAR) chars.push_back(static_cast<int>(m.wparam));
  return chars;
}

void SessionFixture::Down(int vk) {
  desktop().KeyDown(vk);
  loop().ProcessMessages();
}

void SessionFixture::Up(int vk) {
  desktop().KeyUp(vk);
  loop().ProcessMessages();
}

void SessionFixture::Press(int vk) {
  Down(vk);
  Up(vk);
}

void SessionFixture::Chord(std::initializer_list<int> keys) {
  for (int vk : keys) Down(vk);
  // For {Ctrl, Shift, Tab}: down Ctrl, Shift, Tab, then up Tab, Shift, Ctrl.
  for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) Up(*it);
}

void SessionFixture::Advance(uint32_t ms) { loop().RunFor(ms); }

std::string SessionFixture::Command(const std::string& name, std::vector<std::string> params) {
  std::string reply;
  CommandController->Execute(name, TParamList(std::move(params)), reply);
  return reply;
}

}  // namespace testing_support
