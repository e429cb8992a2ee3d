/*
 * Holds one owned bitmap as a resource and draws it into another bitmap, either once at an
 * alignment or repeated as tiles. Load and SetBitmap replace the bitmap, while Unload and the
 * destructor delete it. The drawing methods work out where each copy of the bitmap would go and
 * leave the clipping and pixel transfer to CopyPart. They read bitmap_ only after Lock succeeds,
 * and give that lock back with one Unlock at the end.
 */
#include "brov/gfx/BitmapResource.h"

#include <algorithm>

#include "brov/load/ResourceDatabase.h"

namespace Brov {

BitmapResource::BitmapResource(const PString& name, const ResourceDatabase* db) : Resource(name, db) {}

BitmapResource::~BitmapResource() { delete bitmap_; }

// The resource keeps ownership: the pointer is dead after the next Load, SetBitmap or Unload.
Bitmap* BitmapResource::GetBitmap() { return bitmap_; }

Rect BitmapResource::GetFrameRect() { return bitmap_ ? Rect{0, 0, bitmap_->Width(), bitmap_->Height()} : Rect{}; }

Point BitmapResource::GetOrigin() { return Point{}; }

void BitmapResource::SetBitmap(const Bitmap& bitmap) {
  // The copy is made first: the given bitmap may be the one held.
  Bitmap* copy = Bitmap::Create(bitmap, Rect{0, 0, bitmap.Width(), bitmap.Height()});
  delete bitmap_;
  bitmap_ = copy;
}

// Needs a non-null bitmap_, which both callers make sure of before they get here.
void BitmapResource::CopyPart(Bitmap& destination, const Rect& placed, const Rect& cut, const Rect& clip) {
  // placed: where the whole bitmap would go; cut: the part of it allowed, in destination
  // coordinates.
  const Rect visible = cut.Intersect(clip).Intersect(Rect{0, 0, destination.Width(), destination.Height()});
  if (visible.width <= 0 || visible.height <= 0) return;
  // Source coordinates count from the bitmap's own corner: with placed.x at -5 and visible.x at 0,
  // copying starts 5 pixels into the bitmap.
  const Rect source{visible.x - placed.x, visible.y - placed.y, visible.width, visible.height};
  destination.BlitConvert(*bitmap_, Point{visible.x, visible.y}, source, 0, visible);
}

void BitmapResource::DrawAligned(Bitmap& destination, const Rect& target, uint32_t alignment, const Rect& clip) {
  if (Lock() != RES_OK) return;
  if (bitmap_) {
    const int32_t width = bitmap_->Width(), height = bitmap_->Height();
    int32_t dx = 0, dy = 0;
    // The low two bits choose the horizontal place: 2 is right, 3 is the middle, anything else is
    // left. A bitmap wider than the target gets a negative dx, so 10 - 16 gives -6.
    switch (alignment & 3) {
      case 2: dx = target.width - width; break;
      case 3: dx = (target.width - width) / 2; break;
      default: break;
    }
    switch (alignment & 12) {
      case 8: dy = target.height - height; break;
      case 12: dy = (target.height - height) / 2; break;
      default: break;
    }
    const Rect placed{target.x + dx, target.y + dy, width, height};
    // Passing placed as the cut as well lets a bitmap larger than the target run past it; only
    // clip and the destination's edges limit it.
    CopyPart(destination, placed, placed, clip);
  }
  Unlock();
}

void BitmapResource::DrawTiled(Bitmap& destination, const Rect& target, const Rect& clip, uint32_t alignment,
                               uint32_t maxAcross, uint32_t maxDown) {
  if (target.width <= 0 || target.height <= 0) return;
  if (Lock() != RES_OK) return;
  const int32_t width = bitmap_ ? bitmap_->Width() : 0, height = bitmap_ ? bitmap_->Height() : 0;
  if (width > 0 && height > 0) {
    // Rounds up so that a partly covered edge still gets a copy: a target 100 wide with tiles of
    // 32 gives 131 / 32 = 4. The sum is 64-bit because it can pass the int32_t range.
    int64_t across = (int64_t(target.width) + width - 1) / width;
    int64_t down = (int64_t(target.height) + height - 1) / height;
    // A limit of 0 means no limit.
    if (maxAcross) across = std::min<int64_t>(across, maxAcross);
    if (maxDown) down = std::min<int64_t>(down, maxDown);
    int64_t startX = target.x, stepX = width, startY = target.y, stepY = height;
    switch (alignment & 3) {
      // Right alignment starts at the last whole tile and steps left. With target.x 0, width 100
      // and tiles of 32, the copies start at 68, 36, 4 and -28, and the last is cut to 4 pixels.
      case 2: startX = int64_t(target.x) + target.width - width, stepX = -width; break;
      case 3: startX = int64_t(target.x) + target.width / 2 - width / 2; break;
      default: break;
    }
    switch (alignment & 12) {
      case 8: startY = int64_t(target.y) + target.height - height, stepY = -height; break;
      case 12: startY = int64_t(target.y) + target.height / 2 - height / 2; break;
      default: break;
    }
    for (int64_t row = 0; row < down; ++row) {
      for (int64_t column = 0; column < across; ++column) {
        const int64_t x = startX + column * stepX, y = startY + row * stepY;
        if (x < INT32_MIN || x > INT32_MAX || y < INT32_MIN || y > INT32_MAX) continue;
        const Rect placed{int32_t(x), int32_t(y), width, height};
        // Every copy stays inside the target rectangle, whichever side it starts on.
        CopyPart(destination, placed, placed.Intersect(target), clip);
      }
    }
  }
  Unlock();
}

void BitmapResource::Draw(Bitmap& destination, const Rect& target, const Rect& clip) {
  DrawTiled(destination, target, clip, 0, 0, 0);
}

int BitmapResource::Load(const char* path) {
  // The old bitmap goes before the path is even checked, so every failure below leaves the
  // resource empty.
  delete bitmap_;
  bitmap_ = nullptr;
  if (!path) return RES_FAILED_TO_LOAD;
  const PString full = database_ ? database_->GetFileName(PString(path)) : PString(path);
  auto* bitmap = new Bitmap();
  if (!full.Text() || !bitmap->Load(full, PString(), false)) {
    delete bitmap;
    return RES_FAILED_TO_LOAD;
  }
  bitmap_ = bitmap;
  return RES_OK;
}

bool BitmapResource::Unload() {
  delete bitmap_;
  bitmap_ = nullptr;
  return true;
}

int32_t BitmapResource::CalculateSize() { return int32_t(sizeof(BitmapResource)); }

int32_t BitmapResource::CalculateDataSize() {
  return bitmap_ ? int32_t(bitmap_->DataSize() + sizeof(Bitmap)) : 0;
}

}  // namespace Brov
