/*
 * Runs one office application on a private suite process and keeps a simulated mirror of it on the
 * desktop. Start launches the suite, adds a mirror process and main window, and registers the
 * application object; the object's liveness check reads running_. Every suite call goes through
 * Call, which first runs Guard, then turns the suite's exceptions into automation errors and marks
 * a disposed document closed. A one-second timer on the mirror window notices a suite that has
 * ended, and otherwise polls print preview and dialogs; the mirror's visibility, show state and
 * rectangle are copied to the document windows. Ended tears down the registration, the documents,
 * the dialogs, the preview state and the mirror process.
 */
#include "platform/office/LibreOfficeInstance.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include <com/sun/star/awt/PosSize.hpp>
#include <com/sun/star/awt/XTopWindow2.hpp>
#include <com/sun/star/awt/XWindow.hpp>
#include <com/sun/star/beans/XPropertySet.hpp>
#include <com/sun/star/container/XEnumeration.hpp>
#include <com/sun/star/container/XEnumerationAccess.hpp>
#include <com/sun/star/container/XIndexAccess.hpp>
#include <com/sun/star/drawing/XDrawPage.hpp>
#include <com/sun/star/drawing/XDrawPagesSupplier.hpp>
#include <com/sun/star/drawing/XShape.hpp>
#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/XComponentLoader.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XFrame.hpp>
#include <com/sun/star/frame/XModel.hpp>
#include <com/sun/star/frame/XStorable.hpp>
#include <com/sun/star/frame/XTitle.hpp>
#include <com/sun/star/lang/DisposedException.hpp>
#include <com/sun/star/lang/XMultiServiceFactory.hpp>
#include <com/sun/star/lang/XServiceInfo.hpp>
#include <com/sun/star/sheet/XCellRangeAddressable.hpp>
#include <com/sun/star/sheet/XSheetCellCursor.hpp>
#include <com/sun/star/sheet/XSpreadsheet.hpp>
#include <com/sun/star/sheet/XSpreadsheetDocument.hpp>
#include <com/sun/star/sheet/XUsedAreaCursor.hpp>
#include <com/sun/star/table/XCell.hpp>
#include <com/sun/star/text/ControlCharacter.hpp>
#include <com/sun/star/text/XText.hpp>
#include <com/sun/star/text/XTextDocument.hpp>
#include <com/sun/star/util/CloseVetoException.hpp>
#include <com/sun/star/util/XCloseable.hpp>
#include <com/sun/star/util/XModifiable.hpp>

#include "platform/office/OfficeWindow.h"
#include "platform/Desktop.h"
#include "platform/Processes.h"
#include "platform/Text.h"
#include "platform/office/LibreOfficeObjects.h"
#include "platform/office/LibreOfficeDialogs.h"
#include "platform/office/LibreOfficePreview.h"
#include "platform/office/LibreOfficeProcess.h"
#include "platform/office/LibreOfficeUno.h"

