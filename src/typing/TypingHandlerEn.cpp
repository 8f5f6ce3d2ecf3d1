#include "typing/TypingHandlerEn.h"

#include "platform/Text.h"

namespace {
constexpr uint8_t kBackspace = 8;
}

TTypingEn::TTypingEn(TTypingWindow& window, const std::string& item_id)
    : TTyping(window, "", "item/" + item_id + "/questions_en.txt") {}

void TTypingEn::SetQuestion(const std::string& line) {
  TTyping::SetQuestion(line);
  FLine = line;
  for (size_t i = 0; i < FLine.size(); ++i) {
    std::string c(1, FLine[i]);
    FQuestion->UnitKeys.push_back(c);
    std::string shown = c == " " ? "&nbsp;" : ScriptText(platform::Cp932ToUtf8(c));
    Page("addRomaji(\"romaji%d\",\"%s\")", {std::to_string(i), shown});
  }
}

void TTypingEn::KeyPress(uint8_t key) {
  // Keys before the first question is shown have no line to go to.
  if (!Started() || key == kBackspace) return;
  size_t typed = static_cast<size_t>(FKeyIndex);
  if (typed < FLine.size() && static_cast<uint8_t>(FLine[typed]) == key) {
    ++FTypeCount;
    Page("turnRed(\"romaji%d\")", {std::to_string(FKeyIndex)});
    ++FKeyIndex;
  }
  SendTypeCount();
  size_t units = FQuestion->UnitKeys.size();
  if (static_cast<size_t>(FKeyIndex) < units) return;
  // The line is done: the last question leaves the index at -1, and the key
  // after that starts the set again.
  if (FQuestionIndex == static_cast<int>(FQuestions.size()) - 1) {
    FQuestionIndex = -1;
  } else if (static_cast<size_t>(FKeyIndex) == units) {
    FKeyIndex = 0;
    NextQuestion();
  }
}
