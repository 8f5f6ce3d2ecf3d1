#pragma once
// The dialogs the real office suite shows on the display: the top windows
// of its toolkit whose accessible role is a dialog or an alert and that are
// shown, with their titles and whether they are modal. Without a display
// (headless) the suite shows no dialogs: it answers them itself.
//
// Thread: as the connection's; each call is a few calls over the pipe per
// top window.

#include <string>
#include <vector>

#include <com/sun/star/uno/XInterface.hpp>

#include "platform/office/LibreOfficeUno.h"

namespace platform {

struct LibreOfficeDialog {
  css::uno::Reference<css::uno::XInterface> window;  // the suite's, compared by identity
  std::string title;
  bool modal = false;
};

std::vector<LibreOfficeDialog> SuiteDialogs(const LibreOfficeConnection& connection);
// Ends the dialog as its Cancel button does.
void CloseSuiteDialog(const LibreOfficeDialog& dialog);

}  // namespace platform
