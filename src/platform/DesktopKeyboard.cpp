// Key state of the simulated desktop, synthetic keys and clicks, and the
// characters that keys make.
#include "platform/Desktop.h"

namespace platform {

// ---- Keyboard and mouse --------------------------------------------------------

namespace {
// The common key of a left or right key.
int CommonKey(int vk) {
  // Maps a left or right Shift, Ctrl or Alt key to the shared key whose state follows both; any
  // other key gives 0, which callers treat as having no shared key.
  switch (vk) {
    case VK_LSHIFT:
    case VK_RSHIFT:
      return VK_SHIFT;
    case VK_LCONTROL:
    case VK_RCONTROL:
      return VK_CONTROL;
    case VK_LMENU:
    case VK_RMENU:
      return VK_MENU;
    default:
      return 0;
  }
}

// Presses or releases a key in one of the key-state tables.
void ApplyKey(std::map<int, int16_t>& keys, int vk, bool down) {
  // operator[] adds a zero entry for a key never seen, so its first press starts from up and
  // untoggled.
  int16_t& s = keys[vk];
  if (down) {
    // The toggled bit flips only on the move from up to down, so repeated presses of a key already
    // down leave its toggle as it was.
    if (!(s & KEY_DOWN)) s ^= KEY_TOGGLED;
    s |= KEY_DOWN;
    if (int common = CommonKey(vk)) keys[common] |= KEY_DOWN;
    return;
  }
  // On release the shared key stays down while its twin is still down: releasing left Shift with
  // right Shift held keeps VK_SHIFT down.
  s = static_cast<int16_t>(s & ~KEY_DOWN);
  if (int common = CommonKey(vk)) {
    bool other_down = false;
    for (int k : {VK_LSHIFT, VK_RSHIFT, VK_LCONTROL, VK_RCONTROL, VK_LMENU, VK_RMENU})
      if (CommonKey(k) == common && k != vk && (keys[k] & KEY_DOWN)) other_down = true;
    if (!other_down) keys[common] = static_cast<int16_t>(keys[common] & ~KEY_DOWN);
  }
}

// Reads without inserting, so an unknown key gives 0 and the const table is left unchanged.
int16_t StateOf(const std::map<int, int16_t>& keys, int vk) {
  auto it = keys.find(vk);
  return it == keys.end() ? 0 : it->second;
}

}  // namespace

// Reads the table that follows posted key messages as TrackInput applies them; GetAsyncKeyState
// reads the one that KeyDown and KeyUp change at once.
int16_t Desktop::GetKeyState(int vk) const { return StateOf(queue_keys_, vk); }

int16_t Desktop::GetAsyncKeyState(int vk) const { return StateOf(keys_, vk); }

// Only the toggled bit changes, in both tables, so the down state is kept and both queries agree.
void Desktop::SetKeyToggled(int vk, bool on) {
  for (auto* keys : {&keys_, &queue_keys_}) {
    int16_t& s = (*keys)[vk];
    s = static_cast<int16_t>(on ? (s | KEY_TOGGLED) : (s & ~KEY_TOGGLED));
  }
}

// keys_ changes first so the Alt and Ctrl checks below and in PostKey see this key itself; Alt
// held then Tab gives a system key, which switches applications unless switch_blocked_ reports
// true and is never posted.
void Desktop::KeyDown(int vk) {
  ApplyKey(keys_, vk, true);
  bool alt = GetAsyncKeyState(VK_MENU) & KEY_DOWN;
  bool ctrl = GetAsyncKeyState(VK_CONTROL) & KEY_DOWN;
  bool blocked = switch_blocked_ && switch_blocked_();
  // The system takes the switching keys before any program sees them.
  bool system_key = ((vk == VK_TAB || vk == VK_ESCAPE) && alt && !ctrl) ||
                    (blocked && (vk == VK_LWIN || vk == VK_RWIN || (vk == VK_ESCAPE && ctrl)));
  if (system_key && vk == VK_TAB && !blocked) SwitchToNextApplication();
  // A key that is not posted, because the system took it or there is no window, updates the queued
  // table here instead of through TrackInput.
  if (system_key || !PostKey(vk, true)) ApplyKey(queue_keys_, vk, true);
}

void Desktop::KeyUp(int vk) {
  ApplyKey(keys_, vk, false);
  if (!PostKey(vk, false)) ApplyKey(queue_keys_, vk, false);
}

void Desktop::TrackInput(const Message& msg) {
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)
    ApplyKey(queue_keys_, static_cast<int>(msg.wparam), true);
  else if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP)
    ApplyKey(queue_keys_, static_cast<int>(msg.wparam), false);
}

