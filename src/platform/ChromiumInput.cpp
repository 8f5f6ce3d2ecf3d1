#include "platform/ChromiumInput.h"

#include "platform/Text.h"

namespace platform {

const char kInputBinding[] = "__tesseraInput";

namespace {

// The page's side. Events that the page's own script makes (not trusted)
// pass untouched. A dispatch back into the page is announced first with
// what the page will see (the event type, key code and key); the list of
// these lives in the top document, so that a key replayed into a frame finds
// it there. A trusted event passes only when it is one announced: a key
// the candidate presses while a replay is on its way (typing fast) is
// stopped and reported like any other, never taken for the replay, so it
// cannot overtake the keys before it. (A press of the very key whose
// replay is awaited may be taken for it; the replay is then stopped and
// reported in its place, so the page still sees that key as often and in
// the same order.) An announced event may never come (the browser drops the
// character and the release of a key-down the page cancelled): after five
// seconds it is forgotten.
const char kScript[] = R"JS((function () {
  if (window.__tesseraPass) return;
  var own = [];
  Object.defineProperty(window, '__tesseraPass', {value: own});
  var announced = function () {
    try { return window.top.__tesseraPass || own; } catch (e) { return own; }
  };
  var matches = function (a, e) {
    if (a.type !== e.type) return false;
    if (e.type === 'mousedown' || e.type === 'mouseup') return e.button === 2;
    if (e.type === 'keypress') return e.key === a.key;
    return e.keyCode === a.keyCode && (!a.key || e.key === a.key);
  };
  var take = function (e) {
    var list = announced();
    var now = Date.now();
    while (list.length && now - list[0].t > 5000) list.shift();
    for (var i = 0; i < list.length; i++)
      if (matches(list[i], e)) { list.splice(i, 1); return true; }
    return false;
  };
  var report = function (o) {
    try { window.__tesseraInput(JSON.stringify(o)); } catch (e) {}
  };
  var stop = function (e) { e.preventDefault(); e.stopImmediatePropagation(); };
  var onKey = function (e) {
    if (!e.isTrusted || take(e)) return;
    stop(e);
    if (e.type === 'keypress') return;
    var ch = '';
    if (e.key && Array.from(e.key).length === 1 && !e.ctrlKey && !e.altKey && !e.metaKey) ch = e.key;
    report({type: e.type, keyCode: e.keyCode, key: e.key, code: e.code, ch: ch, alt: e.altKey, ctrl: e.ctrlKey,
            shift: e.shiftKey});
  };
  var onMouse = function (e) {
    if (!e.isTrusted || e.button !== 2 || take(e)) return;
    stop(e);
    report({type: e.type === 'mousedown' ? 'rbuttondown' : 'rbuttonup', x: Math.round(e.clientX), y: Math.round(e.clientY)});
  };
  ['keydown', 'keypress', 'keyup'].forEach(function (t) { window.addEventListener(t, onKey, true); });
  ['mousedown', 'mouseup'].forEach(function (t) { window.addEventListener(t, onMouse, true); });
  if (!DEBUG) window.addEventListener('contextmenu', function (e) { e.preventDefault(); }, true);
})();)JS";

// Announced replays kept at most; more means the page lost them.
constexpr int kMaxAnnounced = 256;

constexpr uintptr_t MK_RBUTTON = 0x0002;

// Virtual keys that only the browser's shortcuts need here.
constexpr int kVkPrior = 0x21, kVkNext = 0x22, kVkHome = 0x24, kVkAdd = 0x6B, kVkSubtract = 0x6D, kVkF11 = 0x7A,
              kVkBrowserBack = 0xA6, kVkBrowserForward = 0xA7, kVkOemPlus = 0xBB, kVkOemMinus = 0xBD;

intptr_t PointParam(int x, int y) {
  return static_cast<intptr_t>((static_cast<uint32_t>(y & 0xFFFF) << 16) | static_cast<uint32_t>(x & 0xFFFF));
}

bool IsSystemKey(int vk, bool alt) { return alt || vk == VK_F10 || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU; }

// The modifier bits of a dispatched event (Alt 1, Ctrl 2, Shift 8), from
// the key state of the message being handled.
int Modifiers(const Desktop* desktop) {
  if (!desktop) return 0;
  int m = 0;
  if (desktop->GetKeyState(VK_MENU) & KEY_DOWN) m |= 1;
  if (desktop->GetKeyState(VK_CONTROL) & KEY_DOWN) m |= 2;
  if (desktop->GetKeyState(VK_SHIFT) & KEY_DOWN) m |= 8;
  return m;
}

