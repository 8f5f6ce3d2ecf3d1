/*
 * Drives a PowerPoint item through the shared TPractical steps. The constructor registers
 * PowerPoint's window class, automation name and executable, and Start boots PowerPoint on the
 * answer presentation through NormalModeBoot. Open, Close, Reset and Recover reopen, discard and
 * restore that presentation. Quit saves the answer through the running instance, or copies the
 * work file when no instance is running. Start, Open, Close, Quit and Reset log each step with a
 * class-and-method prefix and turn exceptions into false or a "false" result instead of letting
 * them escape.
 */
#include "practical/PracticalPPT.h"

#include <filesystem>
#include <stdexcept>

#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

namespace fs = std::filesystem;

namespace {

// Both helpers look up the current machine on every call, so nothing here keeps a desktop or
// automation reference between calls.
platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }
platform::Automation& Ole() { return platform::Machine::Current().automation(); }

}  // namespace

TPracticalPPT::TPracticalPPT(platform::Hwnd owner, const std::string& version, int boot_type)
    : TPractical(owner, version) {
  // The window class depends on FVersion because PowerPoint's main window class changes with the
  // release. SetExtension is handed over as a callback so CreateAs can have SetExtensionFor fill
  // in the extension, with ".ppt" given for this class.
  CreateAs({"TPracticalPPT", 2, PowerPointClassForVersion(FVersion), "PowerPoint.Application", "POWERPNT.EXE"},
           version, boot_type, [this](std::string& ext) { SetExtension(ext); });
}

void TPracticalPPT::SetExtension(std::string& ext) { SetExtensionFor("TPracticalPPT", ".ppt", ext); }

// Attaches to a running PowerPoint or creates one, makes it visible and opens file_name. Any
// failure is logged and reported as false, so StartWith gets a boolean rather than an exception.
bool TPracticalPPT::NormalModeBoot(const std::string& file_name) {
  const std::string where = "TPracticalPPT.NormalModeBoot(I): ";
  try {
    LogWrite(where + "引数チェックFileName:=" + file_name);
    AttachOrCreate(where);
    FAppObj.Put("Visible", true);
    LogWrite(where + "Visibleプロパティの設定 visible:=" + FAppObj.Get("Visible").AsString());
    LogWrite(where + "Presentationを開く FileName:=" + file_name);
    // read-only false, untitled false, with a window
    FAppObj.Get("Presentations").Call("Open", {file_name, false, false, true});
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalPPT.NormalModeBoot(E):") + e.what());
    return false;
  }
}

// NormalModeBoot is passed to StartWith as the boot step; an exception from StartWith is logged
// and becomes false.
bool TPracticalPPT::Start(const std::string& question_id) {
  TPracticalBusy busy;
  const std::string where = "TPracticalPPT.Start(I): ";
  try {
    LogWrite(where + "引数チェックQID:=" + question_id);
    StartWith("TPracticalPPT", "PowerPoint", question_id, [this](const std::string& file) { return NormalModeBoot(file); });
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalPPT.Start(E):") + e.what());
    return false;
  }
}

bool TPracticalPPT::Catch() { return CatchAs("TPracticalPPT"); }

// PrepareFiles must create the files first, because AnswerFile names the presentation that is
// opened next. A failure at the file stage or the catch stage throws into the catch below and
// returns false.
bool TPracticalPPT::Open(const std::string& question_id) {
  TPracticalBusy busy;
  const std::string where = "TPracticalPPT.Open(I): ";
  try {
    LogWrite(where + "引数チェックQID:=" + question_id);
    if (!PrepareFiles(question_id, true)) throw std::runtime_error("TPracticalPPT.Open(E):Can not create Files.");
    LogWrite(where + "AnswerFileの設定 AnswerFile:=" + AnswerFile());
    FAppObj.Put("Visible", true);
    LogWrite(where + "Visibleの設定 Visible:=" + FAppObj.Get("Visible").AsString());
    LogWrite(where + "PowerPoint Presentationを開く");
    FAppObj.Get("Presentations").Call("Open", {AnswerFile()});
    // The window handle is looked up only after CatchApplication succeeds, and
    // ShowStandardPosition then works on the handle found that way.
    if (!CatchApplication(10, 500)) throw std::runtime_error("TPracticalPPT.Open(E):Can not Catch Application.");
    LogWrite(where + "標準位置,サイズで表示");
    FAppHandle = Desk().FindWindow(FAppClass);  // a restarted PowerPoint has a new window
    ShowStandardPosition();
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalPPT.Open(E):") + e.what());
    return false;
  }
}

