// The user settings file "userd.txt" and the network settings made from it.
#include "FileSizeLimit.h"
#include "GantrelTestEnv.h"
#include "app/AppProfile.h"
#include "app/CGantrelApp.h"
#include "app/NetworkAccess.h"

#include "OnlineManager.h"
#include "log/LogChannel.h"
#include "platform/Registry.h"
#include "platform/SystemProxy.h"
#include "tags/TagContainer.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

using gantrel::CGantrelApp;
using gantrel::UserSettings;
using gantrel_test::GantrelEnv;
using gantrel_test::ReadFile;

namespace {

// Gives each test a "sim" folder below root_ and an app of its own, with the four proxy variables
// taken out of the environment. Nothing writes a settings file here: a test that wants one calls
// WriteSettings or saves through app. Since app lives for the whole test body, what one load or
// save leaves in it is still there at the next.
class GantrelUserSettings : public GantrelEnv {
 protected:
  void SetUp() override {
    GantrelEnv::SetUp();
    sim_ = (root_ / "sim").string();
    std::filesystem::create_directories(sim_);
    for (const char* name : {"http_proxy", "HTTP_PROXY", "ftp_proxy", "FTP_PROXY"}) {
      // With the line after it this leaves the variable absent rather than set to an empty text,
      // which a lookup can tell apart.
      Set(name, "");
      ::unsetenv(name);
    }
  }
  std::string File() const { return sim_ + "/Settings/userd.txt"; }
  // Replaces the whole file. Binary mode puts the bytes on disk as given, and the unnamed stream
  // closes at the end of the statement, so the text is complete before a load reads it.
  void WriteSettings(const std::string& text) const {
    std::filesystem::create_directories(sim_ + "/Settings");
    std::ofstream(File(), std::ios::binary) << text;
  }
  std::string sim_;
  CGantrelApp app;
};

// Every line the libraries log while alive.
class LogLines {
 public:
  // The hook is a plain function without an object, so the lines sit in one static list that all
  // instances share, and each new instance empties it. The hook found here goes back in the
  // destructor, so nested instances have to end in reverse order.
  LogLines() { previous_ = Ferrox::SetLogChannelHook(&Collect); Lines().clear(); }
  ~LogLines() { Ferrox::SetLogChannelHook(previous_); }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  // Finds part anywhere inside a line, so a password embedded in a longer message counts. An empty
  // part would match the first line there is.
  bool AnyHolds(const std::string& part) const {
    std::lock_guard<std::mutex> guard(Mutex());
    for (const std::string& line : Lines())
      if (line.find(part) != std::string::npos) return true;
    return false;
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex m;
    return m;
  }
  // Takes the same lock as AnyHolds, because a line may be logged on another thread during a
  // search. A null text becomes an empty line, as a std::string can't be built from null.
  static void Collect(const char*, int, const char* text) {
    std::lock_guard<std::mutex> guard(Mutex());
    Lines().push_back(text ? text : "");
  }
  Ferrox::LogChannelHook previous_;
};

// Gives the twelve permission bits, or 0 when the file can't be examined, so a comparison with
// 0600 fails for a missing file too.
unsigned ModeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0u;
}

// Flattens a record to name|password|mode|address|port|online, so one comparison covers all eight
// fields. The mode words are joined without a separator: two flags set at once would read "ienone"
// or the like and match no expected text.
std::string Record(const UserSettings& r) {
  return r.userName + "|" + r.password + "|" + (r.useIE ? "ie" : "") + (r.useNoProxy ? "none" : "") +
         (r.useManual ? "manual" : "") + "|" + r.proxyAddress + "|" + r.proxyPort + "|" +
         (r.alwaysOnline ? "online" : "");
}

TEST_F(GantrelUserSettings, MissingFileGivesEmptyTextsAndNoProxy) {
  // A value already in memory shows that loading without a file resets the record instead of
  // leaving it alone.
  app.GetUserSettings()->userName = "left over";
  app.LoadUserSettings(sim_);
  EXPECT_EQ(Record(*app.GetUserSettings()), "||none|||");
}

