/*
 * Drives Excel for a practical item. Construction fixes the driver's identity and its extension,
 * ".xls" or ".xlsx" by release. Start goes through StartWith with NormalModeBoot as the boot step,
 * and Open reopens the answer workbook in the Excel already attached; Reset and Recover both bring
 * the item back through Open. AutoRecover is read at boot into FAutoRecoverEnabled and
 * FAutoRecoverTime, switched off while the item runs, and put back by Quit. Quit also saves the
 * answer workbook into the result folder and quits Excel.
 */
#include "practical/PracticalExcel.h"

#include <filesystem>
#include <stdexcept>

#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

namespace fs = std::filesystem;

namespace {

constexpr int xlNormal = -4143;
constexpr int xlMaximized = -4137;

platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }
platform::Automation& Ole() { return platform::Machine::Current().automation(); }


}  // namespace

// CreateAs runs after the base constructor, so SetExtension already sees FVersion. For example,
// "2010" becomes "14" and so ".xlsx".
TPracticalExcel::TPracticalExcel(platform::Hwnd owner, const std::string& version, int boot_type)
    : TPractical(owner, version) {
  CreateAs({"TPracticalExcel", 1, "XLMAIN", "Excel.Application", "EXCEL.EXE"}, version, boot_type,
           [this](std::string& ext) { SetExtension(ext); });
}

void TPracticalExcel::SetExtension(std::string& ext) { SetExtensionFor("TPracticalExcel", ".xls", ext); }

// Records the current AutoRecover state. SetExcelSettings and RecoverExcelSettings act on these
// two fields, so this must run first for the restore to put back the values Excel had.
bool TPracticalExcel::GetExcelSettings() {
  try {
    platform::Variant recover = FAppObj.Get("AutoRecover");
    FAutoRecoverEnabled = recover.Get("Enabled").AsBool();
    FAutoRecoverTime = recover.Get("Time").AsInt();
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.GetExcelSettings(E):") + e.what());
    return false;
  }
}

// Only what differs is changed: AutoRecover is switched off if it was on, and the interval is set
// to 120 unless it already was. The comparison uses the recorded values, not Excel's current ones.
bool TPracticalExcel::SetExcelSettings() {
  try {
    platform::Variant recover = FAppObj.Get("AutoRecover");
    if (FAutoRecoverEnabled) recover.Put("Enabled", false);
    if (FAutoRecoverTime != 120) recover.Put("Time", 120);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.SetExcelSettings(E):") + e.what());
    return false;
  }
}

// Undoes SetExcelSettings from the recorded values. AutoRecover is switched back on only if it was
// on. A recorded interval of 10 is written back as 10, while a recorded 120 was never changed and
// is left alone.
bool TPracticalExcel::RecoverExcelSettings() {
  try {
    platform::Variant recover = FAppObj.Get("AutoRecover");
    if (FAutoRecoverEnabled) recover.Put("Enabled", true);
    if (FAutoRecoverTime != 120) recover.Put("Time", FAutoRecoverTime);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.RecoverExcelSettings(E):") + e.what());
    return false;
  }
}

// The workbook is opened before the window is placed and before AutoRecover is read. Failures to
// read or set AutoRecover are only logged. Any other exception, including one from AttachOrCreate,
// gives false, which makes StartWith raise.
bool TPracticalExcel::NormalModeBoot(const std::string& file_name) {
  const std::string where = "TPracticalExcel.NormalModeBoot(I): ";
  try {
    LogWrite(where + "引数チェックFileName:=" + file_name);
    AttachOrCreate(where);
    LogWrite(where + "WorkBookを開く FileName:=" + file_name);
    FAppObj.Get("WorkBooks").Call("Open", {file_name});
    FAppObj.Put("Visible", true);
    LogWrite(where + "Visibleプロパティの設定 visible:=" + FAppObj.Get("Visible").AsString());
    PlaceLogged(where, "XlMain");
    LogWrite(where + "自動保存設定等の取得");
    if (!GetExcelSettings()) LogWrite("Failed to get the excel application configuration.");
    LogWrite(where + "自動保存設定等の設定");
    if (!SetExcelSettings()) LogWrite("Failed to set the excel application configuration.");
    FAppObj.Put("Visible", true);
    LogWrite(where + "Visibleプロパティの設定 visible:=" + FAppObj.Get("Visible").AsString());
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("-TPracticalExcel.NormalModeBoot(E):") + e.what());
    return false;
  }
}

// After StartWith has caught Excel, the workbook window inside Excel is maximised. The application
// window stays at the standard rectangle set during boot.
bool TPracticalExcel::Start(const std::string& question_id) {
  TPracticalBusy busy;
  const std::string where = "TPracticalExcel.Start(I): ";
  try {
    LogWrite(where + "引数チェックQID:=" + question_id);
    StartWith("TPracticalExcel", "Excel", question_id, [this](const std::string& file) { return NormalModeBoot(file); });
    FAppObj.Get("ActiveWindow").Put("WindowState", xlMaximized);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.Start(E):") + e.what());
    return false;
  }
}

