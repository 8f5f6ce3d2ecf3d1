/*
 * Runs the desktop side of the comprehensive exam through the module's globals. CompExamOpen
 * records the item id and the desktop paths, clears or refuses folders already there, creates the
 * task and result folders and copies the item's materials into the task folder. ScanFiles lists
 * the result folder for the page. SaveFile gates the end on ScanProcess and the CheckFiles rename
 * probe, then calls CompExamClose, which moves (or in mock mode copies) each result entry into the
 * exam's result folder under the id and removes the desktop folders. Mock mode is read afresh from
 * Mogi() at each call.
 */
#include "practical/CompExam.h"

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "content/FileUtils.h"
#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"
#include "platform/OpenFiles.h"
#include "platform/Processes.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

// Empty until CompExamOpen sets them; SaveFile and CompExamClose test for emptiness to tell that
// no exam was opened.
std::string CompExamId;
std::string DesktopFolder;
std::string DesktopTaskFolder;
std::string DesktopResultFolder;

namespace {

// Each name starts with a slash, so it is appended directly to DesktopFolder.
constexpr char kTaskFolderName[] = "/総合実技課題";
constexpr char kResultFolderName[] = "/総合実技結果";
// Matched as substrings of the upper-cased executable name, so any name containing one of these
// counts.
constexpr const char* kBlockingApplications[] = {"TARO15",      "TARO16",    "TARO17",
                                                 "WINWORD.EXE", "EXCEL.EXE", "POWERPNT.EXE"};

// Without an Exam the value is empty, which every caller treats as not mock mode.
std::string Mogi() { return Exam ? Exam->Properties->GetValue("mogi") : ""; }

bool Exists(const std::string& path) {
  std::error_code ec;
  // symlink_status makes a dangling link count as existing; an error reading the status counts as
  // absent.
  return fs::exists(fs::symlink_status(path, ec));
}

// The entries of a folder by name, relative to it, sorted.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  TFileUtils::ListFolder(folder, folder, names, false, "");
  return names;
}

// Removes a desktop folder with what it holds, logging a failure.
void RemoveFolder(const std::string& who, const std::string& folder) {
  // The exception is caught so a failed removal never stops the open or the close; it is logged
  // under the caller's name.
  try {
    TFileUtils::DeleteTreeExcept(folder, {});
  } catch (const std::exception& e) {
    LogWrite(who + "(E): " + e.what());
  }
}

// With `force` an existing folder goes; without, it makes the open fail.
bool ClearWay(const std::string& folder, bool force, const char* what) {
  std::string name(what);
  if (force) {
    LogWrite("CompExamOpen(I): " + name + "フォルダ存在確認...");
    if (!Exists(folder)) return true;
    LogWrite("=>CompExamOpen(I): " + name + "フォルダ存在");
    LogWrite("CompExamOpen(I): " + name + "フォルダの削除");
    // A failed removal is only logged and the way still counts as clear; create_directories later
    // accepts the folder that remains.
    RemoveFolder("CompExamOpen", folder);
    return true;
  }
  if (Exists(folder)) {
    LogWrite("=>CompExamOpen(E): " + name + "フォルダ存在 NG");
    return false;
  }
  LogWrite("=>CompExamOpen(I): " + name + "フォルダなし OK");
  return true;
}

// The file name a material lands under: the last component of its item
// name, as a file name of this system. Empty for a name that would leave
// the task folder ("..", ".").
std::string MaterialFileName(const std::string& item_name) {
  // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is kept;
  // "materials/a.docx" gives "a.docx", "x/.." gives "" and is skipped.
  std::string name = platform::Cp932ToUtf8(item_name.substr(item_name.find_last_of("/\\") + 1));
  return name == "." || name == ".." ? "" : name;
}

