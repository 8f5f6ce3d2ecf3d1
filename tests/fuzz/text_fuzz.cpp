// The text conversions: CP932 <-> UTF-8, delimited splitting, URL decoding.
// The first byte picks the delimiter; the rest is the text.
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "platform/Text.h"

using namespace platform;

namespace {

void CheckConversions(std::string_view bytes) {
  std::string utf8 = Cp932ToUtf8(bytes);
  FUZZ_CHECK(IsValidUtf8(utf8));
  // Whatever came from CP932 goes back to CP932 and forth unchanged.
  std::string back = Utf8ToCp932(utf8);
  FUZZ_CHECK(Cp932ToUtf8(back) == utf8);
  FUZZ_CHECK(IsValidUtf8(AnyToUtf8(bytes)));
  if (IsValidUtf8(bytes)) {
    FUZZ_CHECK(AnyToUtf8(bytes) == bytes);
    FUZZ_CHECK(Utf16ToUtf8(Utf8ToUtf16(bytes)) == bytes);
  }
  std::u16string wide = Utf8ToUtf16(bytes);
  FUZZ_CHECK(IsValidUtf8(Utf16ToUtf8(wide)));
}

void CheckSplit(std::string_view text, char delimiter) {
  auto items = SplitDelimited(text, delimiter);
  size_t total = 0;
  for (auto& item : items) total += item.size();
  // Splitting only removes quotes, blanks and delimiters; never adds text.
  FUZZ_CHECK(total <= text.size());
  std::string_view head = text.substr(0, text.find('\0'));
  if (head.find_first_not_of(" \t\r\n") == std::string_view::npos) FUZZ_CHECK(items.empty());
}

void CheckUrlDecode(std::string_view text) {
  std::string decoded = UrlDecode(text);
  FUZZ_CHECK(decoded.size() <= text.size());
  if (text.find_first_of("%+") == std::string_view::npos) FUZZ_CHECK(decoded == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  char delimiter = static_cast<char>(data[0]);
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  FUZZ_NO_THROW({
    CheckConversions(text);
    CheckSplit(text, delimiter);
    CheckUrlDecode(text);
  });
  return 0;
}