TEST_F(GantrelUserSettings, FileContentsChooseTheProxy) {
  // Longer than the 255 characters that are kept, for the name and the address alike.
  const std::string longText(300, 'n');
  struct Case {
    std::string file;
    std::string record;
  };
  // The rows fix which mode wins: "useie" beats "usemanual", and with no mode switched on the
  // result is "none", even where "usenoproxy" is 0. Passwords are stored as two hex digits per
  // byte, so "7077" reads as "pw" (0x70, 0x77), while a text that isn't hex gives an empty
  // password.
  const Case cases[] = {
      {"useie\t1\nusemanual\t1\n", "||ie|||"},
      {"useie\t0\nusemanual\t1\nproxyaddress\t\"p.example\"\nproxyport\t\"3128\"\n", "||manual|p.example|3128|"},
      {"useie\t0\nusemanual\t0\nusenoproxy\t0\n", "||none|||"},
      {"usenoproxy\t0\n", "||none|||"},
      {"username\t\"" + longText + "\"\nproxyaddress\t\"" + longText + "\"\n",
       std::string(255, 'n') + "||none|" + std::string(255, 'n') + "||"},
      {"username\t\"bob\"\npassword\t\"7077\"\nalwaysonline\t1\n", "bob|pw|none|||online"},
      {"password\t\"not hex\"\n", "||none|||"},
      {"\xFF\xFE damaged", "||none|||"},
  };
  // The same app runs through all rows, so each load must also clear what the previous row left
  // behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.substr(0, 40));
    WriteSettings(c.file);
    app.LoadUserSettings(sim_);
    EXPECT_EQ(Record(*app.GetUserSettings()), c.record);
    // What was read is written back and read again alike ("alwaysonline" too).
    ASSERT_TRUE(app.SaveUserSettings(sim_));
    // A fresh app holds nothing from the first load, so its record can only come from the file
    // just saved.
    CGantrelApp again;
    again.LoadUserSettings(sim_);
    EXPECT_EQ(Record(*again.GetUserSettings()), c.record);
  }
}

TEST_F(GantrelUserSettings, SaveWritesTheEightTagsOwnerOnly) {
  // An existing settings folder is found whatever its case, and an older file is tightened.
  std::filesystem::create_directories(sim_ + "/settings");
  std::ofstream(sim_ + "/settings/userd.txt") << "old";
  ::chmod((sim_ + "/settings/userd.txt").c_str(), 0644);
  UserSettings& r = *app.GetUserSettings();
  // Starts from the default record. useNoProxy isn't assigned below, so the 0 expected for it in
  // the file is the default's.
  r = UserSettings();
  r.userName = "bob";
  r.password = "pw";
  r.useIE = false;
  r.useManual = true;
  r.proxyAddress = "p.example";
  r.proxyPort = "8080";
  r.alwaysOnline = true;
  ASSERT_TRUE(app.SaveUserSettings(sim_));
  const std::string path = sim_ + "/settings/userd.txt";
  // Compares the exact bytes: a UTF-8 byte order mark, an empty line, CRLF line ends, texts in
  // quotes and flags bare. The tabs count as well. With tab stops of eight, all values start at
  // column 56, which is why the short "useie" takes seven tabs and the others six.
  EXPECT_EQ(ReadFile(path),
            "\xEF\xBB\xBF\r\n"
            "username\t\t\t\t\t\t\"bob\"\r\n"
            "password\t\t\t\t\t\t\"7077\"\r\n"
            "useie\t\t\t\t\t\t\t0\r\n"
            "usenoproxy\t\t\t\t\t\t0\r\n"
            "usemanual\t\t\t\t\t\t1\r\n"
            "proxyaddress\t\t\t\t\t\t\"p.example\"\r\n"
            "proxyport\t\t\t\t\t\t\"8080\"\r\n"
            "alwaysonline\t\t\t\t\t\t1\r\n");
  EXPECT_EQ(ModeOf(path), 0600u);
  // The save must write into the lower case folder it found and not make a second one beside it.
  EXPECT_FALSE(std::filesystem::exists(sim_ + "/Settings"));

  // Without a settings folder one is made.
  const std::string other = (root_ / "other").string();
  // Not even the outer folder exists yet, so the save has to make both levels.
  ASSERT_TRUE(app.SaveUserSettings(other));
  EXPECT_EQ(ModeOf(other + "/Settings/userd.txt"), 0600u);
}

