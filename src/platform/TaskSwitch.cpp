/*
 * Loads the task-switch library with dlopen and binds its three entry points to function pointers,
 * through which the later calls go. Load acts once; the handle is kept until the object is
 * destroyed, and a failed Load leaves it unloaded.
 */
#include "platform/TaskSwitch.h"

#include <dlfcn.h>

namespace platform {

TaskSwitch::~TaskSwitch() {
  if (handle_) dlclose(handle_);
}

void TaskSwitch::Load(const std::string& folder) {
  // A second Load keeps the library already loaded, even when given another folder.
  if (handle_) return;
  std::string file = folder + "/" + kFileName;
  // RTLD_NOW resolves every symbol now, so a library with unmet dependencies fails here instead of
  // at its first call.
  void* h = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!h) throw TaskSwitchError("the task-switch library " + file + " can not be loaded: " + dlerror());
  auto disable = reinterpret_cast<int (*)()>(dlsym(h, "DisableTaskSwitch"));
  auto enable = reinterpret_cast<int (*)(int)>(dlsym(h, "EnableTaskSwitch"));
  auto query = reinterpret_cast<int (*)()>(dlsym(h, "TaskSwitchDisabled"));
  // Either all three entry points are bound or none; the handle is closed so Load may be tried
  // again.
  if (!disable || !enable || !query) {
    dlclose(h);
    throw TaskSwitchError("the task-switch library " + file + " lacks its entry points");
  }
  handle_ = h;
  disable_ = disable;
  enable_ = enable;
  query_ = query;
}

int TaskSwitch::DisableTaskSwitch() {
  if (!disable_) throw TaskSwitchError("the task-switch library is not loaded");
  return disable_();
}

int TaskSwitch::EnableTaskSwitch(int reserved) {
  if (!enable_) throw TaskSwitchError("the task-switch library is not loaded");
  return enable_(reserved);
}

// The query is called only when the library is loaded.
bool TaskSwitch::SwitchingBlocked() const { return query_ && query_() != 0; }

}  // namespace platform