namespace platform {

using css::uno::Reference;
using css::uno::UNO_QUERY;
using css::uno::UNO_QUERY_THROW;

// Shared through LibreOfficeDoc handles. closed is set when the suite disposes the component, when
// Close or Ended runs, or when Documents no longer finds it; CheckOpen then refuses calls. path is
// set by Open and SaveAs, refreshed by FullName, and read by RemoveLockFile when the suite ends.
struct LibreOfficeDocument {
  Reference<css::lang::XComponent> component;
  bool closed = false;
  std::string path;  // the file it was last known by
};

namespace {

// MainProc ignores WM_TIMER messages carrying any other id.
constexpr uintptr_t kWatchTimer = 1;
constexpr uint32_t kWatchMs = 1000;  // how soon a suite that has gone is noticed
// This is only the polling deadline in SetPreview; the call_ms setting in the profile bounds the
// wait in OpenFormatDialog.
constexpr int kPreviewSwitchMs = 10000;  // how long the suite may take to switch to or from its preview

// A component must support this service to count as one of this application's documents in
// Documents. The empty fallback is reached only by an OfficeApp value outside the three cases.
const char* ServiceOf(OfficeApp app) {
  switch (app) {
    case OfficeApp::Word: return "com.sun.star.text.TextDocument";
    case OfficeApp::Excel: return "com.sun.star.sheet.SpreadsheetDocument";
    case OfficeApp::PowerPoint: return "com.sun.star.presentation.PresentationDocument";
  }
  return "";
}

struct FormatFilter {
  const char* extension;
  const char* filter;
};

// The suite's export filter of each file extension the application saves.
const char* FilterOf(OfficeApp app, const std::string& extension) {
  // Only the application's own table is searched, comparing with SameText against the extension
  // including its dot. Example: ".xlsx" gives "Calc MS Excel 2007 XML" for Excel, but nullptr for
  // Word; an extension in no table also gives nullptr, and SaveAs refuses it.
  static const FormatFilter kWord[] = {
      {".docx", "MS Word 2007 XML"}, {".doc", "MS Word 97"}, {".odt", "writer8"}, {".rtf", "Rich Text Format"}};
  static const FormatFilter kExcel[] = {
      {".xlsx", "Calc MS Excel 2007 XML"}, {".xls", "MS Excel 97"}, {".ods", "calc8"}, {".csv", "Text - txt - csv (StarCalc)"}};
  static const FormatFilter kPower[] = {
      {".pptx", "Impress MS PowerPoint 2007 XML"}, {".ppt", "MS PowerPoint 97"}, {".odp", "impress8"}};
  auto find = [&](const auto& table) -> const char* {
    for (const FormatFilter& f : table)
      if (SameText(extension, f.extension)) return f.filter;
    return nullptr;
  };
  switch (app) {
    case OfficeApp::Word: return find(kWord);
    case OfficeApp::Excel: return find(kExcel);
    case OfficeApp::PowerPoint: return find(kPower);
  }
  return nullptr;
}

// Returns null when the component is not a model or has no current controller. Callers that need a
// frame then get a null reference, and WindowOf passes that on.
Reference<css::frame::XFrame> FrameOf(const LibreOfficeDoc& doc) {
  Reference<css::frame::XModel> model(doc->component, UNO_QUERY);
  if (!model.is() || !model->getCurrentController().is()) return {};
  return model->getCurrentController()->getFrame();
}

// Takes the frame's outer container window, which MirrorToSuite moves, sizes and shows; it is null
// when FrameOf found no frame.
Reference<css::awt::XWindow> WindowOf(const LibreOfficeDoc& doc) {
  Reference<css::frame::XFrame> frame = FrameOf(doc);
  return frame.is() ? frame->getContainerWindow() : Reference<css::awt::XWindow>();
}

std::string FileNameOf(const std::string& path) { return std::filesystem::path(path).filename().string(); }

// `cell` ("B6") names where the text goes on the first sheet; empty, it
// goes into column A below the used rows.
void AppendToSpreadsheet(const Reference<css::lang::XComponent>& component, const std::string& text,
                         const std::string& cell) {
  // The first sheet is used by index, whatever its name. A component of another kind throws here
  // through UNO_QUERY_THROW, and Call turns that into an automation error.
  Reference<css::sheet::XSpreadsheetDocument> doc(component, UNO_QUERY_THROW);
  Reference<css::container::XIndexAccess> sheets(doc->getSheets(), UNO_QUERY_THROW);
  Reference<css::sheet::XSpreadsheet> sheet(sheets->getByIndex(0), UNO_QUERY_THROW);
  if (!cell.empty()) {
    // Only the top-left cell of the named range gets the text, so "B6:C7" writes B6. setFormula is
    // used, so text beginning with = is entered as a formula.
    sheet->getCellRangeByName(ToOu(cell))->getCellByPosition(0, 0)->setFormula(ToOu(text));
    return;
  }
  // gotoEndOfUsedArea moves the cursor to the last used cell, and EndRow is then that cell's
  // zero-based row.
  Reference<css::sheet::XSheetCellCursor> cursor = sheet->createCursor();
  Reference<css::sheet::XUsedAreaCursor>(cursor, UNO_QUERY_THROW)->gotoEndOfUsedArea(false);
  sal_Int32 row = Reference<css::sheet::XCellRangeAddressable>(cursor, UNO_QUERY_THROW)->getRangeAddress().EndRow;
  // EndRow 0 means either only row 1 is used or nothing is; checking A1 tells these apart, so an
  // empty sheet gets A1 rather than A2. Example: rows used down to row 5 (EndRow 4) writes A6.
  bool empty = row == 0 && sheet->getCellByPosition(0, 0)->getFormula().isEmpty();
  sheet->getCellByPosition(0, empty ? 0 : row + 1)->setFormula(ToOu(text));
}

void AppendToText(const Reference<css::lang::XComponent>& component, const std::string& text) {
  Reference<css::text::XText> body = Reference<css::text::XTextDocument>(component, UNO_QUERY_THROW)->getText();
  // A paragraph break is put at the end first so the text starts its own paragraph; the end is
  // fetched again after the break is inserted.
  auto end = body->getEnd();
  body->insertControlCharacter(end, css::text::ControlCharacter::PARAGRAPH_BREAK, false);
  body->insertString(body->getEnd(), ToOu(text), false);
}

void AppendToPresentation(const Reference<css::lang::XComponent>& component, const std::string& text) {
  Reference<css::drawing::XDrawPagesSupplier> pages(component, UNO_QUERY_THROW);
  // The text always goes on the first slide, in a new text shape with a fixed position and size.
  Reference<css::drawing::XDrawPage> page(pages->getDrawPages()->getByIndex(0), UNO_QUERY_THROW);
  Reference<css::lang::XMultiServiceFactory> factory(component, UNO_QUERY_THROW);
  Reference<css::drawing::XShape> shape(factory->createInstance("com.sun.star.drawing.TextShape"), UNO_QUERY_THROW);
  shape->setPosition(css::awt::Point(1000, 1000));
  shape->setSize(css::awt::Size(10000, 2000));
  page->add(shape);
  Reference<css::text::XText>(shape, UNO_QUERY_THROW)->setString(ToOu(text));
}

// The suite's lock file of an open document: ".~lock.<name>#" beside it.
void RemoveLockFile(const std::string& path) {
  // An untitled document has no path and so no lock file. The error_code overload keeps a missing
  // file or a failed delete from throwing. Example: C:\out\a.xlsx gives C:\out\.~lock.a.xlsx#.
  if (path.empty()) return;
  std::filesystem::path p(path);
  std::error_code ec;
  std::filesystem::remove(p.parent_path() / (".~lock." + p.filename().string() + "#"), ec);
}

}  // namespace

// Only stores its arguments, and nothing runs until Start. setup is held by reference, so it must
// outlive the instance.
LibreOfficeInstance::LibreOfficeInstance(OfficeApp app, const OfficeHost& host, OfficeSetup& setup)
    : app_(app), host_(host), setup_(setup) {}

LibreOfficeInstance::~LibreOfficeInstance() = default;

// The instance must already be owned by a shared_ptr, because shared_from_this and weak_from_this
// are used here and in OpenMirror. pid_ is obtained before OpenMirror because the window is
// created under it.
void LibreOfficeInstance::Start() {
  try {
    process_ = std::make_unique<LibreOfficeProcess>(setup_.libreoffice);
  } catch (const std::exception& e) {
    // Any std::exception from starting the suite becomes CO_E_SERVER_EXEC_FAILURE naming the
    // application, and running_ stays false.
    throw EOleError(CO_E_SERVER_EXEC_FAILURE, std::string(DisplayNameOf(app_)) + " could not be started: " + e.what());
  }
  running_ = true;
  const OfficeAppSetup& s = setup_.app(app_);
  pid_ = host_.processes.AddSimulated(ExeNameOf(app_), s.folder + "\\" + ExeNameOf(app_));
  OpenMirror();
  // The suite answers as soon as it runs: no waiting for the foreground.
  std::weak_ptr<LibreOfficeInstance> self = weak_from_this();
  // The application object holds a shared_ptr to this instance. The liveness callback holds only a
  // weak one, so it answers false once the instance is gone or running_ is cleared, without
  // keeping it alive.
  cookie_ = host_.automation.RegisterActiveObject(ProgIdOf(app_), MakeLibreOfficeApplication(shared_from_this()),
                                                  [self] {
                                                    auto me = self.lock();
                                                    return me && me->running_;
                                                  });
}

void LibreOfficeInstance::OpenMirror() {
  std::weak_ptr<LibreOfficeInstance> self = weak_from_this();
  // Messages reach MainProc only while the instance lives and runs. After that the window gets
  // default handling, so a late timer tick or close cannot reach a stopped suite.
  auto proc = [self, &desktop = host_.desktop](Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (auto me = self.lock(); me && me->running_) return me->MainProc(h, msg, wp, lp);
    return desktop.DefWindowProc(h, msg, wp, lp);
  };
  main_ = CreateOfficeMainWindow(host_.desktop, app_, major(), pid_, proc);
  // The watch timer starts together with the window; each tick reaches the WM_TIMER case of
  // MainProc.
  host_.desktop.SetTimer(main_, kWatchTimer, kWatchMs);
  UpdateCaption();
}

intptr_t LibreOfficeInstance::MainProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case WM_TIMER:
      if (wparam != kWatchTimer) return 0;
      // A suite that exits on its own is noticed here within about kWatchMs. While it runs, each
      // tick refreshes the preview first and the dialogs second.
      if (!process_->Running()) {
        Ended();
      } else {
        InPreview();
        SyncDialogs();
      }
      return 0;
    case WM_CLOSE:  // closing the mirror closes the application
      Quit();
      return 0;
    case WM_WINDOWPOSCHANGED:
    case WM_SIZE: {
      // Default handling runs first, so the mirror's new rectangle and show state are in place
      // before MirrorToSuite reads them.
      intptr_t r = host_.desktop.DefWindowProc(hwnd, msg, wparam, lparam);
      MirrorToSuite();
      return r;
    }
  }
  return host_.desktop.DefWindowProc(hwnd, msg, wparam, lparam);
}

