#pragma once
// NetCancelScope: lets another thread end a connection while it is still being set up. While a
// scope lives on a thread, every step a transport takes there before it is connected (the
// host's look-up, the connect, the proxy's tunnel, the TLS handshake) looks at the scope's flag
// at least every kSliceMilliseconds and gives up once it is raised; the transport then fails as
// on any connect failure. A connected transport is ended by its Close, as before.
//
// The flag belongs to the caller and must outlive the scope. Scopes nest; the innermost holds.
#include <atomic>

class NetCancelScope {
 public:
  // Longest a set-up step waits between two looks at the flag.
  static constexpr int kSliceMilliseconds = 100;

  explicit NetCancelScope(const std::atomic<bool>& cancelled);
  ~NetCancelScope();
  NetCancelScope(const NetCancelScope&) = delete;
  NetCancelScope& operator=(const NetCancelScope&) = delete;

  // Whether the calling thread has a scope.
  static bool Active();
  // Whether the calling thread's scope has its flag raised; false without a scope.
  static bool Cancelled();

 private:
  const std::atomic<bool>* m_previous;
};
