/*
 * Resolves the main window afresh from the global Exam on every call, so nothing here keeps a
 * window. Calls that need the window throw std::runtime_error when it is absent, while the handle
 * getters answer 0 instead.
 */
#include "commands/MainWindowLink.h"

#include <stdexcept>

#include "exam/Exam.h"

TExamWindow* SessionWindow() { return Exam ? Exam->MainWindow() : nullptr; }

platform::Form* SessionForm() { return Exam ? Exam->MainWindowForm() : nullptr; }

platform::Hwnd SessionWindowHandle() { return SessionWindow() ? Exam->MainWindowHandle() : 0; }

namespace {

TExamWindow& Window() {
  if (!SessionWindow()) throw std::runtime_error("no main window");
  return *SessionWindow();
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
  platform::Hwnd Handle() const override { return SessionWindowHandle(); }
  platform::Hwnd BrowserHandle() const override {
    return SessionWindow() ? SessionWindow()->PageWindowHandle() : 0;
  }
};

}  // namespace

TTypingWindow& MainWindowLink() {
  // Built on first use and kept for the program's life; it holds no state, since each method looks
  // the window up again.
  static TMainWindowLink link;
  return link;
}
