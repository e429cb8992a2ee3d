#pragma once
// The decisions of the program's own menu drawing: which items are drawn by the program, the
// texts it remembers for them, their sizes, how each is painted, and where a popup dropped
// from the menu bar sits and which of its edges stays open towards the bar.
#include "CoolBarResources.h"
#include "Geometry.h"
#include "Painter.h"

#include <cstdint>
#include <string>
#include <unordered_map>

namespace gantrel {

class Menu;

// One menu entry as it is to be drawn.
struct MenuItemState {
  int id = 0;
  uint32_t data = 0;  // the key ConvertMenu stored; 0 for a separator
  bool selected = false;
  bool enabled = true;
  bool checked = false;
  bool isDefault = false;
  bool mouseOver = false;
  // The entry's text when the caller has it at hand (else the text stored under `data`).
  const std::string* text = nullptr;
};

struct ItemSize {
  int width = 0;
  int height = 0;
  bool operator==(const ItemSize&) const = default;
};

class CoolMenu {
 public:
  // The key of an item with a text: menu number × 65536 + the id's low 16 bits, in 32 bits.
  static uint32_t ItemKey(uint32_t menuNumber, int id);

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool IsEnabled() const { return enabled_; }
  // Whether popups are being reshaped (the frame is drawn by the program then).
  void SetHooked(bool hooked) { hooked_ = hooked; }
  bool IsHooked() const { return hooked_; }
  void SetPrinting(bool printing) { printing_ = printing; }

  // The bar resources whose fonts and images the menus use, and how text is measured.
  void SetResources(CoolBarResources* resources, TextMetrics* metrics) {
    resources_ = resources;
    metrics_ = metrics;
  }
  // Where the menu bar opens its next popup (screen coordinates).
  void AnnouncePopup(int left, int bottom, int width);
  Point AnnouncedPosition() const { return {announcedLeft_, announcedBottom_}; }
  int AnnouncedWidth() const { return announcedWidth_; }

  // Makes the items of `menu` drawn by the program and remembers their texts; submenus always
  // entirely, the menu's own items only with `ownerDraw`. False when not enabled.
  bool ConvertMenu(Menu& menu, bool ownerDraw);
  // The remembered text of a key; null for none.
  const std::string* TextOf(uint32_t key) const;

  ItemSize MeasureItem(const MenuItemState& item);
  // Paints the entry in its own coordinates (0, 0)-(width, height).
  void DrawItem(Painter& p, const MenuItemState& item, int width, int height);

  // A popup window of `windowRect` whose borders add `horizontalBorders` and
  // `verticalBorders`: its rectangle once reshaped (1-pixel frame, 4 wider and 3 taller than
  // its items; 1 pixel further right unless it opens where the bar announced).
  Rect PopupRect(const Rect& windowRect, int horizontalBorders, int verticalBorders) const;
  // Frames a popup at `windowRect` (its own coordinates from 0, 0 for painting, `screenPos`
  // for where it sits): gray all round; at the announced place the top edge stays open in
  // light face over the bar button's width.
  void DrawPopupFrame(Painter& p, Point screenPos, int width, int height) const;

  // The image a checked entry without an image of its own shows (an index of the resources'
  // image list).
  int CheckImage() const { return checkImage_; }
  void SetCheckImage(int index) { checkImage_ = index; }

 private:
  std::unordered_map<uint32_t, std::string> texts_;
  int checkImage_ = 0;
  bool enabled_ = true;
  bool hooked_ = false;
  bool printing_ = false;
  CoolBarResources* resources_ = nullptr;
  TextMetrics* metrics_ = nullptr;
  int announcedLeft_ = 0, announcedBottom_ = 0, announcedWidth_ = 0;
};

}  // namespace gantrel
