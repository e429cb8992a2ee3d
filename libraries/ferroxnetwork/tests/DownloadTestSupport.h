#pragma once
// The fixture of the download tests: a data root with its "cache/internet" folder, the one
// download manager on it, the network settings (test CA, community hosts) and helpers that
// wait for tasks and read the servers' request logs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "DownloadManager.h"
#include "DownloadTask.h"
#include "NetTestSupport.h"
#include "NetworkSettings.h"
#include "gtest/gtest.h"
#include "text/URI.h"

namespace NetTest {

// One request of a server's access log: the client's port and the rest of the line.
struct LoggedRequest {
  int port = 0;
  std::string text;
};
std::vector<LoggedRequest> ReadAccessLog(const std::string& path);
// The requests whose text holds part.
std::vector<LoggedRequest> RequestsWith(const std::string& path, const std::string& part);

// Polls until the condition holds; false after a minute (a hang, not a timing check).
bool WaitFor(const std::function<bool()>& condition);

URI MakeURI(const std::string& text);

class DownloadTest : public testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  std::string CacheFolder() const { return root.Path() + "/data/cache/internet"; }
  std::string DataRoot() const { return root.Path() + "/data"; }
  // Ends the manager's work and destroys it; a new one reads the index again.
  void RestartManager();
  void DestroyManager();

  DownloadTask* Open(const std::string& uri, uint32_t options = 0) {
    return manager->OpenDownload(MakeURI(uri), options);
  }
  // Waits for the task's thread to end.
  bool WaitEnded(DownloadTask* task);
  // The finished file's contents, or "<failed state/error>".
  std::string Result(DownloadTask* task);
  // Closes the task and runs the idle step.
  void CloseAndIdle(DownloadTask* task);
  // An HTTP test server with an access log (and a raw log) in the temporary folder.
  std::unique_ptr<TestServer> StartHTTP(const std::string& name, const std::vector<std::string>& extra = {});
  std::string LogOf(const std::string& name) const { return root.File(name + ".access"); }
  std::string RawLogOf(const std::string& name) const { return root.File(name + ".raw"); }
  void SetSettings(const std::function<void(NetworkSettings&)>& change);

  TempDir root;
  DownloadManager* manager = nullptr;
  NetworkSettings savedSettings;
};

}  // namespace NetTest
