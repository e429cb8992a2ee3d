// The program's menu drawing: item keys and texts, sizes, the painting of an entry and the
// popup's frame, with fixed text metrics (6 pixels a character).
#include "frame/CoolMenu.h"
#include "frame/Menu.h"
#include "frame/RecordingPainter.h"

#include <gtest/gtest.h>

namespace {

using namespace gantrel;

class GantrelCoolMenu : public ::testing::Test {
 protected:
  void SetUp() override {
    // The menu gets the addresses of both fields, so these must outlive it; they are declared
    // before menu_ and are therefore destroyed after it.
    menu_.SetResources(&resources_, &metrics_);
    menu_.SetHooked(true);
    Menu& file = bar_.AppendSubmenu("&File");
    file.Append(0xE101, "Open\tCtrl+O");
    file.AppendSeparator();
    file.Append(0xE102, "Save");
    // Conversion comes last, once the items it marks exist. With false the bar's own items stay
    // free of owner-draw, while the popup below gets it.
    menu_.ConvertMenu(bar_, false);
  }
  // Copies only the id and key of a File entry (0 Open, 1 separator, 2 Save), so a test sets
  // selection or check itself.
  MenuItemState Item(int position) {
    const MenuItem& item = bar_.Submenu(0)->Items()[static_cast<size_t>(position)];
    MenuItemState s;
    s.id = item.id;
    s.data = item.data;
    return s;
  }

  FakeTextMetrics metrics_;
  CoolBarResources resources_;
  CoolMenu menu_;
  Menu bar_;
};

TEST_F(GantrelCoolMenu, ConvertKeepsTheBarsItemsAndConvertsAllBelow) {
  const MenuItem& top = bar_.Items()[0];
  EXPECT_EQ(top.type & mft::OwnerDraw, 0u);
  // The bar's item gets a key although it isn't owner-drawn, so its text can still be looked up.
  EXPECT_EQ(top.data, CoolMenu::ItemKey(bar_.Number(), top.id));
  ASSERT_NE(menu_.TextOf(top.data), nullptr);
  EXPECT_EQ(*menu_.TextOf(top.data), "&File");
  Menu& file = *bar_.Submenu(0);
  for (const MenuItem& item : file.Items()) EXPECT_NE(item.type & mft::OwnerDraw, 0u);
  EXPECT_EQ(file.Items()[1].data, 0u);  // the separator
  // The menu's number fills the high half and the id the low half, so equal ids in different menus
  // get different keys.
  EXPECT_EQ(file.Items()[0].data, file.Number() * 65536u + 0xE101u);
  // The key keeps the id's low 16 bits and wraps at 32 bits.
  EXPECT_EQ(CoolMenu::ItemKey(0x10002, 0x12345), 0x00022345u);
  menu_.SetEnabled(false);
  EXPECT_FALSE(menu_.ConvertMenu(file, true));
}

TEST_F(GantrelCoolMenu, MeasuresWithAndWithoutTheHook) {
  // "Open", the tab and "Ctrl+O" count 4 + 1 + 6 = 11 characters, so the width is 66 + 32 = 98.
  EXPECT_EQ(menu_.MeasureItem(Item(0)), (ItemSize{11 * 6 + 32, 23}));
  EXPECT_EQ(menu_.MeasureItem(Item(1)), (ItemSize{16, 2}));
  menu_.SetHooked(false);
  // Without the hook an entry and a separator each grow one pixel taller; widths stay.
  EXPECT_EQ(menu_.MeasureItem(Item(0)), (ItemSize{98, 24}));
  EXPECT_EQ(menu_.MeasureItem(Item(1)), (ItemSize{16, 3}));
}

TEST_F(GantrelCoolMenu, ShortcutEndsEightPixelsInsideTheTextRectangle) {
  RecordingPainter p;
  menu_.DrawItem(p, Item(0), 120, 23);
  auto text = p.Of(PaintOp::Text);
  ASSERT_EQ(text.size(), 2u);
  EXPECT_EQ(text[0].text, "Open");
  EXPECT_EQ(text[1].text, "Ctrl+O");
  // The text rectangle ends at 120 − 2 = 118, and the shortcut stops 8 before that, at 110.
  EXPECT_EQ(text[1].rect, (Rect{32, 0, 110, 23}));
  EXPECT_NE(text[1].flags & text::Right, 0u);
  RecordingPainter q;
  menu_.DrawItem(q, Item(2), 120, 23);
  ASSERT_EQ(q.Of(PaintOp::Text).size(), 1u);
  EXPECT_EQ(q.Of(PaintOp::Text)[0].rect, (Rect{32, 0, 118, 23}));
}

TEST_F(GantrelCoolMenu, SelectionCheckAndSeparator) {
  const CoolPalette& pal = CurrentCoolPalette();
  // m is 0 with the hook and 1 without it; unhooked, the extra pixel of height stays outside the
  // selection.
  for (int m : {0, 1}) {
    menu_.SetHooked(m == 0);
    MenuItemState s = Item(2);
    s.selected = true;
    s.checked = true;
    RecordingPainter p;
    int w = 120, h = 23;
    menu_.DrawItem(p, s, w, h);
    auto frames = p.Of(PaintOp::Frame);
    auto fills = p.Of(PaintOp::Fill);
    ASSERT_EQ(frames.size(), 2u);
    // Hooked, the frame is 118 × 22 and the fill inside it 116 × 20; unhooked, both lose one pixel
    // of height.
    EXPECT_EQ(frames[0].rect, Rect::FromSize(1, 1, w - 2, h - m - 1));
    EXPECT_EQ(frames[0].colour, pal.highlight);
    EXPECT_EQ(fills[2].rect, Rect::FromSize(2, 2, w - 4, h - m - 3));
    EXPECT_EQ(fills[2].colour, pal.hotFill);
    EXPECT_EQ(fills[3].colour, pal.pressedFill);  // the check box of a selected item
    // No image of its own: the check image, 0.
    auto images = p.Of(PaintOp::Image);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].image, 0);
    EXPECT_EQ(images[0].points[0], (Point{4, 4}));
  }
  RecordingPainter sep;
  menu_.DrawItem(sep, Item(1), 120, 2);
  ASSERT_EQ(sep.Of(PaintOp::Line).size(), 1u);
  EXPECT_EQ(sep.Of(PaintOp::Line)[0].points, (std::vector<Point>{{32, 1}, {119, 1}}));
  EXPECT_TRUE(sep.Of(PaintOp::Text).empty());
}

