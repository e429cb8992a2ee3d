// Download speed of the network library over loopback: HTTP (counted and chunked bodies),
// HTTPS and FTP, each into a file, directly on a connection and through the download manager.
// Peers in the same run: the curl command on the same addresses (its own transfer time, so
// its process start is not counted, as the subject's set-up is not), and a plain socket loop
// (and a plain TLS read loop) reading the same body with 64 KiB reads. Every path connects
// inside its timed region, as curl does. The summary prints each path's ratio to curl.
//
//   DownloadThroughput [--body_mib=64] [benchmark flags]
// On a busy machine, interleave the paths so that each meets the same load:
//   DownloadThroughput --benchmark_repetitions=6 --benchmark_enable_random_interleaving=true
//                      --benchmark_min_time=0.2 --benchmark_report_aggregates_only=true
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

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "FTPConnection.h"
#include "support/BenchTemp.h"
#include "HTTPConnection.h"
#include "HTTPCookieJar.h"
#include "NetTransport.h"
#include "NetworkSettings.h"
#include "OnlineManager.h"
#include "files/RootPath.h"
#include "SSLTransport.h"
#include "TCPTransport.h"
#include "text/URI.h"
#include "values/VersionData.h"
#include "platform/Clock.h"

namespace {

size_t gBodySize = size_t{64} << 20;
std::string gFolder;
uint16_t gHttpPort = 0;
uint16_t gHttpsPort = 0;
uint16_t gFtpPort = 0;
std::vector<pid_t> gServers;
DownloadManager* gManager = nullptr;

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

// Runs a command to its end; true when it exited with 0. Its standard output goes into
// output when one is given (and is bounded), else nowhere.
bool Run(const std::vector<std::string>& args, std::string* output = nullptr) {
  std::vector<char*> argv = Argv(args);
  int out[2] = {-1, -1};
  if (output && pipe2(out, O_CLOEXEC) != 0) return false;
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(output ? out[1] : null, 1);
    dup2(null, 2);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (output) {
    close(out[1]);
    char buffer[256];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0)
      if (output->size() < 4096) output->append(buffer, static_cast<size_t>(n));
    close(out[0]);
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
  std::string pattern = benchsupport::TempFolder() + "/ferroxbench-XXXXXX";
  if (!mkdtemp(pattern.data())) return false;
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
  // The download manager's cache lives in the folder; HTTPS through the manager needs a
  // log-in's cookie for the host.
  std::filesystem::create_directories(gFolder + "/data/cache/internet");
  KELSetRootPath((gFolder + "/data").c_str());
  gManager = new DownloadManager((gFolder + "/data/cache/internet").c_str());
  HTTPCookieJar jar;
  jar.SetHost("localhost");
  jar.SetCookie("session", "bench");
  gManager->SetCookies(jar);
  OnlineManager::SetLoggedIn(true);
  return gHttpPort && gHttpsPort && gFtpPort;
}

void TearDown() {
  if (gManager) {
    gManager->FlushDownloads();
    delete gManager;
    gManager = nullptr;
  }
  for (pid_t pid : gServers) {
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
  }
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
}

std::string OutputFile() { return gFolder + "/out.bin"; }

std::string Target(const char* kind) { return std::string("/") + kind + "?n=" + std::to_string(gBodySize); }

// Runs each iteration's download, which gives its transfer time in seconds (negative when
// it failed), and adds it to the path's totals. Only that time counts.
template <class Body>
void MeasureTimed(benchmark::State& state, const std::string& path, Body body) {
  for (auto _ : state) {
    // Every path writes a new file, as the download manager does: truncating the last
    // iteration's 64 MiB would be timed for some paths and not for others.
    std::error_code ignored;
    std::filesystem::remove(OutputFile(), ignored);
    const double seconds = body();
    if (seconds < 0) {
      state.SkipWithError("download failed");
      return;
    }
    state.SetIterationTime(seconds);
    gTotals[path].bytes += static_cast<double>(gBodySize);
    gTotals[path].seconds += seconds;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(gBodySize));
}

// Times a download that runs whole in body.
template <class Body>
void Measure(benchmark::State& state, const std::string& path, Body body) {
  MeasureTimed(state, path, [&body] {
    const auto start = std::chrono::steady_clock::now();
    if (!body()) return -1.0;
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  });
}

bool HasWholeBody(const std::string& path) {
  std::error_code error;
  return std::filesystem::file_size(path, error) == gBodySize && !error;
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

std::string HttpAddress(const char* kind) { return "http://127.0.0.1:" + std::to_string(gHttpPort) + Target(kind); }
std::string HttpsAddress() { return "https://localhost:" + std::to_string(gHttpsPort) + Target("counted"); }
std::string FtpAddress() { return "ftp://bench:bench@127.0.0.1:" + std::to_string(gFtpPort) + "/body.bin"; }

// One download by the curl command into the output file: the transfer time curl reports
// (look-up, connect, handshake, request and body), or -1 when it failed.
double CurlDownload(const std::string& address) {
  std::vector<std::string> command{FERROX_BENCH_CURL, "-q", "-s", "--noproxy", "*", "-o", OutputFile(),
                                   "-w", "%{time_total}"};
  if (address.compare(0, 6, "https:") == 0) {
    command.push_back("--cacert");
    command.push_back(gFolder + "/server.pem");
  }
  command.push_back(address);
  std::string output;
  if (!Run(command, &output) || !HasWholeBody(OutputFile())) return -1;
  return std::strtod(output.c_str(), nullptr);
}

void BM_Curl(benchmark::State& state, const char* path, std::string (*address)()) {
  if (access(FERROX_BENCH_CURL, X_OK) != 0) {
    state.SkipWithError("curl is not installed (apt-get install curl): no peer figure");
    return;
  }
  const std::string where = address();
  MeasureTimed(state, path, [&where] { return CurlDownload(where); });
}

// One download through the download manager, polled as a window polls its tasks. Opening
// the task starts the transfer: the timed region runs from there to the finished file. The
// cache is bypassed, so every iteration transfers the body.
double ManagerDownload(const std::string& address) {
  URI uri;
  uri.Set(address.c_str());
  const auto start = std::chrono::steady_clock::now();
  DownloadTask* task =
      gManager->OpenDownload(uri, DownloadTask::kOptionBypassCache | DownloadTask::kOptionDoNotKeep);
  while (!task->IsDone()) platform::SleepMilliseconds(1);
  char path[DownloadTask::kPathSize] = {};
  const bool done = task->GetDownloadedFile(path, nullptr);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The task's file goes with the task: it is checked before the task is closed.
  const bool whole = done && HasWholeBody(path);
  gManager->CloseDownload(task);
  while (task->IsAlive()) platform::SleepMilliseconds(1);
  gManager->Idle();
  std::error_code ignored;
  if (done) std::filesystem::remove(path, ignored);
  return whole ? seconds : -1;
}

void BM_Manager(benchmark::State& state, const char* path, std::string (*address)()) {
  const std::string where = address();
  MeasureTimed(state, path, [&where] { return ManagerDownload(where); });
}

#define DOWNLOAD_BENCHMARK(...) BENCHMARK(__VA_ARGS__)->Unit(benchmark::kMillisecond)->UseManualTime()

DOWNLOAD_BENCHMARK(BM_ReferenceRecv);
BENCHMARK_CAPTURE(BM_Curl, http, "curl HTTP", [] { return HttpAddress("counted"); })
    ->Unit(benchmark::kMillisecond)->UseManualTime();
DOWNLOAD_BENCHMARK(BM_HTTPCounted);
DOWNLOAD_BENCHMARK(BM_HTTPChunked);
BENCHMARK_CAPTURE(BM_Manager, http, "manager HTTP", [] { return HttpAddress("counted"); })
    ->Unit(benchmark::kMillisecond)->UseManualTime();
BENCHMARK_CAPTURE(BM_Curl, ftp, "curl FTP", FtpAddress)->Unit(benchmark::kMillisecond)->UseManualTime();
DOWNLOAD_BENCHMARK(BM_FTPGet);
BENCHMARK_CAPTURE(BM_Manager, ftp, "manager FTP", FtpAddress)->Unit(benchmark::kMillisecond)->UseManualTime();
DOWNLOAD_BENCHMARK(BM_ReferenceSSLRead);
BENCHMARK_CAPTURE(BM_Curl, https, "curl HTTPS", HttpsAddress)->Unit(benchmark::kMillisecond)->UseManualTime();
DOWNLOAD_BENCHMARK(BM_HTTPS);
BENCHMARK_CAPTURE(BM_Manager, https, "manager HTTPS", HttpsAddress)->Unit(benchmark::kMillisecond)->UseManualTime();

double MiBPerSecond(const Totals& t) { return t.seconds > 0 ? t.bytes / t.seconds / (1 << 20) : 0; }

// Throughput of path over that of peer, 0 when the peer has no figure.
double Ratio(const Totals& path, const char* peer) {
  const auto found = gTotals.find(peer);
  return found != gTotals.end() && MiBPerSecond(found->second) > 0 ? MiBPerSecond(path) / MiBPerSecond(found->second)
                                                                    : 0;
}

void PrintSummary() {
  std::printf("\n%-20s %10s %14s %s\n", "path", "MiB/s", "ratio to curl", "ratio to socket loop");
  for (const auto& [path, totals] : gTotals) {
    const bool tls = path.find("HTTPS") != std::string::npos || path.find("SSL") != std::string::npos;
    const bool ftp = path.find("FTP") != std::string::npos;
    const char* curl = tls ? "curl HTTPS" : ftp ? "curl FTP" : "curl HTTP";
    const char* loop = tls ? "reference SSL_read" : "reference recv";
    std::printf("%-20s %10.1f %14.2f", path.c_str(), MiBPerSecond(totals), Ratio(totals, curl));
    if (ftp)
      std::printf("\n");
    else
      std::printf(" %.2f\n", Ratio(totals, loop));
  }
  if (access(FERROX_BENCH_CURL, X_OK) != 0) std::printf("curl is not installed: no ratios to curl\n");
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
