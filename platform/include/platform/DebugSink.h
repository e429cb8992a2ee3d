#pragma once
// Where lines meant for a debugger go. They reach the debug output only while a debugger is
// attached or output is forced on; a capture, when installed, receives every line instead
// (tests read what a debugger would have shown).
namespace platform {

using DebugCapture = void (*)(const char* text, void* context);

void DebugSinkWrite(const char* text);
// Forces lines to the debug output even without a debugger.
void SetDebugSinkForced(bool forced);
// Null removes the capture.
void SetDebugCapture(DebugCapture capture, void* context);

}  // namespace platform
