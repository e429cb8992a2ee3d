// The bars' palette, item layout, fixed size, mouse and key handling, tooltips and status
// prompts, command updates and item drawing, with fixed text metrics (6 pixels a character, 13
// high).
#include "commands/CommandTable.h"
#include "commands/CommandTableTexts.h"
#include "frame/CoolBar.h"
#include "frame/Dispatcher.h"
#include "frame/RecordingPainter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace {

using namespace gantrel;

// A palette whose entries are easy to tell apart.
SystemColours TestColours() {
  SystemColours s;
  s.face = {200, 200, 200};
  s.highlight = {0, 0, 255};
  s.gray = {128, 128, 128};
  s.menuText = {1, 2, 3};
  s.window = {255, 255, 255};
  s.shadow = {64, 64, 64};
  s.menu = {240, 240, 240};
  return s;
}

class Owner : public MessageTarget {
 public:
  std::vector<Message> got;
  intptr_t HandleMessage(const Message& m) override {
    got.push_back(m);
    return 0;
  }
};

class Main : public MainWindowAccess {
 public:
  bool exists = true;
  int width = 800;
  std::vector<std::pair<std::string, uint32_t>> notifies;
  bool Exists() override { return exists; }
  int Width() override { return width; }
  int ClientWidth() override { return width - 8; }
  uint32_t WindowId() override { return 1; }
  void SetUserNotify(const std::string& text, uint32_t message) override { notifies.push_back({text, message}); }
};

class GantrelCoolBar : public ::testing::Test {
 protected:
  void SetUp() override {
    SetCurrentSystemColours(TestColours());
    bar_ = std::make_unique<CoolBar>(metrics_);
    dispatcher_.Register(1, &owner_);
    bar_->SetOwner(&dispatcher_, 1);
    bar_->SetMainWindow(&main_);
  }
  void TearDown() override { SetCurrentSystemColours(DefaultSystemColours()); }
  // Items (25, 7, spring, 25) in a bar `width` wide.
  void SpringBar(int width) {
    bar_->AddItem(10);
    bar_->AddItem(0);
    bar_->AddItem(CCoolBarItem::kSpring);
    bar_->AddItem(11);
    bar_->SetClientRect({0, 0, width, 30});
  }
  std::vector<uint32_t> Commands() {
    dispatcher_.RunPending();
    std::vector<uint32_t> ids;
    for (const Message& m : owner_.got)
      if (m.message == WM_COMMAND) ids.push_back(static_cast<uint32_t>(m.wParam));
    owner_.got.clear();
    return ids;
  }

  FakeTextMetrics metrics_;
  Dispatcher dispatcher_;
  Owner owner_;
  Main main_;
  std::unique_ptr<CoolBar> bar_;
};

TEST_F(GantrelCoolBar, PaletteBlendsTheSystemColours) {
  EXPECT_EQ(Blend({0, 0, 0}, {255, 255, 255}, 128), (Colour{128, 128, 128}));
  EXPECT_EQ(Blend({10, 20, 30}, {90, 80, 70}, 0), (Colour{10, 20, 30}));
  EXPECT_EQ(Blend({10, 20, 30}, {90, 80, 70}, 255), (Colour{90, 80, 70}));
  const CoolPalette& p = CurrentCoolPalette();
  EXPECT_EQ(p.face, (Colour{200, 200, 200}));
  EXPECT_EQ(p.menuTextActive, p.menuText);
  // 200 × 40 / 255 + 215 × 255 / 255 = 31 + 215
  EXPECT_EQ(p.lightFace, (Colour{246, 246, 246}));
  EXPECT_EQ(p.gutter, (Colour{208, 208, 208}));
  EXPECT_EQ(p.hotFill, (Colour{178, 178, 255}));
  EXPECT_EQ(p.checkedFill, (Colour{200, 200, 255}));
  EXPECT_EQ(p.pressedFill, (Colour{127, 127, 255}));
  // 255 × 55 / 255 + 200 × 64 / 255 = 55 + 50
  EXPECT_EQ(p.imageShadow, (Colour{50, 50, 105}));
}

