/*
 * Marks one practical answer by running a judge script over a copy of it and turning the script's
 * result file into a JSON reply. Mark is the entry: it refuses overlapping requests and drives the
 * wait window, then MarkAnswer picks the extension, names the working files in the result folder
 * and clears them, and MarkWithWorkingFiles copies the answer, writes the script, runs it and
 * parses its result. The file names live in members that SetFileNames fills, so each later step
 * depends on that call, and it depends on FExtension being set first. Any failure ends as the
 * reply "null".
 */
#include "marking/Marker.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "exam/ProcessUtils.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "windows/WaitForm.h"

namespace fs = std::filesystem;

TMarkControl* MarkControl = nullptr;

namespace {

// One step of the wait window: the bar moves by 10, the text shows, and the
// window pauses 300 ms.
void Step(const std::string& text) {
  if (WaitForm) WaitForm->Step(10, text);
}

// Without a session there is no window, and 0 makes the guard below do nothing.
platform::Hwnd MainWindow() { return Exam ? Exam->MainWindowHandle() : 0; }

// The main window refuses the candidate's input while the judge script
// runs; it is enabled again however the run ends.
class TMainWindowDisabled {
 public:
  TMainWindowDisabled() {
    if (MainWindow()) platform::Machine::Current().desktop().EnableWindow(MainWindow(), false);
  }
  ~TMainWindowDisabled() {
    if (MainWindow()) platform::Machine::Current().desktop().EnableWindow(MainWindow(), true);
  }
  TMainWindowDisabled(const TMainWindowDisabled&) = delete;
  TMainWindowDisabled& operator=(const TMainWindowDisabled&) = delete;
};

// The client is going away: the loop was told to quit or the session ended.
bool ClientClosing() {
  return platform::Machine::Current().loop().QuitRequested() || (Exam && Exam->Finished());
}

// The lines of a text, split at CR LF, LF or CR.
std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    // Splitting "a\r\nb\n" gives "a" and "b"; a trailing line ending adds no empty line.
    start = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
  }
  return lines;
}

std::string ReadResultFile(const std::string& file_name) {
  uintmax_t size = fs::file_size(file_name);
  // The size is checked before reading so an oversized file is never loaded; file_size raises when
  // the file is missing.
  if (size > TMarkControl::kMaxResultFileBytes)
    throw std::runtime_error("採点結果ファイルが大きすぎます(" + std::to_string(size) + " bytes)");
  std::optional<std::string> bytes = platform::ReadWholeFile(file_name);
  if (!bytes) throw std::runtime_error("採点結果ファイルが読めません(" + file_name + ")");
  return std::move(*bytes);
}

// The JSON value of a result: true, false, a number or null as they stand
// (lower-cased); a lone name, or a name with nothing after "=", is
// "error"; any other text becomes a JSON string so the reply stays JSON.
std::string ResultValue(const std::string* value) {
  // Examples: "TRUE" becomes true, "12" stays 12, "Null" becomes null, and "Yes" becomes the
  // string "yes".
  if (!value || value->empty()) return "\"error\"";
  std::string lower = platform::LowerAscii(*value);
  nlohmann::json parsed = nlohmann::json::parse(lower, nullptr, false);
  if (!parsed.is_discarded() && (parsed.is_boolean() || parsed.is_number() || parsed.is_null())) return lower;
  return platform::JsonString(lower);
}

// The item of one result line, or nothing for a line that adds none.
std::optional<std::string> ResultItem(const std::string& line) {
  std::vector<std::string> fields = platform::SplitDelimited(platform::Cp932ToUtf8(line), '=');
  // A line with more than two "=" fields adds nothing; "Q1=True" gives the name as a JSON string,
  // a colon and true.
  if (fields.empty() || fields.size() > 2) return std::nullopt;
  return platform::JsonString(fields[0]) + ":" + ResultValue(fields.size() == 2 ? &fields[1] : nullptr);
}

}  // namespace

