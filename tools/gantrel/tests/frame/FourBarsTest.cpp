// The menu bar's buttons, popup tracking and entry prompts, the speed graph's samples, scale and curve, and
// the notification bar's colours and click.
#include "commands/CommandAccess.h"
#include "frame/CoolMenuBar.h"
#include "frame/Dispatcher.h"
#include "frame/Menu.h"
#include "frame/NetworkSpeedGraph.h"
#include "frame/RecordingPainter.h"
#include "frame/UserNotifyBand.h"

#include <gtest/gtest.h>

#include <deque>

namespace {

using namespace gantrel;

constexpr uint32_t kOwner = 1, kBar = 2;

class Window : public MessageTarget {
 public:
  std::function<intptr_t(const Message&)> handler;
  std::vector<Message> got;
  intptr_t HandleMessage(const Message& m) override {
    got.push_back(m);
    return handler ? handler(m) : 0;
  }
};

class GantrelMenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    Menu& file = menu_.AppendSubmenu("&File");
    file.Append(100, "Open");
    Menu& edit = menu_.AppendSubmenu("&Edit");
    edit.Append(200, "Copy");
    menu_.AppendSubmenu("&View").Append(300, "Details");
    bar_.SetOwner(&dispatcher_, kOwner);
    bar_.SetWindowId(kBar);
    dispatcher_.Register(kOwner, &owner_);
    dispatcher_.Register(kBar, &barWindow_);
    barWindow_.handler = [this](const Message& m) {
      if (m.message == WM_TIMER) bar_.OnTimer(static_cast<uint32_t>(m.wParam));
      return 0;
    };
    bar_.SetCancelMenu([this] { ++cancels_; });
    bar_.SetPopupRunner([this](Menu& submenu, const Rect& exclusion) {
      opened_.push_back(submenu.Number());
      exclusions_.push_back(exclusion);
      if (script_.empty()) return 0;
      auto step = script_.front();
      script_.pop_front();
      return step();
    });
    bar_.SetMenu(&menu_);
    bar_.SetClientRect({0, 0, 600, 26});
  }
  uint32_t Number(int position) { return menu_.Submenu(position)->Number(); }
  std::vector<uint32_t> OwnerCommands() {
    std::vector<uint32_t> ids;
    for (const Message& m : owner_.got)
      if (m.message == WM_COMMAND) ids.push_back(static_cast<uint32_t>(m.wParam));
    return ids;
  }
  Point Centre(int index) {
    Rect r = bar_.GetItemRect(index);
    return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }

  FakeTextMetrics metrics_;
  Dispatcher dispatcher_;
  Window owner_, barWindow_;
  Menu menu_;
  CoolMenuBar bar_{metrics_};
  std::deque<std::function<int()>> script_;
  std::vector<uint32_t> opened_;
  std::vector<Rect> exclusions_;
  int cancels_ = 0;
};

TEST_F(GantrelMenuBar, ButtonsFromTheMenuAndMnemonics) {
  ASSERT_EQ(bar_.GetItemCount(), 3);
  EXPECT_EQ(bar_.GetItem(0)->Id(), 1);
  EXPECT_EQ(bar_.GetItem(1)->Id(), 2);
  EXPECT_EQ(bar_.GetItem(0)->Text(), " File ");
  EXPECT_EQ(bar_.GetItem(1)->Text(), " Edit ");
  EXPECT_EQ(bar_.GetItem(1)->Height(), 24);
  EXPECT_EQ(bar_.GetItem(1)->Width(), 6 * 6 + 9);
  EXPECT_TRUE(bar_.IsMenuStyle());
  EXPECT_TRUE(bar_.HasGripper());
  EXPECT_TRUE(bar_.IsFullWidth());

  const struct {
    char ch;
    int item;
  } mnemonics[] = {{'f', 0}, {'F', 0}, {'e', 1}, {'E', 1}, {'v', 2}, {'x', -1}, {'\0', -1}};
  for (const auto& m : mnemonics) {
    EXPECT_EQ(bar_.FindMnemonic(m.ch), m.item) << int(m.ch);
    EXPECT_EQ(bar_.HasMnemonic(m.ch), m.item >= 0) << int(m.ch);
  }
  EXPECT_EQ(bar_.PendingItem(), -1) << "finding opens nothing";
  EXPECT_FALSE(bar_.OpenByMnemonic('x'));
  EXPECT_TRUE(bar_.OpenByMnemonic('e'));
  EXPECT_EQ(bar_.PendingItem(), 1);
  EXPECT_TRUE(opened_.empty());  // opens on timer 5
  ASSERT_EQ(barWindow_.got.size(), 0u);
  dispatcher_.RunPending();
  ASSERT_EQ(barWindow_.got.size(), 1u);
  EXPECT_EQ(barWindow_.got[0].wParam, CoolMenuBar::kPendingTimer);
  EXPECT_EQ(opened_, (std::vector<uint32_t>{Number(1)}));
  // Exclusion: the button shrunk by 1 left and right, 2 top and bottom.
  Rect r = bar_.GetItemRect(1);
  EXPECT_EQ(exclusions_[0], (Rect{r.left + 1, r.top + 2, r.right - 1, r.bottom - 2}));
}