// The one character of `utf8` (a page reports a single one); 0 for none.
char32_t CodePointOf(const std::string& utf8) {
  std::u16string units = Utf8ToUtf16(utf8);
  if (units.size() == 1) return units[0];
  if (units.size() == 2 && units[0] >= 0xD800 && units[0] < 0xDC00 && units[1] >= 0xDC00 && units[1] < 0xE000)
    return 0x10000 + ((static_cast<char32_t>(units[0]) - 0xD800) << 10) + (units[1] - 0xDC00);
  return 0;
}

// The character a key of the kana layout types. X names those keys by the
// full-width kana (and marks and punctuation), while a Windows keyboard in
// kana mode types their half-width forms, the single bytes of code page 932
// that the typing engines compare with their key tables.
char32_t KanaKeyCharacter(char32_t c) {
  static const std::u16string kFullWidth =
      u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリルレロワン゛゜";
  size_t at = c <= 0xFFFF ? kFullWidth.find(static_cast<char16_t>(c)) : std::u16string::npos;
  return at == std::u16string::npos ? c : static_cast<char32_t>(0xFF61 + at);  // ｡ .. ﾟ
}

// One character as UTF-8.
std::string CharacterText(char32_t c) {
  std::u16string units;
  if (c > 0xFFFF) {
    units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
    units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
  } else {
    units.push_back(static_cast<char16_t>(c));
  }
  return Utf16ToUtf8(units);
}

}  // namespace

std::string PageInputScript(bool debug) {
  std::string s = kScript;
  s.replace(s.find("DEBUG"), 5, debug ? "true" : "false");
  return s;
}

std::vector<Message> MessagesForReport(const nlohmann::json& report, Hwnd page, const Desktop& /*desktop*/) {
  std::vector<Message> out;
  if (!report.is_object()) return out;
  std::string type = report.value("type", "");
  if (type == "keydown" || type == "keyup") {
    int vk = report.value("keyCode", 0);
    if (vk <= 0 || vk > 0xFF) return out;
    bool alt = report.value("alt", false);
    bool down = type == "keydown";
    bool sys = IsSystemKey(vk, alt);
    uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    // Repeat count 1; bit 29 with Alt; bits 30 and 31 on release.
    uint32_t lparam = 1 | (alt ? (1u << 29) : 0) | (down ? 0 : (3u << 30));
    // The key-down carries the character the candidate's real keyboard made
    // (its own layout, a letter beyond ASCII): the desktop types it right
    // after the key, as its own translation would be, so a burst of keys
    // keeps its order and a key the input filter takes types nothing. Keys
    // that make no character in the page (Enter, Backspace) are translated
    // by the desktop.
    char32_t typed = down && !sys ? KanaKeyCharacter(CodePointOf(report.value("ch", ""))) : 0;
    out.push_back(Message{page, msg, static_cast<uintptr_t>(vk), static_cast<intptr_t>(lparam), true, typed});
  } else if (type == "rbuttondown" || type == "rbuttonup") {
    bool down = type == "rbuttondown";
    out.push_back(Message{page, down ? WM_RBUTTONDOWN : WM_RBUTTONUP, down ? MK_RBUTTON : 0,
                          PointParam(report.value("x", 0), report.value("y", 0)), true});
  }
  return out;
}

std::vector<nlohmann::json> ReleasedModifiers(const nlohmann::json& report, const Desktop& desktop) {
  std::vector<nlohmann::json> out;
  std::string type = report.value("type", "");
  if (type != "keydown" && type != "keyup") return out;
  static const struct {
    const char* flag;
    int vk;
    const char* key;
    const char* code;
  } kModifiers[] = {{"alt", VK_MENU, "Alt", "AltLeft"},
                    {"ctrl", VK_CONTROL, "Control", "ControlLeft"},
                    {"shift", VK_SHIFT, "Shift", "ShiftLeft"}};
  int vk = report.value("keyCode", 0);
  for (const auto& m : kModifiers) {
    if (!report.contains(m.flag) || report[m.flag] != false || vk == m.vk) continue;
    if (!(desktop.GetKeyState(m.vk) & KEY_DOWN)) continue;
    out.push_back({{"type", "keyup"}, {"keyCode", m.vk}, {"key", m.key}, {"code", m.code}, {"ch", ""},
                   {"alt", std::string(m.flag) != "alt" && report.value("alt", false)}});
  }
  return out;
}

