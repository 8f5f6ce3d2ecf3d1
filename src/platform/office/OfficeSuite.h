#pragma once
// The office suite behind "Word.Application", "Excel.Application" and
// "PowerPoint.Application": a backend that installs its class factories in
// the automation runtime, and the test controls with which tests and the
// console host act as the candidate (edit, save, open, close, dialogs,
// previews, slide shows) or as a fault (busy, killed).
//
// MakeOfficeSuite picks the backend the machine profile's "office" section
// names ("backend": "standin" is the only one built; it is the default).
// Whatever the backend, the client sees the window classes, processes,
// saved states and result codes it expects of Office.
//
// Ownership: the machine owns the suite; the suite owns its running
// instances, which also live on while automation objects refer to them.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Automation.h"
#include "platform/Desktop.h"

namespace platform {

class Clock;
class MachineProfile;
class MessageLoop;
class Processes;
class Registry;
class VersionInfo;

// Result codes of the Office applications themselves.
constexpr HRESULT OFFICE_E_PREVIEW = Hr(0x800A11FD);     // Word: not available in print preview
constexpr HRESULT OFFICE_E_NOT_AVAILABLE = Hr(0x800A1098);  // no document / a slide show runs
constexpr HRESULT OFFICE_E_DELETED = Hr(0x800A16C1);     // the object has been deleted
constexpr HRESULT EXCEL_E_FAILED = Hr(0x800A03EC);       // Excel's error of a failed call
constexpr HRESULT WORD_E_FILE_NOT_FOUND = Hr(0x800A1436);
constexpr HRESULT PPT_E_NO_PRESENTATION = Hr(0x80048240);

// The server could not be started.
constexpr HRESULT CO_E_SERVER_EXEC_FAILURE = Hr(0x80080005);

enum class OfficeApp { Word, Excel, PowerPoint };

// "Word.Application", "Excel.Application", "PowerPoint.Application".
const char* ProgIdOf(OfficeApp app);
// "Word", "Excel", "PowerPoint".
const char* DisplayNameOf(OfficeApp app);
// The client's identifiers "word", "excel", "power" (also "powerpoint"),
// compared without regard to case; nothing for any other text.
std::optional<OfficeApp> OfficeAppFromName(const std::string& name);

// What a test or the console reads back about a running instance.
struct OfficeDocumentState {
  std::string full_name;
  std::string name;
  std::string bytes;  // the document as the application holds it
  bool saved = true;
  std::string data_source;  // Word: the mail-merge data source
};

struct OfficeInstanceState {
  uint32_t pid = 0;
  Hwnd main_window = 0;
  bool registered = false;  // found by GetActiveObject
  bool busy = false;
  bool preview = false;
  bool slide_show = false;
  std::vector<OfficeDocumentState> documents;  // in opening order
  int active = -1;                             // index of the active document, -1 for none
};

// The candidate's hands and the faults. Each acts on the newest running
// instance of the application and raises std::runtime_error with a clear
// text when there is none or the action does not apply.
class OfficeControls {
 public:
  virtual ~OfficeControls() = default;
  virtual OfficeInstanceState State(OfficeApp app) = 0;
  // Appends `text` to the active document: it is unsaved. `cell` ("B6")
  // names the Excel cell that takes it where the server holds real cells;
  // empty, the text goes after what the document holds.
  virtual void Edit(OfficeApp app, const std::string& text, const std::string& cell) = 0;
  void Edit(OfficeApp app, const std::string& text) { Edit(app, text, ""); }
  // Writes the active document to its path; it is saved.
  virtual void Save(OfficeApp app) = 0;
  // Opens a document as the candidate would (File, Open).
  virtual void Open(OfficeApp app, const std::string& path) = 0;
  // Closes the active document without saving it.
  virtual void CloseDocument(OfficeApp app) = 0;
  // Opens a dialog window of `window_class` owned by the main window. A
  // modal dialog makes the server refuse calls (RPC_E_CALL_REJECTED) and
  // disables the main window until it closes. Returns its handle.
  virtual Hwnd OpenDialog(OfficeApp app, const std::string& window_class, const std::string& title,
                          bool modal) = 0;
  virtual void SetPreview(OfficeApp app, bool on) = 0;
  virtual void SetSlideShow(OfficeApp app, bool on) = 0;
  // A busy server refuses every call with RPC_E_CALL_REJECTED.
  virtual void SetBusy(OfficeApp app, bool busy) = 0;
  // The process vanishes without a word: windows and registration go,
  // calls fail with RPC_S_SERVER_UNAVAILABLE.
  virtual void Kill(OfficeApp app) = 0;
  // The candidate closes the application (unsaved work is discarded).
  virtual void QuitAsCandidate(OfficeApp app) = 0;
};

// The services an office backend works with; they outlive it.
struct OfficeHost {
  Clock& clock;
  MessageLoop& loop;
  Desktop& desktop;
  Processes& processes;
  const Registry& registry;
  VersionInfo& versions;
  Automation& automation;
};

class OfficeSuite {
 public:
  virtual ~OfficeSuite() = default;
  // Whether the machine has the application installed.
  virtual bool Installed(OfficeApp app) const = 0;
  // Whether a document of a running instance holds the file open.
  virtual bool HoldsFile(const std::string& path) const = 0;
  virtual OfficeControls& controls() = 0;
  // Told of each Office setting the client writes that the servers have no
  // counterpart of and only keep as a property (the real office suite has
  // none of Word's Options, Excel's AutoRecover, ...): one line for the
  // program's log each. Servers that have the settings tell nothing.
  virtual void SetKeptSettingReporter(std::function<void(const std::string&)> reporter) { (void)reporter; }
};

// The backend the profile names; installs its class factories in
// `host.automation`. Raises std::runtime_error for an unknown backend or a
// malformed "office" section.
std::unique_ptr<OfficeSuite> MakeOfficeSuite(const MachineProfile& profile, const OfficeHost& host);

}  // namespace platform
