#include "windows/ApplicationListForm.h"

#include "platform/Machine.h"
#include "platform/Text.h"

using namespace platform;

const char* const kWatchedApplications[5] = {"一太郎", "MICROSOFT WORD", "MICROSOFT EXCEL",
                                             "MICROSOFT POWERPOINT", "MICROSOFT OUTLOOK"};

namespace {

// A title as a window-text buffer of `chars` characters (the last one for
// the terminating zero) reads it.
std::string ReadLimited(const std::string& text, size_t chars) { return Utf8Prefix(text, chars - 1); }

}  // namespace

bool ApplicationWindowWalk(Hwnd window, TApplicationList& list) {
  Desktop& desktop = Machine::Current().desktop();
  if (desktop.GetOwner(window) != 0) return true;
  if (!desktop.IsWindowVisible(window)) return true;
  if (LowerAscii(ReadLimited(desktop.GetClassName(window), 101)).find("basicwindow") != std::string::npos)
    return true;
  std::string title = ReadLimited(desktop.GetWindowText(window), 259);
  if (title.empty()) return true;
  std::string upper = UpperAscii(title);
  for (const char* name : kWatchedApplications) {
    if (upper.find(name) != std::string::npos) {
      list.push_back(TApplicationEntry{title, window});
      break;
    }
  }
  desktop.ShowWindow(window, SW_MINIMIZE);
  return true;
}

void SweepApplicationWindows(TApplicationList& list) {
  Desktop& desktop = Machine::Current().desktop();
  // The walk changes show states, not the set of windows; take the set first.
  for (Hwnd window : desktop.TopLevelWindows()) ApplicationWindowWalk(window, list);
}

TApplicationListForm::TApplicationListForm(std::unique_ptr<TApplicationList> list)
    : Form("TApplicationListForm"),
      Image1(*this, "Image1"),
      Label1(*this, "Label1"),
      ListView1(*this, "ListView1"),
      Button2(*this, "Button2"),
      Button1(*this, "Button1"),
      Button3(*this, "Button3"),
      list_(list ? std::move(list) : std::make_unique<TApplicationList>()) {
  SetCaption("確認");
  SetBorderStyle(BorderStyle::Dialog);
  SetClientSize(315, 251);
  SetStayOnTop(true);
  SetPosition(FormPosition::ScreenCenter);
  Image1.SetBounds(8, 10, 32, 32);
  Image1.SetIcon(StockIcon::Warning);
  Label1.SetBounds(46, 16, 0, 0);
  Label1.SetCaption("以下のアプリケーションが起動中です。\r終了させてください。");
  ListView1.SetBounds(8, 62, 297, 150);
  ListView1.SetColumn(" 起動アプリケーション", ListView1.client_width());
  ListView1.on_resize = [this] { ListView1.SetColumn(ListView1.column_caption(), ListView1.client_width()); };
  ListView1.on_double_click = [this] { CloseSelected(); };
  Button2.SetBounds(150, 217, 75, 25);
  Button2.SetCaption("終了させる");
  Button2.SetVisible(false);
  Button2.on_click = [this] { CloseSelected(); };
  Button1.SetBounds(231, 218, 75, 25);
  Button1.SetCaption("閉じる");
  Button1.on_click = [this] { SetModalResult(ListView1.items().empty() ? kNoEntries : kEntriesLeft); };
  Button3.SetBounds(8, 218, 75, 25);
  Button3.SetCaption("debug用");
  Button3.SetVisible(false);
  Button3.SetModalResult(kNoEntries);
}

TApplicationListForm::~TApplicationListForm() = default;

void TApplicationListForm::DoShow() { FillList(); }

void TApplicationListForm::FillList() {
  ListView1.Clear();
  for (const TApplicationEntry& entry : *list_)
    ListView1.Add(entry.title, desktop().GetClassIcon(entry.window));
}

void TApplicationListForm::CloseSelected() {
  int index = ListView1.selected();
  if (index < 0 || index >= static_cast<int>(list_->size())) return;  // nothing selected
  const TApplicationEntry entry = (*list_)[index];
  if (entry.window == 0) return;
  if (desktop().GetWindowProcessId(entry.window) == desktop().OwnProcessId()) {
    Close();
    return;
  }
  desktop().PostMessage(entry.window, WM_CLOSE);
  // The application may ask its user first (save changes?), so there is no
  // time limit; the wait ends early only when the candidate closes this
  // list, the program quits, or nothing is left that could close the window.
  loop().RunUntil([&] {
    return desktop().FindWindow(std::nullopt, entry.title) == 0 || modal_result() != mrNone ||
           loop().QuitRequested();
  });
  FillList();
}
