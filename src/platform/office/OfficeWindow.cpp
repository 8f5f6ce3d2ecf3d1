/*
 * Builds the windows and captions that both office backends share, and converts the main window's
 * placement between desktop pixels and points. Main windows and dialogs are created through the
 * Desktop with the application's process id, so they count as that process's windows. The caller
 * supplies the window procedure and keeps the returned handles. The caller also recomputes
 * captions and the Excel preview child whenever the active document or the preview state changes.
 */
#include "platform/office/OfficeWindow.h"

#include <cmath>

#include "platform/office/OfficeProfile.h"

namespace platform {

Hwnd CreateOfficeMainWindow(Desktop& desktop, OfficeApp app, int major, uint32_t pid, WindowProc proc) {
  Rect screen = desktop.ScreenRect();
  WindowSpec spec;
  spec.class_name = MainWindowClassOf(app, major);
  spec.style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  // The rect is inset an eighth on each side: on a 1920 by 1080 screen it runs from (240, 135) to
  // (1680, 945). WS_VISIBLE is left out, so the window starts hidden.
  spec.rect = Rect{screen.width() / 8, screen.height() / 8, screen.width() * 7 / 8, screen.height() * 7 / 8};
  spec.process_id = pid;
  spec.proc = std::move(proc);
  return desktop.CreateWindow(spec);
}

Hwnd CreateOfficeDialogWindow(Desktop& desktop, const std::string& window_class, const std::string& title, Hwnd owner,
                              uint32_t pid, WindowProc proc) {
  Rect screen = desktop.ScreenRect();
  WindowSpec spec;
  spec.class_name = window_class;
  spec.title = title;
  spec.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
  spec.ex_style = WS_EX_DLGMODALFRAME;
  // A fixed 400 by 300 box around the screen centre, from (760, 390) to (1160, 690) on a 1920 by
  // 1080 screen.
  spec.rect = Rect{screen.width() / 2 - 200, screen.height() / 2 - 150, screen.width() / 2 + 200,
                   screen.height() / 2 + 150};
  spec.owner = owner;
  spec.process_id = pid;
  spec.proc = std::move(proc);
  return desktop.CreateWindow(spec);
}

std::string OfficeCaption(OfficeApp app, int major, const std::string& active, bool preview) {
  bool modern = major >= 15;
  std::string doc = active;
  // Only PowerPoint and Word 12 and earlier put the preview in the caption. Excel shows a child
  // window instead, and Word 14 and later show it in neither.
  bool preview_caption = preview && (app == OfficeApp::PowerPoint || (app == OfficeApp::Word && major <= 12));
  if (preview_caption) doc += " (プレビュー)";
  switch (app) {
    case OfficeApp::Word: {
      std::string name = modern ? "Word" : "Microsoft Word";
      return doc.empty() ? name : doc + " - " + name;
    }
    case OfficeApp::Excel:
      if (modern) return doc.empty() ? "Excel" : doc + " - Excel";
      // Releases before 15 put the application name first: Excel 14 with Book1.xlsx gives
      // "Microsoft Excel - Book1.xlsx", and Excel 15 gives "Book1.xlsx - Excel".
      return doc.empty() ? "Microsoft Excel" : "Microsoft Excel - " + doc;
    case OfficeApp::PowerPoint:
      if (modern) return doc.empty() ? "PowerPoint" : doc + " - PowerPoint";
      return doc.empty() ? "Microsoft PowerPoint" : "Microsoft PowerPoint - [" + doc + "]";
  }
  return "";
}

void MirrorPreviewChild(Desktop& desktop, OfficeApp app, Hwnd main, uint32_t pid, bool on, Hwnd& child) {
  if (app != OfficeApp::Excel) return;
  if (on && !child) {
    WindowSpec spec;
    spec.class_name = "EXCELB";
    spec.style = WS_CHILD | WS_VISIBLE;
    spec.parent = main;
    spec.process_id = pid;
    child = desktop.CreateWindow(spec);
  } else if (!on && child) {
    // The child may already be gone, for instance with its parent, so it is checked before being
    // destroyed. The handle is cleared either way, so a later call can open a new one.
    if (desktop.IsWindow(child)) desktop.DestroyWindow(child);
    child = 0;
  }
}

bool PreviewRefusesCalls(OfficeApp app, int major) { return app == OfficeApp::Word && major >= 14; }

void PreviewError() {
  throw EOleError(OFFICE_E_PREVIEW, "This method or property is not available because the document is in print preview.");
}

double WindowPlacementPoints(const Desktop& desktop, Hwnd hwnd, OfficeApp app, int index) {
  Rect r = desktop.GetWindowRect(hwnd);
  int px[] = {r.left, r.top, r.width(), r.height()};
  // index must be 0 to 3, because it indexes px directly. At 96 dpi a left edge of 101 pixels is
  // 75.75 points, which Word reports as 76 and the others as 75.75.
  double points = px[index] * 72.0 / desktop.ScreenDpi();
  return app == OfficeApp::Word ? std::round(points) : points;
}

void SetWindowPlacementPoints(Desktop& desktop, Hwnd hwnd, int index, double points) {
  int px = static_cast<int>(std::lround(points * desktop.ScreenDpi() / 72.0));
  Rect r = desktop.GetWindowRect(hwnd);
  int x = r.left, y = r.top, cx = r.width(), cy = r.height();
  (index == 0 ? x : index == 1 ? y : index == 2 ? cx : cy) = px;
  // Only the chosen coordinate changes: Left and Top move without resizing, and Width and Height
  // resize without moving. 75.75 points at 96 dpi round back to 101 pixels.
  uint32_t flags = SWP_NOZORDER | SWP_NOACTIVATE | (index < 2 ? SWP_NOSIZE : SWP_NOMOVE);
  desktop.SetWindowPos(hwnd, 0, x, y, cx, cy, flags);
}

}  // namespace platform
