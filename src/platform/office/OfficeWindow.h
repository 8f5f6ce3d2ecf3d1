#pragma once
// The main window of an Office application on the simulated desktop, as
// both office backends show it: of the release's class, an eighth of the
// screen in from each side, hidden until made visible, belonging to the
// application's process; and its placement in points, as Office's Left,
// Top, Width and Height read it.
//
// Thread: user-interface thread only.

#include <cstdint>
#include <string>

#include "platform/Desktop.h"
#include "platform/office/OfficeSuite.h"

namespace platform {

Hwnd CreateOfficeMainWindow(Desktop& desktop, OfficeApp app, int major, uint32_t pid, WindowProc proc);

// A dialog window of `window_class` owned by the main window `owner`, in
// the middle of the screen, belonging to the application's process.
Hwnd CreateOfficeDialogWindow(Desktop& desktop, const std::string& window_class, const std::string& title, Hwnd owner,
                              uint32_t pid, WindowProc proc);

// The main window's caption with the active document `doc` (empty: none),
// as the release words it; Word up to 2007 and PowerPoint name a print
// preview there.
std::string OfficeCaption(OfficeApp app, int major, const std::string& doc, bool preview);

// Excel shows its print preview as a child window "EXCELB" of the main
// window: opens it (`on`, unless `child` already holds it) or closes it;
// `child` holds its handle. Other applications have none.
void MirrorPreviewChild(Desktop& desktop, OfficeApp app, Hwnd main, uint32_t pid, bool on, Hwnd& child);

// Word 2010 and later show their print preview in neither window but refuse
// some calls while it is open (PreviewError).
bool PreviewRefusesCalls(OfficeApp app, int major);
[[noreturn]] void PreviewError();

// Left, Top, Width or Height (index 0 to 3) in points; Word rounds to whole
// points.
double WindowPlacementPoints(const Desktop& desktop, Hwnd hwnd, OfficeApp app, int index);
void SetWindowPlacementPoints(Desktop& desktop, Hwnd hwnd, int index, double points);

}  // namespace platform
