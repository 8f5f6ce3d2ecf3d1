/*
 * Keeps the items and the selection, maps pointer positions to rows and rows back to points from
 * the font height, and turns mouse messages into selection changes and the double-click and resize
 * callbacks.
 */
#include "platform/ListView.h"

#include <algorithm>

namespace platform {

namespace {

// The pointer position of a mouse message.
Point MousePoint(intptr_t lparam) {
  return Point{LoWord(lparam), HiWord(lparam)};
}

}  // namespace

void ListView::Clear() {
  items_.clear();
  selected_ = -1;
}

void ListView::Add(const std::string& caption, uintptr_t image) { items_.push_back(Item{caption, image}); }

// Any index out of range, including -1 from ItemAt, clears the selection.
void ListView::Select(int index) { selected_ = index >= 0 && index < static_cast<int>(items_.size()) ? index : -1; }

int ListView::RowHeight() const { return std::max(1, font().height) + 4; }

Point ListView::ItemPoint(int index) const {
  // With a 16-pixel font a row is 20 high, so item 0 is centred at y = 30, below the header's rows
  // 0 to 19.
  return Point{client_width() / 2, RowHeight() * (index + 1) + RowHeight() / 2};
}

int ListView::ItemAt(Point client) const {
  // With the same numbers, y = 30 gives 30 / 20 - 1 = 0; any y below 20 gives -1, the header.
  int row = client.y / RowHeight() - 1;  // the first row is the header
  return row >= 0 && row < static_cast<int>(items_.size()) ? row : -1;
}

void ListView::Describe(nlohmann::ordered_json& out) const {
  auto& items = out["items"] = nlohmann::ordered_json::array();
  for (const Item& item : items_) items.push_back(item.caption);
  if (selected_ >= 0) out["selected"] = selected_;
}

intptr_t ListView::WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) {
  switch (msg) {
    case WM_LBUTTONDOWN:
      Select(ItemAt(MousePoint(lparam)));
      return 0;
    case WM_LBUTTONDBLCLK:
      Select(ItemAt(MousePoint(lparam)));
      if (selected_ >= 0 && on_double_click) {
        // The copy keeps the function alive while it runs, even if the handler replaces
        // on_double_click.
        auto handler = on_double_click;
        handler();
      }
      return 0;
    case WM_SIZE:
      if (on_resize) on_resize();
      // Breaks rather than returns, so Control::WndProc still sees the size change after the
      // callback.
      break;
  }
  return Control::WndProc(msg, wparam, lparam);
}

}  // namespace platform
