/*
 * Carries a connection over TLS with OpenSSL. The constructor connects the socket, and SetUp then
 * ties an SSL object to it, sets which authorities and which host name the certificate must
 * satisfy, and runs the handshake; failures are left in m_error rather than thrown. Read, Peek and
 * NCSend work on the SSL object and turn its results into counts or -1. Close only shuts the
 * socket down, while the destructors free the SSL object first and the descriptor after it.
 */
#include "SSLTransport.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <fcntl.h>
#include <poll.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>

#include "HostRecord.h"
#include "NetworkLog.h"
#include "NetworkSettings.h"
#include "SocketIO.h"
#include "brov/base/Assert.h"

namespace {

// The trust store for the settings' CA file (system authorities plus that file), made once
// per file name and shared by the transports.
std::mutex gStoreMutex;
std::string gStoreFile;
X509_STORE* gStore = nullptr;

// The caller receives its own reference and must free it. Null is returned only when a new store
// cannot be made, and the previous store then stays in place.
X509_STORE* AcquireStore(const std::string& caFile) {
  std::lock_guard<std::mutex> guard(gStoreMutex);
  if (!gStore || gStoreFile != caFile) {
    X509_STORE* store = X509_STORE_new();
    if (!store) return nullptr;
    X509_STORE_set_default_paths(store);
    // An unreadable file is only logged: the store is kept with the system authorities and
    // remembered under this name, so the file is not tried again until the name changes.
    if (X509_STORE_load_file(store, caFile.c_str()) != 1)
      NetworkLog("SSLTransport::SSLTransport> could not read the CA file '%s'", caFile.c_str());
    ERR_clear_error();
    // This drops only the cache's reference; connections still using the old store hold their own.
    if (gStore) X509_STORE_free(gStore);
    gStore = store;
    gStoreFile = caFile;
  }
  X509_STORE_up_ref(gStore);
  return gStore;
}

bool IsAddressText(const char* host) {
  int dots = 0;
  for (const char* p = host; *p; ++p) {
    if (*p == '.')
      ++dots;
    else if (*p < '0' || *p > '9')
      return false;
  }
  return dots == 3;
}

// SSL_connect on the socket made non-blocking for the while, so that each wait for the peer
// (bounded by the I/O time-out, as a blocking read would be) looks at the thread's cancel
// scope. SSL_connect's result; the socket blocks again afterwards.
int Handshake(SSL* ssl, int socket) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0 || fcntl(socket, F_SETFL, flags | O_NONBLOCK) < 0) return -1;
  // The limit applies to each wait, not to the whole handshake: with 10 seconds, three waits may
  // take nearly 30.
  const int timeout = GetNetworkSettings().ioTimeoutSeconds;
  int result;
  for (;;) {
    result = SSL_connect(ssl);
    if (result == 1) break;
    const int error = SSL_get_error(ssl, result);
    short events;
    if (error == SSL_ERROR_WANT_READ) {
      events = POLLIN;
    } else if (error == SSL_ERROR_WANT_WRITE) {
      events = POLLOUT;
    } else {
      break;
    }
    if (WaitForSocket(socket, events, timeout) != 1) {
      NetworkLog("SSLTransport::SSLTransport> the handshake gave up waiting (error %d)", errno);
      result = -1;
      break;
    }
  }
  // Failed handshakes come through here too, so the saved flags are put back on every way out of
  // the loop.
  if (fcntl(socket, F_SETFL, flags) < 0) return -1;
  return result;
}

}  // namespace

SSLTransport::SSLTransport(const char* host, uint16_t port, const char* proxyHost,
                           uint16_t proxyPort) {
  if (!host) {
    BROV_ASSERT(false, "SSLTransport> NULL host");
    host = "";
  }
  // A refused target ends the construction before any socket is opened.
  const int32_t refused = RecordConnectTarget(host, port, proxyHost, proxyPort, m_host, m_port);
  if (refused != kErrorNone) {
    m_error.store(refused);
    return;
  }
  int32_t error = kErrorNone;
  AdoptSocket(ConnectToServer(host, port, proxyHost, proxyPort, error));
  m_error.store(error);
  if (Descriptor() < 0) {
    NetworkLog("SSLTransport::SSLTransport> Failed to connect to the server");
    return;
  }
  if (!SetUp(host)) m_error.store(kErrorServer);
}