bool IsBrowserShortcut(const Message& msg, const Desktop* desktop) {
  if (msg.message != WM_KEYDOWN && msg.message != WM_SYSKEYDOWN && msg.message != WM_KEYUP &&
      msg.message != WM_SYSKEYUP)
    return false;
  int vk = static_cast<int>(msg.wparam);
  int modifiers = Modifiers(desktop);
  bool alt = modifiers & 1, ctrl = modifiers & 2;
  if (vk == kVkF11 || vk == VK_F12 || vk == kVkBrowserBack || vk == kVkBrowserForward) return true;
  // Alt with the arrows or Home goes back, forward or home; Alt with a
  // letter opens the browser's menu.
  if (alt && !ctrl) return vk == VK_LEFT || vk == VK_RIGHT || vk == kVkHome || (vk >= 'A' && vk <= 'Z');
  if (!ctrl) return false;
  // Ctrl with a letter (the page keeps copy, cut, paste, undo, redo and
  // select all), with a digit (tab switching, zoom reset), with the zoom
  // keys and with Tab or the page keys (tab switching).
  static const std::string kPageKeys = "ACVXYZ";
  if (vk >= 'A' && vk <= 'Z') return kPageKeys.find(static_cast<char>(vk)) == std::string::npos;
  if (vk >= '0' && vk <= '9') return true;
  return vk == kVkOemPlus || vk == kVkOemMinus || vk == kVkAdd || vk == kVkSubtract || vk == VK_TAB ||
         vk == kVkPrior || vk == kVkNext;
}

std::string AnnounceScript(const Replay& replay) {
  return "(function(){var p=window.__tesseraPass;if(p){" + replay.expect.dump() +
         ".forEach(function(a){a.t=Date.now();p.push(a);});while(p.length>" + std::to_string(kMaxAnnounced) +
         ")p.shift();}})()";
}

Replay KeyDownWithCharacter(Replay key_down, const Replay& character) {
  nlohmann::json& p = key_down.params;
  p["type"] = "keyDown";
  p["text"] = character.params.value("text", "");
  p["unmodifiedText"] = character.params.value("unmodifiedText", "");
  // Both are named by the character (the names last reported for the key
  // code may be those of a later press of the same key: "e" after "E").
  p["key"] = character.params.value("key", "");
  for (auto& e : key_down.expect) e["key"] = p["key"];
  for (const auto& e : character.expect) key_down.expect.push_back(e);
  return key_down;
}

std::optional<Replay> ReplayFor(const Message& msg, const Desktop* desktop, const KeyNames& names) {
  using Json = nlohmann::json;
  int modifiers = Modifiers(desktop);
  int vk = static_cast<int>(msg.wparam);
  switch (msg.message) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_KEYUP:
    case WM_SYSKEYUP: {
      bool down = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
      Json p = {{"type", down ? "rawKeyDown" : "keyUp"},
                {"windowsVirtualKeyCode", vk},
                {"nativeVirtualKeyCode", vk},
                {"modifiers", modifiers},
                {"isSystemKey", msg.message == WM_SYSKEYDOWN || msg.message == WM_SYSKEYUP}};
      // A key-down that made a character is named by it: the names last
      // reported for the key code may already be those of a later press of
      // the same key ("e" after "E" in a burst).
      std::string key = down && msg.typed ? CharacterText(msg.typed) : names.key;
      if (!key.empty()) p["key"] = key;
      if (!names.code.empty()) p["code"] = names.code;
      return Replay{Json::array({{{"type", down ? "keydown" : "keyup"}, {"keyCode", vk}, {"key", key}}}),
                    "Input.dispatchKeyEvent", p};
    }
    case WM_CHAR: {
      // Control characters make no key press in the page (Tab, Backspace and
      // Escape act on their key-down), except Enter.
      uint32_t code = static_cast<uint32_t>(msg.wparam);
      if ((code < 0x20 && code != '\r') || code == 0x7F || (code >= 0xD800 && code <= 0xDFFF) || code > 0xFFFF)
        return std::nullopt;
      std::string text = Utf16ToUtf8(std::u16string(1, static_cast<char16_t>(code)));
      std::string key = code == '\r' ? "Enter" : text;
      Json p = {{"type", "char"}, {"text", text}, {"unmodifiedText", text}, {"key", key}, {"modifiers", modifiers}};
      return Replay{Json::array({{{"type", "keypress"}, {"key", key}}}), "Input.dispatchKeyEvent", p};
    }
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP: {
      bool down = msg.message == WM_RBUTTONDOWN || msg.message == WM_LBUTTONDOWN;
      bool right = msg.message == WM_RBUTTONDOWN || msg.message == WM_RBUTTONUP;
      int x = static_cast<int16_t>(msg.lparam & 0xFFFF), y = static_cast<int16_t>((msg.lparam >> 16) & 0xFFFF);
      Json p = {{"type", down ? "mousePressed" : "mouseReleased"},
                {"x", x},
                {"y", y},
                {"button", right ? "right" : "left"},
                {"buttons", down ? (right ? 2 : 1) : 0},
                {"clickCount", 1},
                {"modifiers", modifiers}};
      // The page script stops the candidate's right clicks only, so only
      // those are announced; a left click (the client's own, into the
      // page) passes it anyway.
      Json expect = right ? Json::array({{{"type", down ? "mousedown" : "mouseup"}}}) : Json::array();
      return Replay{expect, "Input.dispatchMouseEvent", p};
    }
  }
  return std::nullopt;
}

}  // namespace platform
