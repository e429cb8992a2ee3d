#pragma once
// The settings every new transport reads when it connects: an extra file of trusted
// certificate authorities (beside the system's) and the time-outs of connecting and of each
// send or receive, in seconds (0: none). The application fills them from its own settings.
#include <string>

struct NetworkSettings {
  std::string caFile;
  int connectTimeoutSeconds = 30;
  int ioTimeoutSeconds = 60;
};

// A copy of the current settings; safe from any thread.
NetworkSettings GetNetworkSettings();
void SetNetworkSettings(const NetworkSettings& settings);
