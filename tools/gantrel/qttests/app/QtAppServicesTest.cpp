// The application object's drawing and control helpers on real images and widgets.
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"

#include "QtTestSupport.h"
#include "app/CAboutDlg.h"
#include "app/CFatalReportDlg.h"
#include "frame/CSplitterWndLimited.h"
#include "frame/QtWindowing.h"
#include "commands/CommandInFlight.h"

#include <QApplication>
#include <QFont>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QSizeGrip>
#include <QStandardItemModel>
#include <QTimer>
#include <QTreeView>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

using gantrel::CGantrelApp;
using gantrel::Colour;

// Gives each test the environment's setup and a small white image. The format has no alpha
// channel, so untouched pixels compare equal to opaque white.
class QtAppServices : public gantrel_test::GantrelEnv {
 protected:
  static QImage White() {
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
  }
};

TEST_F(QtAppServices, TranslucentRectBlendsUnlessDisabledOrEmpty) {
  QImage image = White();
  {
    // The inner scope ends the painter before the pixels are read.
    QPainter painter(&image);
    // Black at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127; the tolerance of 1
    // allows for rounding.
    CGantrelApp::DrawTranslucentRect(&painter, Colour{0, 0, 0}, 2, 2, 6, 6, 128);
    // Fully opaque, so column 0 would turn black if the empty rectangle were drawn at all.
    CGantrelApp::DrawTranslucentRect(&painter, Colour{0, 0, 0}, 0, 0, 0, 8, 255);  // right = left
  }
  EXPECT_NEAR(qRed(image.pixel(3, 3)), 127, 1);
  EXPECT_EQ(image.pixel(6, 6), qRgb(255, 255, 255));  // right and bottom are outside
  EXPECT_EQ(image.pixel(0, 3), qRgb(255, 255, 255));

  // Written only now, since the first half needs blending switched on.
  gantrel::AppProfile::WriteInt("Settings", "DisableAlphaBlend", 1);
  QImage untouched = White();
  {
    QPainter painter(&untouched);
    CGantrelApp::DrawTranslucentRect(&painter, Colour{0, 0, 0}, 0, 0, 8, 8, 200);
  }
  EXPECT_EQ(untouched.pixel(4, 4), qRgb(255, 255, 255));
}

TEST_F(QtAppServices, GradientRowsAndColumns) {
  const struct {
    bool horizontal;
    Colour from, to;
    // Step i of 4 is from + (to - from) * i / 4, with the change cut toward zero: 255 / 4 gives
    // 63, so rising runs 0, 63 and falling runs 255, 192. The end colour itself is not reached.
    int expected[4];
  } cases[] = {{true, {0, 0, 0}, {255, 255, 255}, {0, 63, 127, 191}},
               {true, {255, 255, 255}, {0, 0, 0}, {255, 192, 128, 64}},
               {false, {0, 0, 0}, {255, 255, 255}, {0, 63, 127, 191}}};
  for (const auto& c : cases) {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    {
      QPainter painter(&image);
      CGantrelApp::DrawGradient(&painter, c.horizontal, gantrel::Rect{0, 0, 4, 4}, c.from, c.to);
      // Neither a null painter nor an empty rectangle may draw. They come after the real gradient,
      // so a stray 9 at pixel (2, 2) would show in the checks below.
      CGantrelApp::DrawGradient(nullptr, c.horizontal, gantrel::Rect{0, 0, 4, 4}, c.from, c.to);
      CGantrelApp::DrawGradient(&painter, c.horizontal, gantrel::Rect{2, 2, 2, 2}, Colour{9, 9, 9}, Colour{9, 9, 9});
    }
    for (int i = 0; i < 4; ++i) {
      // The horizontal flag means horizontal bands: the colour changes from row to row, so y
      // varies. Without it the colour changes along x.
      const QRgb pixel = c.horizontal ? image.pixel(2, i) : image.pixel(i, 2);
      EXPECT_EQ(qRed(pixel), c.expected[i]) << i;
      // Blue is checked too, because an undrawn red pixel would pass the red check where 255 is
      // expected.
      EXPECT_EQ(qBlue(pixel), c.expected[i]) << i;
    }
  }
}

