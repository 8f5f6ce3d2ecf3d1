#pragma once
// TPractical: the common base of the Office drivers of a practical item. A
// driver boots its application by automation on a private copy of the
// item's question file (the answer file in the work folder), keeps the
// application's main window at the standard rectangle beside the exam page,
// tells the page what state the answer document is in, and at the end
// saves the answer into the result folder.
//
// The exam session owns the one current driver (`TExam::Practical`); the
// folders and the pack's resources come from the session. The driver holds
// the application object `FAppObj` between calls; it is empty until a boot
// or catch succeeds.
//
// Thread: user-interface thread only. Long operations mark the session's
// `PracticalBusy` flag (read by the process watch) while they run.

#include <functional>
#include <string>
#include <vector>

#include "platform/Automation.h"
#include "platform/Desktop.h"
#include "platform/MessageLoop.h"

class TPractical {
 public:
  // `owner`: the client's main window (0: none). `version`: the Office
  // year name ("2016"); raises std::invalid_argument when it is not a number.
  TPractical(platform::Hwnd owner, const std::string& version);
  virtual ~TPractical() = default;
  TPractical(const TPractical&) = delete;
  TPractical& operator=(const TPractical&) = delete;

  // First opening of the item.
  virtual bool Start(const std::string& question_id) = 0;
  // Reopens the item's answer document; result "true" or "\"error\"".
  virtual void Recover(const std::string& question_id, const std::vector<std::string>& extras,
                       std::string& result) = 0;

  bool PrepareFiles(const std::string& question_id, bool recovery);
  // Negative tries become 10, a negative wait 500 ms. Blocks the thread for
  // up to tries x wait in each of its two phases (on the machine's clock).
  bool CatchApplication(int tries, int wait_ms);
  // Raises when the application or its window cannot be caught.
  bool CommonBoot();
  void ShowStandardPosition();
  bool CopyFileToResult();

  // The work folder's answer file "a" + extension, and the result file.
  std::string AnswerFile() const;
  std::string ResultFile() const;

  // Document status: a JSON fragment ("linked", "dialog", "preview",
  // "closed", "error" quoted; true and false bare).
  void SavedStatus(const std::string& app, std::string& result);
  bool CheckLinkedApplication(const std::string& version, const std::string& app);
  bool IsOpenDialogs(const std::string& app);
  bool IsOpenPreview(const std::string& app);
  bool IsOpenPreviewWord2010();
  bool IsOpenPreviewWord2007();
  bool IsOpenPreviewExcel();
  bool IsOpenPreviewPower2007();
  bool IsOpenPreviewPowerLessThan2003();
  void ActiveObjectStatus(const std::string& app, const platform::Variant& app_obj, std::string& result);
  // app_kind: 0 Excel, 1 Word, 2 PowerPoint.
  void CloseDialogs(int app_kind, const std::string& version);

  std::string FAppClass;
  std::string FAppExeName;
  std::string FAppIden;
  int FAppType = 0;
  platform::Hwnd FAppHandle = 0;
  platform::Hwnd FOwner = 0;
  platform::Variant FAppObj;
  bool FHasMdb = false;
  std::string FScriptFile;
  std::string FQuestionFile;
  std::string FMdbFile;
  std::string FQuestionId;
  std::string FVersion;
  std::string FExtension;
  int FWidth = 0, FHeight = 0, FLeft = 0, FTop = 0;

