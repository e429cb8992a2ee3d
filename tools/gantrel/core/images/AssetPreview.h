#pragma once
// Turning an asset's thumbnail image into an engine bitmap: the asset database names the
// resource database and the image path inside it, the resource is looked up and a converter
// that knows its kind gives its pixels, which are copied onto an opaque white 32-bit bitmap.
#include "values/KUID.h"

#include <functional>
#include <memory>
#include <string>

namespace Brov {
class Bitmap;
class Resource;
}  // namespace Brov

namespace gantrel {

// The asset database's thumbnail question for an asset and a width: 1 with the resource
// database's name and the image's path filled, 0 when there is none, -1 when it was asked of
// the download service. The real one is the asset database's KELGetAssetThumbnail.
using AssetThumbnailQuery =
    std::function<int(const KUID& asset, int width, std::string& databaseName, std::string& imagePath)>;

// Gives the pixels of a locked resource of a kind it knows (a texture, a bitmap resource).
class PreviewImageConverter {
 public:
  virtual ~PreviewImageConverter() = default;
  // Null when the resource is not of its kind. A bitmap it makes is handed over in owned
  // (and freed by the caller after use); one that the resource keeps is only answered.
  virtual const Brov::Bitmap* GetBitmap(Brov::Resource& resource,
                                        std::unique_ptr<Brov::Bitmap>& owned) = 0;
};

// The converters asked, in order of registration; the texture and bitmap resources register
// theirs. Tests register their own and take it out again.
void RegisterPreviewImageConverter(PreviewImageConverter* converter);
void UnregisterPreviewImageConverter(PreviewImageConverter* converter);

// The width of the thumbnails the program asks for.
inline constexpr int kPreviewThumbnailWidth = 240;

// 1 when bitmap was filled with the asset's thumbnail; 0 when not (nothing is filled); -1 when
// the query answered -1.
int LoadAssetPreview(const AssetThumbnailQuery& query, const KUID& asset, Brov::Bitmap& bitmap);

}  // namespace gantrel
