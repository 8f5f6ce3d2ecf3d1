/*
 * Drives a Word item. It boots Word on the answer document, records several Word options at boot,
 * switches them off and sets the autosave interval for the item, then restores them before Word
 * quits. When FHasMdb is set, Start and Open link the document's mail merge to the database, and
 * Quit copies the database into the result folder as tmp.mdb after saving the answer. Start, Open,
 * Close, Quit and Reset log each step and turn exceptions into false or a "false" result; Reset
 * and Recover reopen the answer through Open.
 */
#include "practical/PracticalWord.h"

#include <filesystem>
#include <stdexcept>

#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

namespace fs = std::filesystem;

namespace {

// WindowState value written after the document opens, so Word shows in its normal window state.
constexpr int wdWindowStateNormal = 0;
// Word refuses to close documents while the print preview is shown.
constexpr platform::HRESULT kWordInPreview = platform::Hr(0x800A11FD);

platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }
platform::Automation& Ole() { return platform::Machine::Current().automation(); }

// The boolean options, each with the field that keeps the value found at boot.
struct BoolOption {
  const char* name;
  // Member that receives this option's value at boot; that value later decides whether the option
  // is switched off and back on.
  bool TPracticalWord::*field;
};
// GetWordSettings, SetWordSettings and RecoverWordSettings all walk this table, so a new option
// here needs only a matching bool member.
constexpr BoolOption kBoolOptions[] = {
    {"CreateBackup", &TPracticalWord::FCreateBackup},
    {"SaveNormalPrompt", &TPracticalWord::FSaveNormalPrompt},
    {"BackgroundSave", &TPracticalWord::FBackgroundSave},
    {"LocalNetworkFile", &TPracticalWord::FLocalNetworkFile},
    {"AutoCreateNewDrawings", &TPracticalWord::FAutoCreateNewDrawings}};

// Spells a flag for the log lines.
std::string TrueFalse(bool b) { return b ? "True" : "False"; }

}  // namespace

TPracticalWord::TPracticalWord(platform::Hwnd owner, const std::string& version, int boot_type)
    : TPractical(owner, version) {
  CreateAs({"TPracticalWord", 0, "OpusApp", "Word.Application", "WINWORD.EXE"}, version, boot_type,
           [this](std::string& ext) { SetExtension(ext); });
}

void TPracticalWord::SetExtension(std::string& ext) { SetExtensionFor("TPracticalWord", ".doc", ext); }

// Reads each listed option into its field and the save interval into FSaveInterval. These are the
// values RecoverWordSettings later puts back, so this must run before SetWordSettings changes
// them.
bool TPracticalWord::GetWordSettings() {
  try {
    platform::Variant options = FAppObj.Get("Options");
    for (const BoolOption& o : kBoolOptions) this->*o.field = options.Get(o.name).AsBool();
    FSaveInterval = options.Get("SaveInterval").AsInt();
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.GetWordSettings(E):") + e.what());
    return false;
  }
}

// Switches off only the options that were on, and writes the interval only when it differs from
// 120. For example, a boot interval of 10 becomes 120, while one of 120 is left alone.
bool TPracticalWord::SetWordSettings() {
  try {
    platform::Variant options = FAppObj.Get("Options");
    for (const BoolOption& o : kBoolOptions)
      if (this->*o.field) options.Put(o.name, false);
    if (FSaveInterval != 120) options.Put("SaveInterval", 120);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.SetWordSettings(E):") + e.what());
    return false;
  }
}

// Mirrors SetWordSettings: options recorded as on are switched back on, and a changed interval
// returns to its boot value, such as 120 back to 10. Options that were already off stay off.
bool TPracticalWord::RecoverWordSettings() {
  try {
    platform::Variant options = FAppObj.Get("Options");
    for (const BoolOption& o : kBoolOptions)
      if (this->*o.field) options.Put(o.name, true);
    if (FSaveInterval != 120) options.Put("SaveInterval", FSaveInterval);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.RecoverWordSettings(E):") + e.what());
    return false;
  }
}