std::string TMarkControl::GetFileExt(const std::string& App) {
  try {
    std::string extension, key;
    // App arrives upper-cased from MarkAnswer; names are tested in this order, so a name holding
    // both "EXCEL" and "WORD" counts as Excel.
    if (App.find("EXCEL") != std::string::npos) {
      extension = ".xls", key = "env.excel";
    } else if (App.find("WORD") != std::string::npos) {
      extension = ".doc", key = "env.word";
    } else if (App.find("POWER") != std::string::npos) {
      extension = ".ppt", key = "env.power";
    } else {
      throw std::runtime_error("引数エラー App:=" + App);
    }
    std::string version = Exam ? Exam->EnvCheck->GetValue(key) : "";
    if (version.empty()) throw std::runtime_error("アプリケーションバージョン文字列取得エラー Version:=" + version);
    // A plain text comparison: "12.0" sorts below "2007".
    if (version.compare("2007") >= 0) extension += "x";
    return extension;
  } catch (const std::exception& e) {
    LogWrite(std::string("GetFileExt(E): ") + e.what());
    return "";
  }
}

void TMarkControl::SetFileNames(const std::string& ID) {
  const std::string& folder = Exam->ResultFolder;
  FAnswerFile = folder + "/a.txt";
  // FTmpFile and FResultFile take FExtension, so GetFileExt must run first.
  FTmpFile = folder + "/tmp" + FExtension;
  FMacroFile = folder + "/Judge.vbs";
  FResultFile = folder + "/" + ID + FExtension;
  FMacroMemoryFile = "item/" + ID + "/" + ID + ".vbs";
  FArgStrings = "\"" + FMacroFile + "\"";
  FScriptName = "wscript.exe ";
  LogWrite("TMarkControl.Mark(I): 採点結果ファイル名設定値チェック FAnswerFile:=" + FAnswerFile);
  LogWrite("TMarkControl.Mark(I): 採点する実技ファイル名設定値チェック FTmpFile:=" + FTmpFile);
  LogWrite("TMarkControl.Mark(I): 採点マクロファイル名設定値チェック FMacroFile:=" + FMacroFile);
  LogWrite("TMarkControl.Mark(I): 回答ファイル名設定値チェック FResultFile:=" + FResultFile);
  LogWrite("TMarkControl.Mark(I): メモリ内の採点マクロファイル名設定値チェック FMacroMemoryFile:=" + FMacroMemoryFile);
  LogWrite("TMarkControl.Mark(I): 採点引数チェック FArgStrings:=" + FArgStrings);
  LogWrite("TMarkControl.Mark(I): スクリプト名設定値チェック FScriptName:=" + FScriptName);
}

bool TMarkControl::DeleteFiles(const std::string& App) {
  // The entries refer to the members, so the list follows the names of the latest SetFileNames.
  struct WorkingFile {
    const std::string& file;
    const char* step;
    const char* check;
    const char* remove;
  };
  const WorkingFile files[] = {
      {FAnswerFile, " ファイル削除１処理", "TMarkControl.DeleteFiles(I): 採点結果ファイル存在チェック(",
       "=>TMarkControl.DeleteFiles(I): 採点結果ファイルがあるので削除("},
      {FTmpFile, " ファイル削除２処理", "TMarkControl.DeleteFiles(I): 採点する実技ファイル存在チェック(",
       "=>TMarkControl.DeleteFiles(I): 採点する実技ファイルがあるので削除("},
      {FMacroFile, " ファイル削除３処理", "TMarkControl.DeleteFiles(I): 採点マクロファイル存在チェック(",
       "=>TMarkControl.DeleteFiles(I): 採点するマクロファイルがあるので削除("},
  };
  try {
    for (const WorkingFile& f : files) {
      Step(App + f.step);
      LogWrite(f.check + f.file + ")");
      // symlink_status also finds a dangling link, which a plain existence check would miss; a
      // missing file is skipped.
      if (!fs::exists(fs::symlink_status(f.file))) continue;
      LogWrite(f.remove + f.file + ")");
      fs::remove(f.file);
    }
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("TMarkControl.DeleteFiles(E): ファイルの削除処理に失敗しました ") + e.what());
    return false;
  }
}

