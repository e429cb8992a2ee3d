/*
 * Gives the network tests their surroundings: a loopback listener, script servers run as child
 * processes, throwaway certificates, file helpers and a recorder of log lines. TestServer and
 * RunProgram both fork and exec, with arguments laid out beforehand by ArgumentVector.
 * GetCertificates drives openssl through RunProgram and keeps the result for the whole run.
 * Collect, hooked in by LogWatch, fills one list of lines shared by the process, guarded by a
 * mutex.
 */
#include "NetTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

#include "log/LogChannel.h"
#include "NetworkLog.h"
#include "NetTransport.h"
#include "NetworkSettings.h"
#include "values/VersionData.h"
#include "gtest/gtest.h"

namespace NetTest {

namespace {

// How long a starting server may take to print its port on a loaded machine.
constexpr int kStartTimeoutMs = 60000;

// The result points into the strings of args, so args must stay alive and unchanged until execv.
// The closing null is how execv finds the end. Callers build this before fork, which leaves the
// child only simple system calls to make.
std::vector<char*> ArgumentVector(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

std::mutex gLogMutex;
std::vector<std::string> gLogLines;

// Lines of other channels are dropped. A null channel compares as an empty name, and a null text
// is stored as an empty line.
void Collect(const char* channel, int /*level*/, const char* text) {
  if (std::string(channel ? channel : "") != kNetworkLogChannel) return;
  std::lock_guard<std::mutex> guard(gLogMutex);
  gLogLines.push_back(text ? text : "");
}

// Starts the network layer once for the test program, with the product data that the
// request heads carry and the test CA trusted.
class NetworkEnvironment : public testing::Environment {
 public:
  void SetUp() override {
    YWSetProductName("TestProduct");
    YWSetProductBuildNumber(1234);
    NetTransport::InitClass();
  }
  void TearDown() override { NetTransport::ShutdownClass(); }
};

// Registration happens during static initialization, before the tests run. GoogleTest takes
// ownership of the object, so it must not be deleted here.
[[maybe_unused]] testing::Environment* const gEnvironment =
    testing::AddGlobalTestEnvironment(new NetworkEnvironment);

}  // namespace

// The port is left at zero, so the system picks a free one and getsockname is needed to learn it.
// Listening has begun by then, so clients can connect as soon as the constructor returns.
Listener::Listener(int backlog) {
  m_socket = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
  listen(m_socket, backlog);
  socklen_t length = sizeof address;
  getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
}

Listener::~Listener() {
  if (m_accepted >= 0) close(m_accepted);
  close(m_socket);
}

// A listening socket polls readable when a connection is queued; the connection stays queued for
// Accept.
bool Listener::HasWaiting(int timeoutMs) const {
  pollfd entry{m_socket, POLLIN, 0};
  return poll(&entry, 1, timeoutMs) > 0;
}

// Blocks until a client connects. The listener keeps the descriptor: it is valid until the next
// Accept or the destructor, and callers must not close it.
int Listener::Accept() {
  if (m_accepted >= 0) close(m_accepted);
  m_accepted = accept(m_socket, nullptr, nullptr);
  return m_accepted;
}

void Listener::AcceptAndClose() { close(accept(m_socket, nullptr, nullptr)); }

TestServer::TestServer(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> command{FERROX_TEST_PYTHON,
                                   std::string(BROV_TEST_SOURCE_DIR) + "/tests/servers/" + script};
  command.insert(command.end(), args.begin(), args.end());
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return;
  std::vector<char*> argv = ArgumentVector(command);
  m_pid = fork();
  if (m_pid == 0) {
    // The copy made by dup2 lacks the close-on-exec flag, so standard output survives execv while
    // both original pipe ends close.
    dup2(out[1], 1);
    execv(argv[0], argv.data());
    // _exit skips the static destructors, which in a forked child would otherwise act on the
    // parent's resources.
    _exit(127);
  }
  // With the parent's write end still open, a server that dies early would never show as end of
  // file.
  close(out[1]);
  std::string line;
  pollfd entry{out[0], POLLIN, 0};
  // Reads byte by byte up to the first line end; the timeout applies to each wait, not to the
  // whole line.
  while (m_pid > 0 && line.find('\n') == std::string::npos && poll(&entry, 1, kStartTimeoutMs) > 0) {
    char c;
    if (read(out[0], &c, 1) != 1) break;
    line += c;
  }
  close(out[0]);
  // "40123\n" gives port 40123. No output or no number gives 0, which stops the child and marks
  // the failed start.
  m_port = static_cast<uint16_t>(std::atoi(line.c_str()));
  if (m_port == 0) Stop();
}

TestServer::~TestServer() { Stop(); }

// Can be called repeatedly, since the pid is reset. The check matters: kill with -1 would signal
// every process it may reach. Waiting reaps the child, and lasts until the server really ends.
void TestServer::Stop() {
  if (m_pid > 0) {
    kill(m_pid, SIGTERM);
    int status = 0;
    waitpid(m_pid, &status, 0);
  }
  m_pid = -1;
  m_port = 0;
}

// True only for a normal exit with code 0; a signal, a failed fork or a program that cannot be
// started (127) gives false. Its output is discarded.
bool RunProgram(const std::vector<std::string>& args) {
  std::vector<char*> argv = ArgumentVector(args);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

const Certificates& GetCertificates() {
  // Removed when the test program ends (by the process that made it, not by forked children).
  static TempDir folder;
  static Certificates made = [] {
    Certificates c;
    const std::string openssl = FERROX_TEST_OPENSSL;
    auto file = [](const std::string& name) { return folder.File(name); };
    // -nodes leaves the keys unencrypted, so openssl asks for no passphrase.
    const std::vector<std::string> ecKey{"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"};
    auto request = [&](const std::string& name, const std::string& subject) {
      std::vector<std::string> argv{openssl, "req", "-new"};
      argv.insert(argv.end(), ecKey.begin(), ecKey.end());
      argv.insert(argv.end(), {"-keyout", file(name + ".key"), "-out", file(name + ".csr"), "-subj", subject});
      return RunProgram(argv);
    };
    // Needs the CA files and the request "name.csr" to exist already. The alternative names are
    // supplied here through the extension file, as the request carries none.
    auto sign = [&](const std::string& name, const std::string& altNames) {
      WriteWholeFile(file(name + ".ext"), "subjectAltName=" + altNames + "\n");
      return RunProgram({openssl, "x509", "-req", "-in", file(name + ".csr"), "-CA", file("ca.pem"), "-CAkey",
                         file("ca.key"), "-CAcreateserial", "-days", "2", "-extfile", file(name + ".ext"), "-out",
                         file(name + ".pem")});
    };
    std::vector<std::string> caArgv{openssl, "req", "-x509"};
    caArgv.insert(caArgv.end(), ecKey.begin(), ecKey.end());
    caArgv.insert(caArgv.end(), {"-keyout", file("ca.key"), "-out", file("ca.pem"), "-days", "2", "-subj",
                                 "/CN=Network Test CA"});
    std::vector<std::string> selfArgv{openssl, "req", "-x509"};
    selfArgv.insert(selfArgv.end(), ecKey.begin(), ecKey.end());
    selfArgv.insert(selfArgv.end(), {"-keyout", file("self.key"), "-out", file("self.pem"), "-days", "2", "-subj",
                                     "/CN=localhost", "-addext", "subjectAltName=DNS:localhost,IP:127.0.0.1"});
    // The order follows the files each step reads, and && stops at the first failure. In that case
    // every path stays empty.
    const bool ok = RunProgram(caArgv) && request("local", "/CN=localhost") &&
                    sign("local", "DNS:localhost,IP:127.0.0.1") && request("other", "/CN=other.test") &&
                    sign("other", "DNS:other.test") && RunProgram(selfArgv);
    if (ok) {
      c.caFile = file("ca.pem");
      c.localCert = file("local.pem");
      c.localKey = file("local.key");
      // This certificate comes from the test CA but names another host; the self-signed one names
      // localhost but has no CA behind it.
      c.otherCert = file("other.pem");
      c.otherKey = file("other.key");
      c.selfCert = file("self.pem");
      c.selfKey = file("self.key");
    }
    return c;
  }();
  return made;
}

// The period of 251 is no divisor of common block sizes, so misplaced blocks show: offset 256
// holds 5, not 0.
std::string Pattern(size_t n) {
  std::string out(n, '\0');
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<char>(i % 251);
  return out;
}

// A file that cannot be opened reads as an empty string, just like an empty file.
std::string ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Replaces existing content; the stream closes on return, so the data can be read back at once.
void WriteWholeFile(const std::string& path, const std::string& data) {
  std::ofstream out(path, std::ios::binary);
  out << data;
}

// Clearing comes before hooking, so no line logged under this watch is lost. The list is shared,
// so a nested watch also clears the outer one's lines.
LogWatch::LogWatch() {
  {
    std::lock_guard<std::mutex> guard(gLogMutex);
    gLogLines.clear();
  }
  m_previous = reinterpret_cast<void*>(Ferrox::SetLogChannelHook(&Collect));
}

// Puts back the hook found at construction, so nested watches must end in reverse order.
LogWatch::~LogWatch() { Ferrox::SetLogChannelHook(reinterpret_cast<Ferrox::LogChannelHook>(m_previous)); }

// Returns a copy taken under the lock, so callers can walk it while Collect appends.
std::vector<std::string> LogWatch::Lines() const {
  std::lock_guard<std::mutex> guard(gLogMutex);
  return gLogLines;
}

bool LogWatch::Contains(const std::string& part) const {
  for (const std::string& line : Lines())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

}  // namespace NetTest
