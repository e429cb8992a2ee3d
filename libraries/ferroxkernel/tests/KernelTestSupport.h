/*
 * While a LogCapture lives, its hook copies each message it is given into one shared list.
 * Creating a capture clears that list, and destroying it puts the previous hook back.
 */
#pragma once
// Captures the kernel library's log messages for one test.
#include <string>
#include <vector>

#include "log/LogChannel.h"

namespace FerroxTest {

struct LoggedMessage {
  std::string channel;
  int level;
  std::string text;
};

inline std::vector<LoggedMessage>& Messages() {
  static std::vector<LoggedMessage> messages;
  return messages;
}

struct LogCapture {
  LogCapture() {
    Messages().clear();
    // The lambda captures nothing and so reaches the list through Messages(); a null text is kept
    // as an empty string.
    previous = Ferrox::SetLogChannelHook([](const char* channel, int level, const char* text) {
      Messages().push_back({channel, level, text ? text : ""});
    });
  }
  ~LogCapture() { Ferrox::SetLogChannelHook(previous); }
  const std::vector<LoggedMessage>& messages() const { return Messages(); }
  Ferrox::LogChannelHook previous;
};

}  // namespace FerroxTest
