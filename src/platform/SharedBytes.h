#pragma once
// SharedBytes: immutable bytes held by reference. A view into a block that
// every copy keeps alive, so that bytes handed out (a served resource, a
// response body) stay intact while their source replaces or drops the block.
// Copying one copies the reference, never the bytes.
//
// Thread: a copy may move to another thread; the bytes never change.

#include <memory>
#include <ostream>
#include <string>
#include <string_view>

namespace platform {

class SharedBytes {
 public:
  SharedBytes() = default;
  // `bytes` lies inside `*block`.
  SharedBytes(std::shared_ptr<const std::string> block, std::string_view bytes)
      : block_(std::move(block)), bytes_(bytes) {}
  // Bytes of their own, in a block of their own.
  SharedBytes(std::string bytes) {  // NOLINT: a string is bytes of its own
    if (bytes.empty()) return;
    block_ = std::make_shared<const std::string>(std::move(bytes));
    bytes_ = *block_;
  }
  SharedBytes(const char* text) : SharedBytes(std::string(text)) {}  // NOLINT: as the string form

  std::string_view view() const { return bytes_; }
  operator std::string_view() const { return bytes_; }  // NOLINT: bytes read as a view
  const char* data() const { return bytes_.data(); }
  size_t size() const { return bytes_.size(); }
  bool empty() const { return bytes_.empty(); }
  // A copy of the bytes, for callers that need a string of their own.
  std::string str() const { return std::string(bytes_); }

  friend bool operator==(const SharedBytes& a, std::string_view b) { return a.bytes_ == b; }
  friend std::ostream& operator<<(std::ostream& out, const SharedBytes& b) { return out << b.bytes_; }

 private:
  std::shared_ptr<const std::string> block_;
  std::string_view bytes_;
};

}  // namespace platform
