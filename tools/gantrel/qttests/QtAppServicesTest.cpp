// The application object's drawing and control helpers on real images and widgets.
#include "AppProfile.h"
#include "CGantrelApp.h"
#include "GantrelTestEnv.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

using gantrel::CGantrelApp;
using gantrel::Colour;

// Draws half-transparent black rectangles onto small white images and reads single pixels back,
// first with blending allowed, then with the DisableAlphaBlend setting written.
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
    QPainter painter(&image);
    CGantrelApp::DrawTranslucentRect(&painter, Colour{0, 0, 0}, 2, 2, 6, 6, 128);
    CGantrelApp::DrawTranslucentRect(&painter, Colour{0, 0, 0}, 0, 0, 0, 8, 255);  // right = left
  }
  // Black at alpha 128 over white leaves 255 * (255 - 128) / 255 = 127; the tolerance of 1 allows
  // for rounding.
  EXPECT_NEAR(qRed(image.pixel(3, 3)), 127, 1);
  EXPECT_EQ(image.pixel(6, 6), qRgb(255, 255, 255));  // right and bottom are outside
  EXPECT_EQ(image.pixel(0, 3), qRgb(255, 255, 255));

  gantrel::AppProfile::WriteInt("Settings", "DisableAlphaBlend", 1);
  QImage untouched = White();
  {
    QPainter painter(&untouched);
    CGantrelApp::DrawTranslucentRect(&painter, Colour{0, 0, 0}, 0, 0, 8, 8, 200);
  }
  // A blend at alpha 200 would have left about 55 here.
  EXPECT_EQ(untouched.pixel(4, 4), qRgb(255, 255, 255));
}

}  // namespace
