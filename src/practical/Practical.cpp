#include "practical/Practical.h"

#include <filesystem>
#include <stdexcept>

#include "content/HttpResource.h"
#include "exam/Exam.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"
#include "platform/Text.h"

namespace fs = std::filesystem;

namespace {

platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }

// Writes one resource of the installed pack to a file. A resource that is
// missing fails after its file was created empty; the empty file is removed,
// or the next preparation would take it for the item's file.
void WriteResource(const std::string& item, const std::string& file) {
  try {
    HttpResources->SaveItemToFile(item, file);
  } catch (...) {
    std::error_code ec;
    fs::remove(file, ec);
    throw;
  }
}

}  // namespace

platform::Rect StandardRectangle(int screen_width, int screen_height) {
  int left = (screen_width - 1024) / 2 + 234;  // C++ division truncates toward zero, as div does
  int top = (screen_height - 768) / 2 + 19;
  return platform::Rect{left, top, left + 780, top + 730};
}

std::string OfficeMajorVersion(const std::string& year) {
  switch (platform::StrToInt(year)) {
    case 2000: return "9";
    case 2002: return "10";
    case 2003: return "11";
    case 2007: return "12";
    case 2010: return "14";
    case 2013: return "15";
    case 2016: return "16";
    default: return "null";
  }
}

std::string GetPowerPointClassName(const std::string& version) {
  if (version == "10" || version == "11" || version == "12") return "PP" + version + "FrameClass";
  return "PPTFrameClass";
}

TPractical::TPractical(platform::Hwnd owner, const std::string& version) {
  if (owner) FOwner = owner;
  FVersion = OfficeMajorVersion(version);
  platform::Rect screen = Desk().ScreenRect();
  platform::Rect r = StandardRectangle(screen.width(), screen.height());
  FWidth = r.width();
  FHeight = r.height();
  FLeft = r.left;
  FTop = r.top;
}

std::string TPractical::AnswerFile() const { return Exam->WorkFolder + "/a" + FExtension; }

std::string TPractical::ResultFile() const { return Exam->ResultFolder + "/" + FQuestionId + FExtension; }

