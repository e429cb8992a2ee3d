// The star rating and status-icon controls of the asset details dialog, offscreen.
#include <QApplication>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include "QtTestSupport.h"
#include "lists/CCtrlStaticRating.h"
#include "lists/CCtrlStatusIcons.h"
#include "panels/AssetDetailsControls.h"

using gantrel::qt::CCtrlStaticRating;
using gantrel::qt::CCtrlStatusIcons;
using gantrel_qt_test::Mouse;

namespace {

// Covers one drag from press to release, then values set by code. The expected stars fit a control
// 80 pixels wide with five stars of 16 pixels: x = 70 gives 70 / 16 = 4, plus 1, so 5.
TEST(QtRatingControl, DragSetsStarsAndReleaseTellsOnce) {
  QWidget parent;
  int picked = 0;
  CCtrlStaticRating rating(&parent);
  rating.SetRatingPicked([&] { ++picked; });
  rating.setGeometry(0, 0, 80, 16);
  parent.show();

  EXPECT_EQ(rating.BitmapId(), 148);
  Mouse(&rating, QEvent::MouseButtonPress, QPoint(0, 8), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(rating.GetRating(), 1);  // the very left edge is one star
  Mouse(&rating, QEvent::MouseMove, QPoint(70, 8), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(rating.GetRating(), 5);
  Mouse(&rating, QEvent::MouseMove, QPoint(-5, 8), Qt::NoButton, Qt::LeftButton);
  EXPECT_EQ(rating.GetRating(), 0);  // dragged out to the left
  // The rating has already changed three times, but the callback waits for the release, so a drag
  // reports only its final value.
  EXPECT_EQ(picked, 0);
  // The release position counts too: x = 33 falls in the third star and replaces the 0 left by the
  // last move.
  Mouse(&rating, QEvent::MouseButtonRelease, QPoint(33, 8), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(rating.GetRating(), 3);
  // The bitmap number follows the rating: 148 for no stars, plus 3.
  EXPECT_EQ(rating.BitmapId(), 151);
  EXPECT_EQ(picked, 1);
  // A move or release without a press on the control changes nothing.
  Mouse(&rating, QEvent::MouseMove, QPoint(75, 8), Qt::NoButton, Qt::NoButton);
  Mouse(&rating, QEvent::MouseButtonRelease, QPoint(75, 8), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(rating.GetRating(), 3);
  EXPECT_EQ(picked, 1);

  // 7 is above five stars and is ignored, so the 3 stays.
  rating.SetRating(7);
  EXPECT_EQ(rating.GetRating(), 3);
  // 255 is not ignored like 7: the control goes back to the bitmap without stars.
  rating.SetRating(255);
  EXPECT_EQ(rating.BitmapId(), 148);
  // Setting 4 first makes the 0 below a result of the -1, not a leftover from the 255.
  rating.SetRating(4);
  rating.SetRating(-1);
  EXPECT_EQ(rating.GetRating(), 0);
}

TEST(QtStatusIconsControl, PaintsFaceAloneOrTheRowsStrip) {
  std::vector<int> drawn;
  // The drawer is shared by the whole class and this one captures locals by reference, so it has
  // to be cleared before the test returns.
  CCtrlStatusIcons::Drawer() = [&](QPainter& painter, const KUID& asset, QColor) {
    drawn.push_back(asset.contentid);
    painter.fillRect(0, 0, 16, 16, Qt::red);
  };
  CCtrlStatusIcons icons;
  icons.resize(96, 16);
  const QColor face = icons.palette().color(QPalette::Button);

  QImage empty = icons.grab().toImage();
  EXPECT_TRUE(drawn.empty());
  EXPECT_EQ(empty.pixelColor(2, 2), face);
  EXPECT_EQ(empty.pixelColor(90, 10), face);

  icons.SetAsset(KUID(500, 4, 0));
  QImage strip = icons.grab().toImage();
  // Exactly one call, with content id 4 from the KUID; the grab without an asset made none.
  EXPECT_EQ(drawn, std::vector<int>{4});
  EXPECT_EQ(strip.pixelColor(2, 2), QColor(Qt::red));
  // x = 90 lies outside the 16 pixel square the drawer fills, so the face colour must still be
  // painted beneath the icons.
  EXPECT_EQ(strip.pixelColor(90, 10), face);
  CCtrlStatusIcons::Drawer() = nullptr;
}

TEST(QtRatingControl, DetailsDialogMakersGiveTheseControls) {
  // The makers are global to the process, so the previous set is kept and put back at the end for
  // other tests.
  gantrel::qt::DetailsControlMakers saved = gantrel::qt::AssetDetailsControlMakers();
  gantrel::qt::InstallAssetDetailsControls();
  QWidget parent;
  parent.show();
  int picked = 0;
  auto* rating = gantrel::qt::AssetDetailsControlMakers().rating(&parent, [&] { ++picked; });
  auto* status = gantrel::qt::AssetDetailsControlMakers().status(&parent);
  // An assertion, not an expectation, because the lines below dereference the pointer.
  ASSERT_NE(dynamic_cast<CCtrlStaticRating*>(rating), nullptr);
  ASSERT_NE(dynamic_cast<CCtrlStatusIcons*>(status), nullptr);
  // The width fixes the star size: at 80 pixels, x = 50 gives 50 / 16 = 3, plus 1, so 4 stars.
  rating->Widget()->resize(80, 16);
  Mouse(rating->Widget(), QEvent::MouseButtonPress, QPoint(50, 8), Qt::LeftButton, Qt::LeftButton);
  Mouse(rating->Widget(), QEvent::MouseButtonRelease, QPoint(50, 8), Qt::LeftButton, Qt::NoButton);
  EXPECT_EQ(rating->GetRating(), 4);
  EXPECT_EQ(picked, 1);
  gantrel::qt::AssetDetailsControlMakers() = saved;
}

}  // namespace
