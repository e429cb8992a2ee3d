#include "DownloadTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "values/KUID.h"
#include "OnlineManager.h"
#include "files/RootPath.h"
#include "platform/Clock.h"
#include "Wait.h"

namespace NetTest {

std::vector<LoggedRequest> ReadAccessLog(const std::string& path) {
  std::vector<LoggedRequest> requests;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    requests.push_back({std::atoi(line.substr(0, space).c_str()), line.substr(space + 1)});
  }
  return requests;
}

std::vector<LoggedRequest> RequestsWith(const std::string& path, const std::string& part) {
  std::vector<LoggedRequest> found;
  for (const LoggedRequest& request : ReadAccessLog(path))
    if (request.text.find(part) != std::string::npos) found.push_back(request);
  return found;
}

bool WaitFor(const std::function<bool()>& condition) {
  return testsupport::WaitUntil(condition, std::chrono::seconds(60), std::chrono::milliseconds(5));
}

URI MakeURI(const std::string& text) {
  URI uri;
  uri.Set(text.c_str());
  return uri;
}

void DownloadTest::SetUp() {
  std::filesystem::create_directories(CacheFolder());
  KELSetRootPath(DataRoot().c_str());
  savedSettings = GetNetworkSettings();
  NetworkSettings settings = savedSettings;
  settings.caFile = GetCertificates().caFile;
  SetNetworkSettings(settings);
  OnlineManager::Reset();
  gLocalUserID = -2;
  manager = new DownloadManager(CacheFolder().c_str());
}

void DownloadTest::DestroyManager() {
  if (!manager) return;
  OnlineManager::CloseQuery();
  manager->FlushDownloads();
  delete manager;
  manager = nullptr;
}

void DownloadTest::RestartManager() {
  DestroyManager();
  manager = new DownloadManager(CacheFolder().c_str());
}

void DownloadTest::TearDown() {
  DestroyManager();
  OnlineManager::Reset();
  gLocalUserID = -2;
  SetNetworkSettings(savedSettings);
  KELSetRootPath("");
}

bool DownloadTest::WaitEnded(DownloadTask* task) {
  return WaitFor([task] { return !task->IsAlive(); });
}

std::string DownloadTest::Result(DownloadTask* task) {
  if (!WaitEnded(task)) return "<running>";
  char path[DownloadTask::kPathSize];
  if (!task->GetDownloadedFile(path, nullptr))
    return "<failed " + std::to_string(task->GetState()) + "/" + std::to_string(task->GetErrorCode()) + ">";
  return ReadWholeFile(path);
}

void DownloadTest::CloseAndIdle(DownloadTask* task) {
  WaitEnded(task);
  manager->CloseDownload(task);
  manager->Idle();
}

std::unique_ptr<TestServer> DownloadTest::StartHTTP(const std::string& name, const std::vector<std::string>& extra) {
  std::vector<std::string> args{"--access-log", LogOf(name), "--log", RawLogOf(name)};
  args.insert(args.end(), extra.begin(), extra.end());
  return std::make_unique<TestServer>("http_server.py", args);
}

void DownloadTest::SetSettings(const std::function<void(NetworkSettings&)>& change) {
  NetworkSettings settings = GetNetworkSettings();
  change(settings);
  SetNetworkSettings(settings);
}

}  // namespace NetTest
