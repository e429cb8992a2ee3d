#pragma once
// Debug output: what a debugger would show; standard error here.
namespace platform {
void DebugOutput(const char* text);
// True when a debugger is attached to this process (TracerPid in /proc/self/status).
bool DebuggerPresent();
}  // namespace platform
