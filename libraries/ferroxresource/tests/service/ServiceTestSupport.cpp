/*
 * Runs an open database and the download client against a local HTTPS server, and gives tests the
 * means to steer and observe both. The replies live in a map that is written out whole as
 * replies.json, which the server is started with, and the server's access log is read back to tell
 * which requests arrived. Log lines come in through a process-wide hook that fills one locked
 * list, so watches share their lines. SetUp makes the clock first and opens the database last;
 * TearDown closes the database while server and clock still exist.
 */
#include "ServiceTestSupport.h"

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "DownloadTask.h"
#include "values/KUID.h"
#include "files/RootPath.h"
#include "platform/Clock.h"
#include "Wait.h"

namespace ServiceTest {

namespace {
// Guards gLines, since the hook may run on another thread while a test reads the list.
std::mutex gLinesLock;
std::vector<std::string> gLines;

void Collect(const char* channel, int, const char* text) {
  if (std::string(channel ? channel : "") != kFerroxLogChannel) return;
  std::lock_guard<std::mutex> guard(gLinesLock);
  gLines.push_back(text ? text : "");
}

std::string JsonString(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}
}  // namespace

FerroxLogWatch::FerroxLogWatch() {
  // The list outlives each watch, so an earlier test's lines are dropped before the hook is set.
  Clear();
  m_previous = Ferrox::SetLogChannelHook(&Collect);
}

FerroxLogWatch::~FerroxLogWatch() { Ferrox::SetLogChannelHook(m_previous); }

std::vector<std::string> FerroxLogWatch::Lines() const {
  std::lock_guard<std::mutex> guard(gLinesLock);
  return gLines;
}

bool FerroxLogWatch::Contains(const std::string& part) const { return Count(part) > 0; }

size_t FerroxLogWatch::Count(const std::string& part) const {
  size_t n = 0;
  // Searches the copy Lines returns, so the lock is not held meanwhile; a line that holds the part
  // twice counts once.
  for (const std::string& line : Lines())
    if (line.find(part) != std::string::npos) ++n;
  return n;
}

void FerroxLogWatch::Clear() {
  std::lock_guard<std::mutex> guard(gLinesLock);
  gLines.clear();
}

void ServiceTest::SetUp() {
  DownloadTest::SetUp();
  running = std::make_unique<DatabaseTest::ManualRunningTime>();
  running->clock.SetCalendarSeconds(kNow);
  // The process has run for a while: the first seconds' rules are behind it.
  running->Advance(kStartSeconds);
  YWUpdateRunningTime();
  log = std::make_unique<FerroxLogWatch>();
  const NetTest::Certificates& certificates = NetTest::GetCertificates();
  // Writes a first replies.json, because the server below is started with that file's path.
  SetReply("/none", Reply{404, "", "", true});
  site = std::make_unique<NetTest::TestServer>(
      "community_server.py",
      std::vector<std::string>{"--cert", certificates.localCert, "--key", certificates.localKey, "--user", "driver",
                               "--password", "secret", "--access-log", LogOf("site"), "--replies",
                               root.File("replies.json"), "--upload-dir", root.Path()});
  ASSERT_TRUE(site->Running());
  const std::string port = std::to_string(site->Port());
  SetSettings([&](NetworkSettings& settings) { settings.communityProductionHost = "localhost:" + port; });
  OnlineManager::SetUserName("driver");
  OnlineManager::SetPassword("secret");
  DatabaseTest::UseOwnIPCNamespace("service");
  KELInstallDownloadServiceClient();
  DatabaseTest::OpenAndLoad(DatabaseTest::ParamsFor(DataRoot()));
  ASSERT_TRUE(KELIsDatabaseOpen());
}

void ServiceTest::TearDown() {
  KELCloseDatabase();
  DatabaseTest::RemoveIPCNamespaces();
  DownloadTest::TearDown();
  log.reset();
  site.reset();
  running.reset();
}

void ServiceTest::SetReply(const std::string& pathAndQuery, const Reply& reply) {
  replies[pathAndQuery] = reply;
  std::string json = "{";
  for (const auto& [key, value] : replies) {
    // The size is 1 while only the opening brace is there, so the first entry gets no comma.
    if (json.size() > 1) json += ",";
    json += JsonString(key) + ":{\"status\":" + std::to_string(value.status);
    // A reply that names a file ignores its body.
    json += value.file.empty() ? ",\"body\":" + JsonString(value.body) : ",\"file\":" + JsonString(value.file);
    if (value.open) json += ",\"open\":true";
    json += "}";
  }
  json += "}";
  const std::string path = root.File("replies.json");
  // The text goes to a second file that then replaces the old one, so the server cannot read a
  // half-written replies.json.
  NetTest::WriteWholeFile(path + ".new", json);
  std::filesystem::rename(path + ".new", path);
}

void ServiceTest::RemoveReply(const std::string& pathAndQuery) {
  replies.erase(pathAndQuery);
  // Setting the filler entry again is what writes the shortened map to disk; erasing alone would
  // leave the server answering as before.
  SetReply("/none", Reply{404, "", "", true});
}

std::string ServiceTest::Site(const std::string& path) const {
  return "https://localhost:" + std::to_string(site->Port()) + path;
}

std::vector<std::string> ServiceTest::Requests(const std::string& part) const {
  std::vector<std::string> out;
  for (const NetTest::LoggedRequest& request : NetTest::RequestsWith(LogOf("site"), part)) {
    // "GET <address> HTTP/1.1": the address's path and query.
    std::string target = request.text.substr(request.text.find(' ') + 1);
    target = target.substr(0, target.rfind(' '));
    const size_t scheme = target.find("://");
    if (scheme != std::string::npos) target = target.substr(target.find('/', scheme + 3));
    out.push_back(target);
  }
  return out;
}

std::string ServiceTest::WriteGzip(const std::string& name, const std::string& text) {
  const std::string path = root.File(name);
  gzFile file = gzopen(path.c_str(), "wb");
  gzwrite(file, text.data(), static_cast<unsigned>(text.size()));
  gzclose(file);
  return path;
}

std::string ServiceTest::WriteFile(const std::string& name, const std::string& data) {
  const std::string path = root.File(name);
  NetTest::WriteWholeFile(path, data);
  return path;
}

bool ServiceTest::TickUntil(const std::function<bool()>& condition) {
  return testsupport::StepUntil([this] { Tick(); }, condition, std::chrono::seconds(60),
                                std::chrono::milliseconds(5));
}

bool ServiceTest::WaitDone(DownloadTask* task) {
  // A null task gives false at once, without waiting.
  return task && NetTest::WaitFor([task] { return task->IsDone(); });
}

}  // namespace ServiceTest
