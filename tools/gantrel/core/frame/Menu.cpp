/*
 * Builds menus as owned trees: the append methods add items at the end, and an item that opens a
 * popup owns that popup, so removing the item destroys the whole branch.
 */
#include "Menu.h"

#include <atomic>

namespace gantrel {

namespace {
std::atomic<uint32_t> gNextMenuNumber{1};
}

Menu::Menu() : number_(gNextMenuNumber.fetch_add(1)) {}

// The reference points into the item vector, so use it before the next append or removal, which
// may move the items.
MenuItem& Menu::Append(int id, const std::string& text) {
  MenuItem item;
  item.id = id;
  item.text = text;
  items_.push_back(std::move(item));
  return items_.back();
}

MenuItem& Menu::AppendSeparator() {
  MenuItem item;
  item.type = mft::Separator;
  items_.push_back(std::move(item));
  return items_.back();
}

// The answered menu lives on the heap, so its reference outlasts later appends to this menu.
Menu& Menu::AppendSubmenu(const std::string& text) {
  MenuItem item;
  item.text = text;
  item.submenu = std::make_unique<Menu>();
  // A popup item's id is its menu's number, as a window system gives its handle.
  item.id = static_cast<int>(item.submenu->Number());
  items_.push_back(std::move(item));
  return *items_.back().submenu;
}

Menu* Menu::Submenu(int position) {
  if (position < 0 || position >= Count()) return nullptr;
  return items_[static_cast<size_t>(position)].submenu.get();
}

void Menu::Remove(int position) {
  if (position >= 0 && position < Count()) items_.erase(items_.begin() + position);
}

}  // namespace gantrel
