// The bars and the program's popups on Qt, offscreen: each bar shows, sizes itself and reacts
// to the mouse; popups get their frame; and one picture of all four bars is written to the
// build folder for a look.
#include "QtTestSupport.h"
#include "frame/CCoolMenu.h"
#include "frame/CCtrlCoolMenuBar.h"
#include "frame/CCtrlCoolNetworkSpeed.h"
#include "frame/CCtrlCoolToolBar.h"
#include "frame/CCtrlCoolUserNotify.h"
#include "frame/Menu.h"
#include "frame/QtAdapters.h"
#include "frame/QtWindowing.h"

#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

namespace {

using namespace gantrel;
using namespace gantrel::qt;
using gantrel_qt_test::Click;
using gantrel_qt_test::PumpUntil;

class Owner : public MessageTarget {
 public:
  std::vector<Message> got;
  uint32_t id = QtWindowing::Instance().NewWindowId();
  Owner() { QtWindowing::Instance().GetDispatcher().Register(id, this); }
  ~Owner() override { QtWindowing::Instance().GetDispatcher().Unregister(id); }
  intptr_t HandleMessage(const Message& m) override {
    got.push_back(m);
    return 0;
  }
  std::vector<uint32_t> Commands() const {
    std::vector<uint32_t> ids;
    for (const Message& m : got)
      if (m.message == WM_COMMAND) ids.push_back(static_cast<uint32_t>(m.wParam & 0xFFFF));
    return ids;
  }
};

class Main : public MainWindowAccess {
 public:
  uint32_t id;
  std::vector<std::string> notifies;
  explicit Main(uint32_t window) : id(window) {}
  bool Exists() override { return true; }
  int Width() override { return 640; }
  int ClientWidth() override { return 632; }
  uint32_t WindowId() override { return id; }
  void SetUserNotify(const std::string& text, uint32_t) override { notifies.push_back(text); }
};

// Whether some pixel of the area is close to the colour (within 40 on each channel).
bool Shows(const QImage& image, const QRect& area, const QColor& colour) {
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) {
      const QColor c = image.pixelColor(x, y);
      if (std::abs(c.red() - colour.red()) <= 40 && std::abs(c.green() - colour.green()) <= 40 &&
          std::abs(c.blue() - colour.blue()) <= 40)
        return true;
    }
  return false;
}

// How many different colours the area holds (a drawn bar holds more than its background).
int Colours(const QImage& image, const QRect& area) {
  std::set<QRgb> seen;
  const QRect inside = area.intersected(image.rect());
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) seen.insert(image.pixel(x, y));
  return static_cast<int>(seen.size());
}

// A strip of three 16-pixel images on the mask colour: a blue square, a red disc, a bar.
QImage TestStrip() {
  QImage strip(48, 16, QImage::Format_RGB32);
  strip.fill(QColor(0, 255, 0));
  QPainter p(&strip);
  p.fillRect(3, 3, 10, 10, QColor(30, 60, 200));
  p.setBrush(QColor(200, 40, 40));
  p.setPen(Qt::NoPen);
  p.drawEllipse(19, 3, 10, 10);
  p.fillRect(35, 6, 10, 4, QColor(20, 20, 20));
  return strip;
}

TEST(GantrelQtBars, CoolBarPostsTheClickedCommand) {
  Owner owner;
  CCtrlCoolBar bar;
  bar.Create(nullptr, 0xE800, owner.id);
  bar.AddItem(10);
  bar.AddItem(11);
  EXPECT_EQ(bar.sizeHint(), QSize(65, 30));
  bar.resize(200, 30);
  bar.show();
  Click(&bar, QPoint(40, 10));
  EXPECT_TRUE(PumpUntil([&] { return !owner.Commands().empty(); }));
  EXPECT_EQ(owner.Commands(), (std::vector<uint32_t>{11}));
}