TEST_F(GantrelMenuBar, ArrowsWrapAndMovingOntoAnotherItemSwitches) {
  script_.push_back([this] {
    EXPECT_TRUE(bar_.FilterKey(key::Right));  // from the last: the first
    return 0;
  });
  script_.push_back([this] {
    EXPECT_TRUE(bar_.FilterKey(key::Left));  // from the first: the last
    return 0;
  });
  script_.push_back([this] {
    EXPECT_FALSE(bar_.FilterMouseMove(Centre(2)));  // over its own button: nothing
    EXPECT_TRUE(bar_.FilterMouseMove(Centre(1)));
    EXPECT_FALSE(bar_.FilterMouseMove(Centre(1)));  // the same place again
    return 0;
  });
  script_.push_back([] { return 200; });
  bar_.SetHotItem(2);
  bar_.OpenPopup();
  while (dispatcher_.RunPending() > 0) {
  }
  EXPECT_EQ(opened_, (std::vector<uint32_t>{Number(2), Number(0), Number(2), Number(1)}));
  EXPECT_EQ(cancels_, 3);
  // The command chosen reaches the owner once the popup has closed.
  EXPECT_EQ(OwnerCommands(), (std::vector<uint32_t>{200}));
  EXPECT_EQ(bar_.PressedItem(), -1);
}

TEST_F(GantrelMenuBar, ClicksWhileAPopupIsOpen) {
  script_.push_back([this] {
    EXPECT_FALSE(bar_.FilterLButtonDown(Centre(0), true));  // on the popup itself
    EXPECT_FALSE(bar_.FilterLButtonDown(Centre(1), false));  // another button: its own click
    EXPECT_TRUE(bar_.FilterLButtonDown(Centre(0), false));  // its own button closes it
    EXPECT_EQ(bar_.PressedItem(), -1);
    return 0;
  });
  bar_.SetHotItem(0);
  bar_.OpenPopup();
  dispatcher_.RunPending();
  EXPECT_EQ(opened_.size(), 1u);  // closed for good
  EXPECT_EQ(cancels_, 1);

  script_.push_back([this] {
    EXPECT_TRUE(bar_.FilterLButtonDown({590, 10}, false));  // outside every item
    EXPECT_EQ(bar_.HotItem(), -1);
    return 0;
  });
  bar_.SetHotItem(0);
  bar_.OpenPopup();
  EXPECT_EQ(cancels_, 2);
  EXPECT_TRUE(OwnerCommands().empty());

  script_.push_back([this] {
    EXPECT_TRUE(bar_.FilterKey(key::Escape));
    EXPECT_FALSE(bar_.FilterKey('Q'));
    return 0;
  });
  bar_.SetHotItem(1);
  bar_.OpenPopup();
  EXPECT_EQ(bar_.HotItem(), -1);
}

TEST_F(GantrelMenuBar, PopupLeavesOutTheWindowListAndTheSeparatorBeforeIt) {
  Menu& window = menu_.AppendSubmenu("&Window");
  window.Append(400, "Cascade");
  window.AppendSeparator();
  window.Append(0xFF00, "1 Assets");
  window.Append(0xFF01, "2 Results");
  bar_.SetMenu(&menu_);
  bar_.SetHotItem(3);
  bar_.OpenPopup();
  ASSERT_EQ(window.Count(), 1);
  EXPECT_EQ(window.Items()[0].id, 400);
  // An item without a submenu clears hot and pressed and opens nothing.
  menu_.Append(500, "&Help");
  bar_.SetMenu(&menu_);
  bar_.SetHotItem(4);
  bar_.OpenPopup();
  EXPECT_EQ(opened_.size(), 1u);
  EXPECT_EQ(bar_.HotItem(), -1);
}

class Prompts : public CommandTexts {
 public:
  std::string CommandTooltip(int) override { return ""; }
  std::string CommandPrompt(int id) override {
    switch (id) {
      case 100: return "Open a file";
      case 200: return "Copy the selection";
      case 0xFF00: return "a window's prompt";
      default: return "";
    }
  }
};