bool TMarkControl::RunScript(const std::string& CommandLine) {
  LogWrite("TMarkControl.CreateProcess(I): 引数チェック Script:" + CommandLine);
  platform::Machine& machine = platform::Machine::Current();
  platform::Processes& processes = machine.processes();
  script_abandoned_ = false;
  uint32_t pid = processes.StartCommandLine(CommandLine, machine.system().ProgramFolder());
  if (pid == 0) {
    // errno is kept across the log call so RunJudgeScript can report the start failure.
    int error = errno;
    LogWrite("TMarkControl.CreateProcess(E): CreateProcess エラー");
    errno = error;
    return false;
  }
  std::optional<int> code;
  // Waits in 100 ms slices and pumps messages between them, so the window keeps repainting and new
  // requests, including another Mark, can arrive meanwhile.
  while (!(code = processes.WaitChild(pid, 100, machine.clock()))) {
    machine.loop().ProcessMessages();
    if (!ClientClosing()) continue;
    // Nobody is left to read the mark: the script ends with the client.
    LogWrite("TMarkControl.CreateProcess(E): 終了処理中のため採点マクロを中止します");
    script_abandoned_ = true;
    processes.Terminate(pid, 1);
    // After the terminate the wait repeats without pumping until the child's exit code arrives.
    while (!(code = processes.WaitChild(pid, 100, machine.clock()))) {
    }
  }
  LogWrite("TMarkControl.CreateProcess(I): ExitCode:=" + std::to_string(*code));
  // True also after an abandoned run; script_abandoned_ tells the two apart.
  return true;
}

std::string TMarkControl::GenResultString(const std::string& FileName) {
  LogWrite("TMarkControl.GenResultString(I): 引数チェック FileName:=" + FileName);
  std::string reply = "{";
  try {
    LogWrite("TMarkControl.GenResultString(I): 採点結果ファイルの存在確認");
    // Every failure below is logged and turns into "null".
    if (!fs::is_regular_file(FileName)) {
      LogWrite("=>TMarkControl.GenResultString(E): 採点結果ファイルの存在確認 NG");
      throw std::runtime_error("採点結果ファイルが見つかりません(" + FileName + ")");
    }
    LogWrite("TMarkControl.GenResultString(I): 採点結果ファイルの読込");
    std::string text = ReadResultFile(FileName);
    std::vector<std::string> lines = SplitLines(text);
    LogWrite("TMarkControl.GenResultString(I): 採点結果ファイル内容チェック");
    // The text "FileOpen Error" anywhere in the file fails the whole result, even among valid
    // lines.
    if (lines.empty() || text.find("FileOpen Error") != std::string::npos) {
      LogWrite("=>TMarkControl.GenResultString(E): 採点結果ファイル内容チェック NG");
      throw std::runtime_error(lines.empty() ? "採点結果ファイルが空白です" : "回答ファイルオープンエラー");
    }
    LogWrite("=>TMarkControl.GenResultString(I): 採点結果ファイル内容チェック OK");
    bool first = true;
    for (const std::string& line : lines) {
      // The "#" line closes the reply and lines after it are ignored; lines "Q1=True", "Q2=3", "#"
      // give {"Q1":true, "Q2":3}.
      if (line == "#") return reply + "}";
      std::optional<std::string> item = ResultItem(line);
      if (!item) continue;
      reply += (first ? "" : ", ") + *item;
      first = false;
    }
    return "null";  // the script never finished its list with "#"
  } catch (const std::exception& e) {
    LogWrite(std::string("TMarkControl.GenResultString(E):") + e.what());
    return "null";
  }
}

void TMarkControl::RunJudgeScript() {
  // The window stays disabled until this method returns or raises.
  TMainWindowDisabled disabled;
  LogWrite("TMarkControl.Mark(I): 採点マクロの実行");
  if (!RunScript(FScriptName + FArgStrings)) {
    int error = errno;
    LogWrite("=>TMarkControl.Mark(E): 採点マクロ実行NG");
    // The reason is the errno RunScript left from the failed start.
    throw std::runtime_error(std::strerror(error));
  }
  LogWrite("=>TMarkControl.Mark(I): 採点マクロ実行OK");
}

void TMarkControl::DeleteWorkingFiles(const std::string& App) {
  LogWrite("TMarkControl.Mark(I): 作業フォルダ内のファイルの削除");
  if (!DeleteFiles(App))
    LogWrite("=>TMarkControl.Mark(E): 作業フォルダ内のファイルの削除 NG エラーは発生したが処理は続ける");
}