// The options are read only here, after the document opens, so the fields keep Word's boot values.
// A failed read or write is only logged, and the boot still reports success.
bool TPracticalWord::NormalModeBoot(const std::string& file_name) {
  const std::string where = "TPracticalWord.NormalModeBoot(I): ";
  try {
    LogWrite(where + "引数チェックFileName:=" + file_name);
    AttachOrCreate(where);
    FAppObj.Put("Visible", true);
    LogWrite(where + "Visibleプロパティの設定 visible:=" + FAppObj.Get("Visible").AsString());
    LogWrite(where + "Documentを開く FileName:=" + file_name);
    FAppObj.Get("Documents").Call("Open", {file_name});
    FAppObj.Put("WindowState", wdWindowStateNormal);
    LogWrite(where + "WindowStateプロパティの設定 WindowState:=" + FAppObj.Get("WindowState").AsString());
    PlaceLogged(where, "OpusApp");
    if (!GetWordSettings()) LogWrite("Failed to get the word application configuration.");
    if (!SetWordSettings()) LogWrite("Failed to set the word application configuration.");
    FAppObj.Put("Visible", true);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.NormalModeBoot(E):") + e.what());
    return false;
  }
}

// Opens the mail merge data source on the active document, so it must run after the answer
// document is open; without FHasMdb it does nothing.
void TPracticalWord::LinkDatabase(const std::string& where) {
  if (!FHasMdb) return;
  LogWrite(where + "Mdbがフォルダ内にあるのでリンクする (" + FMdbFile + ").");
  FAppObj.Get("ActiveDocument").Get("MailMerge").Call("OpenDataSource", {FMdbFile});
}

// LinkDatabase runs after StartWith so the active document is the opened answer; an exception
// there also makes Start return false.
bool TPracticalWord::Start(const std::string& question_id) {
  TPracticalBusy busy;
  const std::string where = "TPracticalWord.Start(I): ";
  try {
    LogWrite(where + "引数チェックQID:=" + question_id);
    LogWrite(where + "状態チェックFHasMdb:=" + TrueFalse(FHasMdb));
    StartWith("TPracticalWord", "Word", question_id, [this](const std::string& file) { return NormalModeBoot(file); });
    LinkDatabase(where);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.Start(E):") + e.what());
    return false;
  }
}

bool TPracticalWord::Catch() { return CatchAs("TPracticalWord"); }

// SetWordSettings is applied again on every open, including Reset's reopen. The boot values are
// not read again, so RecoverWordSettings still restores what Word had at first boot.
bool TPracticalWord::Open(const std::string& question_id) {
  TPracticalBusy busy;
  const std::string where = "TPracticalWord.Open(I): ";
  try {
    LogWrite(where + "引数チェックQID:=" + question_id);
    if (!PrepareFiles(question_id, true)) throw std::runtime_error("TPracticalWord.Open(E):Can not create Files.");
    LogWrite(where + "AnswerFileの設定 AnswerFile:=" + AnswerFile());
    LogWrite(where + "Word Documentを開く");
    FAppObj.Get("Documents").Call("Open", {AnswerFile()});
    if (!SetWordSettings()) LogWrite("Failed to set the word application configuration.");
    if (!CatchApplication(10, 500)) throw std::runtime_error("TPracticalWord.Open(E):Can not Catch Application.");
    LinkDatabase(where);
    LogWrite(where + "標準位置,サイズで表示");
    FAppHandle = Desk().FindWindow(FAppClass);  // a restarted Word has a new window
    ShowStandardPosition();
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.Open(E):") + e.what());
    return false;
  }
}

// Discards unsaved changes to the active document; Reset turns a false return into its own error.
bool TPracticalWord::Close() {
  try {
    platform::Variant doc = FAppObj.Get("ActiveDocument");
    doc.Put("Saved", true);  // so Word asks nothing
    LogWrite("TPracticalWord.Close(I): ActiveDocument.Savedの設定 ActiveDocument.Saved:=" + doc.Get("Saved").AsString());
    LogWrite("TPracticalWord.Close(I): ActiveDocumentを閉じる");
    doc.Call("Close");
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.Close(E):") + e.what());
    return false;
  }
}