// The real process is checked only while running_ is set, so a suite that has gone is torn down
// once by Ended. After that, every call raises RPC_S_SERVER_UNAVAILABLE.
void LibreOfficeInstance::Guard() {
  if (running_ && !process_->Running()) Ended();
  if (!running_) throw EOleError(RPC_S_SERVER_UNAVAILABLE, "The RPC server is unavailable.");
}

// Excel calls fail with EXCEL_E_FAILED and the other applications with E_FAIL. It always throws,
// which matches its [[noreturn]] declaration.
void LibreOfficeInstance::Fail(const std::string& text) const {
  throw EOleError(app_ == OfficeApp::Excel ? EXCEL_E_FAILED : E_FAIL, text);
}

// Guard and CheckOpen run before anything reaches the suite; doc is null for calls not tied to a
// document. The object returned by Bound stays alive for exactly the duration of fn. Exceptions
// that are not UNO exceptions, such as std::runtime_error, pass through unchanged.
template <typename Fn>
auto LibreOfficeInstance::Call(const LibreOfficeDoc& doc, Fn fn) -> decltype(fn()) {
  Guard();
  if (doc) CheckOpen(doc);
  try {
    auto bound = process_->Bound();
    return fn();
  } catch (const css::util::CloseVetoException&) {
    // The suite keeps a document open while one of its modal dialogs runs,
    // as Office refuses calls then.
    throw EOleError(RPC_E_CALL_REJECTED, "Call was rejected by callee.");
  } catch (const css::lang::DisposedException&) {
    Guard();  // the whole suite has gone, or only the document
    // Only the document's flag is set here; if the whole suite went, the Guard above has already
    // thrown RPC_S_SERVER_UNAVAILABLE.
    if (doc) doc->closed = true;
    throw EOleError(OFFICE_E_DELETED, "The object has been deleted.");
  } catch (const css::uno::RuntimeException& e) {
    // RuntimeException is caught before its base Exception. Both cases run Guard first, so a suite
    // that died during the call reports the server as unavailable rather than passing on the
    // suite's message.
    Guard();
    Fail(FromOu(e.Message));
  } catch (const css::uno::Exception& e) {
    Guard();
    Fail(FromOu(e.Message));
  }
}

