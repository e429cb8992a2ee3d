#pragma once
// KELThumbnailRequester: asks the download service where the preview image of an asset that is
// not installed is, fetches the image and keeps it in "cache/thumbnails" below the database root
// as "<KUID log text>.jpg", where the preview look-ups find it.
#include <string>

#include "KELAssetRequester.h"

class KELThumbnailRequester : public KELAssetRequester {
 public:
  KELThumbnailRequester();
  void Idle() override;

  // The cached image's path for a KUID; empty when the root is unset or the KUID is null.
  static std::string GetThumbnailPath(const KUID& kuid);
};

// The process's requester.
KELThumbnailRequester& KELGetThumbnailRequester();
