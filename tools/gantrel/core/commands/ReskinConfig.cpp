/*
 * Reads or rewrites KUID tags in the configuration of an asset's folder. Each call looks the file
 * up and loads it afresh, and the setters share one load, change and write sequence, so an early
 * failure leaves the file untouched.
 */
#include "ReskinConfig.h"

#include <functional>

#include "app/CGantrelApp.h"
#include "tags/TagContainer.h"

namespace gantrel {

namespace {

const char* Root(const std::string& archive) { return archive.empty() ? nullptr : archive.c_str(); }

bool ChangeConfig(const std::string& archive, const std::string& folder,
                  const std::function<void(TagContainer&)>& change) {
  // Starts as the folder; FindConfigFile turns it into the configuration's own path, which both
  // Read and Write then use.
  std::string path = folder;
  if (!CGantrelApp::FindConfigFile(Root(archive), path)) return false;
  TagContainer config;
  if (!config.Read(Root(archive), path.c_str())) return false;
  change(config);
  return config.Write(Root(archive), path.c_str());
}

}  // namespace

KUID ReadConfigKUID(const std::string& archive, const std::string& folder) {
  std::string path = folder;
  if (!CGantrelApp::FindConfigFile(Root(archive), path)) return KUID();
  TagContainer config;
  if (!config.Read(Root(archive), path.c_str())) return KUID();
  return config.GetAsKUID("kuid", KUID());
}

bool SetConfigKUIDAndAlias(const std::string& archive, const std::string& folder, const KUID& kuid) {
  return ChangeConfig(archive, folder, [&](TagContainer& config) {
    // The alias has to be taken first: once "kuid" is overwritten the old value is gone.
    config.SetKUID("alias", config.GetAsKUID("kuid", KUID()));
    config.SetKUID("kuid", kuid);
  });
}

bool SetReskinSourceTags(const std::string& archive, const std::string& folder, const KUID& templateKUID,
                         const KUID& skinKUID) {
  return ChangeConfig(archive, folder, [&](TagContainer& config) {
    config.SetKUID("tintry-template-used", templateKUID);
    config.SetKUID("tintry-skin-used", skinKUID);
  });
}

}  // namespace gantrel
