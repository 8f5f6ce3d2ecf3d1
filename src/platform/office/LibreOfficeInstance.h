#pragma once
// One office application ("Excel.Application", ...) run by the real office
// suite: a private suite process (LibreOfficeProcess) holding the
// documents of the application's kind (spreadsheets, text documents or
// presentations), mirrored on the simulated side as the client expects of
// Office: a process under the application's executable name and a main
// window of the application's class, hidden until made visible. Showing,
// moving and sizing the mirror window (through automation or the desktop)
// pass to the suite's document windows.
//
// It registers in the running-object table as soon as the suite answers.
// Every automation call first passes Guard: once the suite has gone
// (closed by the candidate, crashed, killed) calls answer
// RPC_S_SERVER_UNAVAILABLE and the mirror window and process vanish; a
// document the candidate closed answers 0x800A16C1.
//
// Ownership: shared by the suite (while it runs) and by the automation
// objects that refer to it; owns the suite process.
//
// A print preview the candidate opens in the suite is mirrored as Office
// shows it (Excel's child window "EXCELB", the caption of older releases;
// Word 2010 and later refuse the calls Office refuses in preview).
//
// Thread: user-interface thread only. Calls to the suite block until it
// answers, at most the profile's `call_ms`.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/Automation.h"
#include "platform/office/OfficeProfile.h"
#include "platform/office/OfficeSuite.h"

namespace platform {

class LibreOfficeProcess;
struct LibreOfficeDocument;  // one open document of the suite
struct LibreOfficeDialog;    // one dialog the suite shows
using LibreOfficeDoc = std::shared_ptr<LibreOfficeDocument>;

// The settings it keeps are those the suite has no counterpart of, so that
// what the client writes it reads back.
class LibreOfficeInstance : public std::enable_shared_from_this<LibreOfficeInstance>, public OfficeInstanceSettings {
 public:
  LibreOfficeInstance(OfficeApp app, const OfficeHost& host, OfficeSetup& setup);
  ~LibreOfficeInstance();

  // Starts the suite (bounded) and the mirror; raises EOleError with
  // CO_E_SERVER_EXEC_FAILURE when the suite cannot be started.
  void Start();

  OfficeApp app() const { return app_; }
  int major() const { return setup_.app(app_).major; }
  OfficeSetup& setup() { return setup_; }
  uint32_t pid() const { return pid_; }  // of the mirror process
  Hwnd main_window() const { return main_; }
  bool running() const { return running_; }
  bool registered() const { return cookie_ != 0; }

  // Raises the error a call meets in the current state (and notices a
  // suite that has gone).
  void Guard();
  [[noreturn]] void Fail(const std::string& text) const;

  // ---- Window ---------------------------------------------------------------------
  bool Visible() const;
  void SetVisible(bool visible);
  int WindowState() const;  // the application's own values, as Office's
  void SetWindowState(int value);
  double Placement(int index) const;  // Left, Top, Width, Height in points
  void SetPlacement(int index, double points);

  // ---- Documents ------------------------------------------------------------------
  // The open documents of the application's kind, in opening order (those
  // the candidate opened in the suite are included).
  std::vector<LibreOfficeDoc> Documents();
  LibreOfficeDoc Active();
  LibreOfficeDoc Open(const std::string& path);
  // A new, untitled document (Add).
  LibreOfficeDoc New();
  std::string Name(const LibreOfficeDoc& doc);
  std::string FullName(const LibreOfficeDoc& doc);
  bool Saved(const LibreOfficeDoc& doc);
  void SetSaved(const LibreOfficeDoc& doc, bool saved);
  void Save(const LibreOfficeDoc& doc);
  // Stores under `path` in the format its extension names.
  void SaveAs(const LibreOfficeDoc& doc, const std::string& path);
  void Close(const LibreOfficeDoc& doc);
  void Activate(const LibreOfficeDoc& doc);
  // Raises EOleError (0x800A16C1) for a document that is no longer open.
  void CheckOpen(const LibreOfficeDoc& doc);

  // The candidate's hands: appends `text` to the document (a new cell below
  // the used ones in column A, or the workbook's `cell` when one is named;
  // a new paragraph; a text box on the first slide).
  void Edit(const LibreOfficeDoc& doc, const std::string& text, const std::string& cell);
  // Kills the suite as a crash would.
  void Kill();

  // ---- Dialogs ------------------------------------------------------------------
  // With a display, the suite's dialogs are mirrored as windows "#32770"
  // owned by the mirror window, with the dialog's title; a modal one
  // disables the mirror window. The watch timer looks every second.
  // Closing a mirror (WM_CLOSE, Escape) cancels the suite's dialog.
  void SyncDialogs();
  // The candidate opens the suite's format dialog of the active document
  // (cells, characters) and waits (bounded) until it shows; the mirror.
  // Raises std::runtime_error without a display or a document.
  Hwnd OpenFormatDialog();

  // ---- Print preview ------------------------------------------------------------
  // Whether one of the application's documents shows its print preview in
  // the suite, as last seen (the watch timer looks every second).
  bool preview() const { return preview_; }
  // Looks now, and mirrors what it finds.
  bool InPreview();
  // The candidate enters or leaves the print preview of the active document;
  // raises std::runtime_error without one, or for presentations, which have
  // no print preview in the suite.
  void SetPreview(bool on);

  // Ends the suite (documents closed unsaved) and the mirror.
  void Quit();
  // The suite has gone: registration, mirror window and process go too.
  void Ended();

 private:
  intptr_t MainProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);
  void OpenMirror();
  // Shows, places and sizes the suite's document windows as the mirror is.
  void MirrorToSuite();
  void UpdateCaption();
  // Mirrors the suite's print preview as Office shows it on the desktop.
  void ShowPreview(bool on);
  intptr_t DialogProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam);
  void MirrorDialog(const LibreOfficeDialog& dialog);
  void DialogGone(Hwnd hwnd);
  bool ModalDialogOpen() const;
  // Runs a call to the suite and turns its errors into automation errors.
  template <typename Fn>
  auto Call(const LibreOfficeDoc& doc, Fn fn) -> decltype(fn());
  LibreOfficeDoc Load(const std::string& url);

  OfficeApp app_;
  OfficeHost host_;
  OfficeSetup& setup_;
  std::unique_ptr<LibreOfficeProcess> process_;
  uint32_t pid_ = 0;
  Hwnd main_ = 0;
  bool running_ = false;
  bool visible_ = false;
  bool preview_ = false;
  Hwnd preview_child_ = 0;
  struct DialogMirror {
    Hwnd hwnd;
    std::shared_ptr<LibreOfficeDialog> suite;
  };
  std::vector<DialogMirror> dialogs_;
  std::vector<LibreOfficeDoc> docs_;
  LibreOfficeDoc active_;
  Automation::Cookie cookie_ = 0;
};

}  // namespace platform
