#pragma once
// A small form framework in the style of the client's own windows. A form
// is a top-level window of the desktop (its window class is the form's class
// name, "TWaitForm", "TMessageBoxForm", ...) with a caption, a client size, a
// colour, a border style and border icons, a font, a position rule, and
// child components: labels and images (drawn by the form, no window of
// their own), buttons, a progress bar and browser controls (child windows),
// and timers (WM_TIMER of the form's window).
//
// Life cycle, as the client's forms expect it: Show runs the form's DoShow
// step before the window becomes visible; Hide runs DoHide first; Close asks
// CloseQuery, then DoClose, which may keep the form open or choose how it
// goes; ShowModal disables the program's other windows, shows the form and
// runs a nested message loop until a modal result is set (a button with a
// modal result, SetModalResult, or a close, which gives mrCancel unless the
// form's DoClose says otherwise), then hides the form and returns the
// result. A modal loop that nothing could ever end (no timers, no input
// source, no work; only on the virtual clock) and a program that is quitting
// close the form as a close request would.
//
// Text measurement model (the forms size themselves to text; there is no
// font rasteriser here): a line is as high as the font's pixel height; a
// half-width character (ASCII, half-width katakana) is half the pixel height
// wide, rounded up, any other character the full pixel height; a bold font
// adds one pixel per character; control characters take no room.
//
// Ownership: a form owns its window and destroys it with itself; components
// are members of the form's subclass, register with the form when they are
// made and unregister when they go (before the form's base part).
//
// Thread: user-interface thread only.

#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Bitmap.h"
#include "platform/Browser.h"
#include "platform/Desktop.h"

namespace platform {

struct Font {
  std::string name = "Tahoma";
  int height = 11;  // pixels
  bool bold = false;
};

// The measurement model described above.
int TextWidth(const Font& font, std::string_view utf8);
int TextHeight(const Font& font, std::string_view utf8);
// Splits at CR LF, LF or CR.
std::vector<std::string> SplitLines(std::string_view text);

enum class BorderStyle { None, Single, Sizeable, Dialog, ToolWindow };
// Border icons.
constexpr unsigned kSystemMenu = 1;
constexpr unsigned kMinimizeBox = 2;
constexpr unsigned kMaximizeBox = 4;

enum class CloseAction { None, Hide, Free, Minimize };
enum class FormPosition { Designed, ScreenCenter };

// Modal results of the standard buttons; forms may use their own numbers.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;

// The system's stock icons, by their resource numbers.
enum class StockIcon : uintptr_t {
  None = 0,
  Application = 32512,
  Error = 32513,
  Question = 32514,
  Warning = 32515,
  Information = 32516,
};
const char* StockIconName(StockIcon icon);

class Form;

// A child component shown on a form.
class Control {
 public:
  virtual ~Control();
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  const std::string& name() const { return name_; }
  Form& form() const { return form_; }
  // The child window of a windowed control; 0 for labels and images.
  Hwnd handle() const { return hwnd_; }
  // "label", "button", "image", "progressbar", "browser".
  virtual const char* kind() const = 0;