TEST_F(QtAppServices, ControlFontsBitmapsAndSelection) {
  // 8 points at 96 dots per inch are 11 pixels; a full holder keeps its font.
  QLabel label;
  std::unique_ptr<QFont> holder;
  CGantrelApp::SetControlFont(holder, &label, 8, true, true);
  ASSERT_NE(holder, nullptr);
  // 8 * 96 / 72 = 10.67, rounded to 11. Other screen densities give other sizes, so the figure is
  // checked at 96 only.
  if (label.logicalDpiY() == 96) {
    EXPECT_EQ(holder->pixelSize(), 11);
  }
  EXPECT_TRUE(label.font().bold());
  EXPECT_TRUE(label.font().underline());
  CGantrelApp::SetControlFont(holder, &label, 20, false, false);
  EXPECT_TRUE(label.font().bold());

  // A bitmap at 32 x 32; a file that does not load still takes the old image away.
  const std::string png = (root_ / "icon.png").string();
  // Deliberately not square: the 32 x 32 result shows that the picture is stretched without
  // keeping its proportions.
  QImage icon(64, 48, QImage::Format_RGB32);
  icon.fill(Qt::blue);
  ASSERT_TRUE(icon.save(QString::fromStdString(png)));
  CGantrelApp::SetStaticBitmap(&label, png);
  ASSERT_FALSE(label.pixmap().isNull());
  EXPECT_EQ(label.pixmap().size(), QSize(32, 32));
  CGantrelApp::SetStaticBitmap(&label, (root_ / "missing.bmp").string());
  EXPECT_TRUE(label.pixmap().isNull());

  QStandardItemModel model(5, 1);
  QTreeView list;
  list.setModel(&model);
  EXPECT_EQ(CGantrelApp::GetSelectedIndex(&list), -1);
  // Row 3 is selected before row 1, yet the answer is 1: the order of selecting does not make the
  // first pick win. No selection and a null view both give -1.
  list.selectionModel()->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  list.selectionModel()->select(model.index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(CGantrelApp::GetSelectedIndex(&list), 1);
  EXPECT_EQ(CGantrelApp::GetSelectedIndex(nullptr), -1);
}

TEST_F(QtAppServices, SplitterDragStopsAtTheLeftLimit) {
  gantrel::qt::CSplitterWndLimited splitter;
  splitter.addWidget(new QWidget);
  splitter.addWidget(new QWidget);
  splitter.resize(800, 400);
  splitter.SetLeftLimit(298);
  splitter.setSizes({400, 400});
  splitter.show();
  gantrel_qt_test::PumpUntil([&] { return splitter.isVisible(); });
  QSplitterHandle* handle = splitter.handle(1);
  // The grab point inside the handle. Adding its x to the target of 100 asks for the handle's left
  // edge at 100, well below the limit of 298.
  const QPoint grip(handle->width() / 2, handle->height() / 2);
  using gantrel_qt_test::Mouse;
  Mouse(handle, QEvent::MouseButtonPress, grip, Qt::LeftButton, Qt::LeftButton);
  Mouse(handle, QEvent::MouseMove, handle->mapFrom(&splitter, QPoint(100 + grip.x(), 200)), Qt::NoButton, Qt::LeftButton);
  // Mapped afresh, because the handle has moved since the previous event and its local coordinates
  // moved with it.
  Mouse(handle, QEvent::MouseButtonRelease, handle->mapFrom(&splitter, QPoint(100 + grip.x(), 200)), Qt::LeftButton,
        Qt::NoButton);
  EXPECT_EQ(splitter.sizes()[0], 298);
  gantrel::Rect hit;
  splitter.GetHitRect(1, hit);
  EXPECT_EQ(hit.left, 298);
  // The program itself may still close the panels' column.
  splitter.setSizes({0, 800});
  // The limit binds the user's drag, not setSizes, so hiding the column from code keeps working.
  EXPECT_EQ(splitter.sizes()[0], 0);
}

TEST_F(QtAppServices, AboutBoxShowsTheProgram) {
  gantrel::qt::CAboutDlg about;
  about.show();
  auto* title = about.findChild<QLabel*>("title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text(), "Korv Zalvory Plus");
  EXPECT_NE(about.findChild<QLabel*>("version"), nullptr);
}

TEST_F(QtAppServices, ReportWindowListsLinesAnswersAndGrows) {
  const std::vector<std::string> lines = {"Class: Fault", "Reason: bad pointer", "Version: Brov v1 Build 2.3"};
  {
    gantrel::qt::CFatalReportDlg window(lines);
    window.show();
    // The controls are found by object names that are numbers; the two buttons' names are also the
    // answers the window returns.
    auto* list = window.findChild<QListWidget*>("1002");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->item(1)->text(), "Reason: bad pointer");
    // The opening size is the minimum, so the window can only grow.
    EXPECT_EQ(window.minimumSize(), window.size());
    EXPECT_NE(window.findChild<QSizeGrip*>(), nullptr);
    auto* end = window.findChild<QPushButton*>("1004");
    auto* go = window.findChild<QPushButton*>("1003");
    ASSERT_TRUE(end && go);
    const QRect listBefore = list->geometry();
    const QPoint endBefore = end->pos();
    const QSize first = window.size();
    window.resize(first + QSize(100, 60));
    // The layout may follow the resize only after events are handled, so wait for the list's new
    // width before comparing.
    gantrel_qt_test::PumpUntil([&] { return list->width() == listBefore.width() + 100; });
    EXPECT_EQ(list->geometry().size(), listBefore.size() + QSize(100, 60));
    // The list takes up the growth while the button keeps its distance from the bottom right
    // corner.
    EXPECT_EQ(end->pos(), endBefore + QPoint(100, 60));
    EXPECT_TRUE(window.grab().save(gantrel_qt_test::PicturePath("gantrel-fatal-report.png")));
    window.close();  // closing ends the program
    EXPECT_EQ(window.Answer(), 1004);
  }
  for (const char* button : {"1003", "1004"}) {
    gantrel::qt::CFatalReportDlg window(lines);
    // Queued before Run, which blocks until there is an answer; the click then arrives from within
    // its event loop.
    QTimer::singleShot(0, &window, [&] { window.findChild<QPushButton*>(button)->click(); });
    EXPECT_EQ(window.Run(), std::atoi(button));
  }
}

TEST_F(QtAppServices, InstallationCheckBoxPicture) {
  // The box of a failed installation check, as a window, answered with Cancel.
  namespace fs = std::filesystem;
  gantrel::qt::InstallQtMessageBoxPresenter();
  CGantrelApp app;
  // Nothing creates this folder, so the check has no installation to find and asks.
  app.SetDataFolder((root_ / "nothing").string());
  QImage shot;
  // CheckInstallation blocks in the box's modal loop, so the timer has to be set beforehand and
  // fires inside it.
  QTimer::singleShot(50, [&] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    // Without a box the picture stays null and the assertion below reports it.
    if (!box) return;
    // Taken before the click, which closes the box.
    shot = box->grab().toImage();
    box->button(QMessageBox::Cancel)->click();
  });
  // Asked by the start, which is in flight.
  gantrel::CommandInFlight::Scope start;
  EXPECT_EQ(app.CheckInstallation(false), 1);
  // The presenter is shared by the whole process, so it is removed for the tests that follow,
  // before an assertion can leave the test.
  platform::SetMessageBoxPresenter(nullptr);
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(gantrel_qt_test::PicturePath("gantrel-installation-check.png")));
}

}  // namespace
