/*
 * Formats printf-style messages, sends them to the kernel's log channel and turns some of them
 * into FerroxEx throws. The logging functions share one path: Format builds the text, Write sends
 * it, and only then may a throw follow, so the message is in the log even if the exception is
 * swallowed. The main-thread checks compare against an id that SetMainThread must have stored
 * first. Frame times gather in two globals until FerroxLogEnd reports them.
 */
#include "log/FerroxLog.h"

#include <atomic>
#include <cstdarg>

#include "KernelAssert.h"
#include "brov/base/AnsiString.h"
#include "brov/base/Thread.h"
#include "brov/base/Time.h"
#include "log/FerroxEx.h"
#include "log/LogChannel.h"

// When set, FerroxLogError throws once its text is logged; otherwise it logs and returns.
bool gFerroxLogErrorThrows = false;

namespace {

// The source name and lines that the fatal-error report shows for the kernel's throws.
constexpr const char* kThrowSource = ".\\FerroxLog";
constexpr int kThrowLine = 52;
constexpr int kLogErrorLine = 67;

std::atomic<uint32_t> gMainThreadId{0};

float gFrameTimeSum = 0.0f;
uint32_t gFrameCount = 0;

uint32_t CurrentThreadId() { return Brov::Thread::GetCurrentId(); }

Brov::AnsiString Format(const char* format, va_list args) {
  Brov::AnsiString text;
  text.Add(format, args);
  return text;
}

void Write(const Brov::AnsiString& text) { Ferrox::LogChannelWrite(kFerroxLogChannel, 2, text); }

}  // namespace

void FerroxLog(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Brov::AnsiString text = Format(format, args);
  va_end(args);
  Write(text);
}

void FerroxThrow(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Brov::AnsiString text = Format(format, args);
  va_end(args);
  Write(text);
  throw FerroxEx(kThrowSource, kThrowLine, text);
}

void FerroxLogError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Brov::AnsiString text = Format(format, args);
  va_end(args);
  Write(text);
  if (gFerroxLogErrorThrows) throw FerroxEx(kThrowSource, kLogErrorLine, text);
}

uint32_t SetMainThread() {
  const uint32_t id = CurrentThreadId();
  gMainThreadId = id;
  return id;
}

bool IsMainThread() { return CurrentThreadId() == gMainThreadId.load(); }

void FerroxAssetMainThread() {
  FERROX_ASSERT(CurrentThreadId() == gMainThreadId.load(), "FerroxAssetMainThread> not in main thread");
}

// Zero and negative waits return at once, which also keeps a negative value from becoming a huge
// unsigned delay in the cast.
void FerroxSleep(int milliseconds) {
  if (milliseconds <= 0) return;
  Brov::Time::Delay(static_cast<uint32_t>(milliseconds));
}

// Frames of 0.2 seconds or longer are left out of both the sum and the count, so a long stall does
// not pull the average down.
void FerroxAddFrameTime(float seconds) {
  if (seconds < 0.2f) {
    gFrameTimeSum += seconds;
    ++gFrameCount;
  }
}

// Frames divided by seconds: 120 frames over 2.0 seconds report 60 fps. With no time gathered
// nothing is logged, which also avoids dividing by zero.
void FerroxLogEnd() {
  if (gFrameTimeSum > 0.0f)
    FerroxLog("FerroxLogEnd> Averaged %ffps over %fsec", static_cast<double>(gFrameCount / gFrameTimeSum),
              static_cast<double>(gFrameTimeSum));
}
