#pragma once
// The kernel library's log: every message goes to the engine log channel "FerroxClassic" at
// warning level, beginning with the function's name and "> " by convention. Also here: the
// main-thread record and a small frame-time average logged at the end.
#include <cstdint>

// The log channel of the kernel library.
inline constexpr const char* kFerroxLogChannel = "FerroxClassic";

void FerroxLog(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs as FerroxLog, then throws a FerroxEx with the message as its reason.
[[noreturn]] void FerroxThrow(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Logs as FerroxLog; throws like FerroxThrow when gFerroxLogErrorThrows is set.
void FerroxLogError(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Turns FerroxLogError into a throw; clear at start.
extern bool gFerroxLogErrorThrows;

// Records the calling thread as the main thread and answers its id.
uint32_t SetMainThread();
bool IsMainThread();
// Checks (checking builds) that the caller runs on the main thread.
void FerroxAssetMainThread();

// Sleeps for a positive number of milliseconds; returns at once otherwise.
void FerroxSleep(int milliseconds);
// Frame times below 0.2 s are summed and counted; longer ones are ignored.
void FerroxAddFrameTime(float seconds);
// Logs the average frame rate over the summed time, when any time was summed.
void FerroxLogEnd();
