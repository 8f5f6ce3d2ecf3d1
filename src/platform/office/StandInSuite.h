#pragma once
// The stand-in office suite: "Word.Application", "Excel.Application" and
// "PowerPoint.Application" as simulated programs (see StandInInstance) for
// the applications the machine's registry installs, with the settings of
// the profile's "office" section shared by all their instances (Word's
// options, AutoRecover, the user name persist as Office keeps them). Each
// CreateOleObject starts a new instance.
//
// Ownership: owns the running instances; ending the suite ends them (their
// automation objects then answer RPC_S_SERVER_UNAVAILABLE).
//
// Thread: user-interface thread only; a process ended on another thread is
// handled on the loop.

#include <memory>
#include <vector>

#include "platform/office/OfficeInstances.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/OfficeSuite.h"
#include "platform/office/StandInInstance.h"

namespace platform {

class StandInSuite : public OfficeSuite, private OfficeControls {
 public:
  StandInSuite(OfficeSetup setup, const OfficeHost& host);
  ~StandInSuite() override;

  bool Installed(OfficeApp app) const override { return setup_.app(app).installed; }
  bool HoldsFile(const std::string& path) const override;
  OfficeControls& controls() override { return *this; }

 private:
  StandInInstance& Newest(OfficeApp app) { return instances_.Newest(app); }
  StandInDocument& ActiveDocument(OfficeApp app);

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
  OfficeInstances<StandInInstance> instances_;  // last: ends the instances first
};

}  // namespace platform