bool TPractical::PrepareFiles(const std::string& question_id, bool recovery) {
  try {
    const std::string& work = Exam->WorkFolder;
    FScriptFile = work + "/" + question_id + ".vbs";
    FQuestionFile = work + "/" + question_id + FExtension;
    FQuestionId = question_id;
    FMdbFile = work + "/a.mdb";
    std::string answer = AnswerFile();
    std::error_code ec;
    fs::create_directories(work, ec);
    if (!fs::is_directory(work)) return false;
    std::string item = "item/" + question_id + "/" + question_id;
    if (!fs::exists(FScriptFile)) WriteResource(item + ".vbs", FScriptFile);
    if (!fs::exists(FQuestionFile)) WriteResource(item + FExtension, FQuestionFile);
    for (const std::string& name : HttpResources->List("item/" + question_id + "/")) {
      if (name != item + ".mdb") continue;
      FHasMdb = true;
      if (!fs::exists(FMdbFile)) WriteResource(name, FMdbFile);
    }
    if (Exam->Properties && Exam->Properties->GetValue("recovery") == "true") recovery = true;
    if (!recovery || !fs::exists(answer)) fs::copy_file(FQuestionFile, answer, fs::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception& e) {
    LogWrite(std::string("問題ファイル作成エラー:") + e.what());
    return false;
  }
}

bool TPractical::CatchApplication(int tries, int wait_ms) {
  if (tries < 0) tries = 10;
  if (wait_ms < 0) wait_ms = 500;
  auto& machine = platform::Machine::Current();
  for (int i = 0; i < tries; ++i) {
    platform::Hwnd hwnd = Desk().FindWindow(FAppClass);
    if (hwnd) {
      Desk().ShowWindow(hwnd, platform::SW_SHOWNORMAL);
      break;
    }
    machine.clock().Sleep(static_cast<uint32_t>(wait_ms));
  }
  for (int i = 0; i < tries; ++i) {
    // Office registers its running object only after another window took
    // the foreground, so the client's window comes forward before each try.
    if (FOwner) Desk().SetForegroundWindow(FOwner);
    try {
      FAppObj = machine.automation().GetActiveObject(FAppIden);
      if (!FAppObj.IsEmpty()) return true;
    } catch (const platform::EOleError&) {
      machine.clock().Sleep(static_cast<uint32_t>(wait_ms));
    }
  }
  return false;
}

bool TPractical::CommonBoot() {
  if (!CatchApplication(100, 500)) throw std::runtime_error("-TPractical.CommonBoot(242):Can not catch application handle!");
  FAppHandle = Desk().FindWindow(FAppClass);
  if (!FAppHandle) throw std::runtime_error("-TPractical.CommonBoot(249):Can not catch application window handle!");
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
  return true;
}

void TPractical::ShowStandardPosition() {
  Desk().ShowWindow(FAppHandle, platform::SW_SHOWNORMAL);
  Desk().SetWindowPos(FAppHandle, 0, FLeft, FTop, FWidth, FHeight, platform::SWP_NOZORDER);
}

void TPractical::MoveToStandardRectangle(const std::string& window_class) {
  platform::Hwnd hwnd = Desk().FindWindow(window_class);
  Desk().SetWindowPos(hwnd, 0, FLeft, FTop, FWidth, FHeight, platform::SWP_NOZORDER);
}

void TPractical::LogWindowProperties(const std::string& where) {
  for (const char* name : {"Left", "Top", "Width", "Height"})
    LogWrite(where + name + "プロパティの設定 " + name + ":=" + FAppObj.Get(name).AsString());
}

void TPractical::PostEscape(platform::Hwnd hwnd) {
  Desk().PostMessage(hwnd, platform::WM_KEYDOWN, platform::VK_ESCAPE, 0);
}

bool TPractical::CopyFileToResult() {
  const char* where = "TPractical.CopyFileToResult(I): ";
  std::string src = AnswerFile();
  std::string dst = ResultFile();
  LogWrite(std::string(where) + "設定値チェックSrcFile:=" + src);
  LogWrite(std::string(where) + "設定値チェックDstFile:=" + dst);
  try {
    LogWrite(std::string(where) + "SrcFileの存在確認");
    if (!fs::exists(src)) return false;
    LogWrite(std::string("=>") + where + "SrcFileの存在");
    LogWrite(std::string(where) + "SrcFileをDstFileとしてコピー");
    fs::copy_file(src, dst, fs::copy_options::overwrite_existing);
    return true;
  } catch (const std::exception&) {
    LogWrite(std::string(where) + "エラー発生");
    return false;
  }
}

bool ShowApplicationWindow(const std::string& app, int cmd_show) {
  std::string window_class;
  if (app.find("word") != std::string::npos) {
    window_class = "OpusApp";
  } else if (app.find("excel") != std::string::npos) {
    window_class = "XlMain";
  } else if (app.find("power") != std::string::npos) {
    std::string version = Exam && Exam->Practical ? Exam->Practical->FVersion : "null";
    window_class = GetPowerPointClassName(version);
  }
  bool was_visible = Desk().ShowWindow(Desk().FindWindow(window_class), cmd_show);
  platform::Hwnd excel = Desk().FindWindow(std::string("XlMain"));
  if (excel && app.find("excel") == std::string::npos) was_visible = Desk().ShowWindow(excel, cmd_show);
  return was_visible;
}

std::string GetActiveDocumentName(const std::string& app) {
  const char* active = app == "word" ? "ActiveDocument" : app == "excel" ? "ActiveWorkBook"
                     : app == "power" ? "ActivePresentation" : nullptr;
  if (!active) return "error";
  try {
    platform::Variant obj = platform::Machine::Current().automation().GetActiveObject(
        app == "power" ? "PowerPoint.Application" : app == "word" ? "Word.Application" : "Excel.Application");
    return obj.Get(active).Get("FullName").AsString();
  } catch (const platform::EOleError&) {
    return "error";
  }
}

void PlaceApplicationWindow(int app_type, const platform::Variant& app_obj) {
  static const int kNormal[] = {0, -4143, 1};
  app_obj.Put("Visible", true);
  app_obj.Put("WindowState", kNormal[app_type]);
  std::string window_class = app_type == 0 ? "OpusApp" : app_type == 1 ? "XlMain" : "";
  if (app_type == 2) {
    std::string version = app_obj.Get("Version").AsString();
    if (auto dot = version.find(".0"); dot != std::string::npos) version.erase(dot, 2);
    window_class = GetPowerPointClassName(version);
  }
  platform::Rect screen = Desk().ScreenRect();
  platform::Rect r = StandardRectangle(screen.width(), screen.height());
  Desk().SetWindowPos(Desk().FindWindow(window_class), 0, r.left, r.top, r.width(), r.height(),
                      platform::SWP_NOZORDER);
}

TPracticalBusy::TPracticalBusy() {
  if (Exam) was_ = Exam->PracticalBusy.exchange(true);
}

TPracticalBusy::~TPracticalBusy() {
  if (Exam) Exam->PracticalBusy = was_;
}
