#pragma once
// Helpers of the network tests: the Python servers of tests/servers started as child
// processes, certificates made with the openssl command, temporary folders, the body pattern
// of the HTTP server, a listening socket that never answers, and a watch on the network
// library's log lines.
#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "TempFolder.h"

namespace NetTest {

// A server of tests/servers run by the system's Python; it prints its port first.
class TestServer {
 public:
  TestServer() = default;
  // script: a file name in tests/servers; args: its arguments.
  TestServer(const std::string& script, const std::vector<std::string>& args);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool Running() const { return m_port != 0; }
  uint16_t Port() const { return m_port; }
  void Stop();

 private:
  pid_t m_pid = -1;
  uint16_t m_port = 0;
};

// A listening socket on 127.0.0.1 whose port the test knows. Connections wait in its queue,
// unanswered, until the test accepts them; once backlog fills the queue, the kernel drops
// further requests.
class Listener {
 public:
  explicit Listener(int backlog = 4);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  uint16_t Port() const { return m_port; }
  // Whether a connection waits in the queue, for up to timeoutMs.
  bool HasWaiting(int timeoutMs) const;
  // Takes the next connection (kept open until the listener ends); its descriptor.
  int Accept();
  // Accepts the waiting connection and closes it at once, as a peer that hangs up.
  void AcceptAndClose();

 private:
  int m_socket = -1;
  int m_accepted = -1;
  uint16_t m_port = 0;
};

// A fresh folder below the temporary folder, removed with its files at the end.
class TempDir : public testsupport::TempFolder {
 public:
  TempDir() : TempFolder("ferroxnet") {}
};

// Certificates made once per test program: a test CA, a certificate signed by it for
// DNS:localhost and IP:127.0.0.1, one for another name signed by it, and a self-signed one.
struct Certificates {
  std::string caFile;
  std::string localCert, localKey;
  std::string otherCert, otherKey;
  std::string selfCert, selfKey;
};
const Certificates& GetCertificates();

// Runs a program with an argument vector; true when it exited with 0.
bool RunProgram(const std::vector<std::string>& argv);

// n bytes of the HTTP server's body pattern (byte i is i % 251).
std::string Pattern(size_t n);
std::string ReadWholeFile(const std::string& path);
void WriteWholeFile(const std::string& path, const std::string& data);

// Collects the network library's log lines while alive.
class LogWatch {
 public:
  LogWatch();
  ~LogWatch();
  std::vector<std::string> Lines() const;
  bool Contains(const std::string& part) const;

 private:
  void* m_previous;
};

}  // namespace NetTest