TEST_F(GantrelCoolBar, SpringRightAlignsWhenThereIsRoom) {
  SpringBar(300);
  std::vector<Rect> r = bar_->LayoutItems(bar_->ClientRect());
  EXPECT_EQ(r[0], (Rect{5, 1, 30, 20}));
  EXPECT_EQ(r[1], (Rect{30, 1, 37, 20}));
  EXPECT_EQ(r[3], (Rect{270, 1, 295, 20}));  // ends 5 pixels from the right edge
  bar_->SetClientRect({0, 0, 60, 30});
  EXPECT_EQ(bar_->GetItemRect(3), (Rect{37, 1, 62, 20}));  // too narrow: after the separator

  bar_->GetItem(1)->SetVisible(false);
  bar_->SetGripper(true);
  r = bar_->LayoutItems({0, 0, 60, 30});
  EXPECT_EQ(r[0], (Rect{9, 1, 34, 20}));  // the gripper takes 4
  EXPECT_EQ(r[3].left, 34);               // the hidden separator takes no room
}

TEST_F(GantrelCoolBar, HitTestFindsVisibleButtons) {
  SpringBar(300);
  EXPECT_EQ(bar_->HitTest({6, 5}), 0);
  EXPECT_EQ(bar_->HitTest({32, 5}), -1);
  EXPECT_EQ(bar_->HitTest({32, 5}, true), 1);
  Rect r;
  EXPECT_EQ(bar_->HitTest({294, 19}, false, &r), 3);
  EXPECT_EQ(r, (Rect{270, 1, 295, 20}));
  EXPECT_EQ(bar_->HitTest({100, 5}), -1);
}

TEST_F(GantrelCoolBar, FixedLayout) {
  bar_->SetGripper(true);
  bar_->AddItem(10);
  bar_->AddItem(11);
  bar_->AddItem(12).SetVisible(false);
  EXPECT_EQ(bar_->CalcFixedLayout(false), (BarSize{69, 30}));
  bar_->SetGripper(false);
  bar_->SetHeight(-1, false);
  EXPECT_EQ(bar_->CalcFixedLayout(false), (BarSize{65, 30}));
  struct Case {
    bool exists;
    int width, expected;
  } cases[] = {{true, 800, 802}, {true, 33, 35}, {true, 32, 32000}, {false, 800, 32000}};
  for (const Case& c : cases) {
    main_.exists = c.exists;
    main_.width = c.width;
    EXPECT_EQ(bar_->CalcFixedLayout(true).width, c.expected) << c.width;
  }
  bar_->SetHeight(24, true);
  main_.exists = true;
  main_.width = 640;
  EXPECT_EQ(bar_->CalcFixedLayout(false), (BarSize{642, 24}));
}

TEST_F(GantrelCoolBar, ItemsThatDoNotFitGoToTheChevronsMenu) {
  // A tool bar of eight 39-pixel buttons and a separator: 19 + 8 x 39 + 7 = 338 in one row.
  bar_->SetGripper(true);
  bar_->SetHeight(43, false);
  for (int id = 10; id < 18; ++id) {
    if (id == 14) bar_->AddItem(0);
    bar_->AddItem(id, 39, 37);
  }
  std::vector<int> held;
  Rect chevronGiven;
  bar_->SetOverflowHandler([&](const std::vector<int>& items, const Rect& chevron) {
    held = items;
    chevronGiven = chevron;
  });
  EXPECT_EQ(bar_->CalcFixedLayout(false), (BarSize{338, 43}));
  bar_->SetAvailableWidth(400);  // room enough: every item in the row, no chevron
  EXPECT_EQ(bar_->CalcFixedLayout(false), (BarSize{338, 43}));
  bar_->SetClientRect({0, 0, 338, 43});
  EXPECT_TRUE(bar_->ChevronRect(bar_->ClientRect()).IsEmpty());
  EXPECT_TRUE(bar_->OverflowItems(bar_->ClientRect()).empty());

  struct Case {
    int width;
    size_t held;
  } cases[] = {{200, 4}, {120, 6}, {60, 8}};
  for (const Case& c : cases) {
    bar_->SetAvailableWidth(c.width);
    EXPECT_EQ(bar_->CalcFixedLayout(false), (BarSize{c.width, 43})) << c.width;  // never higher
    bar_->SetClientRect({0, 0, c.width, 43});
    const Rect chevron = bar_->ChevronRect(bar_->ClientRect());
    EXPECT_EQ(chevron, (Rect{c.width - 5 - CoolBar::kChevronWidth, 1, c.width - 5, 42})) << c.width;
    // Every button is either placed left of the chevron or held by it, in order.
    const std::vector<Rect> rects = bar_->LayoutItems(bar_->ClientRect());
    const std::vector<int> overflow = bar_->OverflowItems(bar_->ClientRect());
    EXPECT_EQ(overflow.size(), c.held) << c.width;
    for (int i = 0; i < bar_->GetItemCount(); ++i) {
      const Rect r = rects[static_cast<size_t>(i)];
      const bool isHeld = std::find(overflow.begin(), overflow.end(), i) != overflow.end();
      if (bar_->GetItem(i)->IsSeparator()) continue;
      EXPECT_NE(isHeld, !r.IsEmpty() && r.left >= 9 && r.right <= chevron.left) << c.width << " item " << i;
    }
    // A press on the chevron hands its buttons to the menu; no item becomes pressed.
    held.clear();
    EXPECT_EQ(bar_->OnLButtonDown({chevron.left + 2, 20}), MouseUse::Used);
    EXPECT_EQ(held, overflow);
    EXPECT_EQ(chevronGiven, chevron);
    EXPECT_EQ(bar_->PressedItem(), -1);
  }
  // The menu's choice sends the button's command, as a click on it does; a disabled one nothing.
  bar_->SendCommand(8);
  bar_->GetItem(7)->Enable(false);
  bar_->SendCommand(7);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{17}));

  bar_->SetAvailableWidth(0);
  EXPECT_EQ(bar_->CalcFixedLayout(false), (BarSize{338, 43}));
  bar_->SetClientRect({0, 0, 200, 43});
  EXPECT_TRUE(bar_->ChevronRect(bar_->ClientRect()).IsEmpty());
}