TEST_F(GantrelUserSettings, PasswordsComeBackUnchanged) {
  // 300 characters are stored as the first 255.
  app.GetUserSettings()->userName = "u";
  // The letter changes exactly at the limit, so a cut at the wrong place or from the wrong end
  // shows in the result.
  app.GetUserSettings()->password = std::string(255, 'a') + std::string(45, 'b');
  ASSERT_TRUE(app.SaveUserSettings(sim_));
  CGantrelApp back;
  back.LoadUserSettings(sim_);
  EXPECT_EQ(back.GetUserSettings()->password, std::string(255, 'a'));

  // Every length with the characters a text file is most likely to spoil, through the real
  // text writer and reader.
  const std::string awkward = "\"\\\r\n;\t #{}= x\x80\xA0\xC3\xA9\xFF";
  std::string password;
  const std::string file = sim_ + "/pw.txt";
  // Each round adds one character but tests only the first length of them, so round 0 covers the
  // empty password and round 255 the longest one kept.
  for (size_t length = 0; length <= 255; ++length) {
    // Every third character is shifted by the current length to reach further byte values: at
    // length 2 the carriage return 0x0D becomes 0x0F. None of the sums comes out as a zero byte.
    password.push_back(awkward[length % awkward.size()] + static_cast<char>(length % 3 == 2 ? length : 0));
    const std::string pw = password.substr(0, length);
    TagContainer out;
    out.SetString("password", CGantrelApp::EncodePassword(pw).c_str());
    ASSERT_TRUE(out.Write(nullptr, file.c_str()));
    TagContainer in;
    ASSERT_TRUE(in.Read(nullptr, file.c_str()));
    // Starts non-empty, so that decoding the empty password has to clear it.
    std::string decoded = "x";
    // The stored text is held in a named object because Text() is read from it twice. A null
    // Text() is decoded as an empty one.
    const Brov::PString stored = in.GetString("password");
    ASSERT_TRUE(CGantrelApp::DecodePassword(stored.Text() ? stored.Text() : "", decoded)) << length;
    ASSERT_EQ(decoded, pw) << length;
  }
  std::string decoded;
  // Half a byte, then a character that isn't a hex digit.
  EXPECT_FALSE(CGantrelApp::DecodePassword("7", decoded));
  EXPECT_FALSE(CGantrelApp::DecodePassword("7G", decoded));
  EXPECT_FALSE(CGantrelApp::DecodePassword("7A", decoded));  // upper case is not the stored form
}

TEST_F(GantrelUserSettings, AFailedSaveKeepsTheOldFileAndNoLogLineHoldsThePassword) {
  const std::string secret = "Sw0rdf1sh!";
  // The password is written in its stored form, so the load below really decodes it and has the
  // chance to log it.
  WriteSettings("username\t\"bob\"\npassword\t\"" + CGantrelApp::EncodePassword(secret) + "\"\n");
  const std::string before = ReadFile(File());
  // Installed before the load, so the lines logged by loading, by both saves and by the log-in are
  // searched together.
  LogLines log;
  app.LoadUserSettings(sim_);
  ASSERT_EQ(app.GetUserSettings()->password, secret);
  // Differs from the stored password, so a save that went through would change the file. It
  // contains the old one, so one search for the plain old password covers both.
  app.GetUserSettings()->password = "N3w-" + secret;
  // The settings folder cannot take a new file: its mode, and where the mode does not hold (a
  // process with rights over every folder), a temporary name that cannot be cleared.
  std::filesystem::create_directories(sim_ + "/Settings/userd.tmp/in");
  ::chmod((sim_ + "/Settings").c_str(), 0500);
  EXPECT_FALSE(app.SaveUserSettings(sim_));
  ::chmod((sim_ + "/Settings").c_str(), 0700);
  EXPECT_EQ(ReadFile(File()), before);
  // The failure has to be reported. This also proves that lines are being collected, without which
  // the searches below would pass on an empty list.
  EXPECT_TRUE(log.AnyHolds("SaveUserSettings"));

  // Accepts the four calls and drops them, so AutoLogIn has a receiver and nothing but its log
  // lines matters here.
  struct Net : gantrel::NetworkAccess {
    void SetUserName(const char*) override {}
    void SetPassword(const char*) override {}
    void SetHTTPProxy(const char*, uint16_t) override {}
    void SetFTPProxy(const char*, uint16_t) override {}
  } net;
  app.SetNetwork(&net);
  app.AutoLogIn();
  // With the obstacle gone the save succeeds, which puts the lines of a successful save under the
  // same search.
  std::filesystem::remove_all(sim_ + "/Settings/userd.tmp");
  ASSERT_TRUE(app.SaveUserSettings(sim_));
  for (const std::string& p : {secret, CGantrelApp::EncodePassword(secret)}) EXPECT_FALSE(log.AnyHolds(p)) << p;
  EXPECT_FALSE(log.AnyHolds(CGantrelApp::EncodePassword("N3w-" + secret)));
}

