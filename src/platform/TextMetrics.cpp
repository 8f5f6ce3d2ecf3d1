// The text measurement model of the forms (see Forms.h).
#include "platform/Forms.h"

namespace platform {

namespace {

// Decodes one UTF-8 sequence at `i`; a broken byte counts as one character.
uint32_t NextCodePoint(std::string_view s, size_t& i) {
  auto b = static_cast<uint8_t>(s[i++]);
  // A continuation byte in lead position gets no extra bytes and counts as one character.
  int extra = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
  // 0x3F >> extra keeps the lead's payload: 5 bits for a 2-byte lead, 4 for 3, 3 for 4.
  uint32_t cp = extra == 0 ? b : b & (0x3F >> extra);
  // Stops at the first byte that is not a continuation, so a cut sequence gives a partial value
  // and that byte starts the next character.
  for (int k = 0; k < extra && i < s.size() && (static_cast<uint8_t>(s[i]) & 0xC0) == 0x80; ++k)
    cp = (cp << 6) | (static_cast<uint8_t>(s[i++]) & 0x3F);
  return cp;
}

}  // namespace

int TextWidth(const Font& font, std::string_view utf8) {
  int width = 0;
  for (size_t i = 0; i < utf8.size();) {
    uint32_t cp = NextCodePoint(utf8, i);
    // Control characters take no width.
    if (cp < 0x20 || cp == 0x7F) continue;
    bool half = cp < 0x80 || (cp >= 0xFF61 && cp <= 0xFF9F);
    // ASCII and halfwidth katakana take half the height rounded up (height 13 gives 7); others
    // take the full height, plus 1 each in bold.
    width += half ? (font.height + 1) / 2 : font.height;
    if (font.bold) width += 1;
  }
  return width;
}

int TextHeight(const Font& font, std::string_view) { return font.height; }

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      // CR LF is one break; a lone CR or LF is one too.
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      lines.push_back(std::move(line));
      line.clear();
    } else {
      line += text[i];
    }
  }
  // A trailing break adds no empty line ("a\n" gives one line), but an empty text gives one empty
  // line.
  if (!line.empty() || lines.empty()) lines.push_back(std::move(line));
  return lines;
}
}  // namespace platform
