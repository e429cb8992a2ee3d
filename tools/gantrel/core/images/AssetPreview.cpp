/*
 * Loads an asset's thumbnail through a chain of lookups: query, resource database, resource,
 * converter, bitmap. The converters come from a shared list guarded by a mutex. What is obtained
 * on the way is given back in reverse order: unlock, release the resource, release the database.
 */
#include "AssetPreview.h"

#include "brov/base/Bitmap.h"
#include "brov/load/Resource.h"
#include "database/FerroxResourceDatabase.h"
#include "files/RootPath.h"

#include <algorithm>
#include <mutex>
#include <vector>

namespace gantrel {

namespace {

std::mutex& ConverterMutex() {
  // Built on first use, so a converter can be registered during static initialisation, whatever
  // the order of the source files.
  static std::mutex m;
  return m;
}
std::vector<PreviewImageConverter*>& Converters() {
  static std::vector<PreviewImageConverter*> list;
  return list;
}

}  // namespace

void RegisterPreviewImageConverter(PreviewImageConverter* converter) {
  std::lock_guard<std::mutex> lock(ConverterMutex());
  if (converter) Converters().push_back(converter);
}

void UnregisterPreviewImageConverter(PreviewImageConverter* converter) {
  std::lock_guard<std::mutex> lock(ConverterMutex());
  auto& list = Converters();
  // Removes each entry equal to the pointer, so one call undoes repeated registrations; an unknown
  // pointer changes nothing.
  list.erase(std::remove(list.begin(), list.end(), converter), list.end());
}

int LoadAssetPreview(const AssetThumbnailQuery& query, const KUID& asset, Brov::Bitmap& bitmap) {
  if (!query) return 0;
  std::string databaseName, imagePath;
  const int answer = query(asset, kPreviewThumbnailWidth, databaseName, imagePath);
  if (answer != 1) return answer == -1 ? -1 : 0;

  FerroxResourceDatabase* database = NewResourceDatabase(Brov::PString(databaseName.c_str()), KELGetRootPath());
  if (!database) return 0;
  int result = 0;
  if (Brov::Resource* resource = database->Get(Brov::PString(imagePath.c_str()))) {
    if (resource->Lock() == 0) {
      std::vector<PreviewImageConverter*> converters;
      {
        std::lock_guard<std::mutex> lock(ConverterMutex());
        // The loop runs on a copy so that the mutex is not held inside GetBitmap; a converter that
        // registers or unregisters there does not deadlock.
        converters = Converters();
      }
      for (PreviewImageConverter* converter : converters) {
        std::unique_ptr<Brov::Bitmap> owned;
        const Brov::Bitmap* image = converter->GetBitmap(*resource, owned);
        if (!image) continue;
        if (image->Width() > 0 && image->Height() > 0) {
          bitmap.Init(image->GetSize(), 0, Brov::Bitmap::Format32Alpha, nullptr, 0);
          if (bitmap.Pixels()) {
            // The white must be there before the image is drawn over it.
            bitmap.ColorFill(0xFFFFFFFFu);
            bitmap.Image(*image, Brov::Point{0, 0}, 0);
            result = 1;
          }
        }
        // The first converter that gives an image ends the search, even when that image is empty
        // and the result stays 0.
        break;
      }
      resource->Unlock();
    }
    resource->ReleaseReference();
  }
  ReleaseResourceDatabase(database);
  return result;
}

}  // namespace gantrel
