#include "commands/MainWindowLink.h"

#include <stdexcept>

#include "app/BaseForm.h"
#include "exam/Exam.h"

namespace {

TBaseForm& Window() {
  if (!MainForm) throw std::runtime_error("no main window");
  return *MainForm;
}

class TMainWindowLink : public TTypingWindow {
 public:
  void ExecScript(const std::string& text) override { Window().ExecScript(text); }
  void SendPageEvent(const std::string& name, const std::string& args) override {
    if (!Exam) throw std::runtime_error("no exam session");
    Exam->SendPageEvent(name, args);
  }
  void SetOneShot(uint32_t interval_ms, std::function<void()> callback) override {
    Window().SetOneShot(interval_ms, std::move(callback));
  }
  platform::Hwnd Handle() const override { return MainForm ? MainForm->handle() : 0; }
  // The page's own window takes the keys; the control passes its focus on to it.
  platform::Hwnd BrowserHandle() const override {
    if (!MainForm) return 0;
    platform::Hwnd page = MainForm->WebBrowser.browser().ServerWindow();
    return page ? page : MainForm->WebBrowser.handle();
  }
};

}  // namespace

TTypingWindow& MainWindowLink() {
  static TMainWindowLink link;
  return link;
}
