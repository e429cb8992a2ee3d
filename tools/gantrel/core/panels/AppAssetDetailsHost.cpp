/*
 * Answers the asset details panel's requests by forwarding them to the application object, the
 * network settings and a replaceable URL opener.
 */
#include "AppAssetDetailsHost.h"

#include "NetworkSettings.h"
#include "app/CGantrelApp.h"
#include "app/ExternalPrograms.h"

namespace gantrel {

// The address goes to the opener as one argument, never through a shell.
AppAssetDetailsHost::AppAssetDetailsHost(CGantrelApp& app)
    : app_(app), opener_([](const std::string& url) { OpenWithOpener(url); }) {}

void AppAssetDetailsHost::PlaySoundEvent(const char* name) { app_.PlaySoundEvent(name); }

std::string AppAssetDetailsHost::KindText(const std::string& keyword) {
  std::string text;
  CGantrelApp::GetKindText(text, keyword);
  return text;
}

std::string AppAssetDetailsHost::CommunityHost() { return GetNetworkSettings().communityProductionHost; }

void AppAssetDetailsHost::OpenURL(const std::string& url) {
  // SetURLOpener may have stored an empty function; the address is then dropped, where an
  // unchecked call would throw std::bad_function_call.
  if (opener_) opener_(url);
}

std::string AppAssetDetailsHost::LoadText(uint32_t id) { return app_.LoadText(id); }

}  // namespace gantrel