// ---- Window -----------------------------------------------------------------------

bool LibreOfficeInstance::Visible() const { return host_.desktop.IsWindowVisible(main_); }

// visible_ is stored even when the window already matches, because Load reads it to open later
// documents hidden or shown. MirrorToSuite runs in every case.
void LibreOfficeInstance::SetVisible(bool visible) {
  Guard();
  visible_ = visible;
  if (visible != Visible()) host_.desktop.ShowWindow(main_, visible ? SW_SHOW : SW_HIDE);
  MirrorToSuite();
}

// Maps the mirror's show state to the application's own constants; any other show state gives the
// normal value.
int LibreOfficeInstance::WindowState() const {
  OfficeStateValues v = StateValuesOf(app_);
  switch (host_.desktop.GetShowState(main_)) {
    case ShowState::Normal: return v.normal;
    case ShowState::Maximized: return v.maximized;
    case ShowState::Minimized: return v.minimized;
  }
  return v.normal;
}

void LibreOfficeInstance::SetWindowState(int value) {
  Guard();
  OfficeStateValues v = StateValuesOf(app_);
  // Example: a value equal to none of the three constants gives -1 and fails before anything
  // changes.
  int cmd = value == v.normal      ? SW_SHOWNORMAL
            : value == v.maximized ? SW_SHOWMAXIMIZED
            : value == v.minimized ? SW_SHOWMINIMIZED
                                   : -1;
  if (cmd < 0) Fail("Unable to set the WindowState property: " + std::to_string(value) + " is not a window state");
  // A hidden mirror keeps its show state, and only a shown one is restored, maximized or
  // minimized; the suite's windows are re-synced either way.
  if (Visible()) host_.desktop.ShowWindow(main_, cmd);
  MirrorToSuite();
}

// Reads the mirror window, not the suite, and calls no Guard, so it still answers after the suite
// has gone.
double LibreOfficeInstance::Placement(int index) const {
  return WindowPlacementPoints(host_.desktop, main_, app_, index);
}

void LibreOfficeInstance::SetPlacement(int index, double points) {
  Guard();
  SetWindowPlacementPoints(host_.desktop, main_, index, points);  // passes to the suite through MainProc
}

// Runs from SetVisible, SetWindowState, the mirror's size and position messages, and Load. It
// copies the same rectangle and state to every document window that has a frame.
void LibreOfficeInstance::MirrorToSuite() {
  // Checking the process as well keeps a dead suite from being called before the timer has run
  // Ended.
  if (!running_ || !process_->Running()) return;
  bool shown = Visible();
  ShowState state = host_.desktop.GetShowState(main_);
  Rect r = host_.desktop.GetWindowRect(main_);
  for (const LibreOfficeDoc& doc : docs_) {
    try {
      auto bound = process_->Bound();
      Reference<css::awt::XWindow> window = WindowOf(doc);
      if (!window.is()) continue;
      window->setPosSize(r.left, r.top, r.width(), r.height(), css::awt::PosSize::POSSIZE);
      // Maximized and minimized are set only while the mirror is shown, and only on windows that
      // offer XTopWindow2; when the mirror is hidden, the windows are only hidden.
      if (Reference<css::awt::XTopWindow2> top{window, UNO_QUERY}; top.is() && shown) {
        top->setIsMaximized(state == ShowState::Maximized);
        top->setIsMinimized(state == ShowState::Minimized);
      }
      window->setVisible(shown);
    } catch (const css::uno::Exception&) {
      // A document closing meanwhile keeps its window out of the mirror.
    }
  }
}

