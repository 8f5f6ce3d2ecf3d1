#pragma once
// The console host's "office" lines: a driver program acts as the candidate
// in front of a running Office application, or as a fault, through the
// suite's test controls. The line format is described in the README.
//
// Thread: user-interface thread only.

#include <string>

#include <nlohmann/json.hpp>

#include "platform/office/OfficeSuite.h"

namespace platform {

// Carries out one request ({"app": "excel", "action": "edit", ...}) and
// returns the event line that answers it. Raises std::runtime_error with a
// text for the driver when the request is malformed or cannot be done.
std::string OfficeConsoleLine(OfficeSuite& office, const nlohmann::ordered_json& request);

}  // namespace platform
