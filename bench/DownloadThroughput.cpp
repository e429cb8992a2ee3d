// Download speed of the network library over loopback: HTTP (counted and chunked bodies),
// HTTPS and FTP, each into a file, against a plain socket loop (and a plain TLS read loop)
// that reads the same body from the same server with 64 KiB reads.
//
//   DownloadThroughput [--body_mib=64] [benchmark flags]
#include <fcntl.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "FTPConnection.h"
#include "HTTPConnection.h"
#include "NetTransport.h"
#include "NetworkSettings.h"
#include "SSLTransport.h"
#include "TCPTransport.h"
#include "VersionData.h"

namespace {

size_t gBodySize = size_t{64} << 20;
std::string gFolder;
uint16_t gHttpPort = 0;
uint16_t gHttpsPort = 0;
uint16_t gFtpPort = 0;
std::vector<pid_t> gServers;

// Bytes and seconds per path, for the summary.
struct Totals {
  double bytes = 0;
  double seconds = 0;
};
std::map<std::string, Totals> gTotals;

std::vector<char*> Argv(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  return argv;
}

bool Run(const std::vector<std::string>& args) {
  std::vector<char*> argv = Argv(args);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  int status = 0;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

uint16_t StartServer(const std::string& script, const std::vector<std::string>& args) {
  std::vector<std::string> command{FERROX_BENCH_PYTHON, std::string(FERROX_SOURCE_DIR) + "/tests/servers/" + script};
  command.insert(command.end(), args.begin(), args.end());
  std::vector<char*> argv = Argv(command);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 0;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  gServers.push_back(pid);
  std::string line;
  pollfd entry{out[0], POLLIN, 0};
  while (line.find('\n') == std::string::npos && poll(&entry, 1, 60000) > 0) {
    char c;
    if (read(out[0], &c, 1) != 1) break;
    line += c;
  }
  close(out[0]);
  return static_cast<uint16_t>(std::atoi(line.c_str()));
}

bool SetUp() {
  char pattern[] = "/tmp/ferroxbench-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  gFolder = pattern;
  const std::string openssl = FERROX_BENCH_OPENSSL;
  const std::string key = gFolder + "/server.key";
  const std::string cert = gFolder + "/server.pem";
  if (!Run({openssl, "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", cert, "-days", "1", "-subj", "/CN=localhost", "-addext",
            "subjectAltName=DNS:localhost"}))
    return false;
  NetworkSettings settings;
  settings.caFile = cert;
  SetNetworkSettings(settings);
  // The FTP server's file holds the HTTP server's body pattern.
  {
    std::ofstream body(gFolder + "/body.bin", std::ios::binary);
    std::vector<char> block(251 * 4096);
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i % 251);
    for (size_t left = gBodySize; left > 0;) {
      const size_t n = std::min(left, block.size());
      body.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
  }
  gHttpPort = StartServer("http_server.py", {});
  gHttpsPort = StartServer("http_server.py", {"--cert", cert, "--key", key});
  gFtpPort = StartServer("ftp_server.py", {"--user", "bench", "--password", "bench", "--folder", gFolder});
  return gHttpPort && gHttpsPort && gFtpPort;
}

void TearDown() {
  for (pid_t pid : gServers) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

std::string OutputFile() { return gFolder + "/out.bin"; }

std::string Target(const char* kind) { return std::string("/") + kind + "?n=" + std::to_string(gBodySize); }

// Times each iteration and adds it to the path's totals.
template <class Body>
void Measure(benchmark::State& state, const char* path, Body body) {
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) {
      state.SkipWithError("download failed");
      return;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gTotals[path].bytes += static_cast<double>(gBodySize);
    gTotals[path].seconds += seconds;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(gBodySize));
}

bool HttpDownload(NetTransport* transport, const char* kind, const char* scheme) {
  HTTPConnection connection(transport);
  connection.SetHost("localhost");
  const std::string target = Target(kind);
  return connection.RequestGET(scheme, "%s", target.c_str()) && connection.ReadHeader() &&
         connection.ReadBody(OutputFile().c_str()) && connection.GetBytesReceived() == gBodySize;
}

// Reads the reply head up to its empty line, then the body with 64 KiB reads into the file.
template <class ReadFn>
bool ReferenceBody(ReadFn readSome) {
  std::string head;
  char c;
  while (head.size() < 65536 && head.find("\r\n\r\n") == std::string::npos) {
    if (readSome(&c, 1) != 1) return false;
    head += c;
  }
  FILE* file = std::fopen(OutputFile().c_str(), "wb");
  if (!file) return false;
  std::vector<char> buffer(64 * 1024);
  size_t received = 0;
  while (received < gBodySize) {
    const int n = readSome(buffer.data(), static_cast<int>(std::min(buffer.size(), gBodySize - received)));
    if (n <= 0) break;
    std::fwrite(buffer.data(), 1, static_cast<size_t>(n), file);
    received += static_cast<size_t>(n);
  }
  std::fclose(file);
  return received == gBodySize;
}

std::string PlainRequest(const char* kind) {
  return "GET " + Target(kind) + " HTTP/1.1\r\nHost: localhost\r\n\r\n";
}

void BM_ReferenceRecv(benchmark::State& state) {
  Measure(state, "reference recv", [] {
    TCPTransport transport("127.0.0.1", gHttpPort);
    const std::string request = PlainRequest("counted");
    if (transport.NCSend(request.data(), static_cast<int>(request.size())) < 0) return false;
    const int socket = transport.GetSocket();
    return ReferenceBody([socket](char* p, int n) { return static_cast<int>(recv(socket, p, static_cast<size_t>(n), 0)); });
  });
}

void BM_ReferenceSSLRead(benchmark::State& state) {
  Measure(state, "reference SSL_read", [] {
    TCPTransport transport("127.0.0.1", gHttpsPort);
    SSL* ssl = SSL_new(NetTransport::GetClientContext());
    SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
    SSL_set_fd(ssl, transport.GetSocket());
    bool ok = SSL_connect(ssl) == 1;
    const std::string request = PlainRequest("counted");
    ok = ok && SSL_write(ssl, request.data(), static_cast<int>(request.size())) > 0;
    ok = ok && ReferenceBody([ssl](char* p, int n) { return SSL_read(ssl, p, n); });
    SSL_free(ssl);
    return ok;
  });
}

void BM_HTTPCounted(benchmark::State& state) {
  Measure(state, "HTTP counted", [] { return HttpDownload(new TCPTransport("127.0.0.1", gHttpPort), "counted", nullptr); });
}

void BM_HTTPChunked(benchmark::State& state) {
  Measure(state, "HTTP chunked", [] { return HttpDownload(new TCPTransport("127.0.0.1", gHttpPort), "chunked", nullptr); });
}

void BM_HTTPS(benchmark::State& state) {
  Measure(state, "HTTPS counted", [] { return HttpDownload(new SSLTransport("localhost", gHttpsPort), "counted", "https"); });
}

void BM_FTPGet(benchmark::State& state) {
  Measure(state, "FTP Get", [] {
    FTPConnection connection(new TCPTransport("127.0.0.1", gFtpPort));
    return connection.Login("bench", "bench") && connection.Get("/body.bin", OutputFile().c_str(), 0) &&
           connection.GetBytesReceived() == gBodySize;
  });
}

BENCHMARK(BM_ReferenceRecv)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HTTPCounted)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HTTPChunked)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FTPGet)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReferenceSSLRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_HTTPS)->Unit(benchmark::kMillisecond)->UseRealTime();

