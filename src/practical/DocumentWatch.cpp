#include "practical/DocumentWatch.h"

#include "exam/ProcessUtils.h"
#include "log/Logger.h"
#include "platform/Desktop.h"
#include "platform/Machine.h"

namespace {

constexpr platform::HRESULT kObjectDeleted = platform::Hr(0x800A16C1);
constexpr platform::HRESULT kNotAvailable = platform::Hr(0x800A1098);  // PowerPoint: a slide show runs

platform::Desktop& Desk() { return platform::Machine::Current().desktop(); }

bool Ignored(platform::HRESULT code) { return code == kObjectDeleted || code == platform::RPC_S_UNKNOWN_IF; }

// Marks the active document saved and closes it unless it is the answer.
void CloseForeignDocument(const platform::Variant& active, const TPractical& driver) {
  if (active.Get("Name").AsString() == "a" + driver.FExtension) return;
  LogWrite("TDocumentWatch(I): 解答以外のドキュメントを閉じる " + active.Get("Name").AsString());
  active.Put("Saved", true);
  active.Call("Close");
}

// Keeps the application's WindowState at `normal`.
void KeepWindowState(const platform::Variant& app, int normal) {
  if (app.Get("WindowState").AsInt() != normal) app.Put("WindowState", normal);
}

}  // namespace

void CloseFileDialogs() {
  for (const char* title : {"ファイルを開く", "名前を付けて保存"})
    if (platform::Hwnd dialog = Desk().FindWindow(std::nullopt, std::string(title)))
      Desk().PostMessage(dialog, platform::WM_CLOSE, 0, 0);
}

bool TDocumentWatch::Check(TPractical& driver) {
  switch (driver.FAppType) {
    case 0: return CheckWord(driver);
    case 1: return CheckExcel(driver);
    case 2: return CheckPower(driver);
  }
  return true;
}

bool TDocumentWatch::ServerUnavailable(const char* exe, int limit) {
  if (TProcessUtils::FindProcess(exe) <= 0) {
    unavailable_ = 0;
    return false;
  }
  if (++unavailable_ <= limit) return true;
  unavailable_ = 0;
  return false;
}

bool TDocumentWatch::CheckWord(TPractical& driver) {
  try {
    KeepWindowState(driver.FAppObj, 0);
    CloseForeignDocument(driver.FAppObj.Get("ActiveDocument"), driver);
  } catch (const platform::EOleError& e) {
    if (e.code() == platform::RPC_S_SERVER_UNAVAILABLE) return ServerUnavailable("winword.exe", 5);
    if (e.code() == platform::RPC_E_CALL_REJECTED) CloseFileDialogs();
    // Anything else (no document open for a moment, a deleted object) passes.
  }
  return true;
}

bool TDocumentWatch::CheckExcel(TPractical& driver) {
  if (driver.FAppObj.IsEmpty()) return false;
  try {
    platform::Hwnd main = Desk().FindWindow(driver.FAppClass);
    if (main && (Desk().IsIconic(main) || Desk().IsZoomed(main))) {
      Desk().SetForegroundWindow(main);
      Desk().ShowWindow(main, platform::SW_SHOWNORMAL);
    } else {
      KeepWindowState(driver.FAppObj, -4143);
    }
    if (driver.FAppObj.Get("WorkBooks").Get("Count").AsInt() == 0) return false;
    CloseForeignDocument(driver.FAppObj.Get("ActiveWorkBook"), driver);
  } catch (const platform::EOleError& e) {
    // Excel that vanished cannot give the answer back: the watch ends
    // rather than knock on a dead server every second.
    if (e.code() == platform::RPC_S_SERVER_UNAVAILABLE && TProcessUtils::FindProcess("excel.exe") <= 0) return false;
    CloseFileDialogs();  // a dialog is the usual reason Excel refuses
  } catch (const std::exception&) {
    CloseFileDialogs();
  }
  return true;
}

bool TDocumentWatch::CheckPower(TPractical& driver) {
  bool result = true;
  try {
    if (driver.FAppObj.Get("Presentations").Get("Count").AsInt() == 0) {
      result = false;
    } else {
      CloseForeignDocument(driver.FAppObj.Get("ActivePresentation"), driver);
      KeepWindowState(driver.FAppObj, 1);
    }
  } catch (const platform::EOleError& e) {
    if (Ignored(e.code())) {
      // the presentation went between two calls; the next tick sees
    } else if (e.code() == platform::RPC_S_SERVER_UNAVAILABLE) {
      result = ServerUnavailable("powerpnt.exe", 10);
    } else if (e.code() == platform::RPC_E_CALL_REJECTED) {
      CloseFileDialogs();
    } else if (e.code() == kNotAvailable) {
      ClosePPTSlideShow();
    } else if (ShowCaption) {
      ShowCaption(e.what());
    }
  }
  CloseFileDialogs();
  return result;
}
