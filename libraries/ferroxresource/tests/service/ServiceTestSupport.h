#pragma once
// The fixture of the download-service client's tests: an open database on a fresh root, the
// download manager, the community test server playing the download service (its replies set
// by each test), a manual clock for the running time and the calendar, and a watch on the
// kernel library's log lines.
#include <zlib.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "DatabaseTestSupport.h"
#include "DownloadTestSupport.h"
#include "OnlineManager.h"
#include "log/FerroxLog.h"
#include "log/LogChannel.h"
#include "service/KELDownloadService.h"

namespace ServiceTest {

// Collects the kernel library's log lines while alive.
class FerroxLogWatch {
 public:
  FerroxLogWatch();
  ~FerroxLogWatch();
  std::vector<std::string> Lines() const;
  bool Contains(const std::string& part) const;
  size_t Count(const std::string& part) const;
  void Clear();

 private:
  Ferrox::LogChannelHook m_previous;
};

// One reply of the server: a status and a body, or a file's contents.
struct Reply {
  int status = 200;
  std::string body;
  std::string file;
  bool open = false;  // served without the log-in
};

inline Reply Body(const std::string& body, int status = 200) { return Reply{status, body, "", false}; }
inline Reply FileReply(const std::string& path) { return Reply{200, "", path, false}; }

class ServiceTest : public NetTest::DownloadTest {
 protected:
  static constexpr uint64_t kNow = 1800000000;
  static constexpr double kStartSeconds = 10.0;

  void SetUp() override;
  void TearDown() override;

  // Sets the reply of a path and query (written for the server's next request).
  void SetReply(const std::string& pathAndQuery, const Reply& reply);
  void RemoveReply(const std::string& pathAndQuery);
  // "https://localhost:<port>" + path.
  std::string Site(const std::string& path = "") const;
  // The request lines (path and query) the server saw that hold part.
  std::vector<std::string> Requests(const std::string& part) const;
  // Writes a gzip-compressed file below the test folder; its path.
  std::string WriteGzip(const std::string& name, const std::string& text);
  std::string WriteFile(const std::string& name, const std::string& data);

  // One step of the main window's timer: the database's idle step, then the network's.
  void Tick() {
    KELIdle();
    NetworkIdle();
    YWUpdateRunningTime();
  }
  // Ticks until the condition holds; false after a minute (a hang, not a timing check).
  bool TickUntil(const std::function<bool()>& condition);
  bool WaitDone(DownloadTask* task);

  std::unique_ptr<DatabaseTest::ManualRunningTime> running;
  std::unique_ptr<NetTest::TestServer> site;
  std::unique_ptr<FerroxLogWatch> log;
  std::map<std::string, Reply> replies;
};

}  // namespace ServiceTest
