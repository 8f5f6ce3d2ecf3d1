// The document watch against the stand-in Office: one Check is one tick.
#include <fstream>

#include "platform/Machine.h"
#include "platform/Processes.h"
#include "practical/DocumentWatch.h"
#include "practical/PracticalFixture.h"
#include "practical/PracticalPPT.h"
#include "practical/PracticalWord.h"

using platform::OfficeApp;

namespace {

// Fixture that starts one Office driver at a time on item Q1; the Word and PowerPoint question
// files are added to the resources here.
class DocumentWatchTest : public testing_support::PracticalFixture {
 protected:
  void SetUp() override {
    PracticalFixture::SetUp();
    HttpResources->Put("item/Q1/Q1.docx", "question");
    HttpResources->Put("item/Q1/Q1.pptx", "question");
  }
  void TearDown() override {
    driver_.reset();
    PracticalFixture::TearDown();
  }
  // Starts the item's driver of `app` ("word", "excel", "power").
  TPractical& Start(OfficeApp app) {
    // Every driver is booted with release "2016" and 0 as its third argument.
    switch (app) {
      case OfficeApp::Word: Boot(std::make_unique<TPracticalWord>(owner_, "2016", 0)); break;
      case OfficeApp::Excel: Boot(std::make_unique<TPracticalExcel>(owner_, "2016", 0)); break;
      case OfficeApp::PowerPoint: Boot(std::make_unique<TPracticalPPT>(owner_, "2016", 0)); break;
    }
    return *driver_;
  }
  template <class T>
  void Boot(std::unique_ptr<T> driver) {
    // Start prepares and launches item Q1 and Catch attaches to the running application; a failure
    // marks the test failed, but the driver is stored anyway.
    EXPECT_TRUE(driver->Start("Q1"));
    EXPECT_TRUE(driver->Catch());
    driver_ = std::move(driver);
  }
  // The candidate opens another document of the same kind.
  void OpenOther(OfficeApp app) {
    // The other document goes into the work folder with the driver's own extension, so it is of
    // the same kind as the answer.
    std::string other = Exam->WorkFolder + "/other" + driver_->FExtension;
    std::ofstream(other) << "other";
    office().Open(app, other);
  }

  TDocumentWatch watch_;
  std::unique_ptr<TPractical> driver_;
};

TEST_F(DocumentWatchTest, ASecondDocumentIsClosedWithinOneTick) {
  for (OfficeApp app : {OfficeApp::Word, OfficeApp::Excel, OfficeApp::PowerPoint}) {
    SCOPED_TRACE(static_cast<int>(app));
    TPractical& driver = Start(app);
    OpenOther(app);
    // The edit leaves the second document unsaved, which checks that the watch closes it without
    // asking the candidate.
    office().Edit(app, " unsaved");  // closed without a question
    ASSERT_EQ(office().State(app).documents.size(), 2u);
    // One tick closes the extra document and leaves the answer active; a second tick then changes
    // nothing.
    EXPECT_TRUE(watch_.Check(driver));
    auto state = office().State(app);
    ASSERT_EQ(state.documents.size(), 1u);
    // The application is mapped to the name the commands use: "word", "excel" or "power".
    EXPECT_EQ(GetActiveDocumentName(app == OfficeApp::Word ? "word" : app == OfficeApp::Excel ? "excel" : "power"),
              driver.AnswerFile());
    EXPECT_TRUE(watch_.Check(driver));  // the answer alone stays open
    EXPECT_EQ(office().State(app).documents.size(), 1u);
    // Quitting as the candidate clears this application before the next loop pass starts another
    // one.
    office().QuitAsCandidate(app);
  }
}

TEST_F(DocumentWatchTest, TheWatchEndsWhenTheAnswerIsClosedOrTheApplicationGone) {
  struct Case {
    OfficeApp app;
    // Excel and PowerPoint are checked with only the answer closed; all three are also checked
    // with the application killed, and each case makes Check answer false.
    bool close_only;  // the candidate closes the document, the application stays
  } cases[] = {{OfficeApp::Excel, true},  {OfficeApp::PowerPoint, true}, {OfficeApp::Word, false},
               {OfficeApp::Excel, false}, {OfficeApp::PowerPoint, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.app));
    TPractical& driver = Start(c.app);
    if (c.close_only)
      office().CloseDocument(c.app);
    else
      office().Kill(c.app);
    EXPECT_FALSE(watch_.Check(driver));
    // After a close-only case the application still runs, so it is quit here before the next case
    // starts.
    if (c.close_only) office().QuitAsCandidate(c.app);
  }
}

