#include "HostRecord.h"

#include <cstring>

#include "NetTransport.h"

int32_t RecordConnectTarget(const char* host, uint16_t port, const char* proxyHost,
                            uint16_t proxyPort, char* recordedHost, uint16_t& recordedPort) {
  recordedHost[0] = 0;
  recordedPort = 0;
  const bool viaProxy = proxyHost && *proxyHost;
  // A name longer than a transport holds is refused rather than cut to another name.
  if (std::strlen(host) > static_cast<size_t>(NetTransport::kMaxHostLength))
    return NetTransport::kErrorServer;
  if (viaProxy && std::strlen(proxyHost) > static_cast<size_t>(NetTransport::kMaxHostLength))
    return NetTransport::kErrorProxy;
  std::strcpy(recordedHost, viaProxy ? proxyHost : host);
  recordedPort = viaProxy ? proxyPort : port;
  return NetTransport::kErrorNone;
}
