#pragma once
// The kernel library's way into the engine log: one message on a named channel at a level
// (1 error, 2 warning, 3 diagnostic, 4 progress); the channel decides whether it is written.
// Every message of the library passes here, so a test can watch them all.

namespace Ferrox {

void LogChannelWrite(const char* channel, int level, const char* text);

// Sees every message instead of the log; null restores the log. Answers the previous hook.
using LogChannelHook = void (*)(const char* channel, int level, const char* text);
LogChannelHook SetLogChannelHook(LogChannelHook hook);

}  // namespace Ferrox
