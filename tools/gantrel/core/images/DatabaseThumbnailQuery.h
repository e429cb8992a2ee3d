#pragma once
// The asset database's answer to the previews' thumbnail question, under the database lock.
#include "AssetPreview.h"

namespace gantrel {

AssetThumbnailQuery DatabaseThumbnailQuery();

}  // namespace gantrel
