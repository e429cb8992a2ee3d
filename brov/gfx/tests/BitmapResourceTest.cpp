// Bitmap resources: loading, aligned and tiled drawing with their cuts, replacing the bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "TempFolder.h"
#include "TextureDatabase.h"
#include "TextureFiles.h"
#include "brov/gfx/BitmapResource.h"

namespace {

using Brov::Bitmap;
using Brov::BitmapResource;
using Brov::PString;
using Brov::Rect;

// The fixture holds one resource on a 10 x 10 image file. The resource starts unloaded, so each
// test decides when loading happens, by a lock or by a draw.
class BitmapResourceTest : public ::testing::Test {
 protected:
  BitmapResourceTest() {
    // 10 x 10, the blue byte of column x is x + 1.
    std::vector<uint32_t> pixels;
    for (int y = 0; y < 10; ++y)
      for (int x = 0; x < 10; ++x) pixels.push_back(0xFF000000u | uint32_t(x + 1));
    texturefiles::Write(path_, texturedb::Tga32(10, 10, pixels, false));
    resource_ = new BitmapResource(PString(path_.c_str()), nullptr);
    resource_->AddUse();
  }
  ~BitmapResourceTest() override { resource_->ReleaseReference(); }

  // Row 0 of a drawing into a zeroed 30 x 12 bitmap: the blue byte of each column.
  template <class DrawFn>
  std::vector<int> Row0(DrawFn draw) {
    // The bitmap is five columns wider than the 25-column target the tests draw into, so paint
    // past the target's right edge would show up. It is zeroed because a column no draw touches
    // must read 0.
    Bitmap target(Brov::Size{30, 12}, Bitmap::Format32, nullptr);
    std::memset(target.Pixels(), 0, size_t(target.Pitch()) * 12);
    draw(target);
    std::vector<int> out;
    for (int x = 0; x < 30; ++x) out.push_back(target.Row(0)[4 * x]);
    return out;
  }

  // Members are initialised in declaration order: path_ is built from folder_, so folder_ must
  // stay above it.
  testsupport::TempFolder folder_{"brov-bitmapres"};
  std::string path_ = folder_ / "tile.tga";
  BitmapResource* resource_;
};

std::vector<int> Columns(std::initializer_list<std::pair<int, int>> runs) {
  // Runs of (first value, count) counting up, then zeros to 30 columns.
  std::vector<int> out;
  // A first value of 0 stands for a gap, not a count from 0: {0, 7}, {1, 3} gives seven zeros,
  // then 1, 2, 3, then zeros up to column 29.
  for (const auto& [first, count] : runs)
    for (int i = 0; i < count; ++i) out.push_back(first == 0 ? 0 : first + i);
  out.resize(30, 0);
  return out;
}

TEST_F(BitmapResourceTest, TiledAndAlignedDrawing) {
  const Rect target{0, 0, 25, 10}, clip{0, 0, 30, 12};
  EXPECT_EQ(Row0([&](Bitmap& b) { resource_->Draw(b, target, clip); }), Columns({{1, 10}, {1, 10}, {1, 5}}))
      << "three copies, the last cut to 5 columns";
  // From the right edge at 25 the copies start at columns 15, 5 and -5. The last one shows just
  // its columns 5 to 9, whose values are 6 to 10.
  EXPECT_EQ(Row0([&](Bitmap& b) { resource_->DrawTiled(b, target, clip, BitmapResource::kAlignRight, 0, 0); }),
            Columns({{6, 5}, {1, 10}, {1, 10}}))
      << "copies run leftwards from the right edge; the last is cut at the target's left edge";
  // With 1 and 1 as the last arguments a single copy is drawn, where 0 and 0 filled the target.
  EXPECT_EQ(Row0([&](Bitmap& b) { resource_->DrawTiled(b, target, clip, 0, 1, 1); }), Columns({{1, 10}}));
  // The image is 10 wide in a target of 25, so it starts at column 15.
  EXPECT_EQ(Row0([&](Bitmap& b) { resource_->DrawAligned(b, target, BitmapResource::kAlignRight, clip); }),
            Columns({{0, 15}, {1, 10}}));
  // Half of the 15 spare columns is 7.5, cut to 7. The clip ends at 10, which leaves three columns
  // of the image.
  EXPECT_EQ(Row0([&](Bitmap& b) { resource_->DrawAligned(b, target, BitmapResource::kAlignCentreX, Rect{0, 0, 10, 12}); }),
            Columns({{0, 7}, {1, 3}})) << "centred at 7, clipped at 10";
  EXPECT_EQ(Row0([&](Bitmap& b) { resource_->Draw(b, Rect{0, 0, 0, 10}, clip); }), Columns({})) << "empty target";
  // The draws, the empty one included, must leave no lock behind, or the resource could not be
  // unloaded later.
  EXPECT_EQ(resource_->GetLockCount(), 0);
}

TEST_F(BitmapResourceTest, UnloadedAndReplacedBitmaps) {
  EXPECT_EQ(resource_->GetBitmap(), nullptr);
  EXPECT_EQ(resource_->CalculateDataSize(), 0);
  EXPECT_EQ(resource_->GetFrameRect().width, 0);
  ASSERT_EQ(resource_->Lock(), 0);
  Bitmap* loaded = resource_->GetBitmap();
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->GetFormat(), Bitmap::Format32);
  EXPECT_EQ(resource_->GetFrameRect().width, 10);
  // Ten rows of ten 4-byte pixels make 400 bytes, plus the Bitmap object itself.
  EXPECT_EQ(resource_->CalculateDataSize(), int32_t(400 + sizeof(Bitmap)));
  // Given its own bitmap, it keeps a copy of it.
  resource_->SetBitmap(*loaded);
  // The bitmap is fetched again, as the replacement may have destroyed the one that loaded points
  // to.
  ASSERT_NE(resource_->GetBitmap(), nullptr);
  EXPECT_EQ(resource_->GetBitmap()->Row(0)[4 * 9], 10);
  resource_->Unlock();
  EXPECT_TRUE(resource_->Unload());
  EXPECT_EQ(resource_->GetBitmap(), nullptr);
  BitmapResource missing(PString((folder_ / "absent.tga").c_str()), nullptr);
  EXPECT_EQ(missing.Load((folder_ / "absent.tga").c_str()), 1);
  EXPECT_EQ(missing.GetBitmap(), nullptr);
}

}  // namespace
