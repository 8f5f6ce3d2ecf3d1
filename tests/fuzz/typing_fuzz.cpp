// The typing files of an item: the question file and the key table (code
// page 932 text from the pack) and the keys a candidate presses. The input
// is "<engine byte><key table>\0<question file>\0<keys>"; an odd engine byte
// takes the English engine (which reads no key table), an even one the kana
// engine, or the romaji engine when its second bit is set.
// Properties: an engine is made from any files without an exception; no key
// raises; the counters stay in range (question index -1 or a question's,
// type count never negative nor above what the keys pressed can finish: one
// character a key, up to four for a romaji unit); the romaji engine's unit
// lists stay in step within their capacity; every page call is one line, so
// a stray line break in a file cannot cut a script's string.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "content/HttpResource.h"
#include "typing/TypingHandlerEn.h"
#include "typing/TypingHandlerKana.h"
#include "typing/TypingHandlerRomaji.h"

namespace {

class Window : public TTypingWindow {
 public:
  void ExecScript(const std::string& text) override { Check(text); }
  void SendPageEvent(const std::string& name, const std::string& args) override { Check(name + args); }
  void SetOneShot(uint32_t, std::function<void()> callback) override { one_shot = std::move(callback); }
  platform::Hwnd Handle() const override { return 0; }
  platform::Hwnd BrowserHandle() const override { return 0; }
  std::function<void()> one_shot;

 private:
  static void Check(const std::string& script) { FUZZ_CHECK(script.find_first_of("\r\n") == std::string::npos); }
};

std::string Cut(std::string& rest) {
  size_t end = rest.find('\0');
  std::string part = rest.substr(0, end);
  rest.erase(0, end == std::string::npos ? rest.size() : end + 1);
  return part;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  tessera_fuzz::FuzzMachine();
  static THttpResources table;
  HttpResources = &table;
  std::string rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  table.Clear("");
  std::string key_table = Cut(rest);
  table.Put("item/f/RomTbl_kana.txt", key_table);
  table.Put("item/f/RomTbl.txt", key_table);
  std::string questions = Cut(rest);
  table.Put("item/f/questions.txt", questions);
  table.Put("item/f/questions_en.txt", questions);
  TTyping::SeedSource = [] { return uint64_t{7}; };

  Window window;
  std::unique_ptr<TTyping> engine;
  bool romaji = (data[0] & 3) == 2;
  if (data[0] & 1)
    FUZZ_NO_THROW(engine = std::make_unique<TTypingEn>(window, "f"));
  else if (romaji)
    FUZZ_NO_THROW(engine = std::make_unique<TTypingRomaji>(window, "f"));
  else
    FUZZ_NO_THROW(engine = std::make_unique<TTypingKana>(window, "f"));
  if (window.one_shot) FUZZ_NO_THROW(window.one_shot());
  int keys = 0;
  for (unsigned char key : rest) {
    FUZZ_NO_THROW(engine->KeyPress(key));
    ++keys;
    int index = engine->QuestionIndex();
    FUZZ_CHECK(index >= -1 && index <= static_cast<int>(engine->Questions().size()));
    FUZZ_CHECK(engine->TypeCount() >= 0 && engine->TypeCount() <= (romaji ? 4 : 1) * keys);
    const TTypingQuestion& q = engine->Question();
    FUZZ_CHECK(!romaji || q.UnitKeys.size() == q.UnitKana.size());
    FUZZ_CHECK(q.UnitKana.size() <= TTyping::kCapacity && engine->UnitIndex() <= static_cast<int>(q.UnitKana.size()));
  }
  return 0;
}