bool CopyMaterials(const std::string& id) {
  std::vector<std::string> items = HttpResources->List("item/" + id + "/materials/");
  // The folders already exist at this point, so a failed open leaves them empty on the desktop.
  if (items.empty()) {
    LogWrite("CompExamOpen(E): メモリ上に課題ファイルが見つからなかった");
    return false;
  }
  LogWrite("CompExamOpen(I): メモリ上から課題フォルダへのファイルコピー ファイル数(" + std::to_string(items.size()) + "）");
  for (const std::string& item : items) {
    std::string shown = platform::Cp932ToUtf8(item);
    LogWrite("=>CompExamOpen(I): " + shown + "のコピー開始...");
    std::string file = MaterialFileName(item);
    // A skipped name is logged but does not fail the copy; the function still returns true.
    if (file.empty())
      LogWrite("=>CompExamOpen(E): " + shown + "は課題フォルダの外を指すのでコピーしない");
    else
      HttpResources->SaveItemToFile(item, DesktopFolder + kTaskFolderName + "/" + file);
    LogWrite("=>CompExamOpen(I): " + shown + "のコピー終了...");
  }
  LogWrite("CompExamOpen(I): メモリ上から課題フォルダへのファイルコピー 完了");
  return true;
}

// Moves (copies in the mock exam) one saved file or folder; false when it
// stays where it is.
bool CollectEntry(const std::string& source, const std::string& target, bool mogi) {
  std::error_code ec;
  if (mogi) {
    // Mock mode leaves the source in place; existing targets are overwritten and folders copied
    // with their contents.
    fs::copy(source, target, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
    return !ec;
  }
  fs::rename(source, target, ec);
  if (!ec) return true;
  // Another file system: copy, then remove the original.
  fs::copy(source, target, fs::copy_options::overwrite_existing | fs::copy_options::recursive, ec);
  if (ec) return false;
  // The removal's error is not checked: once copied, the entry counts as collected even if the
  // original remains.
  fs::remove_all(source, ec);
  return true;
}

}  // namespace

bool CompExamOpen(const std::string& Id, bool Force) {
  LogWrite("CompExamOpen(I): 引数チェックid:=" + Id);
  LogWrite(std::string("CompExamOpen(I): 引数チェックForce:=") + (Force ? "True" : "False"));
  std::string mogi = Mogi();
  LogWrite("CompExamOpen(I): 状態チェックmogi:=" + mogi);
  LogWrite("CompExamOpen(I): タスクバーの表示");
  if (ViewControl) ViewControl->ResumeTaskBar();
  // CompExamId and DesktopFolder are set before any check, so they stay set even when the open
  // then fails.
  CompExamId = Id;
  DesktopFolder = TFileUtils::GetDesktopFolder();
  LogWrite("CompExamOpen(I): 取得されたデスクトップフォルダパス（" + DesktopFolder + "）");
  LogWrite("CompExamOpen(I): デスクトップフォルダの存在確認...");
  if (DesktopFolder.empty() || !fs::is_directory(DesktopFolder)) {
    LogWrite("=>CompExamOpen(E): デスクトップフォルダがない NG");
    return false;
  }
  LogWrite("=>CompExamOpen(I): デスクトップフォルダ存在 OK");
  DesktopResultFolder = DesktopFolder + kResultFolderName;
  DesktopTaskFolder = DesktopFolder + kTaskFolderName;
  LogWrite("CompExamOpen(I): 結果フォルダの設定" + DesktopResultFolder);
  LogWrite("CompExamOpen(I): 課題フォルダの設定" + DesktopTaskFolder);
  // In mock mode the result folder is not checked at all and may already exist; create_directories
  // below then simply accepts it.
  if (mogi != "true" && !ClearWay(DesktopResultFolder, Force, "結果")) return false;
  if (!ClearWay(DesktopTaskFolder, Force, "課題")) return false;
  try {
    LogWrite("CompExamOpen(I): 課題フォルダ作成");
    // create_directories does nothing for an existing folder and throws filesystem_error on
    // failure, which the catch turns into false.
    fs::create_directories(DesktopTaskFolder);
    LogWrite("CompExamOpen(I): 結果フォルダ作成");
    fs::create_directories(DesktopResultFolder);
    return CopyMaterials(Id);
  } catch (const std::exception& e) {
    LogWrite(std::string("CompExamOpen(E): ") + e.what());
    return false;
  }
}

