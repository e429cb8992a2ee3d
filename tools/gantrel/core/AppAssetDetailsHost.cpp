/*
 * Forwards the details panel's requests to the application object, the category text look-up and
 * the network settings. A URL goes to the installed opener, and without one the request is dropped
 * silently.
 */
#include "AppAssetDetailsHost.h"

#include "CGantrelApp.h"
#include "NetworkSettings.h"

namespace gantrel {

void AppAssetDetailsHost::PlaySoundEvent(const char* name) { app_.PlaySoundEvent(name); }

std::string AppAssetDetailsHost::KindText(const std::string& categoryClass) {
  std::string text;
  CGantrelApp::GetKindText(text, categoryClass);
  return text;
}

std::string AppAssetDetailsHost::CommunityHost() { return GetNetworkSettings().communityProductionHost; }

void AppAssetDetailsHost::OpenURL(const std::string& url) {
  if (opener_) opener_(url);
}

std::string AppAssetDetailsHost::LoadText(uint32_t id) { return app_.LoadText(id); }

}  // namespace gantrel
