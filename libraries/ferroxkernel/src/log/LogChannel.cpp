/*
 * Sends log text to one place: the installed hook if there is one, otherwise the engine's client
 * for the named channel.
 */
#include "log/LogChannel.h"

#include <atomic>

#include "brov/base/Log.h"
#include "brov/base/LogClient.h"

namespace Ferrox {

namespace {
std::atomic<LogChannelHook> gHook{nullptr};
}  // namespace

void LogChannelWrite(const char* channel, int level, const char* text) {
  // The hook is loaded once into a local, so a swap between the test and the call cannot leave a
  // null to call.
  if (LogChannelHook hook = gHook.load()) {
    hook(channel, level, text);
    return;
  }
  // The channel decides whether the level is written.
  if (Brov::LogClient* client = Brov::Log::GetClient(channel)) {
    // The text goes in as an argument, so percent signs in it are not read as a format.
    client->OutputStringAt(level, "%s", text ? text : "");
  }
}

LogChannelHook SetLogChannelHook(LogChannelHook hook) { return gHook.exchange(hook); }

}  // namespace Ferrox
