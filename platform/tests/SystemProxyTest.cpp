// The system's proxy settings: the registry's internet settings first, else the environment.
#include "platform/SystemProxy.h"

#include "platform/Registry.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// Gives each test an empty registry folder and an environment without the four proxy variables, so
// the machine's own settings can't reach the expected values. TearDown puts the variables back as
// SetUp found them.
class PlatformSystemProxy : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("zal-proxy-" + std::to_string(::getpid()));
    // A folder left by an earlier process with the same id would bring its old keys into the test.
    fs::remove_all(dir_);
    ::setenv("ZAL_REGISTRY_DIR", dir_.c_str(), 1);
    for (const char* name : kNames) {
      const char* value = std::getenv(name);
      // The one-character text "\x01" marks a variable that was not set. An empty string could not
      // do that, since a variable may be set but empty, and TearDown must restore the two cases
      // differently.
      saved_[Index(name)] = value ? std::string(value) : std::string("\x01");
      ::unsetenv(name);
    }
  }
  void TearDown() override {
    for (const char* name : kNames) {
      const std::string& value = saved_[Index(name)];
      if (value == "\x01") ::unsetenv(name);
      else ::setenv(name, value.c_str(), 1);
    }
    ::unsetenv("ZAL_REGISTRY_DIR");
    fs::remove_all(dir_);
  }
  static constexpr const char* kNames[] = {"http_proxy", "HTTP_PROXY", "ftp_proxy", "FTP_PROXY"};
  // Maps a name to its slot in saved_. An unknown name would share slot 0 with http_proxy, so
  // callers pass only entries of kNames.
  static size_t Index(const char* name) {
    for (size_t i = 0; i < 4; ++i)
      if (std::string(kNames[i]) == name) return i;
    return 0;
  }
  fs::path dir_;
  std::string saved_[4];
};

TEST_F(PlatformSystemProxy, EnvironmentGivesPerProtocolText) {
  struct Case {
    const char* http;
    const char* httpUpper;
    const char* ftp;
    uint32_t enable;
    const char* server;
  };
  const Case cases[] = {
      {nullptr, nullptr, nullptr, 0, ""},
      {"http://proxy.example:3128/", nullptr, nullptr, 1, "http=proxy.example:3128"},
      {nullptr, "http://u:p@up.example:8080", nullptr, 1, "http=up.example:8080"},
      {"http://h1", nullptr, "ftp://h2:21", 1, "http=h1:80;ftp=h2:21"},
      {nullptr, nullptr, "h2:2121", 1, "ftp=h2:2121"},
      {"http://:8080", nullptr, nullptr, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.http ? c.http : "-") + " " + (c.ftp ? c.ftp : "-"));
    // Clears what the previous row set, as a null field below sets nothing.
    for (const char* name : kNames) ::unsetenv(name);
    if (c.http) ::setenv("http_proxy", c.http, 1);
    if (c.httpUpper) ::setenv("HTTP_PROXY", c.httpUpper, 1);
    if (c.ftp) ::setenv("ftp_proxy", c.ftp, 1);
    const platform::SystemProxySettings s = platform::ReadSystemProxySettings();
    EXPECT_EQ(s.proxyEnable, c.enable);
    EXPECT_EQ(s.proxyServer, c.server);
  }
}

TEST_F(PlatformSystemProxy, RegistryWinsWhenItHoldsProxyEnable) {
  ::setenv("http_proxy", "http://env.example:1", 1);
  platform::RegKey key = nullptr;
  ASSERT_EQ(platform::RegCreateKey(platform::RegCurrentUser(), platform::kInternetSettingsKey,
                                   platform::RegAccess::Full, &key),
            platform::RegResult::Success);
  // The key without "ProxyEnable" leaves the environment in charge.
  EXPECT_EQ(platform::ReadSystemProxySettings().proxyServer, "http=env.example:1");
  // The text has 16 + 600 = 616 characters, and the read below is expected to return only the
  // first 511.
  const std::string server = "reg.example:8080" + std::string(600, 'x');
  ASSERT_EQ(platform::RegSetValue(key, "ProxyServer", platform::RegType::Text, server.c_str(),
                                  static_cast<uint32_t>(server.size() + 1)),
            platform::RegResult::Success);
  // With 0 as well, the registry's values must come back although http_proxy is still set: the
  // presence of ProxyEnable decides, not its value.
  for (uint32_t enable : {0u, 1u}) {
    ASSERT_EQ(platform::RegSetValue(key, "ProxyEnable", platform::RegType::Dword, &enable, 4),
              platform::RegResult::Success);
    const platform::SystemProxySettings s = platform::ReadSystemProxySettings();
    EXPECT_EQ(s.proxyEnable, enable);
    EXPECT_EQ(s.proxyServer, server.substr(0, 511));
  }
  platform::RegCloseKey(key);
}

}  // namespace
