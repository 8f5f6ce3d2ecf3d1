/*
 * Wraps iconv in one Convert helper that writes a replacement for each sequence that will not
 * convert and carries on, and builds the code-page conversions, the UTF-8 check and the
 * length-limited prefix on it. The rest are self-contained text rules: case folding of ASCII
 * letters only, splitting of delimited text with quotes, strict integer parsing, URL decoding,
 * base64 and JSON string literals. No function keeps state between calls.
 */
#include "platform/Text.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace platform {

namespace {

// How many input bytes one sequence that does not convert spans, from its
// first byte and the iconv error.
using SkipRule = size_t (*)(unsigned char lead, int error);

// For CP932 and UTF-8 input that fails, one byte is dropped per replacement.
size_t SkipByte(unsigned char, int) { return 1; }
// One 16-bit unit of UTF-16LE input.
size_t SkipUnit16(unsigned char, int) { return 2; }
// A whole UTF-8 sequence, as far as its lead byte tells.
size_t SkipUtf8Sequence(unsigned char lead, int error) {
  // Only an unconvertible sequence (EILSEQ) with a lead byte skips its whole length; an incomplete
  // tail or a stray continuation byte skips one. A lead of 0xE3 skips 3 bytes.
  if (error != EILSEQ || lead < 0xC0) return 1;
  return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
}

// One iconv conversion; `bad` is written for each sequence that does not
// convert (its length by `skip`), and conversion goes on after it. Without
// the converter the input comes back as it is.
std::string Convert(const char* to, const char* from, std::string_view in, std::string_view bad, SkipRule skip) {
  iconv_t cd = iconv_open(to, from);
  // iconv_open gives (iconv_t)-1 when either encoding is unknown.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::string(in);
  std::string out;
  // Only a size hint; the string grows past it as needed.
  out.reserve(in.size() * 2 + 8);
  char* src = const_cast<char*>(in.data());
  size_t src_left = in.size();
  char buf[4096];
  while (src_left > 0) {
    char* dst = buf;
    size_t dst_left = sizeof buf;
    // iconv advances src and dst and lowers both counts by what it used, so the loop resumes where
    // it stopped.
    size_t r = iconv(cd, &src, &src_left, &dst, &dst_left);
    // errno is read at once, before the append below can change it.
    int error = errno;
    // What converted before a stop is kept, also when the stop was an error.
    out.append(buf, dst - buf);
    // E2BIG only means the 4096-byte buffer filled; it was drained above and the loop goes on.
    if (r == static_cast<size_t>(-1) && error != E2BIG) {
      // Invalid or incomplete input: replace one sequence and go on.
      out.append(bad);
      // The minimum keeps src inside the input: a 3-byte lead with 2 bytes left skips 2.
      size_t n = std::min(skip(static_cast<unsigned char>(*src), error), src_left);
      src += n;
      src_left -= n;
      // Resets the converter's shift state so the next sequence starts clean.
      iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
  }
  iconv_close(cd);
  return out;
}

// Only A to Z change; bytes of 0x80 and above are left alone, so CP932 double-byte characters are
// never altered.
char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Space and every control byte count, but NUL does not; bytes of 0x80 and above are not blank.
bool IsBlank(char c) { return c != 0 && static_cast<unsigned char>(c) <= ' '; }

// A quoted item: from the opening quote to the closing one; a doubled quote
// is one quote; an unclosed quote runs to the end.
std::string ExtractQuoted(std::string_view text, size_t& p) {
  std::string item;
  // Steps past the opening quote; p ends just past the closing one. The input "a""b" in quotes
  // gives a"b.
  ++p;
  while (p < text.size()) {
    if (text[p] == '"') {
      if (p + 1 < text.size() && text[p + 1] == '"') {
        item += '"';
        p += 2;
        continue;
      }
      ++p;
      break;
    }
    item += text[p++];
  }
  return item;
}

}  // namespace

std::string Cp932ToUtf8(std::string_view cp932) { return Convert("UTF-8", "CP932", cp932, "?", SkipByte); }

std::string Utf8ToCp932(std::string_view utf8) {
  // One UTF-8 sequence that has no CP932 form becomes one "?".
  return Convert("CP932", "UTF-8", utf8, "?", SkipUtf8Sequence);
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
  // Little-endian output fixes the byte order, which the loop below joins pairwise, low byte
  // first.
  std::string bytes = Convert("UTF-16LE", "UTF-8", utf8, std::string("\xFD\xFF", 2), SkipByte);
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  return out;
}

std::string Utf8Prefix(std::string_view utf8, size_t chars) {
  // A UTF-8 text of n bytes has at most n 16-bit units, so "abc" with chars 5 is returned without
  // converting.
  if (utf8.size() <= chars) return std::string(utf8);  // fewer characters than bytes
  std::u16string wide = Utf8ToUtf16(utf8);
  if (wide.size() <= chars) return std::string(utf8);
  // A surrogate pair is one character: it is kept whole or left out.
  if (chars > 0 && wide[chars - 1] >= 0xD800 && wide[chars - 1] <= 0xDBFF) --chars;
  return Utf16ToUtf8(std::u16string_view(wide).substr(0, chars));
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
  std::string bytes;
  bytes.reserve(utf16.size() * 2);
  for (char16_t c : utf16) {
    // Low byte first, to match the UTF-16LE the converter is told it reads.
    bytes += static_cast<char>(c & 0xFF);
    bytes += static_cast<char>(c >> 8);
  }
  // A unit that will not convert, such as a lone surrogate, is replaced one 16-bit unit at a time.
  return Convert("UTF-8", "UTF-16LE", bytes, "\xEF\xBF\xBD", SkipUnit16);
}

bool IsValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      n = 1, cp = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      n = 2, cp = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      n = 3, cp = c & 0x07;
    } else {
      // A continuation byte in lead position, or a byte from 0xF8 up.
      return false;
    }
    // The last continuation byte sits at i + n, so it must lie inside the text: "\xE3\x81" has i +
    // n = 2 = size and fails.
    if (i + n >= s.size()) return false;  // truncated sequence
    for (size_t k = 1; k <= n; ++k) {
      unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (d & 0x3F);
    }
    // Overlong forms, surrogates and values beyond U+10FFFF are not UTF-8.
    static const uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
    // kMin is indexed by n: C0 80 decodes to 0, below 0x80, and is rejected as overlong.
    if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    i += n + 1;
  }
  return true;
}

