/*
 * Table tests for the text helpers: delimited splitting, URL decoding, code page conversion, UTF-8
 * checks, case-insensitive comparison, Base64 and integer parsing. Each loop traces its input so a
 * failing case is named.
 */
#include "platform/Text.h"

#include <gtest/gtest.h>

#include <optional>

using platform::SplitDelimited;
using platform::UrlDecode;

// An empty text gives no items, and a trailing delimiter gives a final empty item, so a/ splits
// into a and an empty string.
TEST(TextTest, SplitDelimitedFollowsTheDelimitedTextRules) {
  struct Case {
    std::string text;
    char delimiter;
    std::vector<std::string> items;
  } cases[] = {
      {"", '/', {}},
      {"a/b", '/', {"a", "b"}},
      {"a//b", '/', {"a", "", "b"}},
      {"a/", '/', {"a", ""}},
      {"a b/c", '/', {"a", "b", "c"}},              // an unquoted space separates
      {"a\tb", '/', {"a", "b"}},                     // so does a control character
      {"  a", '/', {"a"}},                           // leading blanks are skipped
      {"\"a/b\"/c", '/', {"a/b", "c"}},              // a quote groups
      {"\"say \"\"hi\"\"\"", '/', {"say \"hi\""}},  // a doubled quote is one quote
      {"\"open", '/', {"open"}},                     // an unclosed quote runs to the end
      {"x,y%2Cz", ',', {"x", "y%2Cz"}},
      {"a\0b", '/', {"a"}},                          // NUL ends the text
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(SplitDelimited(c.text, c.delimiter), c.items);
  }
}

// Plus becomes a space, and %XX takes hex digits in either case. %% is one percent sign, so %%41
// stays %41. An escape without two hex digits after it, as in %4 or %zz, is kept as written.
TEST(TextTest, UrlDecode) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"a+b", "a b"},       {"a%2Fb", "a/b"}, {"%e3%81%82", "\xe3\x81\x82"}, {"100%%", "100%"},
      {"%%41", "%41"},      {"%4", "%4"},     {"%zz", "%zz"},                {"", ""},
      {"%2f%2F", "//"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(UrlDecode(c.in), c.out);
  }
}

TEST(TextTest, CodePageConversionsRoundTrip) {
  // Mixes kanji, ASCII and half-width katakana, so both double-byte and single-byte CP932 forms
  // are converted.
  const std::string utf8 = "総合実技課題 abc ｱｲｳ";
  std::string cp932 = platform::Utf8ToCp932(utf8);
  EXPECT_EQ(cp932.substr(0, 2), "\x91\x8D");  // 総 in CP932
  EXPECT_EQ(platform::Cp932ToUtf8(cp932), utf8);
  EXPECT_EQ(platform::Utf16ToUtf8(platform::Utf8ToUtf16(utf8)), utf8);
  EXPECT_EQ(platform::Utf8ToUtf16("あ"), u"あ");
  // Text without a CP932 form becomes "?", one per character.
  EXPECT_EQ(platform::Utf8ToCp932("a😀b"), "a?b");
}

TEST(TextTest, Utf8Validity) {
  EXPECT_TRUE(platform::IsValidUtf8("plain"));
  EXPECT_TRUE(platform::IsValidUtf8("日本語"));
  EXPECT_FALSE(platform::IsValidUtf8("\x93\xfa"));    // CP932 bytes
  EXPECT_FALSE(platform::IsValidUtf8("\xe3\x81"));    // truncated
  EXPECT_FALSE(platform::IsValidUtf8("\xc0\xaf"));    // overlong
  // Bytes that are not valid UTF-8 are read as CP932, so these two bytes become one kanji.
  EXPECT_EQ(platform::AnyToUtf8("\x93\xfa"), "日");
}

TEST(TextTest, CaseInsensitiveNamesAndBase64) {
  EXPECT_TRUE(platform::SameText("APPMODE", "appmode"));
  EXPECT_FALSE(platform::SameText("appmode", "appmod"));
  EXPECT_LT(platform::CompareText("Index.html", "item/a"), 0);
  EXPECT_EQ(platform::Base64Encode(""), "");
  // Padding completes the last group of four: one byte gives two characters and two equals signs,
  // two bytes give three characters and one.
  EXPECT_EQ(platform::Base64Encode("f"), "Zg==");
  EXPECT_EQ(platform::Base64Encode("fo"), "Zm8=");
  EXPECT_EQ(platform::Base64Encode("foo\xff"), "Zm9v/w==");
}

// Leading blanks and a sign are allowed, followed by $, 0x or x for hex. Hex takes any 32-bit
// pattern, so $FFFFFFFF is -1 and $80000000 is INT32_MIN. Decimal past the int range, hex beyond
// 32 bits, trailing blanks, exponents and empty or sign-only text all throw std::invalid_argument.
TEST(TextTest, StrToIntReadsAsThePlatformsIntegerConversion) {
  struct Case {
    const char* text;
    std::optional<int> value;  // none: refused
  } cases[] = {
      {"42", 42},          {"  42", 42},         {"-7", -7},           {"+7", 7},
      {" -7", -7},         {"$1F", 31},          {"$ff", 255},         {"0x10", 16},
      {"x10", 16},         {"-$10", -16},        {"$FFFFFFFF", -1},    {"$80000000", INT32_MIN},
      {"2147483647", INT32_MAX},                 {"-2147483648", INT32_MIN},
      {"2147483648", {}},  {"$100000000", {}},   {"42 ", {}},          {"", {}},
      {"   ", {}},         {"$", {}},            {"-", {}},            {"4 2", {}},
      {"1e3", {}},         {"$G", {}},           {"- 1", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    if (c.value) {
      EXPECT_EQ(platform::StrToInt(c.text), *c.value);
    } else {
      EXPECT_THROW(platform::StrToInt(c.text), std::invalid_argument);
    }
  }
}
