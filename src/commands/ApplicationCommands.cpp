#include "commands/ApplicationCommands.h"

#include <memory>
#include <stdexcept>

#include "app/BaseForm.h"
#include "app/Tessera.h"
#include "commands/MainWindowLink.h"
#include "commands/StorageCommands.h"
#include "exam/Exam.h"
#include "exam/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "typing/InputUtils.h"
#include "typing/TypingHandlerEn.h"
#include "typing/TypingHandlerKana.h"

using namespace platform;

namespace {

constexpr int kTypingMode = 1;

// A boolean parameter: true or false in any case, or a whole number (0 is false).
bool ParseBool(const std::string& text) {
  if (SameText(text, "true")) return true;
  if (SameText(text, "false")) return false;
  try {
    return StrToInt(text) != 0;
  } catch (const std::invalid_argument&) {
    throw std::invalid_argument("'" + text + "' is not a valid boolean value");
  }
}

// The engine that the session property "typingmode" names: 2 kana, 3
// English; any other value (1 included) makes none, and keys are then ignored.
std::unique_ptr<TTypingInput> NewTypingEngine(TExam& exam, const TParamList& params) {
  int mode = 0;
  try {
    mode = StrToInt(exam.Properties->GetValue("typingmode"));
  } catch (const std::invalid_argument&) {
    return nullptr;
  }
  if (mode == 2) return std::make_unique<TTypingKana>(MainWindowLink(), params[1]);
  if (mode == 3) return std::make_unique<TTypingEn>(MainWindowLink(), params[1]);
  return nullptr;
}

void StartTypingMode(TExam& exam, const TParamList& params) {
  IMEUtil->SetIME(MainWindowLink(), false);
  Desktop& desktop = Machine::Current().desktop();
  if (desktop.GetKeyState(VK_CAPITAL) & KEY_TOGGLED) desktop.PressKey(VK_CAPITAL);
  exam.Typing = NewTypingEngine(exam, params);
}

}  // namespace

void Cmd_appmode(const TParamList&, std::string& reply) { reply = RunMode == 0 ? "viewer" : "exam"; }

void Cmd_appopen(const TParamList& params, std::string& reply) {
  if (params[0] != "typing") return;
  reply = "true";
  if (MainForm) MainForm->ModalCatch.SetEnabled(false);
  TExam& exam = CurrentExam();
  LogWrite("Cmd_appopen(I): typing mode を開始します!");
  LogWrite("Cmd_appopen(I): 現在の試験モード Exam.ExamMode:=" + std::to_string(exam.ExamMode.load()));
  LogWrite("Cmd_appopen(I): 次の試験モード ExamMode:=" + std::to_string(kTypingMode));
  if (exam.ExamMode != kTypingMode) StartTypingMode(exam, params);
  exam.ExamMode = kTypingMode;
}

void Cmd_appclose(const TParamList& params, std::string& reply) {
  if (params[0] != "typing") return;
  reply = "false";
  LogWrite("Cmd_appclose(I): AppName:" + params[0]);
  LogWrite("Cmd_appclose(I): Force  :" + params[1]);
  ParseBool(params[1]);
  reply = "true";
  CurrentExam().ExamMode = 0;
}