TEST_F(GantrelUserSettings, ASaveCutShortKeepsTheOldFile) {
  app.GetUserSettings()->userName = "bob";
  ASSERT_TRUE(app.SaveUserSettings(sim_));
  const std::string before = ReadFile(File());
  app.GetUserSettings()->userName = std::string(200, 'b');
  {
    // The limit is the size of the present file: the same text would still fit, but a name of 200
    // characters instead of 3 can't. The inner block ends the limit before the files are examined.
    fixtures::FileSizeLimit limit(before.size());  // the longer name does not fit
    ASSERT_TRUE(limit.Active());
    EXPECT_FALSE(app.SaveUserSettings(sim_));
  }
  EXPECT_EQ(ReadFile(File()), before);
  // The partly written temporary file has to go as well, not only leave the old file in place.
  EXPECT_FALSE(std::filesystem::exists(sim_ + "/Settings/userd.tmp"));
}

TEST_F(GantrelUserSettings, ProxyTextsGiveHTTPAndFTPServers) {
  struct Case {
    const char* text;
    const char* http;  // "host:port", "" for none
    const char* ftp;
  };
  // A bare "host:port" serves both protocols, and so does "http=" on its own, but "ftp=" on its
  // own gives neither. A bad FTP port costs only the FTP server. Ports run from 1 to 65535: 70000
  // must be refused, not cut to 16 bits, where it would turn into 4464.
  const Case cases[] = {
      {"proxy.example:8080", "proxy.example:8080", "proxy.example:8080"},
      {"http=h1:80;ftp=h2:21", "h1:80", "h2:21"},
      {"ftp=h2:21;http=h1:80", "h1:80", "h2:21"},
      {"proxy.example", "", ""},
      {"ftp=h2:21", "", ""},
      {"http=h1:80", "h1:80", "h1:80"},
      {"http=h1:80;ftp=h2:x", "h1:80", ""},
      {"proxy.example:x", "", ""},
      {"proxy.example:70000", "", ""},
      {"proxy.example:0", "", ""},
      {":8080", "", ""},
      {"", "", ""},
  };
  // A proxy without a host reads as "" whatever its port, so the port isn't checked in those rows.
  auto text = [](const CGantrelApp::Proxy& p) { return p.host.empty() ? std::string() : p.host + ":" + std::to_string(p.port); };
  for (const Case& c : cases) {
    // Old values on entry show that the parser clears both results even when it finds nothing
    // usable.
    CGantrelApp::Proxy http{"stale", 1}, ftp{"stale", 1};
    // The return value follows the HTTP server alone: "http=h1:80;ftp=h2:x" still counts as
    // success although FTP stays empty.
    EXPECT_EQ(CGantrelApp::ParseProxyServer(c.text, http, ftp), *c.http != 0) << c.text;
    EXPECT_EQ(text(http), c.http) << c.text;
    EXPECT_EQ(text(ftp), c.ftp) << c.text;
  }
}

// The network layer's side, recording every call in order.
class NetworkRecorder : public gantrel::NetworkAccess {
 public:
  std::vector<std::string> calls;
  void SetUserName(const char* name) override { calls.push_back(std::string("user ") + name); }
  // Notes only that the call came, so a wrong password text would not show up in the list.
  void SetPassword(const char*) override { calls.push_back("password"); }
  void SetHTTPProxy(const char* host, uint16_t port) override {
    calls.push_back("http " + std::string(host) + ":" + std::to_string(port));
  }
  void SetFTPProxy(const char* host, uint16_t port) override {
    calls.push_back("ftp " + std::string(host) + ":" + std::to_string(port));
  }
};