TEST_F(GantrelCoolBar, SetTextSizesTheItem) {
  CCoolBarItem& plain = bar_->AddItem(10);
  CCoolBarItem& imaged = bar_->AddItem(11, 0, 0, 4);
  plain.SetText("Open");
  imaged.SetText("Open");
  EXPECT_EQ(plain.Width(), 24 + 9);
  EXPECT_EQ(imaged.Width(), 24 + 9 + 29);
  EXPECT_TRUE(plain.IsChanged());
  plain.SetChanged(false);
  plain.SetText("Open");
  EXPECT_FALSE(plain.IsChanged());
  bar_->SetBoldText(true);
  plain.SetText("Save");
  EXPECT_EQ(plain.Width(), 28 + 9);
}

class States : public CommandStates {
 public:
  std::map<int, std::pair<bool, int>> rules;  // id → (enabled, check)
  std::vector<int> asked;
  bool UpdateCommand(int id, CommandUI& ui) override {
    asked.push_back(id);
    auto it = rules.find(id);
    if (it == rules.end()) return false;
    ui.Enable(it->second.first);
    ui.SetCheck(it->second.second);
    return true;
  }
};

TEST_F(GantrelCoolBar, UpdateCmdUIDisablesUnhandledAndRelaysOutOnChange) {
  int relayouts = 0;
  bar_->SetRelayoutHandler([&] { ++relayouts; });
  bar_->AddItem(10);
  bar_->AddItem(0);
  bar_->AddItem(11);
  bar_->CalcFixedLayout(false);
  States states;
  states.rules[10] = {true, 1};
  EXPECT_TRUE(bar_->OnUpdateCmdUI(states));
  EXPECT_EQ(states.asked, (std::vector<int>{10, 11}));  // never the separator
  EXPECT_TRUE(bar_->GetItem(0)->IsChecked());
  EXPECT_FALSE(bar_->GetItem(2)->IsEnabled());
  EXPECT_TRUE(bar_->GetItem(2)->IsChanged());
  // The size did not change, so the frame is not asked to lay out again.
  EXPECT_EQ(relayouts, 0);
  // Nothing changed: nothing to repaint.
  EXPECT_FALSE(bar_->OnUpdateCmdUI(states));
  // A wider item alone waits for the next change an update makes.
  bar_->GetItem(0)->SetText("Wide text");
  bar_->OnUpdateCmdUI(states);
  EXPECT_EQ(relayouts, 0);
  states.rules[11] = {true, 0};
  EXPECT_TRUE(bar_->OnUpdateCmdUI(states));
  EXPECT_EQ(relayouts, 1);
  EXPECT_TRUE(bar_->GetItem(2)->IsEnabled());
  EXPECT_FALSE(bar_->GetItem(0)->IsChanged());
}

