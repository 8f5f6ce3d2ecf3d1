#pragma once
// The office suite backend "libreoffice": "Word.Application",
// "Excel.Application" and "PowerPoint.Application" served by the real
// office suite (see LibreOfficeInstance), for the applications the
// machine's registry installs. Each CreateOleObject starts a private suite
// process; the test controls act on it as the candidate's hands would
// (through the suite's own interfaces) or end it as a crash would.
// The print preview is entered and left through the suite's own commands;
// a dialog is the suite's own format dialog (with a display only). Slide
// shows and a busy server cannot be made to order in the real suite: those
// controls raise std::runtime_error.
//
// Ownership: owns the running instances; ending the suite ends their
// processes.
//
// Thread: user-interface thread only; a process ended on another thread is
// handled on the loop.

#include <memory>
#include <vector>

#include "platform/office/LibreOfficeInstance.h"
#include "platform/office/OfficeInstances.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/OfficeSuite.h"

namespace platform {

class LibreOfficeSuite : public OfficeSuite, private OfficeControls {
 public:
  LibreOfficeSuite(OfficeSetup setup, const OfficeHost& host);
  ~LibreOfficeSuite() override;

  bool Installed(OfficeApp app) const override { return setup_.app(app).installed; }
  bool HoldsFile(const std::string& path) const override;
  OfficeControls& controls() override { return *this; }
  void SetKeptSettingReporter(std::function<void(const std::string&)> reporter) override {
    setup_.report_kept_setting = std::move(reporter);
  }

 private:
  LibreOfficeInstance& Newest(OfficeApp app) { return instances_.Newest(app); }
  LibreOfficeDoc ActiveDocument(OfficeApp app);

  OfficeInstanceState State(OfficeApp app) override;
  using OfficeControls::Edit;
  void Edit(OfficeApp app, const std::string& text, const std::string& cell) override;
  void Save(OfficeApp app) override;
  void Open(OfficeApp app, const std::string& path) override;
  void CloseDocument(OfficeApp app) override;
  Hwnd OpenDialog(OfficeApp app, const std::string& window_class, const std::string& title, bool modal) override;
  void SetPreview(OfficeApp app, bool on) override;
  void SetSlideShow(OfficeApp app, bool on) override;
  void SetBusy(OfficeApp app, bool busy) override;
  void Kill(OfficeApp app) override;
  void QuitAsCandidate(OfficeApp app) override;

  OfficeSetup setup_;
  OfficeHost host_;
  OfficeInstances<LibreOfficeInstance> instances_;  // last: ends the instances first
};

}  // namespace platform