bool TPracticalExcel::Catch() { return CatchAs("TPracticalExcel"); }

// Unlike Start, this asks PrepareFiles to recover. An existing answer file holding the candidate's
// work is opened as it is, and only a missing one is copied afresh from the question. Screen
// updating stays off from before the open until Excel has been caught again. SetExcelSettings uses
// the values recorded by this driver's last GetExcelSettings.
bool TPracticalExcel::Open(const std::string& question_id) {
  TPracticalBusy busy;
  const std::string where = "TPracticalExcel.Open(I): ";
  try {
    LogWrite(where + "引数チェックQID:=" + question_id);
    if (!PrepareFiles(question_id, true)) throw std::runtime_error("TPracticalExcel.Open(E):Can not create Files.");
    LogWrite(where + "AnswerFileの設定 AnswerFile:=" + AnswerFile());
    FAppObj.Put("ScreenUpdating", false);
    LogWrite(where + "ScreenUpdatingの設定 ScreenUpdating:=" + FAppObj.Get("ScreenUpdating").AsString());
    LogWrite(where + "Excel WorkBookを開く");
    FAppObj.Get("WorkBooks").Call("Open", {AnswerFile()});
    LogWrite(where + "自動保存設定等の設定");
    if (!SetExcelSettings()) LogWrite("Failed to set the excel application configuration.");
    // CatchApplication also reassigns FAppObj from the running Excel, so the property writes that
    // follow go to that object.
    if (!CatchApplication(10, 500)) throw std::runtime_error("TPracticalExcel.Open(E):Can not Catch Application.");
    FAppObj.Put("ScreenUpdating", true);
    LogWrite(where + "ScreenUpdatingの設定 ScreenUpdating:=" + FAppObj.Get("ScreenUpdating").AsString());
    FAppObj.Put("Visible", true);
    LogWrite(where + "Visibleの設定 Visible:=" + FAppObj.Get("Visible").AsString());
    FAppObj.Get("ActiveWindow").Put("WindowState", xlMaximized);
    LogWrite(where + "標準位置,サイズで表示");
    FAppHandle = Desk().FindWindow(FAppClass);  // a restarted Excel has a new window
    ShowStandardPosition();
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.Open(E):") + e.what());
    return false;
  }
}

// Every workbook is closed, not just the active one, but only the active one is marked saved here.
// Escape is posted to the main window before the close.
bool TPracticalExcel::Close() {
  try {
    platform::Variant book = FAppObj.Get("ActiveWorkBook");
    book.Put("Saved", true);  // so Excel asks nothing
    LogWrite("TPracticalExcel.Close(I): ActiveWorkBook.Savedの設定 ActiveWorkBook.Saved:=" + book.Get("Saved").AsString());
    LogWrite("TPracticalExcel.Close(I): ActiveWorkBookを閉じる");
    PostEscape(FAppHandle);
    FAppObj.Get("WorkBooks").Call("Close");
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.Close(E):") + e.what());
    return false;
  }
}

