#pragma once
// The host the exam's pages are served from. It is not on any network: the
// namespace handler answers it inside the client, and the Chromium host
// intercepts the browser's requests for it; both take the name from here.

#include <string>

namespace platform {

inline constexpr char kVirtualHost[] = "cbt";

// "http://cbt/": the start of every address of the exam's site.
inline std::string VirtualSiteRoot() { return std::string("http://") + kVirtualHost + "/"; }

}  // namespace platform
