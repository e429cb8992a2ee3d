#pragma once
// The items of the per-item yes/no dialog: a text and the caller's data per row, the choice the
// user made for each, and the notification sent to the caller's window when the user accepts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace gantrel {

class Dispatcher;

class YesNoList {
 public:
  void AddItem(const std::string& text, void* data) { items_.push_back({text, data, false}); }
  void Clear() { items_.clear(); }
  size_t Count() const { return items_.size(); }
  const std::string& Text(size_t row) const { return items_[row].text; }

  // The message sent (both parameters 0) to the window when the user accepts.
  void SetItemValue(uint32_t message, uint32_t window) {
    message_ = message;
    window_ = window;
  }
  // The row's data; none out of range.
  void* GetItem(int row) const { return InRange(row) ? items_[static_cast<size_t>(row)].data : nullptr; }
  // The row's stored choice; false out of range.
  bool GetItemChoice(int row) const { return InRange(row) && items_[static_cast<size_t>(row)].choice; }

  // Accept: stores each row's tick (rows past `ticks` count as clear) and sends the
  // notification through the dispatcher, which the caller has handled on return.
  void Accept(const std::vector<bool>& ticks, Dispatcher& dispatcher);

  // The clipboard text of the given rows: each text and CR LF.
  std::string CopyText(const std::vector<size_t>& selected) const;

 private:
  struct Item {
    std::string text;
    void* data;
    bool choice;
  };
  bool InRange(int row) const { return row >= 0 && static_cast<size_t>(row) < items_.size(); }

  std::vector<Item> items_;
  uint32_t message_ = 0;
  uint32_t window_ = 0;
};

}  // namespace gantrel