void ScanFiles(std::string& Result) {
  std::string mogi = Mogi();
  LogWrite("ScanFiles(I): 状態チェックmogi:=" + mogi);
  // The path is rebuilt from the desktop rather than taken from the globals, so scanning works
  // even before CompExamOpen.
  std::string folder = TFileUtils::GetDesktopFolder() + kResultFolderName;
  LogWrite("ScanFiles(I): 結果フォルダの設定" + folder);
  LogWrite("ScanFiles(I): 結果フォルダ存在確認...");
  std::string entries;
  if (!fs::is_directory(folder)) {
    LogWrite("=>ScanFiles(I): 結果フォルダなし");
    // In the real exam a missing result folder is recreated so the candidate can still save; the
    // result is then "[]".
    if (mogi != "true") {
      LogWrite("ScanFiles(I): 結果フォルダ作成");
      std::error_code ec;
      fs::create_directories(folder, ec);
      if (ec) LogWrite("ScanFiles(E): " + ec.message());
    }
  } else {
    LogWrite("=>ScanFiles(I): 結果フォルダあり");
    LogWrite("ScanFiles(I): 結果フォルダ内のファイル名一覧を作成");
    std::vector<std::string> names = FolderEntries(folder);
    LogWrite("ScanFiles(I): 結果フォルダ内のファイル数(" + std::to_string(names.size()) + "）");
    for (size_t i = 0; i < names.size(); ++i) {
      if (i > 0) entries += ",";
      // Names are written as JSON strings, so a quote in one cannot break the list.
      entries += i < 5 ? platform::JsonString(names[i]) : "\".\"";
    }
  }
  Result = "[" + entries + "]";
  LogWrite("ScanFiles(I): 結果フォルダ内のファイル名データ [" + entries + "]");
}

void ScanProcess(std::string& Result) {
  // Starts as "true" and turns "false" at the first process matching any listed name, ending the
  // scan.
  Result = "true";
  for (const platform::ProcessEntry& process : platform::Machine::Current().processes().Snapshot()) {
    std::string upper = platform::UpperAscii(process.exe_name);
    for (const char* name : kBlockingApplications) {
      if (upper.find(name) == std::string::npos) continue;
      LogWrite("ScanProcess(E): プロセス発見 実行ファイル名:=" + process.exe_name);
      Result = "false";
      return;
    }
  }
}

bool CheckFiles(const std::string& Dir) {
  LogWrite("CheckFiles(I): 引数チェックDir:=" + Dir);
  LogWrite("CheckFiles(I): 指定フォルダ内のファイル一覧を作成");
  std::vector<std::string> files;
  TFileUtils::ListFiles(Dir, files);
  LogWrite("CheckFiles(I): 指定フォルダ内のファイル数(" + std::to_string(files.size()) + "）");
  for (const std::string& path : files) {
    // Each file is renamed to its name plus ".orz" and straight back; an empty folder gives true,
    // and the first failed rename gives false.
    std::string probe = path + ".orz";
    LogWrite("CheckFiles(I):ファイルのリネーム保存 " + path + " ->" + probe);
    if (!platform::RenameFile(path, probe)) {
      LogWrite("=>CheckFiles(E):ファイルのリネーム保存 NG " + path);
      return false;
    }
    LogWrite("=>CheckFiles(I):ファイルのリネーム保存 OK " + path);
    LogWrite("CheckFiles(I):ファイルの元の名前に戻す " + probe + " ->" + path);
    std::error_code ec;
    fs::rename(probe, path, ec);
    if (ec) {
      // The file keeps its probe name; finishing now would lose it.
      LogWrite("=>CheckFiles(E):ファイルの元の名前に戻す NG " + probe + ": " + ec.message());
      return false;
    }
  }
  return true;
}

namespace {

// The checks before finishing: no blocking application, nothing held open
// in either desktop folder. False (logged) at the first that fails.
bool ReadyToFinish() {
  // The log lines carry SaveFile's prefix because only SaveFile calls this.
  LogWrite("SaveFile(I): プロセスの確認...");
  std::string running;
  ScanProcess(running);
  if (running == "false") {
    LogWrite("=>SaveFile(E): プロセス発見 NG");
    return false;
  }
  LogWrite("=>SaveFile(E): プロセス未発見 OK");
  struct Probe {
    // References to the globals, which live for the whole program, so they stay valid throughout
    // the loop.
    const std::string& folder;
    const char* start;
    const char* what;
  } probes[] = {
      {DesktopTaskFolder, "SaveFile(I): 課題フォルダ内ファイルのリネーム保存確認...", "課題フォルダ内ファイルのリネーム保存"},
      {DesktopResultFolder, "SaveFile(I): 結果フォルダのファイルのオープン確認...", "結果フォルダ内ファイルのリネーム保存"},
  };
  for (const Probe& probe : probes) {
    LogWrite(probe.start);
    if (!CheckFiles(probe.folder + "/")) {
      LogWrite(std::string("=>SaveFile(E):") + probe.what + " NG");
      return false;
    }
    LogWrite(std::string("=>SaveFile(I):") + probe.what + " OK");
  }
  return true;
}

}  // namespace