// result starts as "true" and only CopyForQuit or an exception lowers it. When force is set,
// result ends as "true" on both the normal and the exception path. When Excel cannot be attached,
// the work copy is copied to the result and FAppObj is cleared without quitting anything.
void TPracticalExcel::Quit(bool force, std::string& result) {
  TPracticalBusy busy;
  const std::string where = "TPracticalExcel.Quit(I): ";
  result = "true";
  try {
    Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
    PostEscape(FAppHandle);
    PostEscape(FAppHandle);
    LogWrite(where + "OleObjectの取得（" + FAppIden + "）");
    platform::Variant obj;
    try {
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
    LogWrite(where + "WorkBooksを保存して閉じる");
    platform::Variant books = obj.Get("WorkBooks");
    int count = books.Get("Count").AsInt();
    LogWrite(where + "開かれているWorkBooks数(" + std::to_string(count) + "）");
    if (count > 0) {
      bool found = false;
      // Every workbook is marked saved, and only "a" plus the extension is saved as the result
      // file. With no match, or with no workbooks at all, the work copy is copied instead.
      for (int i = 1; i <= count; ++i) {
        platform::Variant book = books.Call("Item", {i});
        book.Put("Saved", true);
        LogWrite(where + "解答ファイルのオープン確認");
        std::string name = book.Get("Name").AsString();
        if (name != "a" + FExtension) continue;
        found = true;
        LogWrite("=>" + where + "WorkBook Name:=" + name + "の保存...");
        book.Call("SaveAs", {ResultFile()});
        LogWrite("=>" + where + "WorkBook Name:=" + name + "の保存完了...");
        LogWrite("=>" + where + "保存ファイル名:=" + ResultFile());
      }
      if (!found) {
        LogWrite(where + "解答ファイルがオープンされていない");
        CopyForQuit(result);
      }
      LogWrite(where + "ワークブックを閉じる");
      books.Call("Close");
    } else {
      CopyForQuit(result);
    }
    CheckResultFile("TPracticalExcel");
    LogWrite(where + "自動保存設定等の復元");
    // AutoRecover is restored through FAppObj before Excel quits, and its return value is not
    // checked.
    RecoverExcelSettings();
    LogWrite(where + "Excelアプリケーションを閉じる");
    obj.Call("Quit");
    ReleaseObjects(where, obj);
    if (force) result = "true";
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.Quit(E): 終了時にエラーが発生しました : ") + e.what());
    // A busy or vanished Excel must not cost the candidate the answer: the
    // last saved work copy stands in for a workbook that could not be saved.
    if (!fs::exists(ResultFile())) CopyFileToResult();
    result = force ? "true" : "false";
  }
}

// The first block only minimises, and its errors are logged and otherwise ignored. The second
// block restores the window, clears dialogs, reattaches, marks the workbook saved, closes it,
// deletes the work file and reopens. Because the answer file is gone, Open's PrepareFiles copies
// the question file afresh even though it recovers. The window is shown normally at the end
// whatever happened, and result is "true" only when every step succeeded.
void TPracticalExcel::Reset(const std::string& question_id, const std::vector<std::string>&, std::string& result) {
  TPracticalBusy busy;
  const std::string where = "TPracticalExcel.Reset(I): ";
  LogWrite(where + "引数チェックQID:=" + question_id);
  result = "false";
  try {
    FAppHandle = Desk().FindWindow(FAppClass);
    LogWrite(where + "アプリケーションハンドル Hwnd:=" + std::to_string(FAppHandle));
    LogWrite(where + "アプリケーションの最小化");
    Desk().ShowWindow(FAppHandle, platform::SW_SHOWMINIMIZED);
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.Reset(E): ") + e.what());
  }
  try {
    LogWrite(where + "アプリケーション表示を復元");
    Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
    PostEscape(FAppHandle);
    LogWrite(where + "アプリケーション(Excel)のダイアログを閉じる");
    CloseDialogs(0, FVersion);
    FAppObj = Ole().GetActiveObject("Excel.Application");
    platform::Variant book = FAppObj.Get("ActiveWorkBook");
    book.Put("Saved", true);
    LogWrite(where + "ActiveWorkBook.Savedの設定 ActiveWorkBook.Saved:=" + book.Get("Saved").AsString());
    LogWrite(where + "解答ファイルを閉じる");
    if (!Close()) throw std::runtime_error("TPracticalExcel.Reset(E): Excelを閉じることができませんでした");
    DeleteWorkFile(where);
    LogWrite(where + "解答ファイルを開く");
    if (!Open(question_id)) throw std::runtime_error("TPracticalExcel.Reset(E): Excel WorkBookを開けませんでした");
    result = "true";
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.Reset(E): エラー発生 ") + e.what());
    result = "false";
  }
  LogWrite(where + "アプリケーション表示を復元");
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
}

// A missing Excel window means Excel is created, shown and placed before Open; otherwise the
// attached FAppObj is used as it is. Open then keeps an existing answer file, so the candidate's
// saved work comes back. Any failure turns result into "\"error\"".
void TPracticalExcel::Recover(const std::string& question_id, const std::vector<std::string>&, std::string& result) {
  TPracticalBusy busy;
  const std::string where = "TPracticalExcel.Recover(I): ";
  LogWrite(where + "引数チェックQID:=" + question_id);
  result = "true";
  try {
    FQuestionId = question_id;
    LogWrite(where + "AnswerFileの値 AnswerFile:=" + AnswerFile());
    LogWrite(where + "Excel Windowハンドル存在確認...");
    bool flag = false;
    if (!Desk().FindWindow(FAppClass)) {
      flag = true;
      LogWrite("=>" + where + "Excel Windowハンドル非存在");
      LogWrite(where + "Excelアプリケーションが起動されていません");
    }
    LogWrite(where + "Flagの値 Flag:=" + std::string(flag ? "True" : "False"));
    if (flag) {
      LogWrite("=>" + where + "Excelが起動されていなかったので起動する");
      LogWrite(where + "Excel Objectの作成");
      FAppObj = Ole().CreateOleObject("Excel.Application");
      FAppObj.Put("Visible", true);
      PlaceLogged(where, "XlMain");
      FAppObj.Put("Visible", true);
      // A fresh Excel has no workbook yet, so no window to maximise.
      platform::Variant window = FAppObj.Get("ActiveWindow");
      if (window.object()) window.Put("WindowState", xlMaximized);
    }
    LogWrite(where + "解答ファイルを開く");
    if (!Open(question_id)) throw std::runtime_error("TPracticalExcel.Recover(E): Excel WorkBookを開けませんでした");
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalExcel.Recover(E): エラー発生 ") + e.what());
    result = "\"error\"";
  }
}
