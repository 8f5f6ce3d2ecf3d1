/*
 * Builds the shell's message dialog as a desktop form, runs it modally, and turns its outcome into
 * IDOK, IDYES or IDNO. The constructor picks the icon and buttons from the kind, sizes everything
 * from the text in Layout, and focuses the first button. Each button carries the dialog's Escape
 * answer, so Escape pressed on it sets that result on the form. Run maps any other result, such as
 * a closed window, to the same answer.
 */
#include "platform/MessageDialogForm.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "platform/Forms.h"

namespace platform {

namespace {

const Font kTextFont{"ＭＳ Ｐゴシック", 13, false};
constexpr int kButtonWidth = 76;
constexpr int kButtonHeight = 25;
constexpr int kButtonGap = 8;
constexpr int kIconSize = 32;
constexpr int kMargin = 12;

StockIcon IconFor(DialogKind kind) {
  switch (kind) {
    case DialogKind::Warning: return StockIcon::Warning;
    case DialogKind::Error: return StockIcon::Error;
    case DialogKind::Question: return StockIcon::Question;
    default: return StockIcon::Information;
  }
}

// A dialog button: Escape on it answers as the dialog's cancel button.
class DialogButton : public Button {
 public:
  DialogButton(Form& form, std::string name, int escape_result)
      : Button(form, std::move(name)), escape_result_(escape_result) {}

 protected:
  intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) override {
    if (msg == WM_KEYDOWN && wparam == static_cast<uintptr_t>(VK_ESCAPE)) {
      form().SetModalResult(escape_result_);
      return 0;
    }
    return Button::WndProc(msg, wparam, lparam);
  }

 private:
  int escape_result_;
};

class MessageDialogForm : public Form {
 public:
  MessageDialogForm(const std::string& text, const std::string& caption, DialogKind kind)
      : Form("TMessageForm"), icon_(*this, "Image"), message_(*this, "Message") {
    SetBorderStyle(BorderStyle::Dialog);
    SetBorderIcons(kSystemMenu);
    SetPosition(FormPosition::ScreenCenter);
    SetStayOnTop(true);
    SetCaption(caption);
    icon_.SetIcon(IconFor(kind));
    message_.SetFont(kTextFont);
    message_.SetCaption(text);
    bool question = kind == DialogKind::Question;
    // Must be set before AddButton, which copies it into each button as it is made.
    escape_ = question ? IDNO : IDOK;
    if (question) {
      AddButton("Yes", "はい", IDYES);
      AddButton("No", "いいえ", IDNO);
    } else {
      AddButton("OK", "OK", IDOK);
    }
    Layout(text);
    // Both branches add at least one button, so front() is OK or はい.
    buttons_.front()->SetFocus();
  }

  // The button taken; a close of the window answers as Escape.
  int Run() {
    int result = ShowModal();
    return result == IDOK || result == IDYES || result == IDNO ? result : escape_;
  }

 private:
  void AddButton(const char* name, const char* caption, int result) {
    auto& b = buttons_.emplace_back(std::make_unique<DialogButton>(*this, name, escape_));
    b->SetCaption(caption);
    b->SetModalResult(result);
  }

  void Layout(const std::string& text) {
    int text_width = 0;
    std::vector<std::string> lines = SplitLines(text);
    for (auto& line : lines) text_width = std::max(text_width, TextWidth(kTextFont, line));
    // Each line takes the height of one sample line, and empty text still counts as one line, so
    // the message never has zero height.
    int text_height = TextHeight(kTextFont, "test") * std::max<int>(1, static_cast<int>(lines.size()));
    // Width of the button row: two buttons give 2*(76+8)-8 = 160, and one gives 76.
    int row = static_cast<int>(buttons_.size()) * (kButtonWidth + kButtonGap) - kButtonGap;
    // The wider of icon plus text with three margins, or the row with a margin each side. With two
    // buttons and 100-pixel text this is max(36+32+100, 160+24) = 184.
    int width = std::max(kMargin * 3 + kIconSize + text_width, row + 2 * kMargin);
    int body = std::max(kIconSize, text_height);
    icon_.SetBounds(kMargin, kMargin, kIconSize, kIconSize);
    message_.SetBounds(2 * kMargin + kIconSize, kMargin, text_width, text_height);
    // Centres the row: (184-160)/2 = 12 in the example above.
    int left = (width - row) / 2;
    for (auto& b : buttons_) {
      b->SetBounds(left, 2 * kMargin + body, kButtonWidth, kButtonHeight);
      left += kButtonWidth + kButtonGap;
    }
    SetClientSize(width, 3 * kMargin + body + kButtonHeight);
    CenterOnScreen();
  }

  Image icon_;
  Label message_;
  int escape_ = IDOK;
  std::vector<std::unique_ptr<DialogButton>> buttons_;
};

}  // namespace

int ShowMessageDialogForm(const std::string& text, const std::string& caption, DialogKind kind) {
  MessageDialogForm form(text, caption, kind);
  return form.Run();
}

}  // namespace platform
