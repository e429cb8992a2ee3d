/*
 * Answers a thumbnail question from the asset database, holding the database lock until the
 * results have been copied into the caller's strings.
 */
#include "DatabaseThumbnailQuery.h"

#include "brov/base/files/FilePath.h"
#include "brov/base/PString.h"
#include "database/KELDatabase.h"
#include "search/KELAssetFiles.h"

namespace gantrel {

AssetThumbnailQuery DatabaseThumbnailQuery() {
  return [](const KUID& asset, int width, std::string& databaseName, std::string& imagePath) {
    KELDatabaseLock lock;
    Brov::PString archive;
    Brov::File::Path path;
    const int32_t found = KELGetAssetThumbnail(asset, width, archive, path);
    // With other results both strings stay as the caller passed them.
    if (found == 1) {
      databaseName = archive.Text() ? archive.Text() : "";
      imagePath = path.Text();
    }
    return static_cast<int>(found);
  };
}

}  // namespace gantrel