std::string AnyToUtf8(std::string_view bytes) {
  // Plain ASCII is valid UTF-8 and comes back unchanged.
  return IsValidUtf8(bytes) ? std::string(bytes) : Cp932ToUtf8(bytes);
}

int CompareText(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    unsigned char x = static_cast<unsigned char>(FoldAscii(a[i]));
    unsigned char y = static_cast<unsigned char>(FoldAscii(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // On equal prefixes the shorter text sorts first: "ab" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) { return a.size() == b.size() && CompareText(a, b) == 0; }

std::string LowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = FoldAscii(c);
  return out;
}

std::string UpperAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::vector<std::string> SplitDelimited(std::string_view text, char delimiter) {
  // A NUL ends the text, as it ends a C string.
  text = text.substr(0, text.find('\0'));
  std::vector<std::string> items;
  size_t p = 0;
  while (p < text.size() && IsBlank(text[p])) ++p;
  while (p < text.size()) {
    if (text[p] == '"') {
      // Text right after a closing quote starts a new item: the quoted a followed by b,c gives a,
      // b and c.
      items.push_back(ExtractQuoted(text, p));
    } else {
      size_t start = p;
      while (p < text.size() && !IsBlank(text[p]) && text[p] != delimiter) ++p;
      items.emplace_back(text.substr(start, p - start));
    }
    while (p < text.size() && IsBlank(text[p])) ++p;
    // One delimiter is consumed with the blanks after it, so "a,,b" gives a, an empty item and b.
    if (p < text.size() && text[p] == delimiter) {
      // Only when the delimiter is the last byte: "a," gives a and an empty item, while "a, "
      // gives only a.
      if (p + 1 == text.size()) items.emplace_back();
      do {
        ++p;
      } while (p < text.size() && IsBlank(text[p]));
    }
  }
  return items;
}

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

int StrToInt(std::string_view text) {
  auto fail = [&] { return std::invalid_argument("'" + std::string(text) + "' is not a valid integer value"); };
  // Trailing blanks reach the digit loop and fail there.
  size_t i = text.find_first_not_of(' ');  // leading blanks are skipped, trailing ones are not
  if (i == std::string_view::npos) throw fail();
  bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  int base = 10;
  if (i < text.size() && (text[i] == '$' || text[i] == 'x' || text[i] == 'X')) {
    base = 16, ++i;
  } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
    base = 16, i += 2;
  }
  // A sign or prefix with no digits after it, such as "-" or "$", fails.
  if (i == text.size()) throw fail();
  // Decimal takes -2^31 .. 2^31-1; hexadecimal any 32 bits, read as signed.
  const int64_t limit = base == 16 ? int64_t{UINT32_MAX} : int64_t{INT32_MAX} + (negative ? 1 : 0);
  int64_t value = 0;
  for (size_t k = i; k < text.size(); ++k) {
    int digit = base == 16 ? HexDigitValue(text[k]) : (text[k] >= '0' && text[k] <= '9' ? text[k] - '0' : -1);
    if (digit < 0) throw fail();
    value = value * base + digit;
    // Checked at every digit, so value stays far inside int64_t.
    if (value > limit) throw fail();
  }
  if (base == 16) {
    uint32_t bits = static_cast<uint32_t>(value);
    // Two's complement: "$FFFFFFFF" and "-$1" both give -1.
    return static_cast<int32_t>(negative ? 0u - bits : bits);
  }
  // value is at most 2^31 here, so its negation fits in an int.
  return static_cast<int>(negative ? -value : value);
}

std::string UrlDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (c == '%' && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      // "%2F" gives "/".
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace platform

namespace platform {

std::string Base64Encode(std::string_view bytes) {
  static const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Four characters for each started group of three bytes.
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    uint32_t v = (static_cast<uint8_t>(bytes[i]) << 16) | (static_cast<uint8_t>(bytes[i + 1]) << 8) |
                 static_cast<uint8_t>(bytes[i + 2]);
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One leftover byte makes two characters and "==", two make three and "="; "M" becomes "TQ==".
  if (i < bytes.size()) {
    uint32_t v = static_cast<uint8_t>(bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= static_cast<uint8_t>(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=' || c == ' ' || c == '\n' || c == '\r' || c == '\t') continue;
    else throw std::invalid_argument("not base64");
    bits = (bits << 6) | static_cast<uint32_t>(v);
    // Four 6-bit values fill 24 bits, which is three bytes.
    if (++count == 4) {
      out += static_cast<char>(bits >> 16);
      out += static_cast<char>(bits >> 8);
      out += static_cast<char>(bits);
      bits = 0;
      count = 0;
    }
  }
  // Two characters carry 12 bits, one byte plus 4 dropped bits; three carry 18, two bytes plus 2
  // dropped; one carries only 6 and cannot make a byte.
  if (count == 2) {
    out += static_cast<char>(bits >> 4);
  } else if (count == 3) {
    out += static_cast<char>(bits >> 10);
    out += static_cast<char>(bits >> 2);
  } else if (count == 1) {
    throw std::invalid_argument("truncated base64");
  }
  return out;
}

std::string JsonString(std::string_view text) {
  // Compact output with ensure_ascii off keeps UTF-8 as written; the replace handler substitutes
  // bad bytes where dump would otherwise throw.
  return nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace platform
