/*
 * Builds a modal message box from a list of strings: a caption, a message whose first character
 * picks the icon, and up to three button captions. SetMessageInfo resets the controls, sizes the
 * label and the form to the measured text, places the buttons through LayoutButtons and records in
 * focus_marks_ which buttons asked for the focus. DoShow later applies those marks, so
 * SetMessageInfo has to run before the form is shown. DoClose turns any close not made by a button
 * into kClosed and shows the owner form again unless the program is quitting.
 */
#include "windows/MessageBoxForm.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "log/Logger.h"

using namespace platform;

namespace {

const Font kMessageFont{"ＭＳ Ｐゴシック", 13, true};
const Font kButtonFont{"ＭＳ Ｐゴシック", 13, false};
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 6;

// Kind letters outside A, I, E, F and Q, an empty kind included, fall back to the information
// icon.
StockIcon IconForKind(const std::string& kind) {
  if (kind == "A") return StockIcon::Application;
  if (kind == "I") return StockIcon::Information;
  if (kind == "E") return StockIcon::Warning;
  if (kind == "F") return StockIcon::Error;
  if (kind == "Q") return StockIcon::Question;
  return StockIcon::Information;
}

// The length in bytes of the UTF-8 character at the start of `s`.
size_t FirstCharLength(const std::string& s) {
  if (s.empty()) return 0;
  auto b = static_cast<uint8_t>(s[0]);
  // The lead byte decides the length: 0xE3 gives 3, a plain ASCII letter such as 'I' gives 1. The
  // result never passes the end of the string.
  size_t n = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
  return std::min(n, s.size());
}

// Nearest whole pixel, halves to the even neighbour.
int RoundPixel(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace

TMessageBoxForm::TMessageBoxForm(Hwnd owner)
    : Form("TMessageBoxForm", owner),
      MessageLabel(*this, "MessageLabel"),
      IconImage(*this, "IconImage"),
      TempLabel(*this, "TempLabel"),
      Button1(*this, "Button1", "TBitBtn"),
      Button2(*this, "Button2", "TBitBtn"),
      Button3(*this, "Button3", "TBitBtn") {
  SetBorderStyle(BorderStyle::Dialog);
  SetBorderIcons(0);
  SetFont(Font{"Tahoma", 11, false});
  SetBorderWidth(2);
  SetClientSize(246, 113);
  SetPosition(FormPosition::ScreenCenter);
  MessageLabel.SetFont(kMessageFont);
  MessageLabel.SetBounds(47, 8, 0, 0);
  IconImage.SetBounds(8, 8, 32, 32);
  TempLabel.SetFont(kButtonFont);
  TempLabel.SetVisible(false);
  // Until SetMessageInfo lays them out, the three buttons share one spot, centred at (246 - 75) /
  // 2 = 85.
  int left = (246 - 75) / 2;
  for (Button* b : {&Button1, &Button2, &Button3}) {
    b->SetFont(kButtonFont);
    b->SetBounds(left, 72, 75, kButtonHeight);
  }
  Button1.SetCaption("OK");
  Button2.SetVisible(false);
  Button3.SetVisible(false);
  Button1.SetModalResult(kButton1);
  Button2.SetModalResult(kButton2);
  Button3.SetModalResult(kButton3);
}

void TMessageBoxForm::SetMessageInfo(const std::vector<std::string>& prompt_list) {
  LogWrite("TMessageBoxForm.SetMessageInfo(I): 引数チェックPromptList.Count:=" + std::to_string(prompt_list.size()));
  // Entries past the fifth are dropped: a caption, a message and at most three button captions
  // remain.
  std::vector<std::string> entries(prompt_list.begin(), prompt_list.begin() + std::min<size_t>(prompt_list.size(), 5));
  // A caption and a message alone would leave the box without any button.
  if (entries.size() == 2) entries.push_back("OK");
  // A missing entry throws. With fewer than two entries the catch below logs it, and the box keeps
  // the reset state: a blank message and a lone OK button.
  auto entry = [&entries](size_t i) -> const std::string& {
    if (i >= entries.size()) throw std::out_of_range("List index out of bounds (" + std::to_string(i) + ")");
    return entries[i];
  };
  try {
    MessageLabel.SetCaption("");
    Button1.SetCaption("OK");
    Button1.SetVisible(true);
    Button2.SetVisible(false);
    Button3.SetVisible(false);

    SetCaption(entry(0));
    const std::string& kind_and_text = entry(1);
    size_t kind_length = FirstCharLength(kind_and_text);
    IconImage.SetIcon(IconForKind(kind_and_text.substr(0, kind_length)));
    std::string text = kind_and_text.substr(kind_length);
    MessageLabel.SetCaption(text);

    std::vector<std::string> lines = SplitLines(text);
    int text_width = 0;
    for (auto& line : lines) text_width = std::max(text_width, TextWidth(MessageLabel.font(), line));
    // Every line is taken to be as tall as the sample text, so the label height is that height
    // times the line count.
    int text_height = TextHeight(MessageLabel.font(), "test") * static_cast<int>(lines.size());
    MessageLabel.SetBounds(47, 8, text_width, text_height);

    // The client width follows the text once text, icon and margins pass 140 pixels: text 200 wide
    // with a 32-pixel icon gives a client width of 262.
    if (text_width + IconImage.width() + 30 > 140) SetClientWidth(text_width + IconImage.width() + 30);
    int h = std::max(IconImage.height(), text_height);
    SetHeight(h + 85);
    CenterOnScreen();

    for (Button* b : {&Button1, &Button2, &Button3}) {
      b->SetBounds(b->left(), h + 20, kButtonWidth, kButtonHeight);
      b->SetVisible(false);
    }
    // Marks from an earlier call are cleared before Button1 gets the default mark.
    std::fill(std::begin(focus_marks_), std::end(focus_marks_), false);
    LayoutButtons(entries.size(), h + 20);
    focus_marks_[0] = true;

    Button* buttons[] = {&Button1, &Button2, &Button3};
    // Entry i + 2 is the caption of button i, so the number of visible buttons is the entry count
    // minus two.
    for (size_t i = 0; i + 2 < entries.size(); ++i) {
      std::string caption = entry(i + 2);
      if (caption.starts_with("*")) {
        focus_marks_[i] = true;
        caption.erase(0, 1);
      }
      // A long caption widens its button; the others do not move.
      int needed = TextWidth(TempLabel.font(), caption) + 14;
      if (needed > kButtonWidth) buttons[i]->SetWidth(needed);
      buttons[i]->SetCaption(caption);
      buttons[i]->SetVisible(true);
    }
  } catch (const std::exception& e) {
    LogWrite(std::string("TMessageBoxForm.SetMessageInfo(I): MsgBoxエラー") + e.what());
  }
}

// The entries count includes the caption and the message, so 3, 4 and 5 mean one, two and three
// buttons, centred with kButtonGap between them. In a 246-wide form three buttons start at (246 -
// 228 - 12) / 2 = 3, then 85 and 167. Any other count leaves the buttons where they are.
void TMessageBoxForm::LayoutButtons(size_t entries, int top) {
  double width = client_width();
  switch (entries) {
    case 3:
      Button1.SetBounds(RoundPixel((width - kButtonWidth) / 2), top, kButtonWidth, kButtonHeight);
      break;
    case 4: {
      int left = RoundPixel((width - 2 * kButtonWidth - kButtonGap) / 2);
      Button1.SetBounds(left, top, kButtonWidth, kButtonHeight);
      Button2.SetBounds(left + kButtonWidth + kButtonGap, top, kButtonWidth, kButtonHeight);
      break;
    }
    case 5: {
      int left = RoundPixel((width - 3 * kButtonWidth - 2 * kButtonGap) / 2);
      Button1.SetBounds(left, top, kButtonWidth, kButtonHeight);
      Button2.SetBounds(left + kButtonWidth + kButtonGap, top, kButtonWidth, kButtonHeight);
      Button3.SetBounds(left + 2 * (kButtonWidth + kButtonGap), top, kButtonWidth, kButtonHeight);
      break;
    }
    default:
      break;
  }
}

void TMessageBoxForm::DoShow() {
  // In button order, so a "*" button takes the focus from Button1.
  Button* buttons[] = {&Button1, &Button2, &Button3};
  for (int i = 0; i < 3; ++i)
    if (focus_marks_[i]) buttons[i]->SetFocus();
}

void TMessageBoxForm::DoClose(CloseAction&) {
  int r = modal_result();
  // A close that carries none of the button results reports kClosed, so the caller can tell it
  // apart from a button.
  if (r != kButton1 && r != kButton2 && r != kButton3) SetModalResult(kClosed);
  // While the program quits, the owner form is left hidden.
  if (loop().QuitRequested()) return;
  if (Form* owner_form = Form::FromHandle(owner())) owner_form->Show();
}