// The highlighted entry's prompt goes to the status bar once per change; an entry without one,
// a submenu's entry and the window list give the status line back, and so does the popup's
// closing. Without its entries' texts the bar gives no prompts, nor for its own buttons.
TEST_F(GantrelMenuBar, HighlightedEntriesGiveTheirPromptsUntilThePopupCloses) {
  std::vector<std::string> shown;
  bar_.SetPromptHandler([&](const std::string& prompt) { shown.push_back(prompt); });
  bar_.OnMouseMove(Centre(0), false);
  script_.push_back([this] {
    bar_.OnEntryHighlighted(100);
    return 0;
  });
  bar_.SetHotItem(0);
  bar_.OpenPopup();
  EXPECT_TRUE(shown.empty());

  Prompts prompts;
  bar_.SetEntryTexts(&prompts);
  struct Step {
    int id;
    std::vector<std::string> shown;
  } steps[] = {
      {100, {"Open a file"}},
      {100, {}},
      {200, {"Copy the selection"}},
      {300, {""}},  // no prompt: the status line
      {0, {}},      // a submenu's entry: still the status line
      {0xFF00, {}},  // the window list
      {200, {"Copy the selection"}},
  };
  script_.push_back([&] {
    for (const Step& s : steps) {
      shown.clear();
      bar_.OnEntryHighlighted(s.id);
      EXPECT_EQ(shown, s.shown) << s.id;
    }
    shown.clear();
    return 0;
  });
  bar_.SetHotItem(1);
  bar_.OpenPopup();
  EXPECT_EQ(shown, (std::vector<std::string>{""}));
  // Closed on an entry without a prompt: the status line is there already.
  script_.push_back([&] {
    bar_.OnEntryHighlighted(300);
    return 0;
  });
  shown.clear();
  bar_.SetHotItem(0);
  bar_.OpenPopup();
  EXPECT_TRUE(shown.empty());
}

TEST(GantrelSpeedGraph, SamplesAverageAndShift) {
  NetworkSpeedGraph g;
  EXPECT_EQ(g.Sample(0), -1.0);
  g.Shift();
  EXPECT_EQ(g.Sample(0), 0.0);  // a slot never filled moves in as 0
  EXPECT_EQ(g.Sample(59), 0.0);
  g.AddSample(10);
  g.AddSample(20);
  EXPECT_EQ(g.Sample(59), 12.5);
  g.Shift();
  EXPECT_EQ(g.Sample(58), 12.5);
  EXPECT_EQ(g.Sample(59), 0.0);
  // The first sample into a slot never filled is not pulled down by its marker.
  NetworkSpeedGraph fresh;
  fresh.AddSample(8);
  EXPECT_EQ(fresh.Sample(59), 4.0);
}

TEST(GantrelSpeedGraph, ScaleGrowsAtOnceAndShrinksBelowAThird) {
  NetworkSpeedGraph g;
  const double rising[] = {0, 3, 6, 10};
  const double scales[] = {0, 6, 6, 20};
  for (int i = 0; i < 4; ++i) {
    g.AddSample(2 * rising[i]);  // averaged with the new slot's 0
    g.Shift();
    g.UpdateScale();
    EXPECT_EQ(g.Scale(), scales[i]) << i;
  }
  // The current sample is left out of the scale.
  g.AddSample(1000);
  g.UpdateScale();
  EXPECT_EQ(g.Scale(), 20.0);
  g.SetScale(30);
  g.UpdateScale();
  EXPECT_EQ(g.Scale(), 30.0);  // 10 is a third of 30: kept
  g.SetScale(31);
  g.UpdateScale();
  EXPECT_EQ(g.Scale(), 20.0);
}

TEST(GantrelSpeedGraph, CurveStaysInsideTheGraph) {
  NetworkSpeedGraph g;
  const int height = 39, h = 36;
  // Scale 0 and slots never filled: the bottom line.
  for (Point p : g.Curve(height)) EXPECT_EQ(p.y, h);
  g.Shift();
  g.AddSample(10);  // current 5
  g.Shift();
  g.AddSample(200);  // current 100, above the scale
  g.UpdateScale();   // from the 59 before it: 2 × 5
  EXPECT_EQ(g.Scale(), 10.0);
  std::vector<Point> c = g.Curve(height);
  ASSERT_EQ(c.size(), 60u);
  EXPECT_EQ(c[58], (Point{232, h - 18}));  // 36 − trunc(36 × 5 / 10)
  EXPECT_EQ(c[59], (Point{236, 0}));       // clamped to the top
  EXPECT_EQ(c[0], (Point{0, h}));
  RecordingPainter p;
  FakeSystemMetrics system;
  g.Paint(p, {0, 0, 256, 43}, system, DefaultSystemColours(), "Network Speed");
  auto text = p.Of(PaintOp::Text);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].font.family, "Arial Black");
  EXPECT_EQ(p.Of(PaintOp::Polygon).size(), 1u);
  for (const PaintOp& op : p.Of(PaintOp::Line))
    for (Point q : op.points) {
      EXPECT_GE(q.x, 10);
      EXPECT_LE(q.x, 250);
      EXPECT_GE(q.y, 2);
      EXPECT_LE(q.y, 2 + height);
    }
}

