#include "platform/Shell.h"

namespace platform {

int Shell::MessageDialog(const std::string& text, const std::string& caption, DialogKind kind) {
  DialogRecord record{text, caption, kind, IDOK};
  if (!answers_.empty()) {
    record.result = answers_.front();
    answers_.pop_front();
  }
  dialogs_.push_back(record);
  if (presenter_) presenter_(record);
  return record.result;
}

}  // namespace platform
