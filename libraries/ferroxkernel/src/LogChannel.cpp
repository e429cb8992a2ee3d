#include "LogChannel.h"

#include <atomic>
#include <string>

#include "platform/Debug.h"

namespace Ferrox {

namespace {
std::atomic<LogChannelHook> gHook{nullptr};

// Until the engine log is linked in, channel messages go to the debug output as
// "channel: text" lines, which is where the log copies them as well.
void WriteToEngineLog(const char* channel, int /*level*/, const char* text) {
  std::string line = channel;
  line += ": ";
  line += text ? text : "";
  line += '\n';
  platform::DebugOutput(line.c_str());
}
}  // namespace

void LogChannelWrite(const char* channel, int level, const char* text) {
  if (LogChannelHook hook = gHook.load()) {
    hook(channel, level, text);
    return;
  }
  WriteToEngineLog(channel, level, text);
}

LogChannelHook SetLogChannelHook(LogChannelHook hook) { return gHook.exchange(hook); }

}  // namespace Ferrox
