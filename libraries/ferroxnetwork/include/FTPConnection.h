#pragma once
// FTPConnection: an FTP client over a NetConnection's control channel: log-in and one binary
// download at a time in passive mode, resuming from an offset.
#include <cstdint>

#include "NetConnection.h"

class FTPConnection : public NetConnection {
 public:
  static constexpr int kReplyLineSize = 512;

  FTPConnection() = default;
  explicit FTPConnection(NetTransport* control) : NetConnection(control) {}
  ~FTPConnection() override;

  // The control channel first, then the data channel of a running download.
  void Abort() override;

  // Sends user and password; true when the server accepted them. The server's greeting is
  // read after the user command has gone out.
  bool Login(const char* user, const char* password);
  // Downloads remotePath into localPath from offset (0: a new file; else appended to what
  // the file holds). True when the whole file arrived.
  bool Get(const char* remotePath, const char* localPath, uint32_t offset);
  // Reads one reply; true when it has the code (a multi-line reply is read to its end).
  bool ExpectCode(int code);
  // Reads one reply line; true when it begins with the pattern ('?' any one character).
  bool Expect(const char* pattern);
  // The data port of the last "227" reply (on the control channel's host).
  bool ParsePasv(uint16_t& port);
  // The size of the last "213" reply; false without a number or above 32 bits.
  bool ParseSize(uint32_t& size);
  // Liveness probe of a kept connection; false (and the dead flag) when it failed.
  bool IsAlive();
  bool IsDead() const { return m_dead; }
  bool Quit();

  const char* GetReplyLine() const { return m_replyLine; }

 private:
  // Reads one reply for the codes given; the code met, or 0.
  int ExpectOneOf(int first, int second);
  void DestroyDataTransport();

  NetTransport* m_dataTransport = nullptr;
  char m_replyLine[kReplyLineSize] = {};
  bool m_dead = false;
};
