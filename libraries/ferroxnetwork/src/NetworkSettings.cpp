#include "NetworkSettings.h"

#include <mutex>

namespace {
std::mutex gSettingsMutex;
NetworkSettings gSettings;
}  // namespace

NetworkSettings GetNetworkSettings() {
  std::lock_guard<std::mutex> guard(gSettingsMutex);
  return gSettings;
}

void SetNetworkSettings(const NetworkSettings& settings) {
  std::lock_guard<std::mutex> guard(gSettingsMutex);
  gSettings = settings;
}
