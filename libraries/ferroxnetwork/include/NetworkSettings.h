#pragma once
// The settings every new transport reads when it connects: an extra file of trusted
// certificate authorities (beside the system's) and the time-outs of connecting and of each
// send or receive, in seconds (0: none). The application fills them from its own settings.
#include <cstdint>
#include <string>

struct NetworkSettings {
  std::string caFile;
  int connectTimeoutSeconds = 30;
  int ioTimeoutSeconds = 60;
  // The community site's production and test hosts, each "host[:port]"; empty for none (an
  // empty host never matches a request's host).
  std::string communityProductionHost;
  std::string communityTestHost;
};

// A copy of the current settings; safe from any thread.
NetworkSettings GetNetworkSettings();
void SetNetworkSettings(const NetworkSettings& settings);

// The name part of a "host[:port]" setting, and its port (0 when none is given).
std::string HostSettingName(const std::string& setting);
uint16_t HostSettingPort(const std::string& setting);
