// File permissions that hold for the test, also when it runs as root.
//
// Root passes every permission check through three capabilities; while a
// `PermissionsHold` lives, the calling thread has them switched off (kept in
// its permitted set and switched on again at the end), so a folder without
// read permission cannot be listed and one without write permission keeps
// its entries, as for any candidate's account.
#pragma once

#include <cstdint>

namespace testing_support {

class PermissionsHold {
 public:
  PermissionsHold();
  ~PermissionsHold();
  PermissionsHold(const PermissionsHold&) = delete;
  PermissionsHold& operator=(const PermissionsHold&) = delete;

 private:
  uint32_t saved_effective_ = 0;
  bool changed_ = false;
};

}  // namespace testing_support
