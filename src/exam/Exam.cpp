#include "exam/Exam.h"

#include <filesystem>
#include <functional>
#include <stdexcept>

#include "content/CryptoUtils.h"
#include "content/DynamicNS_D3.h"
#include "content/FileUtils.h"
#include "content/HttpResource.h"
#include "exam/AeroControl.h"
#include "exam/Environment.h"
#include "exam/ExamWindow.h"
#include "exam/Leftovers.h"
#include "exam/ProcessUtils.h"
#include "exam/SideBarControl.h"
#include "exam/ViewControl.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Forms.h"
#include "platform/Machine.h"
#include "platform/Text.h"
#include "platform/VirtualHost.h"
#include "platform/WholeFile.h"
#include "windows/WaitForm.h"

namespace fs = std::filesystem;

TExam* Exam = nullptr;

namespace {

// A folder left behind would hand the next candidate the last one's files.
void RemoveFolderOrRaise(const fs::path& folder) {
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) throw std::runtime_error("cannot delete " + folder.string() + ": " + ec.message());
}

constexpr int kKeptLogFiles = 20;
const char* const kCompTaskFolder = "総合実技課題";
const char* const kCompResultFolder = "総合実技結果";

bool MakeFolder(const std::string& path, bool parents) {
  if (path.empty()) return false;
  std::error_code ec;
  if (parents)
    fs::create_directories(path, ec);
  else
    fs::create_directory(path, ec);
  return fs::is_directory(path);
}

// A boolean the survey wrote; missing or unreadable counts as true.
bool SurveyFlag(const TProperties& list, const std::string& key) { return list.GetValue(key) != "False"; }

}  // namespace

TExam::TExam(int lockdown, const std::string& pack_location, const std::string& exam_code,
             const std::string& base_override, bool debug, platform::Hwnd main_window)
    : Lockdown(lockdown), PackLocation(pack_location), Debug(debug), ExamCode(exam_code), Crypto(::Crypto) {
  auto& machine = platform::Machine::Current();
  std::string app_data = ExpandPath("%APPDATA%");
  TExamFolders f = ComputeExamFolders(pack_location, base_override, app_data, Environment->ComputerName());
  FolderName = f.FolderName;
  Local = f.Local;
  BaseFolder = f.BaseFolder;
  ResultFolder = f.ResultFolder;
  WorkFolder = f.WorkFolder;
  TempFolder = f.TempFolder;
  LogFolder = f.LogFolder;
  HistoryFolder = f.HistoryFolder;
  // The homes of "local://" and of relative pack locations.
  HttpResources->TempFolder = TempFolder;
  HttpResources->ProgramFolder = machine.system().ProgramFolder();
  // "C:\" of the survey is the file system that holds the working folders.
  machine.system().SetSystemDrive(base_override.empty() ? app_data : base_override);

  // The view modes place the main window by the run's lock-down.
  if (ViewControl) ViewControl->Lockdown = lockdown;
  Limit = std::make_unique<TLimit>(main_window);
  Watch = std::make_unique<TWatchThread>(
      main_window, TWatchThread::Source{[this] { return ExamMode.load(); }, [this] { return PracticalBusy.load(); }});
  Watch->Start();
  // Half-written saves of a run that was killed are only clutter.
  RemoveLeftovers(ResultFolder, HistoryFolder);
  Answers = std::make_unique<TProperties>(ResultFolder + "/answer.txt");
  EnvCheck = std::make_unique<TProperties>(ResultFolder + "/envcheck.txt");
  Properties = std::make_unique<TProperties>(ResultFolder + "/property.txt");
  CapsLock = (machine.desktop().GetKeyState(platform::VK_CAPITAL) & platform::KEY_TOGGLED) != 0;

  DynamicProtocol->SetProtocol("http");
  DynamicProtocol->SetHost(platform::kVirtualHost);
  DynamicProtocol->SetCommandPrefix("cmd");
  DynamicProtocol->OnAccept = [](const std::string&) { return true; };
  DynamicProtocol->SetActive(true);

  main_window_handle_ = main_window;
  main_form_ = main_window ? platform::Form::FromHandle(main_window) : nullptr;
  main_window_ = dynamic_cast<TExamWindow*>(main_form_);
  if (main_window_) HookMainWindow();
}

TExam::~TExam() {
  UnhookMainWindow();
  if (Watch) Watch->Stop();
}

void TExam::HookMainWindow() {
  TExamWindow& w = *main_window_;
  w.SetTimerHook([this] { TimerHandler(); });
  w.OnShowHook = [this] { ShowStep(); };
  w.OnAppMessage = [this](platform::Message& msg, bool& handled) { MessageHandler(msg, handled); };
  w.OnSysCommand = [](platform::Message&, bool&) {};  // every system command takes its normal course
  w.OnCloseQueryHook = [this] {
    if (!CanClose) return false;
    Finish();
    return true;
  };
}

