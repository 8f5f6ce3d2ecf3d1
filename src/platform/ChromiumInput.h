#pragma once
// How the Chromium page host hands keys and right clicks to the input filter
// before the page sees them.
//
// A script added to every new document takes the page's trusted key events
// (and right-button presses) in the capture phase, stops them, and reports
// them through a binding. The host turns each report into the window
// messages the desktop would have queued (WM_KEYDOWN / WM_KEYUP carrying
// the character the key made, or the WM_SYS... forms with Alt,
// WM_RBUTTONDOWN / WM_RBUTTONUP) for the page's "Internet Explorer_Server"
// window. Messages that nobody handles reach the page's window procedure and
// are dispatched back into the page; before each such dispatch the host
// announces the event to the script, which lets exactly that event through
// instead of stopping it again.
//
// Pure functions; any thread.

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "platform/Desktop.h"

namespace platform {

// The binding through which the page script reports input.
extern const char kInputBinding[];

// The script for every new document; with `debug` the context menu stays.
std::string PageInputScript(bool debug);

// The names of a key as the page saw it, kept to replay the key.
struct KeyNames {
  std::string key;
  std::string code;
};

// The messages for one report of the page script (the payload of the
// binding call), addressed to `page`. `desktop` decides which characters its
// own key translation makes. Empty for a report that is not understood.
std::vector<Message> MessagesForReport(const nlohmann::json& report, Hwnd page, const Desktop& desktop);

// One dispatch back into the page: the events the page script will see
// (a list of type, keyCode, key), the protocol method and its parameters.
struct Replay {
  nlohmann::json expect;
  std::string method;
  nlohmann::json params;
};

// The script that announces `replay` to the page before it is dispatched.
std::string AnnounceScript(const Replay& replay);

// A key-down and the character it made as one dispatch, so that the page
// takes them together: a key the candidate presses meanwhile cannot come
// between them (the browser drops the character event that follows a
// key-down it saw cancelled, whichever key that was).
Replay KeyDownWithCharacter(Replay key_down, const Replay& character);

// The key-up reports of modifiers that the desktop holds down while the
// page's report says they are up: their release went elsewhere (a window
// manager took it during its own Alt+Tab), and a modifier left down would
// turn every later key into a shortcut.
std::vector<nlohmann::json> ReleasedModifiers(const nlohmann::json& report, const Desktop& desktop);

// True for a key that the browser itself would act on when the page leaves
// it unhandled (new window or tab, address bar, history, downloads,
// developer tools, zoom, full screen, back and forward, ...): in a locked
// browser such a key is never dispatched back into the page.
bool IsBrowserShortcut(const Message& msg, const Desktop* desktop);

// The dispatch for a message that reached the page's window; none for
// messages that make no page event (control characters, other messages).
// `names` are the key's names as last reported (may be empty).
std::optional<Replay> ReplayFor(const Message& msg, const Desktop* desktop, const KeyNames& names);

}  // namespace platform
