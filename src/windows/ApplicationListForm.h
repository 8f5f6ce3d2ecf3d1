#pragma once
// The running-application check of an exam start. The window walk looks at
// every top-level window of the desktop, minimises the ordinary application
// windows and collects those whose title names a watched application (the
// word processors, Office, the mail program). When any were found,
// TApplicationListForm lists them with their class icons and asks the
// candidate to end them; the client then ends without starting the test.
//
// The list is shared with the start-up code, which fills it; the form takes
// it over and frees it with itself. Thread: user-interface thread only.

#include <memory>
#include <string>
#include <vector>

#include "platform/Forms.h"
#include "platform/ListView.h"

struct TApplicationEntry {
  std::string title;  // as read from the window, not upper-cased
  platform::Hwnd window = 0;
};
using TApplicationList = std::vector<TApplicationEntry>;

// The names looked for in the upper-cased titles, in this order.
extern const char* const kWatchedApplications[5];

// One step of the walk for one top-level window: skips owned, hidden,
// "basicwindow" and untitled windows, lists a watched title, minimises the
// window. Always continues with the next window.
bool ApplicationWindowWalk(platform::Hwnd window, TApplicationList& list);
// The walk over every top-level window.
void SweepApplicationWindows(TApplicationList& list);

class TApplicationListForm : public platform::Form {
 public:
  static constexpr int kEntriesLeft = 1002;  // "閉じる" with applications still listed
  static constexpr int kNoEntries = 1001;

  explicit TApplicationListForm(std::unique_ptr<TApplicationList> list);
  ~TApplicationListForm() override;

  const TApplicationList& list() const { return *list_; }

  platform::Image Image1;
  platform::Label Label1;
  platform::ListView ListView1;
  platform::Button Button2;  // "終了させる", hidden
  platform::Button Button1;  // "閉じる"
  platform::Button Button3;  // "debug用", hidden

 protected:
  void DoShow() override;

 private:
  // Empties the list view and adds an item per entry with its class icon.
  void FillList();
  // "終了させる" and a double click: asks the selected application to close
  // and waits until its window is gone.
  void CloseSelected();

  std::unique_ptr<TApplicationList> list_;
};
