#pragma once
// The program's menus as data: items with their type, command id, text and submenu. Each menu
// has a number of its own, as a window system gives each menu a handle, so that an item can be
// told apart from an item of the same id in another menu.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace gantrel {

namespace mft {
constexpr uint32_t String = 0x0;
constexpr uint32_t OwnerDraw = 0x100;
constexpr uint32_t Separator = 0x800;
}  // namespace mft

class Menu;

struct MenuItem {
  uint32_t type = mft::String;
  int id = 0;
  std::string text;
  std::unique_ptr<Menu> submenu;
  uint32_t data = 0;
  bool enabled = true;
  bool checked = false;
  bool isDefault = false;

  bool IsSeparator() const { return (type & mft::Separator) != 0; }
};

class Menu {
 public:
  Menu();
  Menu(const Menu&) = delete;
  Menu& operator=(const Menu&) = delete;

  uint32_t Number() const { return number_; }
  std::vector<MenuItem>& Items() { return items_; }
  const std::vector<MenuItem>& Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }

  MenuItem& Append(int id, const std::string& text);
  MenuItem& AppendSeparator();
  // An item that opens `submenu`; answers the submenu.
  Menu& AppendSubmenu(const std::string& text);
  Menu* Submenu(int position);
  void Remove(int position);

 private:
  uint32_t number_;
  std::vector<MenuItem> items_;
};

}  // namespace gantrel
