#pragma once
// An exam session on the test machine, as the start-up leaves it: working
// folders made, the log open in the session's log folder, recovery done.
// Commands run through the controller as the page's requests do.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "commands/CommandControl.h"
#include "commands/StorageCommands.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/FormDescription.h"

namespace testing_support {

class ExamSessionFixture : public SystemFixture {
 protected:
  void SetUp() override {
    SystemFixture::SetUp();
    root_ = tm_->temp().str() + "/root";
    Restart();
  }
  void TearDown() override {
    Exam = nullptr;
    exam_.reset();
    SessionId.clear();
    SystemFixture::TearDown();
  }

  // Starts a new session on the same folders, as a new run of the program
  // after the last one ended without its exit work (a crash); `lockdown` is
  // the run mode (0 viewer mode, 1 an exam run).
  TExam& Restart(int lockdown = 0) {
    Exam = nullptr;
    exam_.reset();
    exam_ = std::make_unique<TExam>(lockdown, "q", "q", root_, true);
    Exam = exam_.get();
    for (auto* folder : {&Exam->ResultFolder, &Exam->WorkFolder, &Exam->TempFolder, &Exam->LogFolder,
                         &Exam->HistoryFolder})
      std::filesystem::create_directories(*folder);
    Log->Close();
    Log->Open(Exam->LogFolder + "/", "log");
    EXPECT_EQ(Exam->Recover(), 0);
    return *Exam;
  }

  std::string Run(const std::string& name, std::vector<std::string> params = {}) {
    std::string reply;
    CommandController->Execute(name, TParamList(std::move(params)), reply);
    return reply;
  }

  // Runs the command while the candidate clicks `button` of the message box
  // that it shows; `shown` receives the box as it appeared (empty when none).
  std::string RunClicking(const std::string& name, std::vector<std::string> params, nlohmann::ordered_json& shown,
                          const std::string& button = "Button1") {
    auto& machine = tm_->machine();
    machine.loop().Post([&machine, &shown, button] {
      platform::Hwnd box = machine.desktop().FindWindow(std::string("TMessageBoxForm"), std::nullopt);
      platform::Form* form = platform::Form::FromHandle(box);
      if (!form) return;
      shown = platform::DescribeForm(*form);
      platform::Point at;
      platform::Hwnd target = form->FindControl(button)->ClickTarget(&at);
      machine.desktop().Click(target, at);
    });
    return Run(name, std::move(params));
  }

  std::string root_;
  std::unique_ptr<TExam> exam_;
};

}  // namespace testing_support