std::string TMarkControl::MarkAnswer(const std::string& App, const std::string& ID) {
  LogWrite("=>TMarkControl.Mark(I): ResutlFolder存在確認 OK");
  Step(App + " 拡張子選択処理");
  FExtension = GetFileExt(platform::UpperAscii(App));
  LogWrite("TMarkControl.Mark(I): ファイル拡張子設定値チェック FExtension:=" + FExtension);
  Step(App + " 変数初期化処理");
  LogWrite("TMarkControl.Mark(I): 各種変数の初期化");
  SetFileNames(ID);
  // Clearing first keeps a result file left by an earlier mark from being read as this one's.
  DeleteWorkingFiles(App);
  try {
    return MarkWithWorkingFiles(App);
  } catch (...) {
    // A mark that fails half-way leaves none of its working files in the
    // result folder (they would be packed with the results).
    DeleteWorkingFiles(App);
    throw;
  }
}

std::string TMarkControl::MarkWithWorkingFiles(const std::string& App) {
  Step(App + " 判定処理開始");
  LogWrite("TMarkControl.Mark(I): 回答ファイルの存在確認");
  if (!fs::is_regular_file(FResultFile)) {
    LogWrite("TMarkControl.Mark(E): 回答ファイルの存在確認 NG");
    throw std::runtime_error("回答ファイルがありません " + FResultFile);
  }
  LogWrite("TMarkControl.Mark(I): 回答ファイルを一時ファイルとしてコピー");
  // The answer is copied to FTmpFile, replacing any earlier copy; FResultFile itself is not
  // changed here.
  fs::copy_file(FResultFile, FTmpFile, fs::copy_options::overwrite_existing);

  Step(App + " 判定ファイル作成処理");
  LogWrite("TMarkControl.Mark(I): メモリ内から採点マクロファイルを取得");
  HttpResources->SaveItemToFile(FMacroMemoryFile, FMacroFile);

  Step(App + " 判定中...");
  RunJudgeScript();
  // An abandoned run raises, so MarkAnswer clears the working files and no partial result is
  // parsed.
  if (script_abandoned_) throw std::runtime_error("採点マクロを中止しました");
  LogWrite("=>TMarkControl.Mark(E): 採点結果文字列の構築");
  // The reply is built before the working files are deleted, since FAnswerFile is one of them.
  std::string reply = GenResultString(FAnswerFile);
  DeleteWorkingFiles(App);
  Step(App + " 判定処理終了");
  return reply;
}

std::string TMarkControl::Mark(const std::string& App, const std::string& ID) {
  LogWrite("TMarkControl.Mark(I): 引数チェック App:=" + App);
  LogWrite("TMarkControl.Mark(I): 引数チェック ID:=" + ID);
  if (marking_) {
    // A request served while a judge script runs: the working files are
    // the running mark's.
    LogWrite("TMarkControl.Mark(E): 採点処理中のため受け付けません");
    return "null";
  }
  struct TMarking {
    bool& flag;
    ~TMarking() { flag = false; }
  } marking{marking_ = true};
  std::string reply = "null";
  std::optional<std::string> failure;
  try {
    if (WaitForm) {
      WaitForm->Label2.SetCaption(TWaitForm::kTitle);
      WaitForm->Begin();
      WaitForm->ProgressBar1.SetPosition(0);
    }
    Step(App + " 判定処理開始");
    std::string folder = Exam ? Exam->ResultFolder : "";
    LogWrite("TMarkControl.Mark(I): ResutlFolder設定値チェック ResultFolder:=" + folder);
    LogWrite("TMarkControl.Mark(I): ResutlFolder存在確認");
    // A missing or unset result folder leaves the reply "null" without raising.
    if (!folder.empty() && fs::is_directory(folder))
      reply = MarkAnswer(App, ID);
    else
      LogWrite("=>TMarkControl.Mark(E): ResutlFolder存在確認 NG");
  } catch (const std::exception& e) {
    // The error is held rather than returned so the wait window is hidden and Office processes are
    // ended in both cases.
    failure = e.what();
  }
  if (WaitForm) WaitForm->Hide();
  TProcessUtils::DeleteOfficeProcess();
  if (failure) {
    LogWrite("TMarkControl.Mark(I): 採点処理エラー" + *failure);
    // The error only reaches the log; the caller sees "null".
    reply = "null";
  }
  return reply;
}
