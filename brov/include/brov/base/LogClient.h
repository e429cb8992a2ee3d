#pragma once
// One named channel of the engine log. Code takes a channel once (Brov::Log::GetClient) and,
// when the channel is enabled for a level, writes a printf-style message at that level:
//   if (log->IsEnabled(2)) log->OutputStringAt(2, "%s", text);
// A channel is shared by every thread that names it, so the level goes with the message; the
// older form, setting the channel's level and then calling OutputString, is for a channel only
// one thread writes.
#include <atomic>
#include <cstdarg>
#include <cstdint>

#include "brov/base/AnsiString.h"

namespace Brov {

class LogClient {
 public:
  // Output switches.
  enum : uint32_t { kOutputFile = 1u << 0, kOutputMono = 1u << 1, kOutputWindow = 1u << 3 };
  // Format switches.
  enum : uint32_t { kFormatNewlines = 1u << 0, kFormatModuleName = 1u << 1 };

  // Levels: 0 none, 1 error, 2 warning, 3 diagnostic, 4 progress.
  bool IsEnabled(int level) const;
  void SetLevel(int level) { level_ = level; }
  int GetLevel() const { return level_; }
  void SetThreshold(int threshold) { threshold_ = threshold; }
  int GetThreshold() const { return threshold_; }
  uint32_t GetOutputs() const { return outputs_; }
  void SetOutputs(uint32_t outputs) { outputs_ = outputs; }
  uint32_t GetFormat() const { return format_; }
  void SetFormat(uint32_t format) { format_ = format; }
  const AnsiString& GetName() const { return name_; }

  // Writes one line at the level set last.
  void OutputString(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // Writes one line at the given level; the channel's own level is left as it is.
  void OutputStringAt(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));

 private:
  friend class Log;
  explicit LogClient(const char* name);
  void OutputLine(int level, const char* format, va_list args) __attribute__((format(printf, 3, 0)));

  LogClient* next_ = nullptr;
  LogClient* prev_ = nullptr;
  AnsiString name_;
  AnsiString text_;
  // Read by every writing thread while the options may change them: each is atomic.
  std::atomic<int> threshold_{2};
  std::atomic<int> level_{0};
  std::atomic<uint32_t> outputs_{kOutputFile | kOutputMono};
  std::atomic<uint32_t> format_{kFormatNewlines};
};

}  // namespace Brov
