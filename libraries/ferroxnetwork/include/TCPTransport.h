#pragma once
// TCPTransport: a plain TCP connection, direct or through an HTTP proxy's tunnel. It records
// the host and port it connected to: the proxy's when one was used.
#include <cstdint>

#include "NetTransport.h"

class TCPTransport : public NetTransport {
 public:
  // Not connected: for Listen.
  TCPTransport();
  // Connects at once; GetError tells whether it worked.
  TCPTransport(const char* host, uint16_t port, const char* proxyHost = nullptr,
               uint16_t proxyPort = 0);
  ~TCPTransport() override;

  int Read(void* buffer, int size) override;
  int Peek(void* buffer, int size) override;
  int NCSend(const void* data, int length) override;
  void Close() override;
  // A new transport to the recorded host on the port, without proxy.
  NetTransport* OpenSecondary(uint16_t port) override;
  bool IsPending() override;

  // Listens on 127.0.0.1:port with a backlog of 1 and keeps the first connection accepted;
  // error 2 on failure.
  bool Listen(uint16_t port);

  const char* GetHost() const { return m_host; }
  uint16_t GetPort() const { return m_port; }

 private:
  char m_host[kMaxHostLength + 1];
  uint16_t m_port = 0;
};
