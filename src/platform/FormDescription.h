#pragma once
// The description of a form that the page hosts give their drivers (the
// console host's "form" lines, the Chromium host's overlay): class, caption,
// modal, the visible labels' texts, the visible buttons (name, caption,
// focused, enabled), what other visible controls add (a progress bar's
// position and maximum, an icon, list rows).
//
// Thread: user-interface thread only.

#include <nlohmann/json.hpp>

#include "platform/Forms.h"

namespace platform {

nlohmann::ordered_json DescribeForm(const Form& form);

}  // namespace platform
