#include "Permissions.h"

#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace testing_support {

namespace {

// The capabilities that let root past permission bits: any file access,
// reading and searching folders, acting as a file's owner.
constexpr uint32_t kOverrides =
    (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER);

bool Get(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, data) == 0;
}

bool Set(__user_cap_data_struct (&data)[2]) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capset, &header, data) == 0;
}

}  // namespace

PermissionsHold::PermissionsHold() {
  __user_cap_data_struct data[2]{};
  if (!Get(data) || (data[0].effective & kOverrides) == 0) return;
  saved_effective_ = data[0].effective;
  data[0].effective &= ~kOverrides;
  changed_ = Set(data);
}

PermissionsHold::~PermissionsHold() {
  if (!changed_) return;
  __user_cap_data_struct data[2]{};
  if (!Get(data)) return;
  data[0].effective = saved_effective_;
  Set(data);
}

}  // namespace testing_support