TEST_F(DocumentWatchTest, AnUnansweringServerWithItsProcessEndsTheWatchAfterItsLimit) {
  // Word allows 5 ticks and PowerPoint 10 while a process of that name runs but its server does
  // not answer.
  std::pair<OfficeApp, int> cases[] = {{OfficeApp::Word, 5}, {OfficeApp::PowerPoint, 10}};
  for (auto [app, limit] : cases) {
    SCOPED_TRACE(limit);
    TPractical& driver = Start(app);
    office().Kill(app);
    // A process of that name still runs, its server no longer answers.
    tm_->machine().processes().AddSimulated(driver.FAppExeName, "C:\\Office16\\" + driver.FAppExeName);
    // Check stays true through each tick up to the limit, turns false on the next one, and
    // UnavailableCount is 0 again afterwards.
    for (int tick = 1; tick <= limit; ++tick) EXPECT_TRUE(watch_.Check(driver)) << tick;
    EXPECT_FALSE(watch_.Check(driver));
    EXPECT_EQ(watch_.UnavailableCount(), 0);
  }
}

TEST_F(DocumentWatchTest, ExcelMinimisedIsRestoredAndASlideShowIsClosed) {
  TPractical& excel = Start(OfficeApp::Excel);
  platform::Hwnd window = desktop().FindWindow(std::string("XLMAIN"));
  // A minimised Excel window is back in the Normal state after a single tick.
  desktop().ShowWindow(window, platform::SW_SHOWMINIMIZED);
  EXPECT_TRUE(watch_.Check(excel));
  EXPECT_EQ(desktop().GetShowState(window), platform::ShowState::Normal);
  office().QuitAsCandidate(OfficeApp::Excel);

  TPractical& power = Start(OfficeApp::PowerPoint);
  office().SetSlideShow(OfficeApp::PowerPoint, true);
  EXPECT_TRUE(watch_.Check(power));  // 0x800A1098 while the show runs
  // The slide show ends only once posted messages are pumped, so the state is read after
  // ProcessMessages.
  tm_->machine().loop().ProcessMessages();
  EXPECT_FALSE(office().State(OfficeApp::PowerPoint).slide_show);
  EXPECT_TRUE(watch_.Check(power));
}

TEST_F(DocumentWatchTest, TheOpenAndSaveAsDialogsAreClosed) {
  TPractical& power = Start(OfficeApp::PowerPoint);
  // Two dialogs are closed by their titles, while a third of the same class with another title
  // stays open.
  platform::Hwnd open = office().OpenDialog(OfficeApp::PowerPoint, "#32770", "ファイルを開く", false);
  platform::Hwnd save = office().OpenDialog(OfficeApp::PowerPoint, "#32770", "名前を付けて保存", false);
  platform::Hwnd other = office().OpenDialog(OfficeApp::PowerPoint, "#32770", "印刷", false);
  EXPECT_TRUE(watch_.Check(power));
  // As with the slide show, the dialogs close only when the posted messages run.
  tm_->machine().loop().ProcessMessages();
  EXPECT_FALSE(desktop().IsWindow(open));
  EXPECT_FALSE(desktop().IsWindow(save));
  EXPECT_TRUE(desktop().IsWindow(other));
}

}  // namespace