// The caption names the active document unless it is closed. Name goes through Call, so a suite
// that fails makes this raise EOleError.
void LibreOfficeInstance::UpdateCaption() {
  if (!running_) return;
  std::string doc;
  if (active_ && !active_->closed) doc = Name(active_);
  host_.desktop.SetWindowText(main_, OfficeCaption(app_, major(), doc, preview_));
}

// ---- Dialogs ----------------------------------------------------------------------

void LibreOfficeInstance::SyncDialogs() {
  // Without a display the suite answers its dialogs itself and shows none.
  if (setup_.libreoffice.headless || !running_) return;
  std::vector<LibreOfficeDialog> open;
  try {
    // Call runs Guard, so a suite that has ended raises EOleError here and the sync stops.
    open = Call(nullptr, [&] { return SuiteDialogs(process_->connection()); });
  } catch (const EOleError&) {
    return;  // a suite that has gone took the mirrors with it
  }
  // Dialogs are matched by the identity of the suite's window reference, not by title, so two
  // dialogs with the same title stay apart.
  auto is_open = [&](const DialogMirror& m) {
    return std::any_of(open.begin(), open.end(), [&](const LibreOfficeDialog& d) { return d.window == m.suite->window; });
  };
  // Handles are collected first because destroying a mirror leads through WM_DESTROY to
  // DialogGone, which erases from dialogs_ and would disturb a loop over it.
  std::vector<Hwnd> closed;
  for (const DialogMirror& m : dialogs_)
    if (!is_open(m)) closed.push_back(m.hwnd);
  for (Hwnd h : closed) host_.desktop.DestroyWindow(h);  // WM_DESTROY lets go of it
  // Any suite dialog that has no mirror yet gets one, so each sync adds what appeared since the
  // last one.
  for (const LibreOfficeDialog& d : open)
    if (std::none_of(dialogs_.begin(), dialogs_.end(), [&](const DialogMirror& m) { return m.suite->window == d.window; }))
      MirrorDialog(d);
}

void LibreOfficeInstance::MirrorDialog(const LibreOfficeDialog& dialog) {
  std::weak_ptr<LibreOfficeInstance> self = weak_from_this();
  auto proc = [self, &desktop = host_.desktop](Hwnd h, uint32_t msg, uintptr_t wp, intptr_t lp) -> intptr_t {
    if (auto me = self.lock(); me && me->running_) return me->DialogProc(h, msg, wp, lp);
    return desktop.DefWindowProc(h, msg, wp, lp);
  };
  // The mirror is owned by main_ and created under the mirror process pid_, with the suite
  // dialog's title.
  Hwnd hwnd = CreateOfficeDialogWindow(host_.desktop, "#32770", dialog.title, main_, pid_, proc);
  dialogs_.push_back(DialogMirror{hwnd, std::make_shared<LibreOfficeDialog>(dialog)});
  // A modal dialog disables the mirror window; DialogGone enables it again once no modal mirror
  // remains.
  if (dialog.modal) host_.desktop.EnableWindow(main_, false);
}

intptr_t LibreOfficeInstance::DialogProc(Hwnd hwnd, uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  // WM_CLOSE and Escape both cancel the suite's dialog. The mirror is destroyed afterwards even if
  // the suite could not be reached.
  bool close = msg == WM_CLOSE || (msg == WM_KEYDOWN && wparam == VK_ESCAPE);
  if (close) {
    auto it = std::find_if(dialogs_.begin(), dialogs_.end(), [hwnd](const DialogMirror& m) { return m.hwnd == hwnd; });
    try {
      if (it != dialogs_.end()) {
        // The shared_ptr is copied out so the dialog stays valid during the suite call even if
        // dialogs_ changes meanwhile.
        auto suite = it->suite;
        Call(nullptr, [&] {
          CloseSuiteDialog(*suite);
          return 0;
        });
      }
    } catch (const EOleError&) {
      // A suite that has gone closed it already.
    }
    // IsWindow is checked because the window may already be gone, so it is never destroyed twice.
    if (host_.desktop.IsWindow(hwnd)) host_.desktop.DestroyWindow(hwnd);
    return 0;
  }
  // While the instance runs, destroying a mirror in any way passes through here, which keeps
  // dialogs_ and the main window's enabled state in line.
  if (msg == WM_DESTROY) DialogGone(hwnd);
  return host_.desktop.DefWindowProc(hwnd, msg, wparam, lparam);
}

// The main window is enabled again only when no modal mirror is left and main_ still exists.
void LibreOfficeInstance::DialogGone(Hwnd hwnd) {
  std::erase_if(dialogs_, [hwnd](const DialogMirror& m) { return m.hwnd == hwnd; });
  if (!ModalDialogOpen() && host_.desktop.IsWindow(main_)) host_.desktop.EnableWindow(main_, true);
}

bool LibreOfficeInstance::ModalDialogOpen() const {
  return std::any_of(dialogs_.begin(), dialogs_.end(), [](const DialogMirror& m) { return m.suite->modal; });
}