bool SSLTransport::SetUp(const char* host) {
  SSL_CTX* context = GetClientContext();
  m_ssl = context ? SSL_new(context) : nullptr;
  if (!m_ssl) {
    NetworkLog("SSLTransport::SSLTransport> failed to create a new ssl context");
    return false;
  }
  // The server must prove it is the host asked for.
  const std::string caFile = GetNetworkSettings().caFile;
  if (!caFile.empty()) {
    if (X509_STORE* store = AcquireStore(caFile)) {
      SSL_set1_verify_cert_store(m_ssl, store);
      // SSL_set1_verify_cert_store took a reference of its own, so the one from AcquireStore is
      // given back here.
      X509_STORE_free(store);
    }
  }
  // An address is matched against the certificate's IP entries. A name is matched as a host name
  // and also sent as the server name indication, which does not carry addresses and lets a server
  // with many hosts pick its certificate. Both use host, never the proxy's name.
  if (IsAddressText(host)) {
    X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(m_ssl), host);
  } else {
    SSL_set_hostflags(m_ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    SSL_set1_host(m_ssl, host);
    SSL_set_tlsext_host_name(m_ssl, host);
  }
  int result = SSL_set_fd(m_ssl, Descriptor());
  if (result != 1) {
    NetworkLog("SSLTransport::SSLTransport> SSL_set_fd returned %d\n", result);
    ERR_clear_error();
    return false;
  }
  result = Handshake(m_ssl, Descriptor());
  if (result != 1) {
    NetworkLog("SSLTransport::SSLTransport> SSL_connect returned %d\n", result);
    const long verify = SSL_get_verify_result(m_ssl);
    if (verify != X509_V_OK)
      NetworkLog("SSLTransport::SSLTransport> certificate refused: %s",
                 X509_verify_cert_error_string(verify));
    ERR_clear_error();
    return false;
  }
  return true;
}

SSLTransport::~SSLTransport() {
  if (m_ssl) {
    // The closing alert is sent only after a completed handshake and while the socket is still
    // usable. SSL_free leaves the descriptor open; the base destructor, which runs afterwards,
    // closes it.
    if (!IsClosed() && SSL_is_init_finished(m_ssl)) SSL_shutdown(m_ssl);
    SSL_free(m_ssl);
    ERR_clear_error();
  }
}

namespace {

// A TLS read result as the transports answer: the count, 0 at the end of the stream, or -1.
int ReadResult(SSL* ssl, int result) {
  if (result > 0) return result;
  // SSL_get_error also looks at the thread's error queue, so it must run before the queue is
  // cleared, and old entries must not remain to spoil a later call.
  const int error = SSL_get_error(ssl, result);
  ERR_clear_error();
  return error == SSL_ERROR_ZERO_RETURN ? 0 : -1;
}

}  // namespace

int SSLTransport::Read(void* buffer, int size) {
  if (!m_ssl) {
    NetworkLog("SSLTransport::Read> the ssl object is NULL");
    return -1;
  }
  if (IsClosed()) return -1;
  const int result = ReadResult(m_ssl, SSL_read(m_ssl, buffer, size));
  // Close may have come from another thread during the read; the answer is then -1 even if bytes
  // arrived.
  if (IsClosed()) return -1;
  if (result < 0) SetErrorIfNone(kErrorReceive);
  return result;
}

int SSLTransport::Peek(void* buffer, int size) {
  if (!m_ssl) {
    NetworkLog("SSLTransport::Peek> the ssl object is NULL");
    return -1;
  }
  if (IsClosed()) return -1;
  const int result = ReadResult(m_ssl, SSL_peek(m_ssl, buffer, size));
  if (IsClosed()) return -1;
  if (result < 0) SetErrorIfNone(kErrorReceive);
  return result;
}

int SSLTransport::NCSend(const void* data, int length) {
  if (!m_ssl) {
    NetworkLog("SSLTransport::NCSend> the ssl object is NULL");
    return -1;
  }
  if (IsClosed()) return -1;
  const char* p = static_cast<const char*>(data);
  int left = length;
  while (left > 0) {
    const int written = SSL_write(m_ssl, p, left);
    if (written <= 0) {
      ERR_clear_error();
      return -1;
    }
    p += written;
    left -= written;
  }
  return length;
}

void SSLTransport::Close() {
  // The error is stored before the shutdown wakes a blocked reader, so SetErrorIfNone in Read
  // finds kErrorClosed and leaves it.
  m_error.store(kErrorClosed);
  ShutdownSocket();
}

NetTransport* SSLTransport::OpenSecondary(uint16_t /*port*/) { return nullptr; }
