#pragma once
// The lines the libraries log while one of these lives, from any thread: a test reads what a
// worker said at its end.
#include <mutex>
#include <string>
#include <vector>

#include "log/LogChannel.h"

namespace gantrel_test {

class CapturedLog {
 public:
  CapturedLog() {
    {
      std::lock_guard<std::mutex> guard(Mutex());
      Lines().clear();
    }
    previous_ = Ferrox::SetLogChannelHook(&Collect);
  }
  ~CapturedLog() { Ferrox::SetLogChannelHook(previous_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  // The lines holding part, in the order they were logged.
  std::vector<std::string> Holding(const std::string& part) const {
    std::lock_guard<std::mutex> guard(Mutex());
    std::vector<std::string> found;
    for (const std::string& line : Lines())
      if (line.find(part) != std::string::npos) found.push_back(line);
    return found;
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(Mutex());
    Lines().clear();
  }

 private:
  static std::mutex& Mutex() {
    static std::mutex mutex;
    return mutex;
  }
  static std::vector<std::string>& Lines() {
    static std::vector<std::string> lines;
    return lines;
  }
  static void Collect(const char*, int, const char* text) {
    std::lock_guard<std::mutex> guard(Mutex());
    Lines().push_back(text ? text : "");
  }

  Ferrox::LogChannelHook previous_ = nullptr;
};

}  // namespace gantrel_test