// With no database it succeeds at once. Otherwise the work folder's a.mdb is copied over any
// earlier tmp.mdb; when a.mdb is missing, the item's database is saved from HttpResources into
// tmp.mdb instead, and the method fails if that file still does not exist.
bool TPracticalWord::CopyMdbFileToResult() {
  const std::string where = "TPracticalWord.CopyMdbFileToResult(I): ";
  LogWrite(where + "状態チェックFHasMdb:=" + TrueFalse(FHasMdb));
  if (!FHasMdb) return true;
  try {
    std::string source = Exam->WorkFolder + "/a.mdb";
    std::string target = Exam->ResultFolder + "/tmp.mdb";
    LogWrite(where + "Mdbファイル名の設定" + source);
    LogWrite(where + "テンポラリMdbファイル名の設定" + target);
    LogWrite(where + "MDBファイルの存在確認...");
    if (!fs::exists(source)) {
      HttpResources->SaveItemToFile("item/" + FQuestionId + "/" + FQuestionId + ".mdb", target);
      if (!fs::exists(target)) throw std::runtime_error("MDBファイルを結果フォルダに作成できませんでした（" + target + "）");
    } else {
      // The error_code overload reports a failed copy without throwing, and the check below turns
      // it into an exception that the catch logs.
      std::error_code ec;
      fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
      if (ec) throw std::runtime_error("解答ファイルを結果フォルダにコピーができませんでした（" + source + "）");
    }
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.CopyMdbFileToResult(E): ") + e.what());
    return false;
  }
}

// Can only lower result to "false", never raise it, so an earlier failure from CopyForQuit stays
// in the result.
void TPracticalWord::CopyMdbForQuit(std::string& result) {
  LogWrite("TPracticalWord.Quit(I): Mdbファイルをresultフォルダへコピーする");
  if (!CopyMdbFileToResult()) result = "false";
}

// Only the preview HRESULT is swallowed; any other automation error is rethrown into Quit's catch,
// which falls back to the work file.
void TPracticalWord::CloseDocuments(const platform::Variant& obj) {
  LogWrite("TPracticalWord.Quit(I): ドキュメントを閉じる");
  try {
    obj.Get("Documents").Call("Close");
  } catch (const platform::EOleError& e) {
    if (e.code() != kWordInPreview) throw;
    LogWrite("TPracticalWord.Quit(I): Previewが開いている");
  }
}

// Only logs whether the result files are present; a missing database copy is reported but does not
// change the result.
void TPracticalWord::CheckResultFolder() {
  const std::string where = "TPracticalWord.Quit(I): ";
  CheckResultFile("TPracticalWord");
  if (!FHasMdb) return;
  std::string mdb = Exam->ResultFolder + "/tmp.mdb";
  if (fs::exists(mdb))
    LogWrite("=>" + where + "MDBファイルがあります OK FileName:=" + mdb);
  else
    LogWrite("=>TPracticalWord.Quit(E): MDBファイルがありません NG FileName:=" + mdb);
}

