/*
 * Serves a prepared reply through Read and Peek from one shared position, which Read alone moves,
 * and gives out queued data channels in order through OpenSecondary. The recorder instead owns a
 * real transport, passes each call on to it and takes over its error state after every read or
 * peek. Tests keep the raw pointer they hand to a connection and look at the recorded fields
 * afterwards.
 */
#pragma once
// Transports for tests without a network: a scripted one that hands out prepared bytes and
// records what is sent, and a recorder that forwards to a real transport.
#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "NetTransport.h"

namespace NetTest {

class FakeTransport : public NetTransport {
 public:
  explicit FakeTransport(std::string input = std::string(), int piece = 1 << 20)
      : input(std::move(input)), piece(piece) {}

  int Read(void* buffer, int size) override {
    ++reads;
    // Taken at the first read alone, so a test can see which commands went out before a reply was
    // awaited.
    if (sentBeforeFirstRead.empty() && reads == 1) sentBeforeFirstRead = sent;
    if (GetError() == kErrorClosed) return -1;
    // A read gives at most piece bytes, so a small piece splits lines and chunks; used-up input
    // gives 0, the end of the stream.
    const int n = std::min({size, piece, static_cast<int>(input.size() - position)});
    std::memcpy(buffer, input.data() + position, static_cast<size_t>(n));
    position += static_cast<size_t>(n);
    return n;
  }
  int Peek(void* buffer, int size) override {
    const int n = std::min(size, static_cast<int>(input.size() - position));
    std::memcpy(buffer, input.data() + position, static_cast<size_t>(n));
    return n;
  }
  int NCSend(const void* data, int length) override {
    if (failSends || GetError() == kErrorClosed) return -1;
    sent.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return length;
  }
  void Close() override { m_error.store(kErrorClosed); }
  NetTransport* OpenSecondary(uint16_t port) override {
    // The port is noted even when no channel is queued and the caller gets null.
    secondaryPorts.push_back(port);
    if (secondaries.empty()) return nullptr;
    NetTransport* next = secondaries.front();
    secondaries.pop_front();
    return next;
  }

  std::string Rest() const { return input.substr(position); }

  std::string input;
  size_t position = 0;
  int piece;
  std::string sent;
  std::string sentBeforeFirstRead;
  int reads = 0;
  bool failSends = false;
  std::vector<uint16_t> secondaryPorts;
  std::deque<NetTransport*> secondaries;
};

// Forwards to a real transport and keeps a copy of everything sent.
class RecordingTransport : public NetTransport {
 public:
  explicit RecordingTransport(NetTransport* inner) : inner(inner) { m_error.store(inner->GetError()); }
  ~RecordingTransport() override { delete inner; }
  int Read(void* buffer, int size) override { return Synced(inner->Read(buffer, size)); }
  int Peek(void* buffer, int size) override { return Synced(inner->Peek(buffer, size)); }
  int NCSend(const void* data, int length) override {
    // Recorded before forwarding, so sent also holds data whose send failed.
    sent.append(static_cast<const char*>(data), static_cast<size_t>(length));
    return inner->NCSend(data, length);
  }
  void Close() override {
    inner->Close();
    m_error.store(kErrorClosed);
  }
  NetTransport* OpenSecondary(uint16_t port) override { return inner->OpenSecondary(port); }

  NetTransport* inner;
  std::string sent;

 private:
  int Synced(int result) {
    m_error.store(inner->GetError());
    return result;
  }
};

}  // namespace NetTest
