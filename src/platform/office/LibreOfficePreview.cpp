/*
 * Reads and changes a document frame's print-preview state through the suite's dispatch framework.
 * PreviewState turns the print-preview command into a parsed URL, asks the frame's dispatch
 * provider for that command's dispatch, and registers a StateProbe on it just long enough to catch
 * the state event. FrameHasPreview needs that event seen and enabled, while FrameInPreview reads
 * only its boolean state. SetFramePreview checks the current state first, then dispatches the
 * toggle or the close command through a DispatchHelper.
 */
#include "platform/office/LibreOfficePreview.h"

#include <com/sun/star/frame/DispatchHelper.hpp>
#include <com/sun/star/frame/FeatureStateEvent.hpp>
#include <com/sun/star/frame/XDispatch.hpp>
#include <com/sun/star/frame/XDispatchProvider.hpp>
#include <com/sun/star/frame/XStatusListener.hpp>
#include <com/sun/star/util/URL.hpp>
#include <com/sun/star/util/URLTransformer.hpp>
#include <cppuhelper/implbase1.hxx>
#include <rtl/ref.hxx>

namespace platform {

using css::uno::Reference;
using css::uno::UNO_QUERY;

namespace {

constexpr char kPreview[] = ".uno:PrintPreview";  // toggles; its state is on in the preview
constexpr char kClosePreview[] = ".uno:ClosePreview";

// Takes the one state event the suite sends as soon as a listener is added.
class StateProbe : public cppu::WeakImplHelper1<css::frame::XStatusListener> {
 public:
  void SAL_CALL statusChanged(const css::frame::FeatureStateEvent& event) override {
    seen = true;
    enabled = event.IsEnabled;
    // When State holds no boolean, the extraction fails and leaves `on` false.
    event.State >>= on;
  }
  void SAL_CALL disposing(const css::lang::EventObject&) override {}

  bool seen = false;
  bool enabled = false;
  bool on = false;
};

css::util::URL CommandUrl(const LibreOfficeConnection& connection, const char* command) {
  css::util::URL url;
  url.Complete = rtl::OUString::createFromAscii(command);
  // queryDispatch works on the parsed parts, so the other URL fields are filled from Complete
  // here.
  css::util::URLTransformer::create(connection.context)->parseStrict(url);
  return url;
}

// What the frame reports for the preview command; nothing seen when the
// frame does not offer it.
rtl::Reference<StateProbe> PreviewState(const LibreOfficeConnection& connection,
                                        const Reference<css::frame::XFrame>& frame) {
  rtl::Reference<StateProbe> probe = new StateProbe;
  Reference<css::frame::XDispatchProvider> provider(frame, UNO_QUERY);
  if (!provider.is()) return probe;
  css::util::URL url = CommandUrl(connection, kPreview);
  Reference<css::frame::XDispatch> dispatch = provider->queryDispatch(url, "", 0);
  if (!dispatch.is()) return probe;
  Reference<css::frame::XStatusListener> listener(probe.get());
  // The probe's fields are set once this returns, so the listener is removed at once.
  dispatch->addStatusListener(listener, url);
  dispatch->removeStatusListener(listener, url);
  return probe;
}

}  // namespace

bool FrameHasPreview(const LibreOfficeConnection& connection, const Reference<css::frame::XFrame>& frame) {
  auto state = PreviewState(connection, frame);
  // A command that is offered but disabled counts as no preview.
  return state->seen && state->enabled;
}

bool FrameInPreview(const LibreOfficeConnection& connection, const Reference<css::frame::XFrame>& frame) {
  // A frame without the command leaves `on` false, so it reads as not in preview.
  return PreviewState(connection, frame)->on;
}

void SetFramePreview(const LibreOfficeConnection& connection, const Reference<css::frame::XFrame>& frame, bool on) {
  // The check is needed because the preview command toggles: dispatching it while already in
  // preview would leave the preview.
  if (FrameInPreview(connection, frame) == on) return;
  Reference<css::frame::XDispatchProvider> provider(frame, UNO_QUERY);
  css::frame::DispatchHelper::create(connection.context)
      ->executeDispatch(provider, rtl::OUString::createFromAscii(on ? kPreview : kClosePreview), "", 0, {});
}

}  // namespace platform