void TExam::UnhookMainWindow() {
  // The window may have gone first.
  if (!main_window_ || platform::Form::FromHandle(main_window_handle_) != main_form_) return;
  main_window_->SetTimerHook(nullptr);
  main_window_->OnShowHook = nullptr;
  main_window_->OnAppMessage = nullptr;
  main_window_->OnSysCommand = nullptr;
  main_window_->OnCloseQueryHook = nullptr;
}

void TExam::ShowStep() {
  // The desktop cover comes first, behind everything; an exam run puts it
  // into the desktop's own window.
  if (TCoverWindow* cover = main_window_->CoverWindow(true); cover && Lockdown == 1 && !Debug) cover->PlaceOnDesktop();
  // What started since the desktop was locked (a browser, the script host)
  // may have brought the task bar, the sidebar or composition back; the
  // steps report their own failures.
  if (Debug || Lockdown == 0) return;
  ViewControl->HideTaskBar();
  ViewControl->HideSideBar();
  if (Environment->IsVista() || Environment->IsWin7()) ViewControl->DisableAero();
}

std::string PageEventScript(const std::string& name, const std::string& args) {
  if (args.empty()) return "if (cmd != null) cmd(\"" + name + "\")";
  return "if (cmd != null) cmd(\"" + name + "\"," + args + ")";
}

void TExam::SendPageEvent(const std::string& name, const std::string& args) {
  if (!main_window_) throw std::runtime_error("no main window runs the page");
  main_window_->ExecScript(PageEventScript(name, args));
}

std::string TExam::ExpandPath(const std::string& text) const {
  auto& system = platform::Machine::Current().system();
  std::string out;
  size_t i = 0;
  while (i < text.size()) {
    size_t open = text.find('%', i);
    size_t close = open == std::string::npos ? std::string::npos : text.find('%', open + 1);
    if (close == std::string::npos) {
      out += text.substr(i);
      break;
    }
    std::string name = text.substr(open + 1, close - open - 1);
    std::string value = platform::SameText(name, "APPDATA") ? system.AppDataFolder() : system.GetEnv(name);
    // Unknown variables stay as written, as the system leaves them.
    out += text.substr(i, open - i) + (value.empty() && !platform::SameText(name, "APPDATA") ? "%" + name + "%" : value);
    i = close + 1;
  }
  return out;
}

bool TExam::CreateFolders() {
  if (!MakeFolder(BaseFolder, true)) return false;
  if (!Local && !MakeFolder(BaseFolder + "data", false)) return false;
  for (const auto* folder : {&ResultFolder, &WorkFolder, &TempFolder})
    if (!MakeFolder(*folder, true)) return false;
  if (!MakeFolder(LogFolder, false) || !MakeFolder(HistoryFolder, false)) return false;
  try {
    Log->Open(LogFolder + "/", "log");
  } catch (const std::exception&) {
    return false;
  }
  return true;
}

bool TExam::EndProcesses() {
  for (const char* name : {"TARO15", "TARO16", "TARO17", "WINWORD.EXE", "EXCEL.EXE", "POWERPNT.EXE"}) {
    int64_t pid = TProcessUtils::FindProcess(name);
    if (pid < 0) return true;  // no process list: nothing to end
    if (pid > 0 && TProcessUtils::KillProcess(pid) != 0) return false;
  }
  return true;
}

int TExam::LoadProgram() {
  StartupDetail.clear();
  if (PackLocation.empty()) return -1;
  if (!InstallProgram()) return -1;
  if (HttpResources->Exists("index.html")) return 0;
  // Without its start page nothing of the program can be shown.
  std::string cause = HttpResources->LoadFailure.empty() ? "no start page index.html" : HttpResources->LoadFailure;
  StartupDetail = PackLocation + ": " + cause;
  return -1;
}

bool TExam::InstallProgram() {
  // A pack that loads with errors still counts: LoadProgram then looks for
  // the start page.
  if (HttpResources->Load(PackLocation, Crypto->GetProgramKey(), "")) return true;
  StartupDetail = HttpResources->Locate(PackLocation).Where + ": " + HttpResources->LoadFailure;
  return false;
}

int TExam::Recover() {
  try {
    auto take_elapsed = [this] {
      std::string minutes = Properties->GetValue("elapsed_time");
      if (!minutes.empty()) ElapsedSeconds = std::stoi(minutes) * 60;
    };
    if (!fs::exists(Properties->FileName)) {
      Properties->SetValue("typingmode", "0");
      take_elapsed();
      return 0;
    }
    Properties->Load();
    if (!Properties->GetValue("blockIds").empty()) {
      // An exam was interrupted: its answers and survey come back.
      if (fs::exists(Answers->FileName)) Answers->Load();
      if (fs::exists(EnvCheck->FileName)) EnvCheck->Load();
      return 0;
    }
    Properties->Clear();
    Properties->SetValue("typingmode", "0");
    take_elapsed();
    return 0;
  } catch (const std::exception& e) {
    LogWrite(std::string("TExam.Recover(E): ") + e.what());
    return -1;
  }
}

