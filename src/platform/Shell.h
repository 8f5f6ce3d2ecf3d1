#pragma once
// The shell's services for the client: modal message dialogs, file
// dialogs and special folders.
//
// A message dialog is handed to the presenter the host installs (the console
// host shows it to its driver); tests read the records of both kinds of
// dialog and script the answers. Where nobody may see a dialog (no display,
// no driver) the program has error dialogs echoed as one line each to a
// descriptor (standard error).
//
// Thread: user-interface thread only.

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace platform {

class System;

// Plain: a message dialog with no icon.
enum class DialogKind { Information, Warning, Error, Question, Plain };

// Dialog button results, as the desktop numbers them.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

// Special folder ids, as the shell numbers them.
constexpr int CSIDL_DESKTOP = 0x0000;
constexpr int CSIDL_PERSONAL = 0x0005;
constexpr int CSIDL_DESKTOPDIRECTORY = 0x0010;
constexpr int CSIDL_APPDATA = 0x001A;
constexpr int CSIDL_LOCAL_APPDATA = 0x001C;

// A document or URL handed to its default handler (ShellExecute).
struct ShellOpenRecord {
  std::string operation;  // "open"
  std::string file;
  int show = 1;           // the show command (1: a normal window)
  bool launched = false;  // handed to the desktop's opener
};

struct DialogRecord {
  std::string text;
  std::string caption;
  DialogKind kind = DialogKind::Information;
  int result = IDOK;
};

// A file dialog as the client asks for it: open, save or folder selection.
enum class FileDialogKind { Open, Save, Folder };

struct FileDialogRecord {
  FileDialogKind kind = FileDialogKind::Open;
  std::string title;           // the folder dialog's caption
  std::string initial_folder;
  std::string default_ext;     // without the dot; added to a chosen name that has no extension
  std::string filter;          // "description|pattern", as the client writes it
  std::string file_name;       // the name preset in a save dialog
  std::optional<std::string> result;  // the path chosen; nothing when cancelled
};

class Shell {
 public:
  using Presenter = std::function<void(const DialogRecord& shown)>;

  // `system` gives the machine's system (environment, folders); `folders` is
  // the profile's "folders" section.
  Shell(std::function<System&()> system, nlohmann::json folders);
  virtual ~Shell() = default;

  // Shows a modal message dialog and returns the button chosen: the next
  // scripted answer; else, when dialogs are shown on the desktop, the button
  // the user takes on the dialog's modal form; else OK.
  virtual int MessageDialog(const std::string& text, const std::string& caption, DialogKind kind);

  // The path of a special folder, without a trailing "/"; empty for an id
  // the shell does not know. The folder need not exist. The machine
  // profile's "folders" section may name each ("desktop", "documents",
  // "appdata", "local_appdata"); otherwise:
  //   desktop (CSIDL_DESKTOP, CSIDL_DESKTOPDIRECTORY): $XDG_DESKTOP_DIR, else ~/Desktop
  //   documents (CSIDL_PERSONAL): $XDG_DOCUMENTS_DIR, else ~/Documents
  //   appdata (CSIDL_APPDATA, CSIDL_LOCAL_APPDATA): what "%APPDATA%" stands for
  virtual std::string GetSpecialFolder(int csidl);

  // Shows a modal file dialog and returns the path the user chose (a folder
  // for FileDialogKind::Folder; it may be empty), or nothing when cancelled:
  // the next scripted file answer, or a cancel when none is left. A chosen
  // file name without an extension gets the default extension.
  virtual std::optional<std::string> FileDialog(FileDialogRecord dialog);

  // Opens `file` (a URL, a document, a folder) with its default handler,
  // without waiting for it. Every request is recorded; when opening on the
  // desktop is on (a display is there) the file is also handed to
  // "xdg-open", which runs on by itself. False when that could not be
  // started (or a file beginning with "-", which the opener would take for
  // an option, was refused).
  virtual bool ShellExecute(const std::string& operation, const std::string& file, int show);
  void OpenOnDesktop(bool on) { open_on_desktop_ = on; }
  const std::vector<ShellOpenRecord>& opened() const { return opened_; }

  void SetPresenter(Presenter p) { presenter_ = std::move(p); }
  // Message dialogs become modal forms of the desktop (for a host that puts
  // the desktop's forms in front of a person) and block until answered.
  void ShowOnDesktop(bool on) { on_desktop_ = on; }
  // Every error dialog from now on is also written to `fd` as one line:
  // `prefix`, then the text with its line breaks turned into blanks. -1 stops.
  void EchoErrorsTo(int fd, std::string prefix) {
    echo_fd_ = fd;
    echo_prefix_ = std::move(prefix);
  }
  bool EchoesErrors() const { return echo_fd_ >= 0; }
  void ScriptAnswer(int result) { answers_.push_back(result); }
  const std::vector<DialogRecord>& dialogs() const { return dialogs_; }
  // A path to choose, or nothing to cancel, for the next file dialog.
  void ScriptFileAnswer(std::optional<std::string> path) { file_answers_.push_back(std::move(path)); }
  const std::vector<FileDialogRecord>& file_dialogs() const { return file_dialogs_; }

 private:
  void EchoError(const std::string& text) const;

  std::function<System&()> system_;
  nlohmann::json folders_;
  Presenter presenter_;
  bool on_desktop_ = false;
  bool open_on_desktop_ = false;
  std::vector<ShellOpenRecord> opened_;
  int echo_fd_ = -1;
  std::string echo_prefix_;
  std::deque<int> answers_;
  std::vector<DialogRecord> dialogs_;
  std::deque<std::optional<std::string>> file_answers_;
  std::vector<FileDialogRecord> file_dialogs_;
};

}  // namespace platform