TEST_F(GantrelUserSettings, NetworkSettingsFollowTheRecordAndTheSystem) {
  // Rebuilds the key from nothing for each row, so no value of the row before survives. A null
  // argument leaves its value out altogether, which is a different case from a stored 0.
  auto internetSettings = [](const uint32_t* enable, const char* server) {
    platform::RegDeleteTree(platform::RegCurrentUser(), platform::kInternetSettingsKey);
    platform::RegKey key = nullptr;
    platform::RegCreateKey(platform::RegCurrentUser(), platform::kInternetSettingsKey, platform::RegAccess::Full, &key);
    if (enable) platform::RegSetValue(key, "ProxyEnable", platform::RegType::Dword, enable, 4);
    if (server)
      platform::RegSetValue(key, "ProxyServer", platform::RegType::Text, server,
                            static_cast<uint32_t>(std::strlen(server) + 1));
    platform::RegCloseKey(key);
  };
  // The table holds pointers to these two, so that a null pointer can stand for a missing
  // "ProxyEnable".
  const uint32_t on = 1, off = 0;
  struct Case {
    const char* name;
    bool ie, none, manual;
    const char* address;
    const char* port;
    const uint32_t* enable;
    const char* server;
    const char* http;
    const char* ftp;
  };
  // Most rows also fill in the sources that the chosen mode must ignore: "no proxy" has a usable
  // manual address and an enabled system proxy and still expects none. ":0" is an empty host with
  // port 0.
  const Case cases[] = {
      {"manual", false, false, true, "m.example", "3128", nullptr, nullptr, "m.example:3128", "m.example:3128"},
      {"manual, empty address", false, false, true, "", "3128", nullptr, nullptr, ":0", ":0"},
      {"manual, bad port", false, false, true, "m.example", "80x", nullptr, nullptr, ":0", ":0"},
      {"no proxy", false, true, false, "m.example", "3128", &on, "s:1", ":0", ":0"},
      {"system", true, false, false, "m.example", "3128", &on, "http=h1:80;ftp=h2:21", "h1:80", "h2:21"},
      {"system off", true, false, false, "m.example", "3128", &off, "s:1", ":0", ":0"},
      {"system, no ProxyEnable", true, false, false, "m.example", "3128", nullptr, "s:1", ":0", ":0"},
      {"system, no port", true, false, false, "m.example", "3128", &on, "s", ":0", ":0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    internetSettings(c.enable, c.server);
    UserSettings r;
    r.userName = "bob";
    r.password = "pw";
    r.useIE = c.ie;
    r.useNoProxy = c.none;
    r.useManual = c.manual;
    r.proxyAddress = c.address;
    r.proxyPort = c.port;
    NetworkRecorder network;
    CGantrelApp::ApplyNetworkSettings(r, &network);
    // Comparing the whole list fixes the order and catches a missing or repeated call. Having no
    // proxy is handed over as an empty host, not left out.
    EXPECT_EQ(network.calls, (std::vector<std::string>{"user bob", "password", std::string("http ") + c.http,
                                                       std::string("ftp ") + c.ftp}));
  }
  // Without a download manager nothing is handed over.
  OnlineManager::Reset();
  UserSettings r;
  r.userName = "bob";
  // The cast gives the null pointer its type and so picks the call meant for a DownloadManager.
  CGantrelApp::ApplyNetworkSettings(r, static_cast<DownloadManager*>(nullptr));
  EXPECT_STREQ(OnlineManager::GetUserName().Text(), "");
}

TEST_F(GantrelUserSettings, AutoLogInNeedsANameAPasswordAndAutomaticUpdates) {
  NetworkRecorder network;
  app.SetNetwork(&network);
  UserSettings& r = *app.GetUserSettings();
  r.useIE = false;
  r.useNoProxy = true;
  struct Case {
    const char* name;
    const char* password;
    int dontAutoUpdate;  // -1: not stored
    bool handsOver;
  };
  // Only a stored 1 holds the log-in back; a missing value counts like 0. An empty name or
  // password prevents it even with updates allowed.
  const Case cases[] = {
      {"bob", "pw", -1, true}, {"bob", "pw", 0, true}, {"bob", "pw", 1, false},
      {"", "pw", 0, false},    {"bob", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + "/" + c.password + "/" + std::to_string(c.dontAutoUpdate));
    // Removes the value written for the row before, so that -1 really means nothing is stored.
    gantrel::AppProfile::DeleteProfile();
    if (c.dontAutoUpdate >= 0) gantrel::AppProfile::WriteInt("Settings\\Misc", "DontAutoUpdate", c.dontAutoUpdate);
    r.userName = c.name;
    r.password = c.password;
    network.calls.clear();
    app.AutoLogIn();
    // Either the whole set of name, password, HTTP and FTP proxy is handed over or nothing at all.
    EXPECT_EQ(network.calls.size(), c.handsOver ? 4u : 0u);
  }
}

}  // namespace
