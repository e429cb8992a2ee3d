// The resizable dialog bases on Qt: anchored controls follow a resize, the grip keeps its
// corner, the minimum size holds, and the scrolling dialog moves its content.
#include "frame/CAutoSizingAndScrollingDialog.h"
#include "frame/CAutoSizingDialog.h"
#include "frame/QtAdapters.h"

#include <QPushButton>
#include <QScrollBar>
#include <QSizeGrip>
#include <gtest/gtest.h>

namespace {

using namespace gantrel;
using namespace gantrel::qt;

class ThreeControls : public CAutoSizingDialog {
 public:
  ThreeControls() {
    resize(400, 300);
    for (int id : {1, 2, 3}) {
      auto* b = new QPushButton(QString::number(id), this);
      SetControlId(b, id);
    }
    FindControl(this, 1)->setGeometry(10, 10, 80, 20);    // stretches across
    FindControl(this, 2)->setGeometry(310, 270, 80, 20);  // moves with the corner
    FindControl(this, 3)->setGeometry(100, 100, 80, 20);  // proportional
  }
  bool OnInitDialog() override {
    CAutoSizingDialog::OnInitDialog();
    AnchorControl(1, anchor::Stretch, anchor::Keep);
    AnchorControl(2, anchor::Move, anchor::Move);
    AnchorControl(3, anchor::Proportional, anchor::Keep);
    return true;
  }
};

TEST(GantrelQtDialogs, AnchoredControlsFollowAResize) {
  ThreeControls d;
  d.show();
  EXPECT_EQ(d.minimumSize(), QSize(400, 300));
  ASSERT_NE(d.SizeGrip(), nullptr);
  d.resize(600, 350);
  EXPECT_EQ(FindControl(&d, 1)->geometry(), QRect(10, 10, 280, 20));
  EXPECT_EQ(FindControl(&d, 2)->geometry(), QRect(510, 320, 80, 20));
  EXPECT_EQ(FindControl(&d, 3)->geometry(), QRect(150, 100, 80, 20));
  EXPECT_EQ(d.SizeGrip()->geometry().bottomRight(), QPoint(599, 349));
}

class Tall : public CAutoSizingAndScrollingDialog {
 public:
  int notified = 0;
  Tall() {
    resize(300, 200);
    auto* b = new QPushButton("Row", this);
    SetControlId(b, 5);
    b->setGeometry(10, 150, 80, 20);
    auto* anchored = new QPushButton("Bottom", this);
    SetControlId(anchored, 6);
    anchored->setGeometry(10, 170, 80, 20);
  }
  bool OnInitDialog() override {
    CAutoSizingAndScrollingDialog::OnInitDialog();
    AnchorControl(6, anchor::Keep, anchor::Move);
    return true;
  }
  void EmptyVirtual() override { ++notified; }
};

TEST(GantrelQtDialogs, ScrollingDialogMovesItsContent) {
  Tall d;
  d.show();
  d.setMinimumSize(0, 0);
  d.resize(300, 120);
  QScrollBar* bar = d.ScrollBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_TRUE(bar->isEnabled());
  EXPECT_EQ(bar->maximum(), 220 - 120);
  d.OnVScroll(sb::PageDown);
  EXPECT_EQ(FindControl(&d, 5)->y(), 125);
  EXPECT_EQ(bar->value(), 25);
  EXPECT_EQ(d.notified, 1);
  d.OnVScroll(sb::LineUp);
  EXPECT_EQ(FindControl(&d, 5)->y(), 126);
  d.UpdateScrollBar();
  EXPECT_EQ(FindControl(&d, 5)->y(), 150);
  EXPECT_EQ(bar->value(), 0);
  // Resized while scrolled: the anchored control lands where the rules say, not shifted by the
  // scrolled offset, and the content is at the top.
  d.OnVScroll(sb::PageDown);
  d.resize(300, 130);
  EXPECT_EQ(FindControl(&d, 6)->y(), 170 - 70);
  EXPECT_EQ(FindControl(&d, 5)->y(), 150);
  EXPECT_EQ(bar->value(), 0);
  d.resize(300, 400);
  EXPECT_FALSE(bar->isEnabled());
  EXPECT_TRUE(bar->isVisible());
}

}  // namespace