Hwnd LibreOfficeInstance::OpenFormatDialog() {
  if (setup_.libreoffice.headless) throw std::runtime_error("the office suite shows no dialogs without a display");
  LibreOfficeDoc doc = Active();
  if (!doc) throw std::runtime_error(std::string(DisplayNameOf(app_)) + " has no open document");
  // The count taken before the command is how the wait below recognises that a new mirror has
  // appeared.
  size_t before = dialogs_.size();
  Call(doc, [&] {
    // Excel opens the cell format dialog, and Word and PowerPoint open the font dialog, by
    // dispatching through the document's frame.
    const char* command = app_ == OfficeApp::Excel ? ".uno:FormatCellDialog" : ".uno:FontDialog";
    css::frame::DispatchHelper::create(process_->connection().context)
        ->executeDispatch(Reference<css::frame::XDispatchProvider>(FrameOf(doc), UNO_QUERY_THROW),
                          rtl::OUString::createFromAscii(command), "", 0, {});
    return 0;
  });
  // The suite opens the dialog after the command has returned.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(setup_.libreoffice.call_ms);
  while (running_ && dialogs_.size() == before) {
    if (std::chrono::steady_clock::now() >= deadline) throw std::runtime_error("the office suite showed no dialog");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    SyncDialogs();
  }
  // Guard raises if the suite ended during the wait. Otherwise the newest mirror is returned,
  // which MirrorDialog appended last.
  Guard();
  return dialogs_.back().hwnd;
}

// ---- Print preview ----------------------------------------------------------------

bool LibreOfficeInstance::InPreview() {
  // The first document found in preview sets on. If a document or the suite fails, the loop stops
  // and keeps what it had found so far, which is false if nothing was found.
  bool on = false;
  try {
    for (const LibreOfficeDoc& doc : Documents()) {
      on = Call(doc, [&] { return FrameInPreview(process_->connection(), FrameOf(doc)); });
      if (on) break;
    }
  } catch (const EOleError&) {
    // A document closing meanwhile shows no preview; a suite that has gone
    // took the mirror with it.
  }
  // Once the suite has ended, Ended has already reset preview_, so nothing is mirrored.
  if (running_) ShowPreview(on);
  return preview_;
}

