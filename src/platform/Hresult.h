#pragma once
// Result codes of the component calls the client makes, with the values the
// client's callers and logs expect.

#include <cstdint>

namespace platform {

using HRESULT = int32_t;

constexpr HRESULT Hr(uint32_t v) { return static_cast<HRESULT>(v); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = Hr(0x80004001);
constexpr HRESULT E_POINTER = Hr(0x80004003);
constexpr HRESULT E_ABORT = Hr(0x80004004);
constexpr HRESULT E_FAIL = Hr(0x80004005);
constexpr HRESULT E_ACCESSDENIED = Hr(0x80070005);
constexpr HRESULT E_INVALIDARG = Hr(0x80070057);
constexpr HRESULT E_PENDING = Hr(0x8000000A);
constexpr HRESULT INET_E_OBJECT_NOT_FOUND = Hr(0x800C0006);
constexpr HRESULT INET_E_USE_DEFAULT_PROTOCOLHANDLER = Hr(0x800C0011);

constexpr bool Succeeded(HRESULT hr) { return hr >= 0; }

}  // namespace platform