double MiBPerSecond(const Totals& t) { return t.seconds > 0 ? t.bytes / t.seconds / (1 << 20) : 0; }

void PrintSummary() {
  std::printf("\n%-20s %10s %s\n", "path", "MiB/s", "ratio to reference");
  for (const auto& [path, totals] : gTotals) {
    const bool tls = path.find("HTTPS") != std::string::npos || path.find("SSL") != std::string::npos;
    const auto reference = gTotals.find(tls ? "reference SSL_read" : "reference recv");
    const double ratio = reference != gTotals.end() && MiBPerSecond(reference->second) > 0
                             ? MiBPerSecond(totals) / MiBPerSecond(reference->second)
                             : 0;
    std::printf("%-20s %10.1f %.2f\n", path.c_str(), MiBPerSecond(totals), ratio);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest;
  for (int i = 0; i < argc; ++i) {
    if (std::strncmp(argv[i], "--body_mib=", 11) == 0)
      gBodySize = static_cast<size_t>(std::atol(argv[i] + 11)) << 20;
    else
      rest.push_back(argv[i]);
  }
  int restCount = static_cast<int>(rest.size());
  YWSetProductName("DownloadThroughput");
  YWSetProductBuildNumber(1);
  NetTransport::InitClass();
  if (gBodySize == 0 || !SetUp()) {
    std::fprintf(stderr, "DownloadThroughput: could not start the servers\n");
    TearDown();
    return 1;
  }
  benchmark::Initialize(&restCount, rest.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PrintSummary();
  TearDown();
  NetTransport::ShutdownClass();
  return 0;
}
