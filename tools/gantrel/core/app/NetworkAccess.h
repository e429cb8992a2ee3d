#pragma once
// Where the application hands the user's log-in and proxies: the community log-in's name and
// password and the download manager's proxies. ManagerNetworkAccess is the network layer's.
#include <cstdint>

class DownloadManager;

namespace gantrel {

class NetworkAccess {
 public:
  virtual ~NetworkAccess() = default;
  virtual void SetUserName(const char* name) = 0;
  virtual void SetPassword(const char* password) = 0;
  virtual void SetHTTPProxy(const char* host, uint16_t port) = 0;
  virtual void SetFTPProxy(const char* host, uint16_t port) = 0;
};

class ManagerNetworkAccess : public NetworkAccess {
 public:
  explicit ManagerNetworkAccess(DownloadManager& manager) : manager_(manager) {}
  void SetUserName(const char* name) override;
  void SetPassword(const char* password) override;
  void SetHTTPProxy(const char* host, uint16_t port) override;
  void SetFTPProxy(const char* host, uint16_t port) override;

 private:
  DownloadManager& manager_;
};

}  // namespace gantrel
