/*
 * Provides the shell services the client asks for: special folders, message dialogs, opening files
 * and file dialogs. Folders come from the profile's "folders" object first, then from environment
 * variables through the System that `system_` returns when called. Dialogs take their answers from
 * queues filled in advance, in order. Each dialog, open request and file dialog is recorded for
 * inspection, and the real desktop is used only when its flag is set.
 */
#include "platform/Shell.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "platform/System.h"
#include "platform/MessageDialogForm.h"

extern char** environ;

namespace platform {

namespace {

struct FolderRule {
  const char* profile_key;
  const char* xdg_variable;  // nullptr: the application-data folder
  const char* home_relative;
};

// Both desktop ids share one rule; any other id has no rule, and GetSpecialFolder then returns an
// empty string.
const FolderRule* RuleFor(int csidl) {
  static const FolderRule kDesktop{"desktop", "XDG_DESKTOP_DIR", "Desktop"};
  static const FolderRule kDocuments{"documents", "XDG_DOCUMENTS_DIR", "Documents"};
  static const FolderRule kAppData{"appdata", nullptr, nullptr};
  static const FolderRule kLocalAppData{"local_appdata", nullptr, nullptr};
  switch (csidl) {
    case CSIDL_DESKTOP:
    case CSIDL_DESKTOPDIRECTORY:
      return &kDesktop;
    case CSIDL_PERSONAL:
      return &kDocuments;
    case CSIDL_APPDATA:
      return &kAppData;
    case CSIDL_LOCAL_APPDATA:
      return &kLocalAppData;
    default:
      return nullptr;
  }
}

// Hands `file` to the desktop's opener in the background: a shell starts it
// detached and ends at once, so nothing waits for the handler and no child
// is left to reap. The file is an argument, never part of the command text.
bool LaunchDetached(const std::string& file) {
  // The file arrives as $1 and the quotes keep it one word, so spaces or shell characters in the
  // name are never run as commands.
  static const char kCommand[] = "xdg-open \"$1\" </dev/null >/dev/null 2>&1 &";
  // "sh" fills $0, so the file becomes $1.
  std::vector<std::string> args = {"/bin/sh", "-c", kCommand, "sh", file};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = 0;
  if (posix_spawn(&pid, "/bin/sh", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  // Retried only while interrupted by a signal.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // The shell exits with 0 once it has put the opener in the background, so success means the
  // opener was started, not that the file opened.
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Trailing slashes go, but a lone "/" is kept, so "/home/a/" gives "/home/a".
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

Shell::Shell(std::function<System&()> system, nlohmann::json folders)
    : system_(std::move(system)), folders_(std::move(folders)) {}

std::string Shell::GetSpecialFolder(int csidl) {
  const FolderRule* rule = RuleFor(csidl);
  if (!rule) return {};
  // A profile value that is not a string is ignored, and the environment decides.
  auto it = folders_.find(rule->profile_key);
  if (it != folders_.end() && it->is_string()) return WithoutTrailingSlash(it->get<std::string>());
  System& system = system_();
  if (!rule->xdg_variable) return WithoutTrailingSlash(system.AppDataFolder());
  std::string path = system.GetEnv(rule->xdg_variable);
  // With the variable unset or empty, the folder is the home folder plus the rule's fixed name,
  // e.g. "/home/a/Documents".
  if (path.empty()) path = system.GetEnv("HOME") + "/" + rule->home_relative;
  return WithoutTrailingSlash(path);
}

int Shell::MessageDialog(const std::string& text, const std::string& caption, DialogKind kind) {
  DialogRecord record{text, caption, kind, IDOK};
  // The line on standard error comes first: the form may wait for a person.
  if (kind == DialogKind::Error) EchoError(text);
  // A queued answer takes precedence over the form; with neither, the result stays IDOK.
  if (!answers_.empty()) {
    record.result = answers_.front();
    answers_.pop_front();
  } else if (on_desktop_) {
    record.result = ShowMessageDialogForm(text, caption, kind);
  }
  // The record is stored and shown to the presenter only once its result is known.
  dialogs_.push_back(record);
  if (presenter_) presenter_(record);
  return record.result;
}

void Shell::EchoError(const std::string& text) const {
  if (echo_fd_ < 0) return;
  std::string line = echo_prefix_;
  for (char c : text) {
    // Each CR and each LF becomes a space, but an LF right after a space is dropped, so "a\r\nb"
    // is written as "a b".
    if (c == '\n' && !line.empty() && line.back() == ' ') continue;  // CR LF gives one blank
    line += c == '\r' || c == '\n' ? ' ' : c;
  }
  line += '\n';
  for (size_t done = 0; done < line.size();) {
    // Writes until the whole line is out, resuming after partial writes and retrying on
    // interruption.
    ssize_t n = ::write(echo_fd_, line.data() + done, line.size() - done);
    if (n <= 0 && errno != EINTR) return;  // nobody reads: the dialog still counts
    if (n > 0) done += static_cast<size_t>(n);
  }
}

bool Shell::ShellExecute(const std::string& operation, const std::string& file, int show) {
  ShellOpenRecord record{operation, file, show, false};
  bool ok = true;
  if (open_on_desktop_) {
    // An empty name or one starting with "-" is not launched, so the opener never takes it for an
    // option.
    ok = !file.empty() && file[0] != '-' && LaunchDetached(file);
    record.launched = ok;
  }
  opened_.push_back(record);
  return ok;
}

std::optional<std::string> Shell::FileDialog(FileDialogRecord dialog) {
  if (!file_answers_.empty()) {
    dialog.result = file_answers_.front();
    file_answers_.pop_front();
  }
  // The default extension is added only to a non-empty file result without one, e.g. "notes" with
  // "txt" becomes "notes.txt"; folders are never changed.
  if (dialog.result && dialog.kind != FileDialogKind::Folder && !dialog.default_ext.empty() &&
      !dialog.result->empty() && !std::filesystem::path(*dialog.result).has_extension())
    *dialog.result += "." + dialog.default_ext;
  file_dialogs_.push_back(dialog);
  return dialog.result;
}

}  // namespace platform