TEST_F(GantrelCoolBar, ClicksSendTheirCommandOnlyWhenPressAndReleaseMeet) {
  SpringBar(300);
  Point a{10, 5}, b{280, 5};
  // Press on one, release on the other: nothing.
  bar_->OnMouseMove(a, false);
  EXPECT_EQ(bar_->OnLButtonDown(a), MouseUse::Used);
  EXPECT_EQ(bar_->PressedItem(), 0);
  bar_->OnMouseMove(b, true);
  bar_->OnMouseMove(b, true);
  EXPECT_EQ(bar_->HotItem(), 3);
  EXPECT_EQ(bar_->PressedItem(), -1);
  bar_->OnLButtonUp(b);
  EXPECT_TRUE(Commands().empty());
  // Press and release on one: one command.
  bar_->OnMouseMove(a, false);
  bar_->OnLButtonDown(a);
  bar_->OnLButtonUp(a);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{10}));
  EXPECT_EQ(bar_->HotItem(), -1);
  // Leaving and coming back with the button held still counts.
  bar_->OnMouseMove(a, false);
  bar_->OnLButtonDown(a);
  bar_->OnMouseMove({100, 5}, true);
  bar_->OnMouseMove(a, true);
  bar_->OnLButtonUp(a);
  EXPECT_EQ(Commands(), (std::vector<uint32_t>{10}));
  // A right click clears hot and pressed.
  bar_->OnMouseMove(a, false);
  bar_->OnLButtonDown(a);
  EXPECT_TRUE(bar_->OnRButtonDown());
  EXPECT_EQ(bar_->HotItem(), -1);
  EXPECT_EQ(bar_->PressedItem(), -1);
  bar_->OnLButtonUp(a);
  EXPECT_TRUE(Commands().empty());
}

TEST_F(GantrelCoolBar, DisabledItemSendsNothingAndUnusedClicksAreForwarded) {
  SpringBar(300);
  bar_->GetItem(0)->Enable(false);
  bar_->OnMouseMove({10, 5}, false);
  EXPECT_EQ(bar_->OnLButtonDown({10, 5}), MouseUse::Default);
  EXPECT_EQ(bar_->OnLButtonUp({10, 5}), MouseUse::Default);
  EXPECT_TRUE(Commands().empty());
  bar_->SetForwardMouse(true);
  EXPECT_EQ(bar_->OnLButtonDown({100, 5}), MouseUse::Forward);
}

TEST_F(GantrelCoolBar, EnterAndEscapeGoToTheOwner) {
  bar_->SetControlId(0xE81B);
  EXPECT_TRUE(bar_->OnKeyDown(key::Return));
  EXPECT_TRUE(bar_->OnKeyDown(key::Escape));
  EXPECT_FALSE(bar_->OnKeyDown('A'));
  dispatcher_.RunPending();
  ASSERT_EQ(owner_.got.size(), 2u);
  EXPECT_EQ(owner_.got[0].wParam, MakeCommandParam(0xE81B));
  EXPECT_EQ(owner_.got[1].wParam, MakeCommandParam(0xE81B, 5));
}

class Texts : public CommandTexts {
 public:
  std::string CommandTooltip(int id) override { return id == 11 ? "Save the asset" : ""; }
  std::string CommandPrompt(int) override { return ""; }
};

TEST_F(GantrelCoolBar, TooltipIsTheItemsElseTheCommands) {
  Texts texts;
  bar_->SetCommandTexts(&texts);
  SpringBar(300);
  bar_->GetItem(0)->SetTooltip("Open a package");
  int id = 0;
  EXPECT_EQ(bar_->ToolTipAt({10, 5}, &id), "Open a package");
  EXPECT_EQ(id, 10);
  EXPECT_EQ(bar_->ToolTipAt({280, 5}), "Save the asset");
  EXPECT_EQ(bar_->ToolTipAt({100, 5}), "");
}