// Discards the candidate's unsaved changes to the active presentation. Reset turns a false return
// into its own error.
bool TPracticalPPT::Close() {
  try {
    platform::Variant presentation = FAppObj.Get("ActivePresentation");
    presentation.Put("Saved", true);  // so PowerPoint asks nothing
    LogWrite("TPracticalPPT.Close(I): ActivePresentation.Savedの設定 ActivePresentation.Saved:=" +
             presentation.Get("Saved").AsString());
    LogWrite("TPracticalPPT.Close(I): ActivePresentationを閉じる");
    presentation.Call("Close");
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalPPT.Close(E):") + e.what());
    return false;
  }
}

// The result starts as "true" and is lowered only by the copy or save steps or by an exception.
// force lifts it back to "true" on every path; for example, force with a failed save still reports
// "true".
void TPracticalPPT::Quit(bool force, std::string& result) {
  TPracticalBusy busy;
  const std::string where = "TPracticalPPT.Quit(I): ";
  result = "true";
  try {
    LogWrite(where + "OleObjectの取得（" + FAppIden + "）");
    platform::Variant obj;
    try {
      // With no running PowerPoint nothing can be saved through automation, so the work file is
      // copied to the result folder and FAppObj is cleared before returning.
      obj = Ole().GetActiveObject(FAppIden);
      LogWrite("=>" + where + "OleObjectの取得成功（" + FAppIden + "）");
    } catch (const platform::EOleError&) {
      LogWrite("=>" + where + "OleObjectの取得失敗（" + FAppIden + "）");
      LogWrite(where + "解答ファイルをresultフォルダへコピーする");
      CopyForQuit(result);
      if (force) result = "true";
      LogWrite(where + "CopyFileToResult Result:=" + result);
      FAppObj.Clear();
      return;
    }
    LogWrite(where + "Presentationを保存して閉じる");
    // The save runs before Quit so the presentation is written while the instance still holds it;
    // CheckResultFile runs only after PowerPoint has quit.
    SaveAnswerDocument(obj.Get("Presentations"), where, "Presentation", result);
    LogWrite(where + "PowerPointアプリケーションを閉じる");
    obj.Call("Quit");
    CheckResultFile("TPracticalPPT");
    ReleaseObjects(where, obj);
    if (force) result = "true";
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalPPT.Quit(E): 終了時にエラーが発生しました : ") + e.what());
    if (!fs::exists(ResultFile())) CopyFileToResult();  // the last saved work stands in
    result = force ? "true" : "false";
  }
}

// The result starts as "false" and becomes "true" only after the presentation is closed, its work
// file deleted and a fresh copy opened through Open.
void TPracticalPPT::Reset(const std::string& question_id, const std::vector<std::string>&, std::string& result) {
  TPracticalBusy busy;
  const std::string where = "TPracticalPPT.Reset(I): ";
  LogWrite(where + "引数チェックQID:=" + question_id);
  result = "false";
  platform::Hwnd excel = 0;
  // Minimising a linked Excel has its own try, so a failure there leaves excel at 0 and the reset
  // still runs. RestoreWithLinkedExcel is called after both blocks whatever happened.
  try {
    excel = MinimiseWithLinkedExcel("TPracticalPPT", "power");
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalPPT.Reset(E): ") + e.what());
  }
  try {
    ReopenForReset("TPracticalPPT", excel, 2, "PowerPoint");
    platform::Variant presentation = FAppObj.Get("ActivePresentation");
    // The presentation is marked saved here as well as inside Close, so nothing prompts between
    // ReopenForReset and the close.
    presentation.Put("Saved", true);
    LogWrite(where + "ActivePresentation.Savedの設定 ActivePresentation.Saved:=" + presentation.Get("Saved").AsString());
    LogWrite(where + "解答ファイルを閉じる");
    if (!Close()) throw std::runtime_error("TPracticalPPT.Reset(E): PowerPointを閉じられませんでした");
    DeleteWorkFile(where);
    LogWrite(where + "解答ファイルを開く");
    if (!Open(question_id)) throw std::runtime_error("TPracticalPPT.Reset(E): PowerPoint Presentationを開けませんでした");
    result = "true";
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalPPT.Reset(E): エラー発生 ") + e.what());
    result = "false";
  }
  RestoreWithLinkedExcel("TPracticalPPT", excel);
}

// The boot step shows PowerPoint and turns DisplayAlerts off before RecoverWith reopens the item
// through Open.
void TPracticalPPT::Recover(const std::string& question_id, const std::vector<std::string>&, std::string& result) {
  auto boot = [this](const std::string& where) {
    FAppObj.Put("Visible", true);
    LogWrite(where + "Visibleプロパティの設定 visible:=" + FAppObj.Get("Visible").AsString());
    FAppObj.Put("DisplayAlerts", false);
    LogWrite(where + "DisplayAlertsプロパティの設定 DisplayAlerts:=" + FAppObj.Get("DisplayAlerts").AsString());
  };
  RecoverWith("TPracticalPPT", "PowerPoint", "Presentation", question_id, result, boot,
              [this](const std::string& id) { return Open(id); });
}
