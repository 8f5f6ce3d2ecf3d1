#pragma once
// The print preview of a document window of the real office suite: whether
// the window shows it, and entering or leaving it as the candidate would
// (File, Print Preview). The state is what the suite's own print-preview
// command reports for the window, which is on exactly while the preview is
// shown. Spreadsheets and text documents have a print preview;
// presentations have none (the command is not offered there).
//
// Thread: as the connection's; each call is one or a few calls over the pipe.

#include <com/sun/star/frame/XFrame.hpp>

#include "platform/office/LibreOfficeUno.h"

namespace platform {

// Whether the frame offers a print preview at all.
bool FrameHasPreview(const LibreOfficeConnection& connection, const css::uno::Reference<css::frame::XFrame>& frame);
bool FrameInPreview(const LibreOfficeConnection& connection, const css::uno::Reference<css::frame::XFrame>& frame);
// Enters or leaves the preview; nothing when it is already so.
void SetFramePreview(const LibreOfficeConnection& connection, const css::uno::Reference<css::frame::XFrame>& frame,
                     bool on);

}  // namespace platform
