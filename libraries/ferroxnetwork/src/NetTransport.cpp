#include "NetTransport.h"

#include <openssl/crypto.h>
#include <openssl/ssl.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <memory>
#include <mutex>

#include "brov/base/Assert.h"
#include "brov/base/SyncObject.h"

namespace {

// Process-wide state of the network layer.
std::mutex gStateMutex;
bool gInitialised = false;
int gLockCount = 0;
std::unique_ptr<Brov::CriticalSection[]> gLocks;
std::unique_ptr<std::atomic<uint8_t>[]> gHeld;
std::atomic<SSL_CTX*> gClientContext{nullptr};

constexpr int kLockMode = 1;
constexpr int kUnlockMode = 2;

}  // namespace

NetTransport::~NetTransport() { ReleaseSocket(); }

bool NetTransport::IsPending() { return true; }

void NetTransport::SetErrorIfNone(int32_t error) {
  int32_t none = kErrorNone;
  m_error.compare_exchange_strong(none, error);
}

void NetTransport::AdoptSocket(int socket) {
  m_descriptor = socket;
  m_socket.store(socket);
}

void NetTransport::ShutdownSocket() {
  m_closed.store(true);
  m_socket.store(-1);
  if (m_descriptor >= 0) shutdown(m_descriptor, SHUT_RDWR);
}

void NetTransport::ReleaseSocket() {
  if (m_descriptor >= 0) {
    close(m_descriptor);
    m_descriptor = -1;
  }
  m_socket.store(-1);
}

bool NetTransport::InitClass() {
  std::lock_guard<std::mutex> guard(gStateMutex);
  // Started already (by a host, or by an earlier start of this program): nothing to make.
  if (gInitialised) return false;
  gInitialised = true;
  // A peer that closes while we write must give a failed send, not end the process: the TLS
  // library writes with plain write calls.
  signal(SIGPIPE, SIG_IGN);
  OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
  // The TLS library locks itself; the table is kept for callers that hand it locks.
  gLockCount = CRYPTO_num_locks();
  gLocks = std::make_unique<Brov::CriticalSection[]>(gLockCount);
  gHeld = std::make_unique<std::atomic<uint8_t>[]>(gLockCount);
  for (int i = 0; i < gLockCount; ++i) gHeld[i].store(0);

  SSL_CTX* context = SSL_CTX_new(TLS_client_method());
  if (context) {
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    SSL_CTX_set_default_verify_paths(context);
    // A body that ends with the connection ends without the closing alert on many servers.
    SSL_CTX_set_options(context, SSL_OP_IGNORE_UNEXPECTED_EOF);
  }
  gClientContext.store(context);
  return true;
}

void NetTransport::ShutdownClass() {
  std::lock_guard<std::mutex> guard(gStateMutex);
  if (SSL_CTX* context = gClientContext.exchange(nullptr)) SSL_CTX_free(context);
  gLockCount = 0;
  gLocks.reset();
  gHeld.reset();
  gInitialised = false;
}

SSL_CTX* NetTransport::GetClientContext() { return gClientContext.load(); }

int NetTransport::GetLockCount() { return gLockCount; }

bool NetTransport::IsLockHeld(int index) {
  return index >= 0 && index < gLockCount && gHeld[index].load() != 0;
}

void ssl_locking_function(int mode, int n, const char* /*file*/, int /*line*/) {
  if (n < 0 || n >= gLockCount) {
    BROV_ASSERT(false, "ssl_locking_function> bad lock %d / %d", n, gLockCount);
    return;
  }
  if (mode & kLockMode) {
    gLocks[n].Lock();
    gHeld[n].store(1);
  } else if (mode & kUnlockMode) {
    if (gHeld[n].load()) {
      gHeld[n].store(0);
      gLocks[n].Unlock();
    } else {
      BROV_ASSERT(false, "ssl_locking_function> mutex not locked (%d)", n);
    }
  }
}