class FakeMain : public MainWindowAccess {
 public:
  std::vector<std::string> notifies;
  bool Exists() override { return true; }
  int Width() override { return 800; }
  int ClientWidth() override { return 792; }
  uint32_t WindowId() override { return kOwner; }
  void SetUserNotify(const std::string& text, uint32_t) override { notifies.push_back(text); }
};

TEST(GantrelUserNotify, ColoursPaintingAndClick) {
  UserNotifyBand band;
  band.SetColours({1, 2, 3}, {4, 5, 6}, {7, 8, 9});
  EXPECT_EQ(band.Top(), (Colour{1, 2, 3}));
  band.SetColours({0, 0, 0}, {0, 0, 0}, {0, 0, 0});
  EXPECT_EQ(band.Top(), (Colour{255, 0, 0}));
  EXPECT_EQ(band.Bottom(), (Colour{162, 0, 0}));
  EXPECT_EQ(band.TextColour(), (Colour{255, 255, 255}));

  RecordingPainter empty;
  FakeSystemMetrics system;
  FakeTextMetrics metrics;
  band.Paint(empty, {0, 0, 400, 30}, system, metrics, FontSpec{}, false);
  EXPECT_TRUE(empty.ops.empty());
  band.SetText("3 downloads finished", 0);
  RecordingPainter p;
  band.Paint(p, {0, 0, 400, 30}, system, metrics, FontSpec{}, true);
  auto fills = p.Of(PaintOp::Fill);
  ASSERT_GE(fills.size(), 30u);
  EXPECT_EQ(fills[0].colour, (Colour{255, 0, 0}));
  EXPECT_EQ(fills[29].colour, (Colour{162, 0, 0}));
  auto text = p.Of(PaintOp::Text);
  ASSERT_EQ(text.size(), 1u);
  EXPECT_EQ(text[0].rect, (Rect{34, 0, 395, 29}));
  EXPECT_EQ(UserNotifyBand::Width(792, system), 800);

  Dispatcher d;
  FakeMain main;
  Window window;
  d.Register(kOwner, &window);
  EXPECT_TRUE(band.OnClick(&d, &main));  // no message: hidden
  EXPECT_EQ(main.notifies, (std::vector<std::string>{""}));
  band.SetText("Update available", WM_USER + 0x50);
  EXPECT_TRUE(band.OnClick(&d, &main));
  ASSERT_EQ(window.got.size(), 1u);
  EXPECT_EQ(window.got[0].message, WM_USER + 0x50);
  EXPECT_EQ(main.notifies.size(), 1u);
  band.SetText("", 0);
  EXPECT_FALSE(band.OnClick(&d, &main));
}

// A text wider than the band is broken into lines at its spaces, every line fits, nothing is
// lost, and the band grows to hold the lines.
TEST(GantrelUserNotify, ALongTextTakesAsManyLinesAsItNeeds) {
  FakeTextMetrics metrics;  // 6 pixels a letter, 13 a line
  FakeSystemMetrics system;
  const std::string text =
      "Unable to connect to the Haulmark. Your internet settings may need changing, or your connection has been "
      "severed. Click here for options...";
  UserNotifyBand band;
  band.SetText(text, 0);
  const struct {
    int bandWidth;
    size_t lines;
  } cases[] = {{1200, 1}, {640, 2}, {396, 3}, {100, 16}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bandWidth);
    const int room = UserNotifyBand::TextRect(Rect{0, 0, c.bandWidth, 30}, false).Width();
    const std::vector<std::string> lines = band.Lines(metrics, FontSpec{}, room);
    EXPECT_EQ(lines.size(), c.lines);
    std::string joined;
    for (const std::string& line : lines) {
      if (line.find(' ') != std::string::npos) {
        EXPECT_LE(metrics.TextWidth(FontSpec{}, line), room) << line;
      }
      joined += (joined.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(joined, text);
    const int height = band.Height(c.bandWidth, metrics, FontSpec{}, false);
    EXPECT_GE(height, std::max<int>(UserNotifyBand::kHeight, static_cast<int>(c.lines) * 13));
    // Painted at that height, each line is drawn whole inside the band.
    RecordingPainter p;
    band.Paint(p, {0, 0, c.bandWidth, height}, system, metrics, FontSpec{}, false);
    const auto texts = p.Of(PaintOp::Text);
    ASSERT_EQ(texts.size(), c.lines);
    for (const auto& t : texts) EXPECT_TRUE(t.rect.top >= 0 && t.rect.bottom <= height) << t.text;
  }
}

}  // namespace
