#include "commands/WindowCommands.h"

#include <memory>

#include "commands/MainWindowLink.h"
#include "commands/StorageCommands.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "typing/InputUtils.h"
#include "windows/MessageBoxForm.h"

using platform::Machine;

TMessageBoxForm* CurrentMessageBox = nullptr;

namespace {

const char kVersionValue[] = "\\StringFileInfo\\041103A4\\FileVersion";

// A parameter read as UTF-8 text; broken sequences become U+FFFD.
std::string DecodeUtf8(const std::string& bytes) {
  return platform::Utf16ToUtf8(platform::Utf8ToUtf16(bytes));
}

TExamWindow& MainWindow() {
  if (!SessionWindow()) throw std::runtime_error("no main window");
  return *SessionWindow();
}

void ShowDebugConsole(bool visible) { MainWindow().ShowDebugConsole(visible); }

}  // namespace

void Cmd_msgbox(const TParamList& params, std::string& reply) {
  // A box opened while another one waits becomes the current one until it
  // closes; then the waiting one is current again.
  TMessageBoxForm* previous = CurrentMessageBox;
  struct Restore {
    TMessageBoxForm* previous;
    ~Restore() { CurrentMessageBox = previous; }
  } restore{previous};
  try {
    LogWrite("Cmd_msgbox(I): 引数チェックParams.Count:=" + std::to_string(params.Count()));
    std::vector<std::string> prompts;
    for (const std::string& p : params.Items()) prompts.push_back(DecodeUtf8(p));
    if (prompts.empty()) prompts.emplace_back();
    if (prompts.size() == 2) prompts.emplace_back("OK");
    LogWrite("Cmd_msgbox(I): MsgForm作成");
    auto form = std::make_unique<TMessageBoxForm>(SessionWindowHandle());
    CurrentMessageBox = form.get();
    form->SetMessageInfo(prompts);
    LogWrite("Cmd_msgbox(I): MsgForm.ShowModal");
    int result = form->ShowModal();
    LogWrite("Cmd_msgbox(I): MsgForm.ShowModal := " + std::to_string(result));
    reply = std::to_string(result - 1000);
    LogWrite("Cmd_msgbox(I): MsgFormの戻り値 Result:=" + reply);
    LogWrite("Cmd_msgbox(I): MsgForm解放");
    CurrentMessageBox = previous;
    form.reset();
  } catch (const std::exception& e) {
    LogWrite(std::string("Cmd_msgbox(E): Msgboxエラー発生 ") + e.what());
  }
}

void Cmd_msgboxclose(const TParamList&, std::string& reply) {
  if (CurrentMessageBox) CurrentMessageBox->Close();
  reply = "true";
}

void Cmd_close(const TParamList& params, std::string& reply) {
  TExam& exam = CurrentExam();
  if (params.Count() > 0 && params[0] == "false") exam.KeepFolders = true;
  exam.CanClose = true;
  Machine::Current().desktop().SetProgramCursor(platform::IDC_WAIT);
  MainWindow().StartClose();
  reply = "true";
}

void Cmd_debug(const TParamList& params, std::string& reply) {
  auto& task_switch = Machine::Current().task_switch();
  if (params[0] == "on") {
    task_switch.EnableTaskSwitch(0);
    ShowDebugConsole(true);
  } else if (params[1] == "off") {
    task_switch.DisableTaskSwitch();
    ShowDebugConsole(false);
  }
  reply = "true";
}

void Cmd_version(const TParamList&, std::string& reply) {
  auto& machine = Machine::Current();
  auto resource = machine.versions().Read(machine.system().ExecutablePath());
  std::string version;
  if (!resource || !platform::VersionInfo::QueryString(*resource, kVersionValue, version))
    throw std::runtime_error("アサートの? (CommandControl)");
  reply = version;
}

void Cmd_caption(const TParamList& params, std::string& reply) {
  MainWindow().SetWindowCaption(DecodeUtf8(params[0]));
  reply = "true";
}

void Cmd_imeconf(const TParamList&, std::string& reply) {
  reply = IMEUtil->Configure(MainWindowLink()) ? "true" : "false";
}
