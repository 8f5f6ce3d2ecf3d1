#include "commands/ResultCommands.h"

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <vector>

#include "commands/StorageCommands.h"
#include "content/CryptoUtils.h"
#include "content/FileUtils.h"
#include "content/ResourcePack.h"
#include "exam/Exam.h"
#include "exam/Leftovers.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "platform/Forms.h"
#include "platform/Machine.h"
#include "windows/MessageBoxForm.h"

namespace fs = std::filesystem;

namespace {

constexpr int kKeptHistoryFiles = 20;

bool IsHistoryName(const std::string& name) {
  return !name.empty() && name.find_first_of(std::string("/\\\0", 3)) == std::string::npos &&
         name.find("..") == std::string::npos;
}

std::string HistoryFile(const TExam& exam, const std::string& name) {
  return exam.HistoryFolder + "/" + name + ".dat";
}

// Copies the day's log into the result folder so that the result carries
// it; after midnight of a running exam the day's file does not exist yet
// and the newest log goes instead. A copy that fails leaves the result
// without the log, as it would be without one.
void CopyDaysLog(const TExam& exam) {
  std::string name = "tessera_log_" + platform::FormatDate(platform::Machine::Current().clock().Local()) + ".log";
  std::error_code ec;
  if (!fs::exists(exam.LogFolder + "/" + name, ec)) name = TFileUtils::NewestFile(exam.LogFolder, "log");
  if (name.empty()) return;
  fs::copy_file(exam.LogFolder + "/" + name, exam.ResultFolder + "/" + name, fs::copy_options::overwrite_existing,
                ec);
}

// The text of a JSON string: names are the page's own, but a quote, a
// backslash or a control character in one must not break the array.
std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (static_cast<unsigned char>(c) < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned char>(c));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + "\"";
}

}  // namespace

void WriteErrorClose() {
  platform::Hwnd owner = ViewControl && ViewControl->MainWindow ? ViewControl->MainWindow->handle() : 0;
  {
    TMessageBoxForm box(owner);
    box.SetMessageInfo({"ファイル書き込みエラー",
                        "Wファイル書き込みエラー(No.8)\n\nファイルの書き込みに失敗しました。\nボタンを押して画面を閉じてください。",
                        "*閉じる"});
    box.ShowModal();
  }
  CurrentExam().KeepFolders = true;
  std::string reply;
  CommandController->Execute("close", TParamList({"false"}), reply);
}

void Cmd_saveresult(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  const std::string& name = params[0];
  if (!IsHistoryName(name)) {
    reply = "false";
    return;
  }
  std::error_code ec;
  bool saved = false;
  if (fs::is_directory(exam.ResultFolder, ec)) {
    CopyDaysLog(exam);
    TResourcePack pack = TResourcePack::CreateFromFolder(exam.ResultFolder);
    std::erase_if(pack.Items, [](const TPackItem& item) { return IsResultLeftover(item.Name); });
    try {
      pack.SaveToFile(HistoryFile(exam, name), Crypto->GetExamKey());
      saved = true;
    } catch (const std::exception& e) {
      LogWrite(std::string("Cmd_saveresult(E): ") + e.what());
    }
  }
  // Without its folder the result is lost as surely as by a failed write:
  // an empty pack must not pass for the candidate's result.
  if (!saved) WriteErrorClose();
  reply = saved ? "true" : "false";
  // Only a failed deletion of the oldest file is this error; a folder that
  // cannot be listed (the pack may still have been written) is not.
  if (TFileUtils::KeepNewestOutcome(exam.HistoryFolder, "dat", kKeptHistoryFiles) ==
      TFileUtils::TKeepOutcome::NotDeleted)
    ShowError("コマンドエラー", "saveresult(ファイル削除)", true);
}

void Cmd_checkresult(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  const std::string& name = params[0];
  reply = "false";
  std::error_code ec;
  if (!IsHistoryName(name) || !fs::is_regular_file(HistoryFile(exam, name), ec)) return;
  TResourcePack pack = TResourcePack::CreateFromFile(HistoryFile(exam, name), Crypto->GetExamKey());
  if (!pack.LoadFailed) reply = "true";
}

void Cmd_history(const TParamList&, std::string& reply) {
  const TExam& exam = CurrentExam();
  std::vector<std::string> names;
  TFileUtils::ListFolder(exam.HistoryFolder, exam.HistoryFolder, names, true, "dat");
  reply = "[";
  for (size_t i = 0; i < names.size(); ++i) reply += (i ? "," : "") + JsonString(names[i]);
  reply += "]";
}

void Cmd_sendresult(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  const std::string& url = params[0];
  const std::string& field = params[1];
  TResourcePack pack = TResourcePack::CreateFromFolder(exam.ResultFolder);
  bool sent = pack.SendInChunks(url, field, Crypto->GetExamKey());
  reply = std::string("{\"result\":\"") + (sent ? "success" : "failure") + "\",\"error\":\"\"}";
}

void Cmd_exportresult(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  reply = "failure";
  if (params.Count() != 1) return;
  const std::string& name = params[0];
  if (!IsHistoryName(name)) {
    reply = "false";
    return;
  }
  std::error_code ec;
  if (!fs::is_regular_file(HistoryFile(exam, name), ec)) return;
  // The dialog must not open behind the main window.
  if (ViewControl && ViewControl->MainWindow) ViewControl->MainWindow->SetStayOnTop(false);
  platform::FileDialogRecord dialog;
  dialog.kind = platform::FileDialogKind::Folder;
  dialog.title = "保存するフォルダを選択してください。";
  auto folder = platform::Machine::Current().shell().FileDialog(dialog);
  if (!folder) {
    reply = "cancel";
    return;
  }
  if (folder->empty()) return;
  fs::copy_file(HistoryFile(exam, name), *folder + "/" + name + ".dat", fs::copy_options::overwrite_existing);
  reply = "success";
}
