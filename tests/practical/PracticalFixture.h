#pragma once
// An exam session with one Excel item installed ("item/Q1/Q1.xlsx" and its
// judge script), the client's main window on the desktop and a helper to
// start the item's driver as `appopen` does. The candidate acts through the
// office suite's controls.

#include <filesystem>
#include <memory>
#include <string>

#include "commands/ExamSessionFixture.h"
#include "content/HttpResource.h"
#include "platform/Desktop.h"
#include "platform/office/OfficeSuite.h"
#include "practical/PracticalExcel.h"

namespace testing_support {

class PracticalFixture : public ExamSessionFixture {
 protected:
  void SetUp() override {
    ExamSessionFixture::SetUp();
    HttpResources->Put("item/Q1/Q1.xlsx", "question");
    HttpResources->Put("item/Q1/Q1.vbs", "judge");
    platform::WindowSpec spec;
    spec.class_name = "TMainForm";
    spec.title = "exam";
    spec.style = platform::WS_OVERLAPPED | platform::WS_VISIBLE;
    spec.rect = {0, 0, 512, 768};
    owner_ = desktop().CreateWindow(spec);
  }
  void TearDown() override {
    excel_.reset();
    HttpResources->Clear("");
    ExamSessionFixture::TearDown();
  }

  platform::Desktop& desktop() { return tm_->machine().desktop(); }
  platform::OfficeControls& office() { return tm_->machine().office().controls(); }
  platform::OfficeInstanceState ExcelState() { return office().State(platform::OfficeApp::Excel); }
  bool ExcelRuns() { return desktop().FindWindow(std::string("XLMAIN")) != 0; }

  // Creates the driver and runs Start and Catch; both must succeed.
  TPracticalExcel& StartExcel(const std::string& version = "2016") {
    excel_ = std::make_unique<TPracticalExcel>(owner_, version, 0);
    EXPECT_TRUE(excel_->Start("Q1"));
    EXPECT_TRUE(excel_->Catch());
    return *excel_;
  }
  std::string Status() {
    std::string result;
    excel_->SavedStatus("excel", result);
    return result;
  }
  std::string WorkFile() const { return Exam->WorkFolder + "/a.xlsx"; }
  std::string ResultFile() const { return Exam->ResultFolder + "/Q1.xlsx"; }

  platform::Hwnd owner_ = 0;
  std::unique_ptr<TPracticalExcel> excel_;
};

}  // namespace testing_support