 protected:
  // Posts a key-down of Escape to a window (closes what Office has open).
  static void PostEscape(platform::Hwnd hwnd);
  // The window's position and size in the log, as the drivers show them
  // before and after a move ("<Class>.<Operation>(I): Leftプロパティの設定 Left:=").
  void LogWindowProperties(const std::string& where);
  // Moves the top-level window of `window_class` to the standard rectangle.
  void MoveToStandardRectangle(const std::string& window_class);
  // Attaches `FAppObj` to the running application or creates one, logged
  // with `where` ("<Class>.<Operation>(I): ").
  void AttachOrCreate(const std::string& where);
  // Moves the window of `window_class` to the standard rectangle, logging
  // the position before and after.
  void PlaceLogged(const std::string& where, const std::string& window_class);
  // CopyFileToResult for Quit: `result` becomes "false" on failure.
  void CopyForQuit(std::string& result);
  // Marks every open document of `docs` saved and saves the answer
  // document into the result file; `noun` names them in the log
  // ("Document"). Falls back to CopyFileToResult when the answer is not open.
  void SaveAnswerDocument(const platform::Variant& docs, const std::string& where, const std::string& noun,
                          std::string& result);
  // Releases `obj` and `FAppObj` after the application has quit.
  void ReleaseObjects(const std::string& where, platform::Variant& obj);
  // Minimises this application's window and, when the candidate's Excel is
  // linked to the item, Excel's too; the Excel window (0: none).
  platform::Hwnd MinimiseWithLinkedExcel(const std::string& cls, const std::string& app);
  // Shows this application again, closes the dialogs of the linked Excel
  // (when `excel` is a window) and of this application (`app_kind` as
  // CloseDialogs takes it, `shown` in the log) and attaches `FAppObj`.
  void ReopenForReset(const std::string& cls, platform::Hwnd excel, int app_kind, const std::string& shown);
  // Logs whether the result file exists ("<cls>.Quit(I): Resultフォルダ内のチェック").
  void CheckResultFile(const std::string& cls);
  // Shows this application and the linked Excel window normally again.
  void RestoreWithLinkedExcel(const std::string& cls, platform::Hwnd excel);
  // What a driver drives: its class in the log, the application's kind
  // (0 Word, 1 Excel, 2 PowerPoint), its main window's class, its
  // automation name and its executable.
  struct Identity {
    std::string cls;
    int type;
    std::string app_class;
    std::string iden;
    std::string exe;
  };
  // The constructor's set-up, logged as every driver logs it: the
  // arguments, the application fields ("<cls>.Create(I): 状態チェックFAppType:=1")
  // and the extension `set_extension` works out.
  void CreateAs(const Identity& id, const std::string& version, int boot_type,
                const std::function<void(std::string&)>& set_extension);
  // The extension `base` (".xls") with "x" from release 12 on; empty and
  // logged for an unknown release.
  void SetExtensionFor(const std::string& cls, const std::string& base, std::string& ext);
  // The first opening of the item as every driver does it: the files
  // prepared afresh, `boot` on the answer file, the application caught.
  // `shown` names the application in the log ("Excel"). Raises naming the
  // step that failed.
  void StartWith(const std::string& cls, const std::string& shown, const std::string& question_id,
                 const std::function<bool(const std::string&)>& boot);
  // CommonBoot and the standard position, logged as `cls`.Catch.
  bool CatchAs(const std::string& cls);
  // Deletes the work folder's answer file (Reset starts afresh).
  void DeleteWorkFile(const std::string& where);
  // Recovery as Word and PowerPoint do it: the application started afresh
  // when its window is gone (`boot` sets it up), attached when this driver
  // has no object for it, and the answer file opened again with `open`.
  // `shown` names the application and `document` what it opens in the log
  // ("Word", "Document"). The result is "true" or "\"error\"".
  void RecoverWith(const std::string& cls, const std::string& shown, const std::string& document,
                   const std::string& question_id, std::string& result,
                   const std::function<void(const std::string& where)>& boot,
                   const std::function<bool(const std::string&)>& open);
};

// The standard rectangle of an Office window on a screen of that size:
// 780 x 730 at ((w - 1024) div 2 + 234, (h - 768) div 2 + 19).
platform::Rect StandardRectangle(int screen_width, int screen_height);
// "2016" -> "16" ... "2000" -> "9", another number -> "null"; raises
// std::invalid_argument for text that is not a number.
std::string OfficeMajorVersion(const std::string& year);
// The PowerPoint main window's class for a major version ("12" ->
// "PP12FrameClass", "14" and later -> "PPTFrameClass").
std::string PowerPointClassForVersion(const std::string& version);
// The PowerPoint main window's class for the release recorded as
// "env.power"; empty (and logged) for a release it does not know.
void GetPowerPointClassName(std::string& class_name);
// Closes a running slide show (its window gets WM_CLOSE).
void ClosePPTSlideShow();

// Applies a show command to the application's main window ("word",
// "excel", "power"); the Excel window follows when App is another one.
// Whether the last ShowWindow found the window visible before.
bool ShowApplicationWindow(const std::string& app, int cmd_show);
// The full path of the running application's active document, or "error".
std::string GetActiveDocumentName(const std::string& app);
// Shows, sizes and places a freshly created application (installation checks).
void PlaceApplicationWindow(int app_type, const platform::Variant& app_obj);

// Marks the session's practical driver busy for a scope.
class TPracticalBusy {
 public:
  TPracticalBusy();
  ~TPracticalBusy();
  TPracticalBusy(const TPracticalBusy&) = delete;
  TPracticalBusy& operator=(const TPracticalBusy&) = delete;

 private:
  bool was_ = false;
};