TEST(GantrelQtBars, ToolBarShowsItsButtonsImages) {
  Owner owner;
  CCtrlCoolToolBar bar;
  bar.Create(nullptr, 0xE801, owner.id);
  ASSERT_TRUE(bar.AddImages(TestStrip(), {10, 0, 11, 12}));
  EXPECT_EQ(bar.Images().Count(), 3);
  EXPECT_EQ(bar.Model().Resources().ImageForCommand(12), 2);
  bar.AddToolBarButtons({10, 0, 11}, 25, 22);
  ASSERT_EQ(bar.GetItemCount(), 3);
  EXPECT_EQ(bar.GetItem(2)->ImageIndex(), 1);
  bar.resize(120, 30);
  QImage shot = bar.grab().toImage();
  // The first button's image (a blue square) sits 2 pixels into its cell.
  EXPECT_EQ(shot.pixelColor(5 + 2 + 2 + 5, 1 + 2 + 2 + 5), QColor(30, 60, 200));
}

TEST(GantrelQtBars, NetworkSpeedDrawsItsGraph) {
  CCtrlCoolNetworkSpeed bar;
  EXPECT_EQ(bar.sizeHint(), QSize(256, 43));
  for (int i = 0; i < 60; ++i) {
    bar.AddSample(i % 10 * 100.0);
    bar.Shift();
  }
  bar.resize(256, 43);
  QImage shot = bar.grab().toImage();
  EXPECT_FALSE(shot.isNull());
  EXPECT_GT(bar.Graph().Scale(), 0.0);
  // Frame of the graph: black at its top-left corner (x = 10, y = edge 2).
  EXPECT_EQ(shot.pixelColor(10, 2), QColor(0, 0, 0));
}

TEST(GantrelQtBars, UserNotifyPaintsAndReactsToAClick) {
  Owner mainWindow;
  Main main(mainWindow.id);
  CCtrlCoolUserNotify bar;
  bar.Model().SetMainWindow(&main);
  EXPECT_EQ(bar.sizeHint(), QSize(632 + 8, 30));
  bar.resize(400, 30);
  bar.show();
  bar.SetText("Update available", 0);
  QImage shot = bar.grab().toImage();
  EXPECT_EQ(shot.pixelColor(200, 0), QColor(255, 0, 0));
  EXPECT_EQ(shot.pixelColor(200, 29), QColor(162, 0, 0));
  Click(&bar, QPoint(200, 15));
  EXPECT_EQ(main.notifies, (std::vector<std::string>{""}));
  bar.SetText("3 downloads finished", WM_USER + 0x50);
  Click(&bar, QPoint(200, 15));
  ASSERT_EQ(mainWindow.got.size(), 1u);
  EXPECT_EQ(mainWindow.got[0].message, WM_USER + 0x50);
}

class GantrelQtPopups : public ::testing::Test {
 protected:
  void SetUp() override {
    CCoolMenu::Install();
    resources_.Create(nullptr, 0xE802, 0);
    resources_.AddImages(TestStrip(), {100, 101, 102});
    CCoolMenu::SetResources(&resources_);
    menu_.Append(100, "Open\tCtrl+O");
    menu_.AppendSeparator();
    menu_.Append(101, "Save").checked = true;
    menu_.Append(103, "Checked without image").checked = true;
  }
  void TearDown() override { CCoolMenu::SetResources(nullptr); }

  CCtrlCoolBar resources_;
  Menu menu_;
};

TEST_F(GantrelQtPopups, PopupAtTheAnnouncedPlaceOpensTowardsTheBar) {
  const QColor gray = ToQColor(CurrentCoolPalette().gray);
  const QColor lightFace = ToQColor(CurrentCoolPalette().lightFace);
  CCoolMenu::AnnouncePopup(100, 50, 40);
  std::unique_ptr<QMenu> popup(CCoolMenu::Instance().BuildPopup(menu_, nullptr));
  popup->popup(QPoint(100, 50));
  ASSERT_TRUE(PumpUntil([&] { return popup->isVisible(); }));
  QList<QAction*> actions = popup->actions();
  int items = 0;
  for (QAction* a : actions) items += popup->actionGeometry(a).height();
  EXPECT_EQ(popup->width(), popup->actionGeometry(actions[0]).width() + 4);
  EXPECT_EQ(popup->height(), items + 3);
  EXPECT_EQ(popup->pos(), QPoint(100, 50));
  QImage shot = popup->grab().toImage();
  EXPECT_EQ(shot.pixelColor(0, 0), gray);
  for (int x : {1, 20, 38}) EXPECT_EQ(shot.pixelColor(x, 0), lightFace) << x;
  EXPECT_EQ(shot.pixelColor(39, 0), gray);
  EXPECT_EQ(shot.pixelColor(0, popup->height() - 1), gray);
  popup->close();

  std::unique_ptr<QMenu> elsewhere(CCoolMenu::Instance().BuildPopup(menu_, nullptr));
  elsewhere->popup(QPoint(300, 50));
  ASSERT_TRUE(PumpUntil([&] { return elsewhere->isVisible(); }));
  EXPECT_EQ(elsewhere->pos(), QPoint(301, 50));
  QImage other = elsewhere->grab().toImage();
  for (int x : {0, 1, 20, 38, 39}) EXPECT_EQ(other.pixelColor(x, 0), gray) << x;
  elsewhere->close();
}