TEST_F(GantrelCoolMenu, PopupAtTheAnnouncedPlaceOpensTowardsTheBar) {
  menu_.AnnouncePopup(100, 50, 40);
  // Borders of 3 a side: the popup becomes 4 wider and 3 taller than its items.
  EXPECT_EQ(menu_.PopupRect({100, 50, 206, 156}, 6, 6), (Rect{100, 50, 204, 153}));
  // x = 300 isn't the announced 100, so the popup keeps its 104 × 103 size but starts one pixel
  // further right.
  EXPECT_EQ(menu_.PopupRect({300, 50, 406, 156}, 6, 6), (Rect{301, 50, 405, 153}));
  RecordingPainter p;
  menu_.DrawPopupFrame(p, {100, 50}, 104, 103);
  ASSERT_EQ(p.ops.size(), 2u);
  EXPECT_EQ(p.ops[0].rect, (Rect{0, 0, 104, 103}));
  // The announced width of 40 gives a one-pixel strip from 1 to 39, painted over the top border
  // after the frame.
  EXPECT_EQ(p.ops[1].rect, (Rect{1, 0, 39, 1}));
  EXPECT_EQ(p.ops[1].colour, CurrentCoolPalette().lightFace);
  RecordingPainter q;
  // One pixel off the announced place is no match, so only the border is drawn.
  menu_.DrawPopupFrame(q, {101, 50}, 104, 103);
  EXPECT_EQ(q.ops.size(), 1u);
}

}  // namespace