// The program's tool bar over the string table: a button's tip and, as the pointer comes onto a
// button, its command's prompt once; off the buttons an empty prompt gives the status bar back.
TEST_F(GantrelCoolBar, ToolBarTipsAndPromptsFollowThePointer) {
  std::vector<std::string> prompts;
  bar_->SetPromptHandler([&](const std::string& prompt) { prompts.push_back(prompt); });
  bar_->AddButtons(ToolBarButtons(kMainToolBar), 39, 37);
  bar_->SetClientRect({0, 0, 600, 43});
  const std::vector<Rect> rects = bar_->LayoutItems(bar_->ClientRect());
  const auto centre = [&](int index) {
    const Rect& r = rects[static_cast<size_t>(index)];
    return Point{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  };
  // A bar without its commands' texts has neither.
  bar_->OnMouseMove(centre(0), false);
  EXPECT_EQ(bar_->ToolTipAt(centre(0)), "");
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(bar_->ItemPrompt(11), "");
  bar_->OnMouseMove({-1, -1}, false);

  bar_->SetCommandTexts(&CommandTableTexts::Instance());
  int id = 0;
  Rect tipRect;
  EXPECT_EQ(bar_->ToolTipAt(centre(0), &id, &tipRect), "New");
  EXPECT_EQ(id, 32778);
  EXPECT_EQ(tipRect, rects[0]);
  EXPECT_EQ(bar_->ToolTipAt(centre(4)), "Delete");
  EXPECT_EQ(bar_->ToolTipAt(centre(6)), "");  // a separator
  EXPECT_EQ(bar_->ItemPrompt(11), "View Help");  // as the chevron's menu shows it

  struct Step {
    Point at;
    std::vector<std::string> prompts;
  } steps[] = {
      {centre(0), {"Create new content"}},
      {{centre(0).x + 3, centre(0).y}, {}},  // still on New
      {centre(1), {"Clone the selected item, making an exact copy."}},
      {centre(6), {""}},  // the separator after Refresh
      {centre(5), {"Refresh Asset List"}},
      {{-1, -1}, {""}},  // out of the bar
      {{-1, -1}, {}},
  };
  for (const Step& s : steps) {
    prompts.clear();
    bar_->OnMouseMove(s.at, false);
    EXPECT_EQ(prompts, s.prompts) << s.at.x;
  }
}

TEST_F(GantrelCoolBar, DrawItemStates) {
  const CoolPalette& pal = CurrentCoolPalette();
  CCoolBarItem& sep = bar_->AddItem(0);
  CCoolBarItem& button = bar_->AddItem(10, 0, 0, 3);
  button.SetText("Go");
  const Rect cell{10, 1, 77, 20};

  RecordingPainter p;
  bar_->DrawItem(p, sep, {10, 1, 17, 20}, false, false, false, false, false);
  auto lines = p.Of(PaintOp::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points, (std::vector<Point>{{13, 1}, {13, 19}}));
  EXPECT_EQ(lines[0].colour, pal.gray);

  struct Case {
    const char* name;
    bool pressed, hot, menuStyle, checked;
    Colour frame, fill;
    int images;  // hot differing from pressed: shadow and image
  } cases[] = {
      {"hot", false, true, false, false, pal.highlight, pal.hotFill, 2},
      {"pressed", true, true, false, false, pal.highlight, pal.pressedFill, 1},
      {"pressed menu", true, true, true, false, pal.gray, pal.lightFace, 1},
      {"checked", false, false, false, true, pal.highlight, pal.checkedFill, 1},
      {"checked hot", false, true, false, true, pal.highlight, pal.pressedFill, 2},
  };
  for (const Case& c : cases) {
    button.SetCheck(c.checked ? 1 : 0);
    RecordingPainter q;
    bar_->DrawItem(q, button, cell, c.pressed, c.hot, c.menuStyle, false, false);
    auto frames = q.Of(PaintOp::Frame);
    auto fills = q.Of(PaintOp::Fill);
    ASSERT_EQ(frames.size(), 2u) << c.name;
    EXPECT_EQ(frames[1].rect, (Rect{11, 2, 76, 19})) << c.name;
    EXPECT_EQ(frames[1].colour, c.frame) << c.name;
    EXPECT_EQ(fills.back().rect, (Rect{12, 3, 75, 18})) << c.name;
    EXPECT_EQ(fills.back().colour, c.fill) << c.name;
    auto text = q.Of(PaintOp::Text);
    ASSERT_EQ(text.size(), 1u) << c.name;
    EXPECT_EQ(text[0].rect.left, 12 + 20 + 2) << c.name;  // after the image's 20 pixels
    EXPECT_EQ(text[0].background, c.fill) << c.name;
    EXPECT_EQ(q.Of(PaintOp::Image).size(), static_cast<size_t>(c.images)) << c.name;
  }

  // Disabled: flat, gray text, image blended with gray.
  button.SetCheck(0);
  button.Enable(false);
  RecordingPainter d;
  bar_->DrawItem(d, button, cell, false, true, false, false, false);
  EXPECT_EQ(d.Of(PaintOp::Frame).back().colour, pal.face);
  EXPECT_EQ(d.Of(PaintOp::Fill).back().colour, pal.face);
  EXPECT_EQ(d.Of(PaintOp::Text)[0].colour, pal.gray);
  auto images = d.Of(PaintOp::Image);
  ASSERT_EQ(images.size(), 1u);
  EXPECT_EQ(images[0].effect, ImageEffect::Blend);
  EXPECT_EQ(images[0].percent, 50);

  // A child control's cell: the rectangle left for it is inside the face frame.
  button.Enable(true);
  RecordingPainter c;
  Rect child = bar_->DrawItem(c, button, cell, false, false, false, false, true);
  EXPECT_EQ(child, (Rect{11, 1, 76, 20}));
}

}  // namespace
