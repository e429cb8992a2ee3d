#pragma once
// NetTransport: a byte stream over one TCP connection, plain or TLS, as the FTP and HTTP
// connections see it. A transport is connected (or has failed, see GetError) when its
// constructor returns. Also here: host look-up, connecting (directly or through an HTTP
// proxy's tunnel) and the process-wide start-up and shutdown of the network layer.
//
// One thread uses a transport; another may Close it, which wakes a blocked read at once.
#include <atomic>
#include <cstdint>

typedef struct ssl_ctx_st SSL_CTX;

class NetTransport {
 public:
  // Error codes: what made a transport fail.
  static constexpr int32_t kErrorNone = 0;
  static constexpr int32_t kErrorProxy = 1;     // the proxy was unreachable or broke off
  static constexpr int32_t kErrorServer = 2;    // the server was unreachable, or TLS failed
  static constexpr int32_t kErrorClosed = 5;    // Close was called
  static constexpr int32_t kErrorReceive = 7;   // a receive failed or timed out

  // Longest host name a transport takes; a longer one is refused.
  static constexpr int kMaxHostLength = 511;

  NetTransport() = default;
  NetTransport(const NetTransport&) = delete;
  NetTransport& operator=(const NetTransport&) = delete;

  // Up to size bytes; the count, 0 when the peer closed, negative on error.
  virtual int Read(void* buffer, int size) = 0;
  // As Read, leaving the bytes in the stream.
  virtual int Peek(void* buffer, int size) = 0;
  // Sends all length bytes; the count sent, or negative on error (a closed peer included).
  virtual int NCSend(const void* data, int length) = 0;
  // Ends the connection both ways (from any thread); the error code becomes 5.
  virtual void Close() = 0;
  // A new transport to the same host on another port, or null.
  virtual NetTransport* OpenSecondary(uint16_t port) = 0;
  virtual ~NetTransport();
  // Whether received bytes are waiting.
  virtual bool IsPending();

  int32_t GetError() const { return m_error.load(); }
  // Sets the error code unless one is set already.
  void SetErrorIfNone(int32_t error);
  // The socket, -1 when there is none (or after Close).
  int GetSocket() const { return m_socket.load(); }

  // Starts the network layer unless it is running (a later call does nothing): ignores SIGPIPE,
  // starts the TLS library, makes its lock table and the client context. True when this call
  // started it, so only the starter shuts it down.
  static bool InitClass();
  // Frees the client context and the lock table; a later InitClass starts the layer again.
  static void ShutdownClass();
  // The shared TLS client context; null outside InitClass .. ShutdownClass.
  static SSL_CTX* GetClientContext();
  // The lock table kept for the TLS library: its size and whether entry i is held.
  static int GetLockCount();
  static bool IsLockHeld(int index);

 protected:
  // Takes a connected socket (or -1) as this transport's own.
  void AdoptSocket(int socket);
  // Shuts the socket down both ways and reports it as gone; the descriptor stays allocated
  // until destruction, so a late read never meets a reused number.
  void ShutdownSocket();
  // Closes the descriptor. Only the owning thread calls this (destructor).
  void ReleaseSocket();
  bool IsClosed() const { return m_closed.load(); }
  // The descriptor, kept until destruction (also after Close).
  int Descriptor() const { return m_descriptor; }

  std::atomic<int32_t> m_error{kErrorNone};
  std::atomic<int> m_socket{-1};

 private:
  int m_descriptor = -1;
  std::atomic<bool> m_closed{false};
};

// The TLS library's lock callback: mode bit 0 locks entry n, else bit 1 unlocks it when it
// is held. An index outside the table and an unlock of an entry not held are ignored.
void ssl_locking_function(int mode, int n, const char* file, int line);

// An IPv4 address in network byte order, 0 when none. Four dotted numbers (each 0..255) are
// taken as they stand; any other name is looked up.
uint32_t NameToIPAddress(const char* host);
// A TCP socket connected to host:port, or -1 in socketOut. Applies the connect and I/O
// time-outs of the network settings.
void NameToSocket(const char* host, uint16_t port, int& socketOut);
// A socket connected to host:port, through the tunnel of the proxy when proxyHost is not
// empty; -1 on failure with error 1 (proxy) or 2 (server).
int ConnectToServer(const char* host, uint16_t port, const char* proxyHost, uint16_t proxyPort,
                    int32_t& error);
