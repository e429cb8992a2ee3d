#pragma once
// SSLTransport: a TLS connection over TCP, direct or through an HTTP proxy's tunnel. The
// server's certificate is verified against the system's authorities and the network
// settings' CA file, and must name the host (or, for an address, the address). It records
// host and port as TCPTransport does.
#include <cstdint>

#include "NetTransport.h"

typedef struct ssl_st SSL;

class SSLTransport : public NetTransport {
 public:
  SSLTransport(const char* host, uint16_t port, const char* proxyHost = nullptr,
               uint16_t proxyPort = 0);
  ~SSLTransport() override;

  int Read(void* buffer, int size) override;
  int Peek(void* buffer, int size) override;
  int NCSend(const void* data, int length) override;
  void Close() override;
  // None: nothing runs a second channel over TLS.
  NetTransport* OpenSecondary(uint16_t port) override;

  const char* GetHost() const { return m_host; }
  uint16_t GetPort() const { return m_port; }

 private:
  bool SetUp(const char* host);

  SSL* m_ssl = nullptr;
  char m_host[kMaxHostLength + 1];
  uint16_t m_port = 0;
};