bool TExam::WriteCheck() {
  try {
    Answers->Save();
    Properties->Save();
  } catch (const std::exception&) {
    return false;
  }
  std::vector<std::string> list{"<----------Application Start---------->",
                                fs::is_directory(ResultFolder) ? "<----------ResultDir exist---------->"
                                                               : "<----------ResultDir Not exist---------->"};
  auto now = platform::Machine::Current().clock().Local();
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", now.year, now.month, now.day, now.hour,
                now.minute, now.second);
  list.push_back(std::string("<----------") + stamp + "---------->");
  TFileUtils::ListFiles(ResultFolder, list);
  return platform::WriteWholeFile(LogFolder + "/list.txt", platform::CrLfLines(list)) && list.size() != 3;
}

bool TExam::LockDesktop(std::string& error_text) {
  if (Debug || Lockdown == 0) return true;
  if (ViewControl->HideTaskBar() != 0) return error_text = "タスクバー制御エラー", false;
  bool vista_or_7 = Environment->IsVista() || Environment->IsWin7();
  if (vista_or_7 && ViewControl->HideSideBar() != 0) return error_text = "サイドバー制御エラー", false;
  if ((vista_or_7 || Environment->IsWin8()) && ViewControl->DisableAero() != 0)
    return error_text = "Aero制御エラー", false;
  return true;
}

bool TExam::Startup() {
  struct StepDef {
    const char* name;
    std::function<bool(std::string& error)> work;
  };
  std::vector<StepDef> steps{
      {"フォルダ初期化", [this](std::string& e) { return e = "フォルダ初期化エラー", CreateFolders(); }},
      {"プロセス制御", [this](std::string& e) { return e = "プロセス制御エラー", EndProcesses(); }},
      {"入力制御",
       [this](std::string&) {
         if (!Debug) Limit->SetEnabled(true);
         return true;
       }},
      {"プログラム読込", [this](std::string& e) { return e = "プログラム読込", LoadProgram() == 0; }},
      {"リカバリーチェック", [this](std::string& e) { return e = "リカバリーエラー", Recover() == 0; }},
      {"環境チェック",
       [this](std::string& e) {
         e = "環境チェックエラー";
         return !EnvCheck->Lines().empty() || Environment->Survey(*EnvCheck);
       }},
      {"タスクバー制御", [this](std::string& e) { return LockDesktop(e); }},
      {"書き込みチェック etc.", [this](std::string& e) { return e = "ファイル書き込みチェックエラー", WriteCheck(); }},
      {"書き込みチェック etc.",
       [this](std::string& e) {
         e = "logファイル削除エラー";
         return TFileUtils::KeepNewest(LogFolder, "log", kKeptLogFiles) >= 0;
       }},
  };
  WaitForm->Begin();
  for (auto& step : steps) {
    WaitForm->Step(10, step.name);
    std::string error;
    if (!step.work(error)) {
      LogWrite(std::string("TExam.Startup(E): ") + error);
      WaitForm->Hide();
      // A step that knows its cause says it; the others add the system's.
      ShowError(error, StartupDetail, StartupDetail.empty());
      return false;
    }
  }
  WaitForm->Hide();
  return true;
}

void TExam::EmptyWorkingFolders() {
  TFileUtils::DeleteTree(WorkFolder);
  TFileUtils::DeleteTree(ResultFolder);
  TFileUtils::DeleteTreeExcept(TempFolder, {"main"});
}

void TExam::Clear() {
  EmptyWorkingFolders();
  std::string desktop = TFileUtils::GetDesktopFolder();
  RemoveFolderOrRaise(fs::path(desktop) / kCompTaskFolder);
  if (Properties->GetValue("mogi") != "true") RemoveFolderOrRaise(fs::path(desktop) / kCompResultFolder);
  std::error_code ec;
  Properties->Clear();
  Answers->Clear();
  fs::remove_all(WorkFolder, ec);  // errors ignored

  EnvCheck->Save();
  SideBarControl->Running = SurveyFlag(*EnvCheck, "env.sidebarproc");
  SideBarControl->Shown = SurveyFlag(*EnvCheck, "env.sidebarshow");
  if (EnvCheck->GetValue("env.aero") == "True") AeroControl->SetEnabled(true);

  std::vector<std::string> windows;
  TProcessUtils::GetWindowList(windows);
  for (std::string& line : windows) line = TCrypto::Scramble(line);
  if (!platform::WriteWholeFile(ResultFolder + "/blist.txt", platform::CrLfLines(windows)))
    throw std::runtime_error("cannot write " + ResultFolder + "/blist.txt");
}

void TExam::Finish() {
  if (finished_) return;
  finished_ = true;
  if (Lockdown != 0) {
    Limit->SetEnabled(false);
    if (ViewControl->ResumeTaskBar() != 0) ShowError("タスクバー制御エラー", "", true);
    ViewControl->ResumeSideBar();
    ViewControl->EnableAero(EnvCheck->GetValue("env.aero"));
  }
  if (!KeepFolders) {
    try {
      EmptyWorkingFolders();
    } catch (const std::exception&) {
      ShowError("フォルダ削除エラー", "", true);
    }
  }
  Limit.reset();
}
