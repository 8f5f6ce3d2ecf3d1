#pragma once
// A list view in report style ("TListView"): one column with a caption and
// a width, items with a caption and an image (an icon handle; 0 for none),
// at most one selected item. Read-only: the user selects an item with a
// click and "opens" it with a double click (on_double_click, after the
// selection moved to the item under the pointer). Rows are as high as the
// font's pixel height plus 4, below a header row of the same height.
//
// Thread: user-interface thread only.

#include <functional>
#include <string>
#include <vector>

#include "platform/Forms.h"

namespace platform {

class ListView : public Control {
 public:
  struct Item {
    std::string caption;
    uintptr_t image = 0;
  };

  ListView(Form& form, std::string name) : Control(form, std::move(name), "TListView", true) {}
  const char* kind() const override { return "listview"; }

  void SetColumn(const std::string& caption, int width) {
    column_caption_ = caption;
    column_width_ = width;
  }
  const std::string& column_caption() const { return column_caption_; }
  int column_width() const { return column_width_; }
  // The width inside the border (two pixels each side).
  int client_width() const { return std::max(0, width() - 4); }

  void Clear();
  void Add(const std::string& caption, uintptr_t image);
  const std::vector<Item>& items() const { return items_; }
  // -1 when nothing is selected.
  int selected() const { return selected_; }
  void Select(int index);
  // The row's centre in the control's client coordinates.
  Point ItemPoint(int index) const;

  std::function<void()> on_double_click;
  std::function<void()> on_resize;

  // Adds "items": the captions, and "selected" when an item is.
  void Describe(nlohmann::ordered_json& out) const override;

 protected:
  intptr_t WndProc(uint32_t msg, uintptr_t wparam, intptr_t lparam) override;

 private:
  int RowHeight() const;
  int ItemAt(Point client) const;

  std::string column_caption_;
  int column_width_ = 0;
  std::vector<Item> items_;
  int selected_ = -1;
};

}  // namespace platform
