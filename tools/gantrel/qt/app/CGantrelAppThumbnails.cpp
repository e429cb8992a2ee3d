// The application object's rendered previews in picture controls and list cells. The bitmap
// reaches the picture control in memory, so no temporary file is written.
#include "app/CGantrelApp.h"
#include "images/CPictureEx.h"

#include "brov/base/Bitmap.h"

#include <QPainter>

#include <vector>

namespace gantrel {

namespace {
constexpr int kPreviewWidth = 240;
constexpr int kPreviewHeight = 180;
}  // namespace

bool CGantrelApp::RenderThumbnail(const KUID& asset, qt::CPictureEx& picture) {
  Brov::Bitmap bitmap;
  const int found = previewSource_ ? previewSource_(asset, bitmap) : LoadAssetPreview(asset, bitmap);
  if (found == 1) {
    pendingPreviews_.Succeeded(asset);
    std::vector<unsigned char> bytes;
    if (bitmap.SaveToMemory(bytes) &&
        picture.LoadFromMemory(bytes.data(), bytes.size(), kPreviewWidth, kPreviewHeight)) {
      picture.Draw();
      return true;
    }
  } else {
    pendingPreviews_.Failed(asset);
  }
  if (picture.Load(NoPreviewImagePath(), 0, 0))
    picture.Draw();
  else
    picture.Clear();
  return false;
}

bool CGantrelApp::DrawThumbnailCell(const KUID& asset, QPainter& painter, int x, int y) {
  qt::CPictureEx picture;
  picture.setGeometry(0, 0, kPreviewWidth, kPreviewHeight);
  if (!RenderThumbnail(asset, picture)) return false;
  return picture.RenderTo(painter, x, y);
}

}  // namespace gantrel