TEST(GantrelQtBars, MenuBarOpensByMnemonicAndPostsTheChosenCommand) {
  Owner owner;
  Menu menu;
  menu.AppendSubmenu("&File").Append(100, "Open");
  Menu& edit = menu.AppendSubmenu("&Edit");
  edit.Append(200, "Copy");
  edit.Append(201, "Paste");
  CCtrlCoolMenuBar bar;
  bar.Create(nullptr, 0xE803, owner.id);
  bar.SetMenu(&menu);
  ASSERT_EQ(bar.GetItemCount(), 2);
  EXPECT_EQ(bar.GetItem(1)->Text(), " Edit ");
  bar.resize(400, 30);
  bar.show();
  EXPECT_FALSE(bar.OpenByMnemonic('q'));
  // Once the popup shows (inside its own event loop), choose its second entry with the keyboard.
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &bar, [&] {
    QMenu* popup = bar.OpenPopupMenu();
    if (!popup || !popup->isVisible()) return;
    poll.stop();
    popup->setActiveAction(popup->actions()[1]);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(popup, &enter);
  });
  poll.start(5);
  EXPECT_TRUE(bar.OpenByMnemonic('E'));
  EXPECT_TRUE(PumpUntil([&] { return !owner.Commands().empty(); }));
  EXPECT_EQ(owner.Commands(), (std::vector<uint32_t>{201}));
  EXPECT_EQ(bar.OpenPopupMenu(), nullptr);
}

// A blend mixes the given share of the colour into the image: an enabled menu entry's image,
// blended 25 % with the gutter, keeps three quarters of its own colour.
TEST(GantrelQtBars, ABlendedImageTakesTheGivenShareOfTheColour) {
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(QColor(255, 0, 0));
  QtImageList images;
  images.Add(QPixmap::fromImage(red));
  const struct {
    int percent;
    QColor expected;
  } cases[] = {{0, QColor(255, 0, 0)}, {25, QColor(255, 63, 63)}, {50, QColor(255, 127, 127)}};
  for (const auto& c : cases) {
    QImage target(4, 4, QImage::Format_RGB32);
    target.fill(Qt::black);
    {
      QPainter painter(&target);
      QtPainter p(painter, &images);
      p.DrawImage(0, {0, 0}, ImageEffect::Blend, Colour{255, 255, 255}, c.percent);
    }
    EXPECT_EQ(target.pixelColor(1, 1), c.expected) << c.percent;
  }
}