  // Position in the form's client area.
  int left() const { return bounds_.left; }
  int top() const { return bounds_.top; }
  int width() const { return bounds_.width(); }
  int height() const { return bounds_.height(); }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top(), width(), height()); }
  void SetTop(int v) { SetBounds(left(), v, width(), height()); }
  void SetWidth(int v) { SetBounds(left(), top(), v, height()); }
  void SetHeight(int v) { SetBounds(left(), top(), width(), v); }

  bool visible() const { return visible_; }
  void SetVisible(bool visible);
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  const std::string& caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  const Font& font() const { return font_; }
  void SetFont(const Font& font) { font_ = font; }

  // Buttons take the keyboard focus; labels and images do not.
  bool focusable() const { return focusable_; }
  // Focusable, visible and enabled.
  bool CanFocus() const { return focusable_ && visible_ && enabled_; }
  // Makes it the form's active control, and gives it the keyboard focus
  // when the form is shown.
  void SetFocus();
  bool Focused() const;

  // What a click of the user does (OnClick).
  virtual void Click();
  std::function<void()> on_click;

  // Where a click lands: the control's window, or the form's for controls
  // without one, and a point in that window's client area.
  Hwnd ClickTarget(Point* client) const;
  // Kind-specific members of the console host's description.
  virtual void Describe(nlohmann::ordered_json& out) const;

 protected:
  // `window_class` null: a control drawn by the form, without a window.
  Control(Form& form, std::string name, const char* window_class, bool focusable);
  // The child window's procedure; the default does what the desktop does.
  virtual intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam);
  Desktop& desktop() const;

 private:
  Form& form_;
  std::string name_;
  Hwnd hwnd_ = 0;
  Rect bounds_;
  bool visible_ = true;
  bool enabled_ = true;
  bool focusable_;
  std::string caption_;
  Font font_;
};

class Label : public Control {
 public:
  Label(Form& form, std::string name) : Control(form, std::move(name), nullptr, false) {}
  const char* kind() const override { return "label"; }
};

class Image : public Control {
 public:
  Image(Form& form, std::string name) : Control(form, std::move(name), nullptr, false) {}
  const char* kind() const override { return "image"; }
  StockIcon icon() const { return icon_; }
  void SetIcon(StockIcon icon) { icon_ = icon; }
  void Describe(nlohmann::ordered_json& out) const override;

 private:
  StockIcon icon_ = StockIcon::None;
};

// A push button ("TButton") or a bitmap button ("TBitBtn"). A click sets
// the form's modal result when the button has one, then runs on_click.
// Enter and Space click the focused button; Tab moves the focus on.
class Button : public Control {
 public:
  Button(Form& form, std::string name, const char* window_class = "TButton")
      : Control(form, std::move(name), window_class, true) {}
  const char* kind() const override { return "button"; }
  int modal_result() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }
  void Click() override;

 protected:
  intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;

 private:
  int modal_result_ = mrNone;
  bool pressed_ = false;
};

// Progress bar messages.
constexpr uint32_t PBM_SETPOS = WM_USER + 2;
constexpr uint32_t PBM_SETRANGE32 = WM_USER + 6;
constexpr uint32_t PBM_GETPOS = WM_USER + 8;
constexpr uint32_t PBM_SETBARCOLOR = WM_USER + 9;

class ProgressBar : public Control {
 public:
  ProgressBar(Form& form, std::string name) : Control(form, std::move(name), "TProgressBar", false) {}
  const char* kind() const override { return "progressbar"; }
  int min() const { return min_; }
  int max() const { return max_; }
  int position() const { return position_; }
  // The position stays within [min, max].
  void SetRange(int min, int max);
  void SetMax(int max) { SetRange(min_, max); }
  void SetPosition(int position);
  void StepBy(int delta) { SetPosition(position_ + delta); }
  Color bar_color() const { return bar_color_; }
  void Describe(nlohmann::ordered_json& out) const override;

 protected:
  intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;

 private:
  int min_ = 0;
  int max_ = 100;
  int position_ = 0;
  Color bar_color_ = Rgb(6, 176, 37);
};

// A text box: a one-line edit ("TEdit"), the edit line of a combo box
// ("TComboBox") or a memo ("TMemo", lines separated by CR LF). Its text is
// its caption. on_key_down sees each key-down first (Enter included);
// typed characters are appended and Backspace takes the last one off.
class Edit : public Control {
 public:
  Edit(Form& form, std::string name, const char* window_class = "TEdit")
      : Control(form, std::move(name), window_class, true) {}
  const char* kind() const override { return "edit"; }
  const std::string& text() const { return caption(); }
  void SetText(const std::string& text) { SetCaption(text); }
  std::function<void(int vk)> on_key_down;