void SaveFile(bool Flg, std::string& Result) {
  LogWrite(std::string("SaveFile(I): 引数チェックflg:=") + (Flg ? "True" : "False"));
  // Flg skips both this guard and the checks and goes straight to CompExamClose, which has its own
  // guard.
  if (!Flg && DesktopTaskFolder.empty()) {
    // Without an opened exam there are no desktop folders to probe (an
    // empty folder name would stand for the root of the file system).
    LogWrite("SaveFile(E): 総合実技試験が開始されていません");
    Result = "false";
    return;
  }
  if (!Flg && !ReadyToFinish()) {
    Result = "false";
    return;
  }
  LogWrite("=>SaveFile(I):総合実技終了処理");
  CompExamClose(Result);
}

void CompExamClose(std::string& Result) {
  // Result is "true" on every path, even when some entries could not be collected.
  Result = "true";
  std::string mogi = Mogi();
  LogWrite("CompExamClose(I): 状態チェックmogi:=" + mogi);
  LogWrite("CompExamClose(I): 結果フォルダ内のファイル名一覧を作成");
  if (CompExamId.empty() || DesktopFolder.empty()) {
    // No comprehensive exam was opened: there is nothing of its to collect.
    LogWrite("CompExamClose(E): 総合実技試験が開始されていません");
    return;
  }
  std::vector<std::string> names = FolderEntries(DesktopResultFolder);
  std::string item_folder = Exam->ResultFolder + "/" + CompExamId;
  LogWrite("CompExamClose(I): 問題IDフォルダを作成(" + item_folder + "）");
  std::error_code ec;
  // The error is ignored; if the folder cannot be made, every CollectEntry fails and the desktop
  // result folder is kept.
  fs::create_directories(item_folder, ec);
  bool all_collected = true;
  if (names.empty()) {
    LogWrite("CompExamClose(I): コピーするファイルありません");
  } else {
    LogWrite("CompExamClose(I): 結果フォルダからresultフォルダへのファイルコピー ファイル数(" +
             std::to_string(names.size()) + "）");
    for (const std::string& name : names) {
      std::string source = DesktopResultFolder + "/" + name;
      std::string target = item_folder + "/" + name;
      LogWrite("CompExamClose(I): 結果フォルダの設定" + source);
      LogWrite("CompExamClose(I): resultフォルダの設定" + target);
      std::string line = "=>CompExamClose(I): " + source + "->" + target + "のコピー開始...";
      LogWrite(line);
      // In mock mode the entries are copied, so the desktop result folder keeps its files.
      if (!CollectEntry(source, target, mogi == "true")) {
        LogWrite("=>CompExamClose(E): " + source + "を移動できませんでした");
        all_collected = false;
      }
      LogWrite(line);
    }
    LogWrite("CompExamClose(I): 結果フォルダからresultフォルダへのファイルコピー完了");
  }
  LogWrite("CompExamClose(I): 課題フォルダ（" + DesktopTaskFolder + "）の削除");
  // The task folder is removed in both modes, whatever happened to the result entries.
  RemoveFolder("CompExamClose", DesktopTaskFolder);
  if (mogi != "true") {
    LogWrite("CompExamClose(I): 結果フォルダ（" + DesktopResultFolder + "）の削除");
    // A file that could not be collected is not thrown away with the folder.
    if (all_collected) RemoveFolder("CompExamClose", DesktopResultFolder);
  }
  LogWrite("CompExamClose(I): タスクバーの表示");
  platform::Desktop& desktop = platform::Machine::Current().desktop();
  // When no window of that class is found, nothing is done.
  if (platform::Hwnd tray = desktop.FindWindow(std::string("Shell_TrayWnd")))
    desktop.ShowWindow(tray, platform::SW_HIDE);
}