// The answer is saved, the documents closed and the options restored while the instance still
// runs, and only then does Word quit. force sets "true" on every path, including the exception
// path.
void TPracticalWord::Quit(bool force, std::string& result) {
  TPracticalBusy busy;
  const std::string where = "TPracticalWord.Quit(I): ";
  result = "true";
  try {
    LogWrite(where + "OleObjectの取得（" + FAppIden + "）");
    platform::Variant obj;
    try {
      obj = Ole().GetActiveObject(FAppIden);
      LogWrite("=>" + where + "OleObjectの取得成功（" + FAppIden + "）");
    } catch (const platform::EOleError&) {
      LogWrite("=>" + where + "OleObjectの取得失敗（" + FAppIden + "）");
      LogWrite(where + "解答ファイルをresultフォルダへコピーする");
      CopyForQuit(result);
      CopyMdbForQuit(result);
      if (force) result = "true";
      LogWrite(where + "CopyMdbFileToResult Result:=" + result);
      FAppObj.Clear();
      return;
    }
    LogWrite(where + "Documentを保存して閉じる");
    SaveAnswerDocument(obj.Get("Documents"), where, "Document", result);
    CloseDocuments(obj);
    LogWrite(where + "自動保存設定等の復元");
    RecoverWordSettings();
    LogWrite(where + "Wordアプリケーションを閉じる");
    obj.Call("Quit");
    // The database is copied once Word has let go of it.
    CopyMdbForQuit(result);
    LogWrite(where + "CopyMdbFileToResult Result:=" + result);
    CheckResultFolder();
    ReleaseObjects(where, obj);
    if (force) result = "true";
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.Quit(E): 終了時にエラーが発生しました : ") + e.what());
    // A busy or vanished Word must not cost the candidate the answer: the
    // last saved work copy stands in for a document that could not be saved.
    if (!fs::exists(ResultFile())) CopyFileToResult();
    result = force ? "true" : "false";
  }
}

// The result stays "false" unless close, work-file deletion and reopen all succeed. The linked
// Excel is minimised in its own try, leaving excel at 0 on failure, and is restored after both
// blocks.
void TPracticalWord::Reset(const std::string& question_id, const std::vector<std::string>&, std::string& result) {
  TPracticalBusy busy;
  const std::string where = "TPracticalWord.Reset(I): ";
  LogWrite(where + "引数チェックQID:=" + question_id);
  result = "false";
  platform::Hwnd excel = 0;
  try {
    excel = MinimiseWithLinkedExcel("TPracticalWord", "word");
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.Reset(E): ") + e.what());
  }
  try {
    ReopenForReset("TPracticalWord", excel, 1, "Word");
    platform::Variant doc = FAppObj.Get("ActiveDocument");
    doc.Put("Saved", true);
    LogWrite(where + "ActiveDocument.Savedの設定 ActiveDocument.Saved:=" + doc.Get("Saved").AsString());
    // Records that the version-14 probe has already closed the document, so Close is not called a
    // second time.
    bool closed = false;
    if (FVersion == "14") {
      // Word 2010's backstage preview refuses the document's properties;
      // closing the document is what leaves it.
      try {
        doc.Get("XMLShowAdvancedErrors");
      } catch (const platform::EOleError&) {
        doc.Call("Close");
        closed = true;
      }
    }
    LogWrite(where + "解答ファイルを閉じる");
    if (!closed && !Close()) throw std::runtime_error("TPracticalWord.Reset(E): Wordを閉じられませんでした");
    DeleteWorkFile(where);
    LogWrite(where + "解答ファイルを開く");
    if (!Open(question_id)) throw std::runtime_error("TPracticalWord.Reset(E): Word Documentを開けませんでした");
    result = "true";
  } catch (const std::exception& e) {
    LogWrite(std::string("TPracticalWord.Reset(E): エラー発生 ") + e.what());
    result = "false";
  }
  RestoreWithLinkedExcel("TPracticalWord", excel);
}

// The boot step shows Word in its normal window state and calls PlaceLogged for the OpusApp window
// before RecoverWith reopens the answer through Open.
void TPracticalWord::Recover(const std::string& question_id, const std::vector<std::string>&, std::string& result) {
  auto boot = [this](const std::string& where) {
    FAppObj.Put("Visible", true);
    FAppObj.Put("WindowState", wdWindowStateNormal);
    LogWrite(where + "WindowStateプロパティの設定 WindowState:=" + FAppObj.Get("WindowState").AsString());
    PlaceLogged(where, "OpusApp");
    FAppObj.Put("Visible", true);
  };
  RecoverWith("TPracticalWord", "Word", "Document", question_id, result, boot,
              [this](const std::string& id) { return Open(id); });
}