 protected:
  intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;
};

// A group of radio buttons ("TRadioGroup"): a caption, the items and the
// index of the chosen one (-1: none).
class RadioGroup : public Control {
 public:
  RadioGroup(Form& form, std::string name) : Control(form, std::move(name), "TRadioGroup", true) {}
  const char* kind() const override { return "radiogroup"; }
  std::vector<std::string> items;
  int item_index = -1;
};

// The embedded browser control: a "Shell Embedding" window holding the
// browser's window structure. Without a browser of its own it makes a
// headless one on the machine's URL-moniker layer.
class BrowserControl : public Control, private BrowserObserver {
 public:
  BrowserControl(Form& form, std::string name, std::unique_ptr<Browser> browser = nullptr);
  ~BrowserControl() override;
  const char* kind() const override { return "browser"; }

  Browser& browser() { return *browser_; }
  void SetBrowser(std::unique_ptr<Browser> browser);
  // Fills the form's client area and follows its size.
  bool align_client() const { return align_client_; }
  void SetAlignClient(bool on);
  void Navigate(const std::string& url) { browser_->Navigate(url); }
  std::function<void(const std::string& url)> on_document_complete;

 private:
  friend class Form;
  void FollowForm();
  void OnNavigate(const std::string&) override {}
  void OnScript(const std::string&) override {}
  void OnDocumentComplete(const std::string& url) override;
  intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;

  std::unique_ptr<Browser> browser_;
  bool align_client_ = false;
};

// A timer of a form: on_timer runs every interval while enabled.
class Timer {
 public:
  Timer(Form& form, std::string name, uint32_t interval_ms = 1000, bool enabled = true);
  ~Timer();
  Timer(const Timer&) = delete;
  Timer& operator=(const Timer&) = delete;

  const std::string& name() const { return name_; }
  uint32_t interval() const { return interval_; }
  // Restarts a running timer with the new interval.
  void SetInterval(uint32_t ms);
  bool enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  // True while ticks are scheduled (enabled with an interval above 0).
  bool Running() const;
  std::function<void()> on_timer;

 private:
  friend class Form;
  void Update();

  Form& form_;
  std::string name_;
  uintptr_t id_;
  uint32_t interval_;
  bool enabled_;
};

class Form : public WindowObject {
 public:
  // Creates the form's hidden window; `owner` is the window it stays in
  // front of (0: none).
  explicit Form(std::string class_name, Hwnd owner = 0);
  ~Form() override;
  Form(const Form&) = delete;
  Form& operator=(const Form&) = delete;

  // The form behind a window, or null.
  static Form* FromHandle(Hwnd hwnd);

  Hwnd handle() const { return hwnd_; }
  const std::string& class_name() const { return class_name_; }
  Hwnd owner() const;

  std::string caption() const;
  void SetCaption(const std::string& caption);

  // Outer rectangle in screen coordinates.
  int left() const { return Outer().left; }
  int top() const { return Outer().top; }
  int width() const { return Outer().width(); }
  int height() const { return Outer().height(); }
  void SetBounds(int left, int top, int width, int height);
  void SetLeft(int v) { SetBounds(v, top(), width(), height()); }
  void SetTop(int v) { SetBounds(left(), v, width(), height()); }
  void SetWidth(int v) { SetBounds(left(), top(), v, height()); }
  void SetHeight(int v) { SetBounds(left(), top(), width(), v); }
  // The client area; setting it sizes the window around it.
  int client_width() const;
  int client_height() const;
  void SetClientSize(int width, int height);
  void SetClientWidth(int v) { SetClientSize(v, client_height()); }
  void SetClientHeight(int v) { SetClientSize(client_width(), v); }
  // Centres the window on the primary screen.
  void CenterOnScreen();

