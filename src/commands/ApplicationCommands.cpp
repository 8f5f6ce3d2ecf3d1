#include "commands/ApplicationCommands.h"

#include "commands/CompExamCommands.h"
#include "commands/MainWindowLink.h"
#include "commands/PracticalCommands.h"
#include "commands/StorageCommands.h"
#include "exam/Exam.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "typing/InputUtils.h"
#include "typing/TypingHandlerEn.h"
#include "typing/TypingHandlerKana.h"
#include "typing/TypingHandlerRomaji.h"

#include <memory>
#include <stdexcept>

using namespace platform;

namespace {

// A parameter read as a boolean: "true" or "false" in any case, or a whole
// number (0 is false). Anything else raises, so the command answers "false".
bool ParseBoolean(const std::string& text) {
  std::string upper = platform::UpperAscii(text);
  if (upper == "TRUE") return true;
  if (upper == "FALSE") return false;
  try {
    return platform::StrToInt(text) != 0;
  } catch (const std::exception&) {
    throw std::invalid_argument("'" + text + "' is not a valid boolean value");
  }
}

// The exam mode a kind of `appopen` leads to; -1 for an unknown kind.
int NextMode(const std::string& kind) {
  if (kind == "typing") {
    LogWrite("Cmd_appopen(I): typing mode を開始します!");
    return 1;
  }
  if (kind == "comps") {
    LogWrite("Cmd_appopen(I): 総合実技試験 を開始します!");
    return 2;
  }
  if (kind == "excel" || kind == "word" || kind == "power") {
    LogWrite("Cmd_appopen(I): 実技試験(" + kind + ") を開始します!");
    return 3;
  }
  return -1;
}

// The engine that the session property "typingmode" names: 1 romaji, 2
// kana, 3 English; any other value makes none, and keys are then ignored.
std::unique_ptr<TTypingInput> NewTypingEngine(TExam& exam, const TParamList& params) {
  int mode = 0;
  try {
    mode = StrToInt(exam.Properties->GetValue("typingmode"));
  } catch (const std::invalid_argument&) {
    return nullptr;
  }
  if (mode == 1) return std::make_unique<TTypingRomaji>(MainWindowLink(), params[1]);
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

// The session's lockdown level is the run mode: 0 viewer mode, 1 an exam run.
void Cmd_appmode(const TParamList&, std::string& reply) { reply = CurrentExam().Lockdown == 0 ? "viewer" : "exam"; }

void Cmd_appopen(const TParamList& params, std::string& reply) {
  reply = "true";
  if (SessionWindow()) SessionWindow()->SetModalCatch(false);
  int next = NextMode(params[0]);
  if (next < 0) {
    ShowError("コマンドエラー", "appopen", false);
    return;
  }
  LogWrite("Cmd_appopen(I): 現在の試験モード Exam.ExamMode:=" + std::to_string(CurrentExam().ExamMode.load()));
  LogWrite("Cmd_appopen(I): 次の試験モード ExamMode:=" + std::to_string(next));
  if (CurrentExam().ExamMode != next && next == 2 && !AppOpenComps(params)) {
    reply = "false";
    return;
  }
  if (CurrentExam().ExamMode != next && next == 1) StartTypingMode(CurrentExam(), params);
  if (CurrentExam().ExamMode != next && next == 3) AppOpenPractical(params[0], params[1]);
  CurrentExam().ExamMode = next;
}

void Cmd_appclose(const TParamList& params, std::string& reply) {
  const std::string& kind = params[0];
  bool force = ParseBoolean(params[1]);
  reply = "false";
  LogWrite("Cmd_appclose(I): AppName:" + kind);
  LogWrite("Cmd_appclose(I): Force  :" + params[1]);
  if (kind == "typing") {
    reply = "true";
    CurrentExam().ExamMode = 0;
  } else if (kind == "comps") {
    AppCloseComps(reply);
  } else if (kind == "excel" || kind == "word" || kind == "power") {
    AppClosePractical(kind, force, reply);
  }
}
