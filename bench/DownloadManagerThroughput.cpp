// Requests per second through the download manager: 500 distinct 16 KiB files, each opened,
// polled until done and closed, with the internet cache's index pre-filled with 0 and with
// 5,000 entries (every change rewrites "cachefile.txt", so its size shows). The reference
// makes the same GETs on one kept-alive HTTPConnection (three runs: it is quick). On both
// sides only the requests are timed, never the set-up around them.
//
//   DownloadManagerThroughput [benchmark flags]
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "HTTPConnection.h"
#include "NetTransport.h"
#include "TCPTransport.h"
#include "brov/base/Time.h"
#include "files/RootPath.h"
#include "platform/Clock.h"
#include "tags/TagContainer.h"
#include "values/VersionData.h"

namespace {

constexpr int kFiles = 500;
constexpr int kFileSize = 16 * 1024;

std::string gFolder;
uint16_t gPort = 0;
pid_t gServer = -1;
int gRun = 0;
std::map<std::string, double> gRates;

uint16_t StartServer() {
  std::vector<std::string> command{FERROX_BENCH_PYTHON, std::string(FERROX_SOURCE_DIR) + "/tests/servers/http_server.py"};
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return 0;
  gServer = fork();
  if (gServer == 0) {
    dup2(out[1], 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string line;
  char c;
  while (line.find('\n') == std::string::npos && read(out[0], &c, 1) == 1) line += c;
  close(out[0]);
  return static_cast<uint16_t>(std::atoi(line.c_str()));
}

std::string Target(int run, int i) {
  return "/sized/" + std::to_string(kFileSize) + "/run" + std::to_string(run) + "-file" + std::to_string(i) + ".bin";
}

// A fresh data root whose cache index holds the given number of kept entries.
std::string PrepareCache(int entries) {
  const std::string cache = gFolder + "/data" + std::to_string(++gRun) + "/cache/internet";
  std::filesystem::create_directories(cache);
  TagContainer index;
  index.Create();
  const int now = static_cast<int>(Brov::Time::TimeStamp());
  for (int i = 0; i < entries; ++i) {
    const std::string name = "kept" + std::to_string(i) + ".dat";
    if (FILE* file = std::fopen((cache + "/" + name).c_str(), "wb")) {
      std::fputc('x', file);
      std::fclose(file);
    }
    TagContainer entry;
    entry.Create();
    entry.SetString("cachefilename", name.c_str());
    entry.SetInt("datedownloaded", now);
    entry.SetInt("datelastreferenced", now);
    entry.SetInt("cachestate", 3);
    entry.SetInt("cachefilesize", 1);
    index.SetSubContainer(("http://kept.example/file" + std::to_string(i) + ".dat").c_str(), entry);
  }
  index.Write(nullptr, (cache + "/cachefile.txt").c_str(), "txt");
  KELSetRootPath((gFolder + "/data" + std::to_string(gRun)).c_str());
  return cache;
}

// Only the requests are timed, on both sides: the cache's preparation, the manager's making
// and its flush and destruction on one side, the connection's making (its connect included)
// and closing on the other, all run outside the timed region.
void BM_Manager(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  double seconds = 0;
  for (auto _ : state) {
    const std::string cache = PrepareCache(entries);
    auto* manager = new DownloadManager(cache.c_str());
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < kFiles && ok; ++i) {
      URI uri;
      uri.Set(("http://127.0.0.1:" + std::to_string(gPort) + Target(gRun, i)).c_str());
      DownloadTask* task = manager->OpenDownload(uri, 0);
      while (!task->IsDone()) platform::SleepMilliseconds(0);
      ok = task->GetDownloadedFile(nullptr, nullptr);
      manager->CloseDownload(task);
      manager->Idle();
    }
    benchmark::DoNotOptimize(ok);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    manager->FlushDownloads();
    delete manager;
    if (!ok) {
      state.SkipWithError("a download failed");
      return;
    }
  }
  const double rate = seconds > 0 ? static_cast<double>(kFiles) * static_cast<double>(state.iterations()) / seconds : 0;
  state.counters["requests/s"] = rate;
  gRates["manager, index " + std::to_string(entries)] = rate;
}

void BM_ReferenceConnection(benchmark::State& state) {
  double seconds = 0;
  const std::string out = gFolder + "/reference.bin";
  for (auto _ : state) {
    auto connection = std::make_unique<HTTPConnection>(new TCPTransport("127.0.0.1", gPort));
    connection->SetHost("127.0.0.1");
    ++gRun;
    const auto start = std::chrono::steady_clock::now();
    bool ok = true;
    for (int i = 0; i < kFiles && ok; ++i) {
      const std::string target = "http://127.0.0.1:" + std::to_string(gPort) + Target(gRun, i);
      ok = connection->RequestGET(nullptr, "%s", target.c_str()) && connection->ReadHeader() &&
           connection->ReadBody(out.c_str());
    }
    benchmark::DoNotOptimize(ok);
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    state.SetIterationTime(elapsed);
    seconds += elapsed;
    connection.reset();
    if (!ok) {
      state.SkipWithError("a request failed");
      return;
    }
  }
  const double rate = seconds > 0 ? static_cast<double>(kFiles) * static_cast<double>(state.iterations()) / seconds : 0;
  state.counters["requests/s"] = rate;
  gRates["reference"] = rate;
}

BENCHMARK(BM_ReferenceConnection)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_Manager)->Arg(0)->Arg(5000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  YWSetProductName("DownloadManagerThroughput");
  YWSetProductBuildNumber(1);
  NetTransport::InitClass();
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/downloadmanager-XXXXXX";
  if (mkdtemp(pattern.data())) gFolder = pattern;
  gPort = gFolder.empty() ? 0 : StartServer();
  if (!gPort) {
    std::fprintf(stderr, "DownloadManagerThroughput: could not start the server\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  const double reference = gRates.count("reference") ? gRates["reference"] : 0;
  std::printf("\n%-24s %12s %s\n", "path", "requests/s", "ratio to reference");
  for (const auto& [path, rate] : gRates)
    std::printf("%-24s %12.1f %.2f\n", path.c_str(), rate, reference > 0 ? rate / reference : 0.0);
  kill(gServer, SIGTERM);
  waitpid(gServer, nullptr, 0);
  std::error_code ignored;
  std::filesystem::remove_all(gFolder, ignored);
  NetTransport::ShutdownClass();
  return 0;
}
