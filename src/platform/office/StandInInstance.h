#pragma once
// One running stand-in Office application: a simulated process
// ("EXCEL.EXE" in the application's folder), its main window on the
// simulated desktop (hidden until made visible), its documents held as the
// bytes of real files, its dialogs, print preview and slide show, and its
// registration in the running-object table.
//
// It registers only when its main window has lost the foreground to another
// window after its start (and the profile's registration time has passed),
// so a client that never brings its own window forward cannot attach.
//
// Every automation call first passes Guard: a server that has ended answers
// RPC_S_SERVER_UNAVAILABLE, a busy one (or one showing a modal dialog)
// RPC_E_CALL_REJECTED, one running a slide show 0x800A1098.
//
// Ownership: shared by the suite (while it runs) and by the automation
// objects that refer to it; after the end it only answers with errors.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Automation.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/OfficeSuite.h"

namespace platform {

struct StandInDocument {
  std::string path;  // as opened or saved as
  std::string bytes;
  bool saved = true;
  bool closed = false;
  bool xml_show_advanced_errors = false;
  std::string data_source;
};

class StandInInstance : public std::enable_shared_from_this<StandInInstance>, public OfficeInstanceSettings {
 public:
  // `setup` holds the machine's Office settings shared by all instances;
  // it must outlive every running instance.
  StandInInstance(OfficeApp app, const OfficeHost& host, OfficeSetup& setup);

  // Starts the process and opens the hidden main window.
  void Start();

  OfficeApp app() const { return app_; }
  int major() const { return setup_.app(app_).major; }
  OfficeSetup& setup() { return setup_; }
  const OfficeHost& host() const { return host_; }
  uint32_t pid() const { return pid_; }
  Hwnd main_window() const { return main_; }
  bool running() const { return running_; }

  // Raises the error a call meets in the current state.
  void Guard(std::string_view member) const;
  // Raises EOleError with the application's own code for a failed call.
  [[noreturn]] void Fail(const std::string& text) const;

  // ---- Window -------------------------------------------------------------------
  bool Visible() const;
  void SetVisible(bool visible);
  // In the application's own values (Word 0/1/2, Excel -4143/-4137/-4140,
  // PowerPoint 1/3/2 for normal, maximised, minimised).
  int WindowState() const;
  void SetWindowState(int value);
  // Left, Top, Width, Height in points (index 0 to 3).
  double Placement(int index) const;
  void SetPlacement(int index, double points);
  std::string Caption() const;

  // ---- Documents ----------------------------------------------------------------
  const std::vector<std::shared_ptr<StandInDocument>>& documents() const { return docs_; }
  std::shared_ptr<StandInDocument> active() const { return active_; }
  // Reads the file; raises EOleError naming the path when it cannot.
  std::shared_ptr<StandInDocument> Open(const std::string& path);
  void Close(const std::shared_ptr<StandInDocument>& doc);
  // Writes the bytes to the document's path (Save) or a new one (SaveAs,
  // which the document then carries); raises EOleError when it cannot.
  void Save(StandInDocument& doc);
  void SaveAs(StandInDocument& doc, const std::string& path);
  void Activate(const std::shared_ptr<StandInDocument>& doc);

  // ---- States the candidate and the faults make ------------------------------------
  bool busy() const { return busy_; }
  void SetBusy(bool busy) { busy_ = busy; }
  bool preview() const { return preview_; }
  void SetPreview(bool on);
  bool slide_show() const { return slide_window_ != 0; }
  void SetSlideShow(bool on);
  Hwnd OpenDialog(const std::string& window_class, const std::string& title, bool modal);
  bool registered() const;

  // Ends the process as Quit does: documents closed unsaved, windows,
  // registration and process gone.
  void Quit();
  // The process ended (by Quit, a kill or anyone ending it).
  void Ended();

 private:
  struct Dialog {
    Hwnd hwnd;
    bool modal;
  };
  intptr_t MainProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);
  intptr_t DialogProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);
  void OnDeactivated();
  void DialogGone(Hwnd hwnd);
  bool ModalDialogOpen() const;
  void UpdateCaption();

  OfficeApp app_;
  OfficeHost host_;
  OfficeSetup& setup_;
  uint32_t pid_ = 0;
  Hwnd main_ = 0;
  bool running_ = false;
  bool busy_ = false;
  bool preview_ = false;
  Hwnd preview_child_ = 0;
  Hwnd slide_window_ = 0;
  ShowState hidden_state_ = ShowState::Normal;  // the state to show the hidden window in
  std::vector<Dialog> dialogs_;
  std::vector<std::shared_ptr<StandInDocument>> docs_;
  std::shared_ptr<StandInDocument> active_;
  Automation::Cookie cookie_ = 0;
  uint32_t deactivated_at_ = 0;
};

}  // namespace platform