TEST(GantrelQtBars, ScreenshotOfTheFourBars) {
  Owner owner;
  Menu menu;
  Menu& file = menu.AppendSubmenu("&File");
  file.Append(100, "Open\tCtrl+O");
  file.AppendSeparator();
  file.Append(101, "Save").checked = true;
  file.Append(102, "Close").enabled = false;
  menu.AppendSubmenu("&Edit").Append(200, "Copy");
  menu.AppendSubmenu("&View").Append(300, "Details");

  QWidget frame;
  frame.setStyleSheet(QString());
  auto* column = new QVBoxLayout(&frame);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* menuBar = new CCtrlCoolMenuBar;
  menuBar->Create(&frame, 0xE803, owner.id);
  menuBar->SetMenu(&menu);
  auto* toolBar = new CCtrlCoolToolBar;
  toolBar->Create(&frame, 0xE801, owner.id);
  toolBar->SetGripper(true);
  toolBar->AddImages(TestStrip(), {100, 101, 102});
  toolBar->AddToolBarButtons({100, 101, 0, 102}, 25, 22);
  toolBar->GetItem(1)->SetCheck(1);
  auto* speed = new CCtrlCoolNetworkSpeed;
  speed->SetGripper(true);
  for (int i = 0; i < 60; ++i) {
    speed->AddSample(50.0 + 40.0 * ((i * 7) % 11));
    speed->Shift();
  }
  auto* notify = new CCtrlCoolUserNotify;
  notify->SetText("3 downloads finished: click to see them", 0);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  row->addWidget(toolBar, 1);
  row->addWidget(speed);
  column->addWidget(menuBar);
  column->addLayout(row);
  column->addWidget(notify);
  menuBar->setFixedHeight(30);
  toolBar->setFixedHeight(43);
  notify->setFixedHeight(30);
  frame.resize(640, 103);
  frame.show();
  PumpUntil([&] { return frame.isVisible(); });
  // A hot tool button, and the File popup as it drops from its button.
  toolBar->Model().SetClientRect({0, 0, toolBar->width(), toolBar->height()});
  toolBar->Model().SetHotItem(0);
  CCoolMenu::Install();
  CCoolMenu::SetResources(toolBar);
  Rect button = menuBar->Model().GetItemRect(0);
  QPoint at = menuBar->mapToGlobal(QPoint(button.left + 1, button.bottom - 2));
  CCoolMenu::AnnouncePopup(at.x(), at.y(), button.Width() - 2);
  std::unique_ptr<QMenu> popup(CCoolMenu::Instance().BuildPopup(*menu.Submenu(0), nullptr));
  popup->popup(at);
  PumpUntil([&] { return popup->isVisible(); });
  menuBar->Model().SetPressedItem(0);

  // The frame as it stands, and below it the menu bar again with the popup dropped from it.
  QPixmap bars = frame.grab();

  // The four bars fill the frame in their rows: the menu bar on top, the tool bar with the
  // speed graph on its right, the notification line at the bottom.
  EXPECT_EQ(menuBar->geometry(), QRect(0, 0, 640, 30));
  EXPECT_EQ(toolBar->geometry().top(), 30);
  EXPECT_EQ(toolBar->geometry().height(), 43);
  EXPECT_EQ(speed->geometry().top(), 30);
  EXPECT_EQ(speed->geometry().left(), toolBar->geometry().right() + 1);
  EXPECT_EQ(speed->geometry().right(), 639);
  EXPECT_EQ(notify->geometry(), QRect(0, 73, 640, 30));
  // What each draws: the tool bar's first two images (blue square, red disc), never the mask
  // colour; a graph of more than one colour; the notification's text; the File popup's rows.
  const QImage picture = bars.toImage();
  EXPECT_TRUE(Shows(picture, toolBar->geometry(), QColor(30, 60, 200)));
  EXPECT_TRUE(Shows(picture, toolBar->geometry(), QColor(200, 40, 40)));
  EXPECT_FALSE(Shows(picture, toolBar->geometry(), QColor(0, 255, 0)));
  EXPECT_GT(Colours(picture, speed->geometry()), 2);
  EXPECT_GT(Colours(picture, notify->geometry()), 2);
  EXPECT_GT(Colours(picture, menuBar->geometry()), 2);
  EXPECT_TRUE(popup->isVisible());
  EXPECT_GT(Colours(popup->grab().toImage(), popup->rect()), 2);
  menuBar->repaint();
  QPixmap menuRow = menuBar->grab();
  QImage shot(frame.width(), bars.height() + 8 + menuRow.height() + popup->height(), QImage::Format_RGB32);
  shot.fill(QColor(255, 255, 255));
  QPainter painter(&shot);
  painter.drawPixmap(0, 0, bars);
  int rowTop = bars.height() + 8;
  painter.drawPixmap(0, rowTop, menuRow);
  QPoint inBar = menuBar->mapFromGlobal(popup->pos());
  painter.drawPixmap(inBar.x(), rowTop + inBar.y(), popup->grab());
  painter.end();
  QString path = gantrel_qt_test::PicturePath("gantrel-bars.png");
  EXPECT_TRUE(shot.save(path));
  popup->close();
  CCoolMenu::SetResources(nullptr);
}

}  // namespace
