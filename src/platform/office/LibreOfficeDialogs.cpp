/*
 * Lists the visible dialog and alert windows of the office suite reached through a UNO connection,
 * and closes one on request. SuiteDialogs walks the toolkit's top windows. It keeps those whose
 * accessible role is DIALOG or ALERT and whose window is visible. It records each with its
 * accessible name and whether its state set contains MODAL. CloseSuiteDialog takes such a record
 * back and ends the dialog's execution when the window offers XDialog.
 */
#include "platform/office/LibreOfficeDialogs.h"

#include <com/sun/star/accessibility/AccessibleRole.hpp>
#include <com/sun/star/accessibility/AccessibleStateType.hpp>
#include <com/sun/star/accessibility/XAccessible.hpp>
#include <com/sun/star/accessibility/XAccessibleContext.hpp>
#include <com/sun/star/accessibility/XAccessibleStateSet.hpp>
#include <com/sun/star/awt/Toolkit.hpp>
#include <com/sun/star/awt/XDialog.hpp>
#include <com/sun/star/awt/XExtendedToolkit.hpp>
#include <com/sun/star/awt/XTopWindow.hpp>
#include <com/sun/star/awt/XWindow2.hpp>

namespace platform {

using css::uno::Reference;
using css::uno::UNO_QUERY;
namespace a11y = css::accessibility;

std::vector<LibreOfficeDialog> SuiteDialogs(const LibreOfficeConnection& connection) {
  std::vector<LibreOfficeDialog> dialogs;
  Reference<css::awt::XExtendedToolkit> toolkit(css::awt::Toolkit::create(connection.context), UNO_QUERY);
  // Without an extended toolkit the result is an empty list.
  if (!toolkit.is()) return dialogs;
  sal_Int32 count = toolkit->getTopWindowCount();
  for (sal_Int32 i = 0; i < count; ++i) {
    // A dialog closing meanwhile leaves an empty place.
    Reference<css::awt::XTopWindow> top = toolkit->getTopWindow(i);
    Reference<a11y::XAccessible> accessible(top, UNO_QUERY);
    // The query on an empty place yields an empty reference, so this check also skips windows that
    // closed during the walk.
    if (!accessible.is()) continue;
    Reference<a11y::XAccessibleContext> context = accessible->getAccessibleContext();
    if (!context.is()) continue;
    sal_Int16 role = context->getAccessibleRole();
    if (role != a11y::AccessibleRole::DIALOG && role != a11y::AccessibleRole::ALERT) continue;
    Reference<css::awt::XWindow2> window(top, UNO_QUERY);
    if (!window.is() || !window->isVisible()) continue;
    Reference<a11y::XAccessibleStateSet> states = context->getAccessibleStateSet();
    // A window that gives no state set is recorded as not modal.
    dialogs.push_back(LibreOfficeDialog{Reference<css::uno::XInterface>(top, UNO_QUERY), FromOu(context->getAccessibleName()),
                                        states.is() && states->contains(a11y::AccessibleStateType::MODAL)});
  }
  return dialogs;
}

void CloseSuiteDialog(const LibreOfficeDialog& dialog) {
  Reference<css::awt::XDialog> d(dialog.window, UNO_QUERY);
  // A window without XDialog is left open and nothing is reported.
  if (d.is()) d->endExecute();
}

}  // namespace platform
