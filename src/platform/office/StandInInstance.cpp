/*
 * Runs one simulated Office application. It starts a process and a main window, keeps its
 * documents in memory as file bytes, tracks dialogs, print preview and slide show, and registers
 * the application object in the running-object table. The instance must be owned by a
 * std::shared_ptr before Start, because its window procedures and its registration take
 * weak_from_this and shared_from_this. Window procedures hold only weak pointers, so a window that
 * outlives the instance falls back to DefWindowProc. Test controls and automation objects act
 * through the public methods, and Guard decides before each automation call whether the server
 * answers at all.
 */
#include "platform/office/StandInInstance.h"

#include <cmath>
#include <filesystem>
#include <optional>
#include <stdexcept>

#include "platform/office/OfficeWindow.h"
#include "platform/Clock.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/WholeFile.h"
#include "platform/office/StandInObjects.h"

namespace platform {

namespace {

constexpr uintptr_t WA_INACTIVE = 0;

// Maps a remembered show state back to the ShowWindow command that restores it.
int ShowCommand(ShowState s) {
  switch (s) {
    case ShowState::Normal: return SW_SHOWNORMAL;
    case ShowState::Maximized: return SW_SHOWMAXIMIZED;
    case ShowState::Minimized: return SW_SHOWMINIMIZED;
  }
  return SW_SHOWNORMAL;
}

// Paths match after lexical normalisation only, with no file-system lookup: "/tmp/./a.docx" and
// "/tmp/a.docx" name the same document.
bool SamePath(const std::string& a, const std::string& b) {
  return std::filesystem::path(a).lexically_normal() == std::filesystem::path(b).lexically_normal();
}

// The file name of a path written with "/" or "\".
std::string BaseName(const std::string& path) {
  size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool StartsWithText(const std::string& s, const std::string& prefix) {
  return s.size() >= prefix.size() && SameText(s.substr(0, prefix.size()), prefix);
}

// Office's own dialogs close on Escape only; the standard dialog on Escape
// and on WM_CLOSE; the ribbon-era dialogs on WM_CLOSE.
bool ClosesOnEscape(const std::string& cls) {
  // Prefix or whole-name tests on the class decide closing: "bosa_sdm_X" closes on Escape only,
  // "#32770" on both Escape and WM_CLOSE, and any other class on WM_CLOSE only.
  return StartsWithText(cls, "bosa_sdm_") || SameText(cls, "NewDlgClass") || SameText(cls, "#32770");
}
bool ClosesOnClose(const std::string& cls) {
  return !StartsWithText(cls, "bosa_sdm_") && !SameText(cls, "NewDlgClass");
}

}  // namespace

std::string DocumentName(const StandInDocument& doc) { return BaseName(doc.path); }

StandInInstance::StandInInstance(OfficeApp app, const OfficeHost& host, OfficeSetup& setup)
    : app_(app), host_(host), setup_(setup) {}

void StandInInstance::Start() {
  const OfficeAppSetup& s = setup_.app(app_);
  // The process is added under the executable name, with its path in the application's folder from
  // the shared setup.
  pid_ = host_.processes.AddSimulated(ExeNameOf(app_), s.folder + "\\" + ExeNameOf(app_));
  running_ = true;
  std::weak_ptr<StandInInstance> self = weak_from_this();
  // The procedure holds a weak pointer and checks running_, so once the instance has ended or been
  // destroyed, messages get only default handling.
  auto proc = [self, &desktop = host_.desktop](Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (auto me = self.lock(); me && me->running_) return me->MainProc(h, msg, wp, lp);
    return desktop.DefWindowProc(h, msg, wp, lp);
  };
  main_ = CreateOfficeMainWindow(host_.desktop, app_, major(), pid_, proc);
  UpdateCaption();
}

intptr_t StandInInstance::MainProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // The low word of wparam carries the activation state; only a deactivation can start
  // registration.
  if (msg == WM_ACTIVATE && (wparam & 0xFFFF) == WA_INACTIVE) OnDeactivated();
  if (msg == WM_CLOSE) {  // the candidate closes the application
    // Quit ends the process, and the window with it. Returning 0 keeps the message from default
    // handling.
    Quit();
    return 0;
  }
  return host_.desktop.DefWindowProc(hwnd, msg, wparam, lparam);
}

void StandInInstance::OnDeactivated() {
  // Registration starts when another window has taken the foreground.
  if (cookie_ || !running_) return;
  // Runs at most once per instance, because cookie_ stays set until the end. With registration_ms
  // 2000 and a deactivation at 10000 ms, the table's predicate first passes at 12000 ms.
  deactivated_at_ = host_.clock.NowMs();
  uint32_t delay = setup_.app(app_).registration_ms;
  Clock& clock = host_.clock;
  uint32_t since = deactivated_at_;
  // The predicate captures the clock by reference and the start and delay by value. It therefore
  // measures the delay from this deactivation whenever the table asks.
  cookie_ = host_.automation.RegisterActiveObject(ProgIdOf(app_), MakeApplicationObject(shared_from_this()),
                                                  [&clock, since, delay] { return clock.NowMs() - since >= delay; });
}

bool StandInInstance::registered() const {
  // Repeats the table's time test, so registered is false during the delay although a cookie is
  // already held.
  return cookie_ && host_.automation.IsRegistered(cookie_) &&
         host_.clock.NowMs() - deactivated_at_ >= setup_.app(app_).registration_ms;
}

void StandInInstance::Guard(std::string_view member) const {
  // The checks run in this order: an ended server wins over a busy server or an open dialog, and
  // those win over the slide show. During a slide show only Quit passes.
  if (!running_) throw EOleError(RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable.");
  if (busy_ || ModalDialogOpen()) throw EOleError(RPC_E_CALL_REJECTED, "Call was rejected by callee.");
  if (slide_show() && !SameText(member, "Quit"))
    throw EOleError(OFFICE_E_NOT_AVAILABLE, "This command is not available while a slide show is running.");
}

void StandInInstance::Fail(const std::string& text) const {
  // Excel's failures carry EXCEL_E_FAILED; Word's and PowerPoint's carry E_FAIL.
  throw EOleError(app_ == OfficeApp::Excel ? EXCEL_E_FAILED : E_FAIL, text);
}

// ---- Window ---------------------------------------------------------------------

bool StandInInstance::Visible() const { return host_.desktop.IsWindowVisible(main_); }

void StandInInstance::SetVisible(bool visible) {
  // Hiding records the show state and showing restores it, so a window hidden while maximised
  // comes back maximised.
  if (visible == Visible()) return;
  if (visible) {
    host_.desktop.ShowWindow(main_, ShowCommand(hidden_state_));
  } else {
    hidden_state_ = host_.desktop.GetShowState(main_);
    host_.desktop.ShowWindow(main_, SW_HIDE);
  }
}

int StandInInstance::WindowState() const {
  OfficeStateValues v = StateValuesOf(app_);
  // A hidden window reports the state it will show in, not its current one.
  switch (Visible() ? host_.desktop.GetShowState(main_) : hidden_state_) {
    case ShowState::Normal: return v.normal;
    case ShowState::Maximized: return v.maximized;
    case ShowState::Minimized: return v.minimized;
  }
  return v.normal;
}

void StandInInstance::SetWindowState(int value) {
  OfficeStateValues v = StateValuesOf(app_);
  ShowState s;
  // An unknown value, for example 5 for Excel, raises through Fail, which never returns, so s is
  // always set below. While the window is hidden, the state is only remembered for SetVisible.
  if (value == v.normal)
    s = ShowState::Normal;
  else if (value == v.maximized)
    s = ShowState::Maximized;
  else if (value == v.minimized)
    s = ShowState::Minimized;
  else
    Fail("Unable to set the WindowState property: " + std::to_string(value) + " is not a window state");
  if (Visible())
    host_.desktop.ShowWindow(main_, ShowCommand(s));
  else
    hidden_state_ = s;
}

double StandInInstance::Placement(int index) const {
  return WindowPlacementPoints(host_.desktop, main_, app_, index);
}

void StandInInstance::SetPlacement(int index, double points) {
  SetWindowPlacementPoints(host_.desktop, main_, index, points);
}

std::string StandInInstance::Caption() const {
  return OfficeCaption(app_, major(), active_ ? DocumentName(*active_) : "", preview_);
}

void StandInInstance::UpdateCaption() {
  if (running_) host_.desktop.SetWindowText(main_, Caption());
}

// ---- Documents ------------------------------------------------------------------

std::shared_ptr<StandInDocument> StandInInstance::Open(const std::string& path) {
  // A path that is already open, compared by SamePath, is activated and returned without reading
  // the file again.
  for (auto& d : docs_)
    if (SamePath(d->path, path)) {
      Activate(d);
      return d;
    }
  std::error_code ec;
  std::optional<std::string> bytes;
  // An empty path, or anything but a regular file, leaves bytes empty; ReadWholeFile may also give
  // nothing.
  if (!path.empty() && std::filesystem::is_regular_file(path, ec)) bytes = ReadWholeFile(path);
  if (!bytes) {
    std::string text = "The file could not be found or opened: " + path;
    // Word answers WORD_E_FILE_NOT_FOUND; the other applications fail with their own code through
    // Fail.
    if (app_ == OfficeApp::Word) throw EOleError(WORD_E_FILE_NOT_FOUND, text);
    Fail(text);
  }
  auto doc = std::make_shared<StandInDocument>();
  doc->path = path;
  doc->bytes = std::move(*bytes);
  // New documents go to the end, which keeps opening order, and become active.
  docs_.push_back(doc);
  Activate(doc);
  return doc;
}

void StandInInstance::Activate(const std::shared_ptr<StandInDocument>& doc) {
  active_ = doc;
  UpdateCaption();
}

void StandInInstance::Close(const std::shared_ptr<StandInDocument>& doc) {
  // From now on, closed makes every automation object of this document answer OFFICE_E_DELETED.
  doc->closed = true;
  std::erase(docs_, doc);
  // When the active document closes, the last one in opening order becomes active, not the one
  // active before it. With none left, preview and slide show end.
  if (active_ == doc) active_ = docs_.empty() ? nullptr : docs_.back();
  if (!active_) {
    if (preview_) SetPreview(false);
    if (slide_show()) SetSlideShow(false);
  }
  UpdateCaption();
}

void StandInInstance::Save(StandInDocument& doc) {
  // saved is set only after the write succeeds; on failure Fail throws first and the flag keeps
  // its value.
  if (!WriteWholeFile(doc.path, doc.bytes)) Fail("The file could not be written: " + doc.path);
  doc.saved = true;
}

void StandInInstance::SaveAs(StandInDocument& doc, const std::string& path) {
  if (path.empty()) Fail("SaveAs needs a file name");
  std::string old = doc.path;
  // The new path is set before Save because Save writes to doc.path. The caption is updated
  // afterwards, since the document's name may have changed.
  doc.path = path;
  try {
    Save(doc);
  } catch (...) {
    doc.path = old;  // a failed SaveAs leaves the document as it was
    throw;
  }
  UpdateCaption();
}

// ---- States ---------------------------------------------------------------------

void StandInInstance::SetPreview(bool on) {
  // Turning preview on needs an active document. This is a test-control error, not an automation
  // one.
  if (on == preview_) return;
  if (on && !active_) throw std::runtime_error(std::string(DisplayNameOf(app_)) + " has no document to preview");
  preview_ = on;
  // Only Excel gets a child window; PowerPoint and older Word show the preview in the caption
  // instead.
  MirrorPreviewChild(host_.desktop, app_, main_, pid_, on, preview_child_);
  UpdateCaption();
}

void StandInInstance::SetSlideShow(bool on) {
  // Any application but PowerPoint raises here, even when switching the show off.
  if (app_ != OfficeApp::PowerPoint) throw std::runtime_error(std::string(DisplayNameOf(app_)) + " has no slide show");
  if (on == slide_show()) return;
  if (!on) {
    // slide_window_ is cleared here as well as in the window's WM_DESTROY handling, so
    // slide_show() turns false either way.
    host_.desktop.DestroyWindow(slide_window_);
    slide_window_ = 0;
    return;
  }
  if (!active_) throw std::runtime_error("PowerPoint has no presentation to show");
  WindowSpec spec;
  spec.class_name = "screenClass";
  // A topmost popup covering the whole screen, titled with the active presentation's name; it then
  // takes the foreground.
  spec.title = "PowerPoint スライド ショー - [" + DocumentName(*active_) + "]";
  spec.style = WS_POPUP | WS_VISIBLE;
  spec.ex_style = WS_EX_TOPMOST;
  spec.rect = host_.desktop.ScreenRect();
  spec.process_id = pid_;
  std::weak_ptr<StandInInstance> self = weak_from_this();
  spec.proc = [self, &desktop = host_.desktop](Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    auto me = self.lock();
    // When the window receives WM_DESTROY, whether through Escape, SetSlideShow or anything else,
    // the instance forgets it if it is still the current show window.
    if (msg == WM_DESTROY && me && me->slide_window_ == h) me->slide_window_ = 0;
    if (msg == WM_KEYDOWN && wp == VK_ESCAPE) {  // Escape ends the show
      desktop.DestroyWindow(h);
      return 0;
    }
    return desktop.DefWindowProc(h, msg, wp, lp);
  };
  slide_window_ = host_.desktop.CreateWindow(spec);
  host_.desktop.SetForegroundWindow(slide_window_);
}

Hwnd StandInInstance::OpenDialog(const std::string& window_class, const std::string& title, bool modal) {
  if (window_class.empty()) throw std::runtime_error("a dialog needs a window class");
  std::weak_ptr<StandInInstance> self = weak_from_this();
  auto proc = [self, &desktop = host_.desktop](Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (auto me = self.lock(); me && me->running_) return me->DialogProc(h, msg, wp, lp);
    return desktop.DefWindowProc(h, msg, wp, lp);
  };
  Hwnd hwnd = CreateOfficeDialogWindow(host_.desktop, window_class, title, main_, pid_, proc);
  // Each dialog is remembered with its modality. Any modal one makes Guard reject calls and keeps
  // the main window disabled.
  dialogs_.push_back(Dialog{hwnd, modal});
  if (modal) host_.desktop.EnableWindow(main_, false);
  host_.desktop.SetForegroundWindow(hwnd);
  return hwnd;
}

intptr_t StandInInstance::DialogProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // The class decides how the dialog closes. WM_CLOSE returns 0 even when the class ignores it, so
  // default handling never destroys those dialogs.
  std::string cls = host_.desktop.GetClassName(hwnd);
  switch (msg) {
    case WM_KEYDOWN:
      if (wparam == VK_ESCAPE && ClosesOnEscape(cls)) {
        host_.desktop.DestroyWindow(hwnd);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (ClosesOnClose(cls)) host_.desktop.DestroyWindow(hwnd);
      return 0;
    case WM_DESTROY:
      // Every destroyed dialog is removed here, however it was closed.
      DialogGone(hwnd);
      return 0;
  }
  return host_.desktop.DefWindowProc(hwnd, msg, wparam, lparam);
}

void StandInInstance::DialogGone(Hwnd hwnd) {
  std::erase_if(dialogs_, [hwnd](const Dialog& d) { return d.hwnd == hwnd; });
  // The main window is re-enabled only once no modal dialog remains: with two modal dialogs open,
  // closing one keeps it disabled. The IsWindow check covers a main window that is already gone.
  if (!ModalDialogOpen() && host_.desktop.IsWindow(main_)) host_.desktop.EnableWindow(main_, true);
}

bool StandInInstance::ModalDialogOpen() const {
  for (const Dialog& d : dialogs_)
    if (d.modal) return true;
  return false;
}

// ---- End ------------------------------------------------------------------------

void StandInInstance::Quit() {
  if (!running_) return;
  auto keep = shared_from_this();  // the suite lets go of it when the process ends
  uint32_t pid = pid_;
  // When Terminate fails, the process's windows are destroyed directly. Ended then runs, and it
  // does nothing if ending the process has already called it.
  if (!host_.processes.Terminate(pid, 0)) host_.desktop.DestroyProcessWindows(pid);
  Ended();
}

void StandInInstance::Ended() {
  if (!running_) return;
  // running_ is cleared first, so window procedures and Guard see the end at once and later calls
  // answer RPC_S_SERVER_UNAVAILABLE.
  running_ = false;
  if (cookie_) host_.automation.RevokeActiveObject(cookie_);
  // Documents are marked closed for their automation objects, which may outlive the instance.
  // Window handles are forgotten here without the windows being destroyed.
  for (auto& d : docs_) d->closed = true;
  docs_.clear();
  active_.reset();
  dialogs_.clear();
  slide_window_ = 0;
  preview_child_ = 0;
  preview_ = false;
}

}  // namespace platform