// Goes to the focus window, else the foreground window; with neither, false tells the caller to
// update the queued table itself. Alt without Ctrl, F10 or any Alt key gives the WM_SYS messages.
bool Desktop::PostKey(int vk, bool down) {
  Hwnd target = focus_ ? focus_ : foreground_;
  if (!target) return false;
  bool alt = GetAsyncKeyState(VK_MENU) & KEY_DOWN;
  bool ctrl = GetAsyncKeyState(VK_CONTROL) & KEY_DOWN;
  bool sys = (alt && !ctrl) || vk == VK_F10 || vk == VK_MENU || vk == VK_LMENU || vk == VK_RMENU;
  uint32_t msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
  // Repeat count 1; bit 29 with Alt; bits 30 and 31 on release.
  uint32_t lparam = 1 | (alt ? (1u << 29) : 0) | (down ? 0 : (3u << 30));
  loop_.PostMessage(Message{target, msg, static_cast<uintptr_t>(vk), static_cast<intptr_t>(lparam), true});
  return true;
}

void Desktop::TypeChar(uint32_t code) {
  Hwnd target = focus_ ? focus_ : foreground_;
  if (target) loop_.PostMessage(Message{target, WM_CHAR, code, 1});
}

void Desktop::Click(Hwnd hwnd, Point client) {
  PostMessage(hwnd, WM_LBUTTONDOWN, 1, MakeLParam(client.x, client.y));
  PostMessage(hwnd, WM_LBUTTONUP, 0, MakeLParam(client.x, client.y));
}

// Uses the queued state, so the character follows the shift state of messages already handled; any
// Ctrl or Alt held gives 0.
uint32_t Desktop::CharForKey(int vk) const {
  bool shift = GetKeyState(VK_SHIFT) & KEY_DOWN;
  if ((GetKeyState(VK_CONTROL) & KEY_DOWN) || (GetKeyState(VK_MENU) & KEY_DOWN)) return 0;
  if (vk >= 'A' && vk <= 'Z') {
    bool caps = GetKeyState(VK_CAPITAL) & KEY_TOGGLED;
    // Shift and Caps Lock cancel out: 'A' with Caps Lock on and no Shift gives 'A', and with Shift
    // as well gives 'a'.
    return static_cast<uint32_t>(shift != caps ? vk : vk + ('a' - 'A'));
  }
  if (vk >= '0' && vk <= '9') {
    if (!shift) return static_cast<uint32_t>(vk);
    // Shift with a digit on the Japanese keyboard; Shift+0 makes nothing.
    static const char kShifted[] = "\0!\"#$%&'()";
    // Indexed by the digit, so the first entry serves Shift+0.
    return static_cast<uint8_t>(kShifted[vk - '0']);
  }
  if (vk >= 0x60 && vk <= 0x69) return static_cast<uint32_t>('0' + vk - 0x60);  // numeric pad
  struct Oem {
    int vk;
    char plain, shifted;
  };
  static constexpr Oem kOem[] = {
      {VK_SPACE, ' ', ' '}, {VK_RETURN, '\r', '\r'}, {VK_TAB, '\t', '\t'}, {VK_BACK, '\b', '\b'},
      {VK_ESCAPE, 0x1B, 0x1B}, {0x6A, '*', '*'}, {0x6B, '+', '+'}, {0x6D, '-', '-'}, {0x6E, '.', '.'},
      {0x6F, '/', '/'}, {0xBA, ':', '*'}, {0xBB, ';', '+'}, {0xBC, ',', '<'}, {0xBD, '-', '='},
      {0xBE, '.', '>'}, {0xBF, '/', '?'}, {0xC0, '@', '`'}, {0xDB, '[', '{'}, {0xDC, '\\', '|'},
      {0xDD, ']', '}'}, {0xDE, '^', '~'}, {0xE2, '\\', '_'},
  };
  // A key in none of the ranges above and not in the table gives 0.
  for (auto& o : kOem)
    if (o.vk == vk) return static_cast<uint8_t>(shift ? o.shifted : o.plain);
  return 0;
}

}  // namespace platform
