#pragma once
// The result code an automation call fails with, S_OK when it succeeds.

#include <functional>

#include "platform/Automation.h"

inline platform::HRESULT OleErrorCode(const std::function<void()>& call) {
  try {
    call();
  } catch (const platform::EOleError& e) {
    return e.code();
  }
  return platform::S_OK;
}
