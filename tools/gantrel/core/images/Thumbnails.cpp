// The application object's placeholder for assets without a preview.
#include "app/CGantrelApp.h"

#include "platform/FileSystem.h"

namespace gantrel {

std::string CGantrelApp::NoPreviewImagePath() const {
  return platform::ResolvePath((GetDataFolder() + "zaldata/details_nopreview.bmp").c_str());
}

}  // namespace gantrel
