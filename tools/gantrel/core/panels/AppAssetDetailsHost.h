#pragma once
// The program's part of the asset details panel's host: texts, asset kinds and sound events
// from the application object, the community site's host from the network settings, and the
// desktop's URL opener. The main list's rows, selection, refresh and icon width come from
// the frame and the main list, which derive from this.
#include <functional>

#include "AssetDetails.h"

namespace gantrel {

class CGantrelApp;

class AppAssetDetailsHost : public AssetDetailsHost {
 public:
  // Opens an address; the desktop's opener of the launch settings unless replaced (tests).
  using URLOpener = std::function<void(const std::string& url)>;

  explicit AppAssetDetailsHost(CGantrelApp& app);
  void SetURLOpener(URLOpener opener) { opener_ = std::move(opener); }

  void PlaySoundEvent(const char* name) override;
  std::string KindText(const std::string& keyword) override;
  std::string CommunityHost() override;
  void OpenURL(const std::string& url) override;
  std::string LoadText(uint32_t id) override;

 protected:
  CGantrelApp& app_;

 private:
  URLOpener opener_;
};

}  // namespace gantrel
