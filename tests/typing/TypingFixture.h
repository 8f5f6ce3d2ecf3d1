#pragma once
// Test support for the typing engines: a main window that records the
// page's scripts and holds the one-shot callback, items put into the
// resource table as code page 932 text, and key helpers.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestMachine.h"
#include "content/HttpResource.h"
#include "platform/Text.h"
#include "typing/Typing.h"

namespace testing_support {

// The page calls of the kana engine's cells, and turnRed.
inline std::string Kana(int cell, const std::string& kana) {
  return "addKana(\"kana_" + std::to_string(cell) + "\",\"<span id=\\\"kana" + std::to_string(cell) + "\\\">" +
         kana + "</span>\",1)";
}
inline std::string Kanji(int cell, const std::string& text, int span) {
  return "addKanji(\"kanji" + std::to_string(cell) + "\",\"" + text + "\"," + std::to_string(span) + ")";
}
inline std::string Red(const std::string& id) { return "turnRed(\"" + id + "\")"; }

class RecordingWindow : public TTypingWindow {
 public:
  void ExecScript(const std::string& text) override { scripts.push_back(text); }
  void SendPageEvent(const std::string& name, const std::string& args) override {
    scripts.push_back(args.empty() ? "cmd(" + name + ")" : "cmd(" + name + "," + args + ")");
  }
  void SetOneShot(uint32_t interval_ms, std::function<void()> callback) override {
    one_shot_ms = interval_ms;
    one_shot = std::move(callback);
  }
  platform::Hwnd Handle() const override { return 0; }
  platform::Hwnd BrowserHandle() const override { return 0; }

  // Runs the armed callback, as the timer would.
  void FireOneShot() {
    auto callback = std::move(one_shot);
    one_shot = nullptr;
    if (callback) callback();
  }
  // The scripts since the last call.
  std::vector<std::string> Take() {
    std::vector<std::string> taken;
    taken.swap(scripts);
    return taken;
  }

  std::vector<std::string> scripts;
  std::function<void()> one_shot;
  uint32_t one_shot_ms = 0;
};

class TypingFixture : public SystemFixture {
 protected:
  void TearDown() override {
    TTyping::SeedSource = nullptr;
    SystemFixture::TearDown();
  }
  // Stores UTF-8 text as the code page 932 item `path`.
  static void PutItem(const std::string& path, const std::string& utf8) {
    HttpResources->Put(path, platform::Utf8ToCp932(utf8));
  }
  // Presses each byte of `keys` on `engine`; the page calls they made.
  std::vector<std::string> PressKeys(TTyping& engine, const std::string& keys) {
    window_.Take();
    for (char c : keys) engine.KeyPress(static_cast<uint8_t>(c));
    return window_.Take();
  }
  // The page calls since the engine was made are the count, clearAll and
  // then `scripts`.
  void ExpectFirstQuestion(const std::vector<std::string>& scripts) {
    std::vector<std::string> expected{"cmd(typecount,0)", "cmd(clearAll)"};
    expected.insert(expected.end(), scripts.begin(), scripts.end());
    EXPECT_EQ(window_.Take(), expected);
  }
  // The code page 932 byte of a half-width katakana key ("ｶ").
  static uint8_t KanaKey(const char* utf8) {
    return static_cast<uint8_t>(platform::Utf8ToCp932(utf8).at(0));
  }

  RecordingWindow window_;
};

}  // namespace testing_support