void LibreOfficeInstance::SetPreview(bool on) {
  LibreOfficeDoc doc = Active();
  if (!doc) throw std::runtime_error(std::string(DisplayNameOf(app_)) + " has no document to preview");
  Call(doc, [&] {
    Reference<css::frame::XFrame> frame = FrameOf(doc);
    // A frame without a preview raises std::runtime_error from inside Call, and it passes through
    // unchanged.
    if (!FrameHasPreview(process_->connection(), frame))
      throw std::runtime_error(std::string(DisplayNameOf(app_)) + " has no print preview in the real office suite");
    SetFramePreview(process_->connection(), frame, on);
    return 0;
  });
  // The suite may switch the view after the command has returned; a text
  // document enters its preview only in a window that is shown.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPreviewSwitchMs);
  // Polls every 50 ms until the suite reports the requested state, up to kPreviewSwitchMs. Each
  // poll goes through Call, so a suite that ends meanwhile raises EOleError.
  while (Call(doc, [&] { return FrameInPreview(process_->connection(), FrameOf(doc)); }) != on) {
    if (std::chrono::steady_clock::now() >= deadline)
      throw std::runtime_error(std::string("the suite did not ") + (on ? "enter" : "leave") +
                               " the print preview (is the application visible?)");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  // Brings the mirror's preview child and caption in line with the state that was reached.
  InPreview();
}

// Only a change is mirrored. MirrorPreviewChild is given preview_child_, and Ended resets it to 0.
void LibreOfficeInstance::ShowPreview(bool on) {
  if (on == preview_) return;
  preview_ = on;
  MirrorPreviewChild(host_.desktop, app_, main_, pid_, on, preview_child_);
  UpdateCaption();
}

// ---- Documents --------------------------------------------------------------------

std::vector<LibreOfficeDoc> LibreOfficeInstance::Documents() {
  Call(nullptr, [&] {
    // What the suite holds now: documents the candidate closed drop out,
    // those the candidate opened come in after ours.
    std::vector<Reference<css::lang::XComponent>> live;
    // Every suite component is enumerated, but only those supporting this application's service
    // count, so one application ignores documents of another kind held by the same suite.
    auto e = process_->connection().desktop->getComponents()->createEnumeration();
    while (e->hasMoreElements()) {
      Reference<css::lang::XServiceInfo> info(e->nextElement(), UNO_QUERY);
      if (info.is() && info->supportsService(rtl::OUString::createFromAscii(ServiceOf(app_))))
        live.emplace_back(info, UNO_QUERY);
    }
    // Our documents that are missing from the suite are marked closed and dropped. Handles held
    // elsewhere keep the closed flag and fail in CheckOpen.
    for (auto& d : docs_)
      if (std::find(live.begin(), live.end(), d->component) == live.end()) d->closed = true;
    std::erase_if(docs_, [](const LibreOfficeDoc& d) { return d->closed; });
    // Components that are new to us are appended, so docs_ keeps our order with the newly found
    // ones after.
    for (auto& c : live) {
      auto known = std::find_if(docs_.begin(), docs_.end(), [&](const LibreOfficeDoc& d) { return d->component == c; });
      if (known == docs_.end()) docs_.push_back(std::make_shared<LibreOfficeDocument>(LibreOfficeDocument{c}));
    }
    return 0;
  });
  // An active document that has closed gives way to the last one in the list; if none are left,
  // active_ becomes null.
  if (active_ && active_->closed) active_ = docs_.empty() ? nullptr : docs_.back();
  if (!active_ && !docs_.empty()) active_ = docs_.back();
  return docs_;
}

// Refreshes the list first, so a document closed in the suite is never returned as active.
LibreOfficeDoc LibreOfficeInstance::Active() {
  Documents();
  return active_;
}

void LibreOfficeInstance::CheckOpen(const LibreOfficeDoc& doc) {
  if (doc->closed) throw EOleError(OFFICE_E_DELETED, "The object has been deleted.");
}

LibreOfficeDoc LibreOfficeInstance::Open(const std::string& path) {
  for (auto& d : Documents())
    if (FullName(d) == std::filesystem::path(path).lexically_normal().string()) {
      Activate(d);
      return d;
    }
  std::error_code ec;
  // A path that is empty or not a regular file fails before the suite is asked: Word fails with
  // WORD_E_FILE_NOT_FOUND, and the other applications through Fail.
  if (path.empty() || !std::filesystem::is_regular_file(path, ec)) {
    std::string text = "The file could not be found or opened: " + path;
    if (app_ == OfficeApp::Word) throw EOleError(WORD_E_FILE_NOT_FOUND, text);
    Fail(text);
  }
  std::string full = std::filesystem::absolute(path).string();
  // Load takes a URL, so the absolute path goes through FileUrlOf first.
  LibreOfficeDoc doc = Load(FromOu(FileUrlOf(full)));
  if (!doc) Fail("The file could not be opened: " + path);
  doc->path = full;
  return doc;
}

LibreOfficeDoc LibreOfficeInstance::New() {
  const char* factory = app_ == OfficeApp::Word    ? "private:factory/swriter"
                        : app_ == OfficeApp::Excel ? "private:factory/scalc"
                                                   : "private:factory/simpress";
  // A private:factory URL makes an untitled document of the application's kind, so it has no path
  // until SaveAs.
  LibreOfficeDoc doc = Load(factory);
  if (!doc) Fail("A new document could not be made");
  return doc;
}

LibreOfficeDoc LibreOfficeInstance::Load(const std::string& url) {
  auto doc = std::make_shared<LibreOfficeDocument>();
  Call(nullptr, [&] {
    Reference<css::frame::XComponentLoader> loader(process_->connection().desktop, UNO_QUERY_THROW);
    // Hidden until the application is made visible, as Office opens into
    // its own hidden window.
    doc->component =
        loader->loadComponentFromURL(ToOu(url), "_blank", 0, UnoProperties({{"Hidden", css::uno::Any(!visible_)}}));
    return 0;
  });
  // A null component means the suite loaded nothing, and the caller raises its own error.
  if (!doc->component.is()) return nullptr;
  // The new document becomes active, and its window is placed like the mirror straight away.
  docs_.push_back(doc);
  active_ = doc;
  MirrorToSuite();
  UpdateCaption();
  return doc;
}

std::string LibreOfficeInstance::FullName(const LibreOfficeDoc& doc) {
  // Reads the model's URL on every call and stores the result in doc->path, so a rename done in
  // the suite is seen. Save treats an empty result as a document with no file yet.
  return doc->path = Call(doc, [&] {
    Reference<css::frame::XModel> model(doc->component, UNO_QUERY_THROW);
    return PathOfFileUrl(model->getURL());
  });
}

// A document with a file is named by the file-name part of its path; an untitled one is named by
// the suite's title.
std::string LibreOfficeInstance::Name(const LibreOfficeDoc& doc) {
  std::string path = FullName(doc);
  if (!path.empty()) return FileNameOf(path);
  return Call(doc, [&] { return FromOu(Reference<css::frame::XTitle>(doc->component, UNO_QUERY_THROW)->getTitle()); });
}

// Saved is the inverse of the suite's modified flag, and SetSaved sets that flag.
bool LibreOfficeInstance::Saved(const LibreOfficeDoc& doc) {
  return Call(doc, [&] { return !Reference<css::util::XModifiable>(doc->component, UNO_QUERY_THROW)->isModified(); });
}

void LibreOfficeInstance::SetSaved(const LibreOfficeDoc& doc, bool saved) {
  Call(doc, [&] {
    Reference<css::util::XModifiable>(doc->component, UNO_QUERY_THROW)->setModified(!saved);
    return 0;
  });
}

void LibreOfficeInstance::Save(const LibreOfficeDoc& doc) {
  // Stores in place in the format the suite already uses for the document; an untitled document
  // must go through SaveAs.
  if (FullName(doc).empty()) Fail("The document has no file yet: use SaveAs");
  Call(doc, [&] {
    Reference<css::frame::XStorable>(doc->component, UNO_QUERY_THROW)->store();
    return 0;
  });
}

void LibreOfficeInstance::SaveAs(const LibreOfficeDoc& doc, const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Example: "out\Book1.xlsx" in Excel gives ".xlsx" and the filter "Calc MS Excel 2007 XML".
  // "Book1", which has no extension, finds no filter and fails.
  const char* filter = FilterOf(app_, extension);
  if (path.empty()) Fail("SaveAs needs a file name");
  if (!filter) Fail("SaveAs cannot write the file type \"" + extension + "\": " + path);
  // Overwrite is set, so an existing file at the path is replaced.
  Call(doc, [&] {
    Reference<css::frame::XStorable>(doc->component, UNO_QUERY_THROW)
        ->storeAsURL(FileUrlOf(std::filesystem::absolute(path).string()),
                     UnoProperties({{"FilterName", css::uno::Any(rtl::OUString::createFromAscii(filter))},
                                    {"Overwrite", css::uno::Any(true)}}));
    return 0;
  });
  // The recorded path becomes the new file, and the caption follows it.
  doc->path = std::filesystem::absolute(path).string();
  UpdateCaption();
}

void LibreOfficeInstance::Close(const LibreOfficeDoc& doc) {
  Call(doc, [&] {
    // close(true) hands ownership to whoever vetoes, as XCloseable defines. A veto comes back from
    // Call as RPC_E_CALL_REJECTED, and the document then stays open.
    Reference<css::util::XCloseable>(doc->component, UNO_QUERY_THROW)->close(true);
    return 0;
  });
  doc->closed = true;
  InPreview();  // closing the document leaves its preview
  UpdateCaption();
}

// Changes only which document this side treats as active; nothing is sent to the suite.
void LibreOfficeInstance::Activate(const LibreOfficeDoc& doc) {
  CheckOpen(doc);
  active_ = doc;
  UpdateCaption();
}

void LibreOfficeInstance::Edit(const LibreOfficeDoc& doc, const std::string& text, const std::string& cell) {
  // The edit depends on the application: Excel writes a cell, Word adds a paragraph, and
  // PowerPoint adds a text shape. Each goes through Call, so a closed document or a dead suite
  // fails first.
  Call(doc, [&] {
    switch (app_) {
      case OfficeApp::Excel: AppendToSpreadsheet(doc->component, text, cell); break;
      case OfficeApp::Word: AppendToText(doc->component, text); break;
      case OfficeApp::PowerPoint: AppendToPresentation(doc->component, text); break;
    }
    return 0;
  });
}

// ---- End --------------------------------------------------------------------------

void LibreOfficeInstance::Kill() {
  // The process is killed first; Ended then tears down the mirror, and it does this even when
  // there was no process.
  if (process_) process_->Kill();
  Ended();
}

void LibreOfficeInstance::Quit() {
  if (!running_) return;
  auto keep = shared_from_this();  // the suite lets go of it when it ends
  // Each document is closed separately and its failures are ignored, so one refusing document does
  // not stop the others before End.
  for (auto& d : docs_) {
    try {
      auto bound = process_->Bound();
      Reference<css::util::XCloseable>(d->component, UNO_QUERY_THROW)->close(true);
    } catch (const css::uno::Exception&) {
      // Ending the suite below closes whatever is left.
    }
  }
  process_->End();
  Ended();
}

void LibreOfficeInstance::Ended() {
  // Runs only once: running_ guards any later call from Guard, the timer, Kill or Quit.
  if (!running_) return;
  auto keep = shared_from_this();  // ending the mirror process lets the suite drop it
  running_ = false;
  if (process_) process_->Kill();  // a no-op when it has already ended
  // A suite that ended with documents open leaves their lock files behind,
  // which would go into the result folder with the answer.
  for (auto& d : docs_) RemoveLockFile(d->path);
  // Revoking takes the application out of the running-object table, and zeroing the cookie makes
  // registered() answer false.
  if (cookie_) host_.automation.RevokeActiveObject(cookie_);
  cookie_ = 0;
  // Handles held by automation objects see closed and answer OFFICE_E_DELETED.
  for (auto& d : docs_) d->closed = true;
  docs_.clear();
  active_.reset();
  preview_ = false;
  preview_child_ = 0;
  // dialogs_ is cleared directly; with running_ already false, the dialog procedures no longer
  // reach DialogGone.
  dialogs_.clear();
  // Ending the mirror process takes its window with it.
  if (!host_.processes.Terminate(pid_, 0)) host_.desktop.DestroyProcessWindows(pid_);
}

}  // namespace platform
