#include "commands/StorageCommands.h"

#include <filesystem>
#include <optional>
#include <stdexcept>

#include "commands/ResultCommands.h"
#include "content/CryptoUtils.h"
#include "content/FileUtils.h"
#include "content/HttpClient.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "platform/IniFile.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"

namespace fs = std::filesystem;

std::string SessionId;

namespace {

// "null" stands for a value that is empty or absent.
std::string OrNull(std::string value) { return value.empty() ? "null" : value; }

// The lines of a text, each ended by CR LF: CR LF, LF and a lone CR end a
// line, and a last line without an end counts.
std::string WithCrLfLines(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    size_t end = text.find_first_of("\r\n");
    out.append(text.substr(0, end)).append("\r\n");
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1));
  }
  return out;
}

// The text of a file, a UTF-8 mark dropped; raises when it cannot be read.
std::string ReadText(const std::string& path) {
  std::optional<std::string> bytes = platform::ReadWholeFile(path);
  if (!bytes) throw std::runtime_error("cannot open " + path);
  std::string_view text = *bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a UTF-8 mark is not text
  return platform::AnyToUtf8(text);
}

// The dialog of savetext and loadtext: text files, from the desktop.
std::optional<std::string> TextFileDialog(platform::FileDialogKind kind, const std::string& file_name) {
  platform::FileDialogRecord dialog;
  dialog.kind = kind;
  dialog.initial_folder = TFileUtils::GetDesktopFolder();
  dialog.default_ext = "txt";
  dialog.filter = "テキストファイル|*.txt";
  dialog.file_name = file_name;
  return platform::Machine::Current().shell().FileDialog(dialog);
}

}  // namespace

TExam& CurrentExam() {
  if (!Exam) throw std::runtime_error("no exam session");
  return *Exam;
}

void Cmd_read(const TParamList& params, std::string& reply) {
  reply = OrNull(CurrentExam().Answers->GetValue(params[0]));
}

void Cmd_write(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  reply = "true";
  exam.Answers->SetValue(params[0], params[1]);
  exam.Answers->Save();
}

void Cmd_get(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  std::string value = exam.Properties->GetValue(params[0]);
  if (value.empty()) value = exam.EnvCheck->GetValue(params[0]);
  reply = OrNull(value);
}

void Cmd_set(const TParamList& params, std::string& reply) {
  CurrentExam().Properties->SetValue(params[0], params[1]);
  reply = "true";
}

void Cmd_remove(const TParamList& params, std::string& reply) {
  CurrentExam().Properties->Remove(params[0]);
  reply = "true";
}

void Cmd_commit(const TParamList&, std::string& reply) {
  TExam& exam = CurrentExam();
  bool folder_gone = !fs::is_directory(exam.ResultFolder);
  if (folder_gone) WriteErrorClose();
  try {
    exam.Properties->Save();
  } catch (const std::exception&) {
    // A property file that cannot be written ends the run as a missing
    // folder does; the error itself answers "false" through the controller.
    if (!folder_gone) WriteErrorClose();
    throw;
  }
  reply = "true";
}

void Cmd_clear(const TParamList&, std::string& reply) {
  CurrentExam().Clear();
  reply = "true";
}

std::string SettingsFilePath() {
  fs::path program = platform::Machine::Current().system().ExecutablePath();
  return program.replace_extension(".ini").string();
}

void Cmd_setini(const TParamList& params, std::string& reply) {
  if (params.Count() != 3) {
    reply = "false";
    return;
  }
  platform::IniFile(SettingsFilePath()).WriteString(params[0], params[1], params[2]);
  reply = "true";
}

void Cmd_getini(const TParamList& params, std::string& reply) {
  if (params.Count() < 2) {
    reply = "false";
    return;
  }
  std::string def = params.Count() > 2 ? params[2] : std::string();
  reply = platform::IniFile(SettingsFilePath()).ReadString(params[0], params[1], def);
}

void Cmd_readfile(const TParamList& params, std::string& reply) {
  reply = "false";
  std::error_code ec;
  if (params.Count() == 0 || !fs::is_regular_file(params[0], ec)) return;
  reply = WithCrLfLines(ReadText(params[0]));
}

void Cmd_savetext(const TParamList& params, std::string& reply) {
  const std::string& name = params[0];
  reply = "true";
  auto chosen = TextFileDialog(platform::FileDialogKind::Save, name);
  if (!chosen || chosen->empty()) return;
  // The text is read only now: a cancelled dialog answers "true" without one.
  const std::string& text = params[1];
  if (!platform::WriteWholeFile(*chosen, text)) throw std::runtime_error("cannot write " + *chosen);
}

void Cmd_loadtext(const TParamList&, std::string& reply) {
  auto chosen = TextFileDialog(platform::FileDialogKind::Open, "");
  if (chosen && !chosen->empty()) reply = ReadText(*chosen);
}

void Cmd_setsid(const TParamList& params, std::string&) { SessionId = params[0]; }

void Cmd_sendrequest(const TParamList& params, std::string& reply) {
  const std::string& url = params[0];
  if (!url.starts_with("http")) {
    reply = "false";
    return;
  }
  THttpClient client;
  if (!SessionId.empty()) client.ExtraHeaders = "X-SID: " + SessionId + "\r\n";
  client.SendRequest(url, params[1], params[2]);
  reply = OrNull(client.ResponseText());
}

void Cmd_loadpack(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  bool program_key = params.Count() == 2 && params[1] == "true";
  TAesKey key = program_key ? Crypto->GetProgramKey() : Crypto->GetExamKey();
  // Read by the rule of the start-up: the session's own location finds the
  // same pack again.
  std::string location = params.Count() > 0 ? params[0] : exam.PackLocation;
  reply = HttpResources->Load(location, key, SessionId) ? "true" : "false";
}

void Cmd_checkresource(const TParamList& params, std::string& reply) {
  reply = HttpResources->Exists(params[0]) ? "true" : "false";
}

void Cmd_unload(const TParamList& params, std::string&) {
  if (params.Count() == 0) {
    HttpResources->Clear("");
    return;
  }
  HttpResources->Clear(params[1]);
}

void Cmd_setkey(const TParamList& params, std::string&) {
  if (params.Count() == 0) {
    Crypto->Reset();
    return;
  }
  Crypto->DeriveExamKey(CurrentExam().ExamCode, params[0], params[1]);
}

void Cmd_localcode(const TParamList&, std::string& reply) { reply = CurrentExam().ExamCode; }