  Color color() const { return color_; }
  void SetColor(Color c) { color_ = c; }
  BorderStyle border_style() const { return border_style_; }
  // Keeps the client size, as the designer does.
  void SetBorderStyle(BorderStyle style);
  unsigned border_icons() const { return border_icons_; }
  void SetBorderIcons(unsigned icons);
  // Margin inside the client area for aligned components.
  int border_width() const { return border_width_; }
  void SetBorderWidth(int w) { border_width_ = w; }
  const Font& font() const { return font_; }
  void SetFont(const Font& font) { font_ = font; }
  FormPosition position() const { return position_; }
  void SetPosition(FormPosition p) { position_ = p; }
  // Stay-on-top: the window lives in the topmost band.
  bool stay_on_top() const { return stay_on_top_; }
  void SetStayOnTop(bool on);

  bool visible() const;
  void Show();
  void Hide();
  // Asks the form to close; see the life cycle above.
  void Close();
  // Raises std::logic_error when the form is already visible or modal.
  int ShowModal();
  bool modal() const { return modal_; }
  int modal_result() const { return modal_result_; }
  void SetModalResult(int result) { modal_result_ = result; }

  // Paints the window now.
  void Repaint();
  int paint_count() const { return paint_count_; }

  Control* active_control() const { return active_; }
  void SetActiveControl(Control* control);
  // Moves the focus to the next (or previous) focusable control.
  void SelectNext(bool forward);
  Control* FindControl(const std::string& name) const;
  const std::vector<Control*>& controls() const { return controls_; }

 protected:
  // OnShow: before the window becomes visible.
  virtual void DoShow() {}
  // OnHide: before the window is hidden.
  virtual void DoHide() {}
  // OnClose: may change how the form goes (None keeps it open).
  virtual void DoClose(CloseAction& /*action*/) {}
  // OnCloseQuery: false refuses the close.
  virtual bool CloseQuery() { return true; }
  // A system command (WM_SYSCOMMAND); true drops it.
  virtual bool DoSysCommand(uintptr_t /*command*/) { return false; }
  // A size change; may adjust the new outer size or refuse it.
  virtual bool CanResize(int& /*width*/, int& /*height*/) { return true; }
  // Any other message of the form's window; true when handled.
  virtual bool WndProc(uint32_t /*msg*/, uintptr_t /*wparam*/, intptr_t /*lparam*/, intptr_t& /*result*/) {
    return false;
  }
  Desktop& desktop() const { return desktop_; }
  MessageLoop& loop() const { return loop_; }

 private:
  friend class Control;
  friend class Button;
  friend class Timer;
  friend class BrowserControl;

  Rect Outer() const;
  uint32_t StyleBits() const;
  uint32_t ExStyleBits() const;
  void ApplyStyle();
  intptr_t HandleMessage(uint32_t msg, uintptr_t wparam, intptr_t lparam);
  void HandleClick(uint32_t msg, intptr_t lparam);
  void CloseModal();
  void FocusActiveControl();
  void AddControl(Control* c) { controls_.push_back(c); }
  void RemoveControl(Control* c);
  uintptr_t AddTimer(Timer* t);
  void RemoveTimer(Timer* t);

  Desktop& desktop_;
  MessageLoop& loop_;
  std::string class_name_;
  Hwnd hwnd_ = 0;
  Color color_ = Rgb(240, 240, 240);
  BorderStyle border_style_ = BorderStyle::Sizeable;
  unsigned border_icons_ = kSystemMenu | kMinimizeBox | kMaximizeBox;
  int border_width_ = 0;
  Font font_;
  FormPosition position_ = FormPosition::Designed;
  bool stay_on_top_ = false;
  bool modal_ = false;
  int modal_result_ = mrNone;
  int paint_count_ = 0;
  Control* active_ = nullptr;
  Control* pressed_ = nullptr;  // a drawn control under a button press
  std::vector<Control*> controls_;
  std::vector<Timer*> timers_;
  uintptr_t next_timer_id_ = 1;
};

}  // namespace platform
