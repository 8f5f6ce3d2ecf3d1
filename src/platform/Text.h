#pragma once
// Text services: code-page conversions (CP932 is the single-byte/Shift-JIS
// code page of exam content), name comparison without regard to case, the
// delimited-text splitting rules of request paths and URL decoding.
//
// Pure functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Conversions. Bytes that do not convert become "?" (to UTF-8/CP932) or
// U+FFFD (to UTF-16); they never throw.
std::string Cp932ToUtf8(std::string_view cp932);
std::string Utf8ToCp932(std::string_view utf8);
std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The first `chars` characters (16-bit units) of a UTF-8 text, never half a character.
std::string Utf8Prefix(std::string_view utf8, size_t chars);
bool IsValidUtf8(std::string_view bytes);
// UTF-8 when it is valid UTF-8, otherwise read as CP932.
std::string AnyToUtf8(std::string_view bytes);

// Compares ASCII letters without regard to case, other bytes as they are.
int CompareText(std::string_view a, std::string_view b);
bool SameText(std::string_view a, std::string_view b);
std::string LowerAscii(std::string_view s);
std::string UpperAscii(std::string_view s);

// Splits a delimited text: a double quote groups (a doubled quote inside is
// one quote), unquoted spaces and control characters also separate items,
// a trailing delimiter adds an empty item, an empty text gives no item.
std::vector<std::string> SplitDelimited(std::string_view text, char delimiter);

// The value of one hexadecimal digit (either case), or -1.
int HexDigitValue(char c);

// A text as an integer, read as the platform's integer conversion reads it:
// leading blanks, an optional sign, then decimal digits, or hexadecimal ones
// after "$", "x" or "0x" (any 32 bits, "$FFFFFFFF" is -1). Raises
// std::invalid_argument ("'x' is not a valid integer value") for anything
// else, trailing blanks and a number out of range included.
int StrToInt(std::string_view text);

// "+" becomes a space, "%XX" the byte XX, "%%" one "%". A "%" that starts no
// valid escape is kept as it stands.
std::string UrlDecode(std::string_view text);

}  // namespace platform

namespace platform {
// Standard base64 with padding.
std::string Base64Encode(std::string_view bytes);
// Reads standard base64 (padding optional, white space skipped); raises
// std::invalid_argument for any other character.
std::string Base64Decode(std::string_view text);

// The text as a JSON string literal, quotes included; bytes that are not
// UTF-8 become U+FFFD.
std::string JsonString(std::string_view text);
}  // namespace platform
