#pragma once
// One named channel of the engine log. Code takes a channel once (Brov::Log::GetClient) and,
// when the channel is enabled for a level, sets that level and writes a printf-style message:
//   if (log->IsEnabled(2)) { log->SetLevel(2); log->OutputString("%s", text); }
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

 private:
  friend class Log;
  explicit LogClient(const char* name);

  LogClient* next_ = nullptr;
  LogClient* prev_ = nullptr;
  AnsiString name_;
  AnsiString text_;
  int threshold_ = 2;
  int level_ = 0;
  uint32_t outputs_ = kOutputFile | kOutputMono;
  uint32_t format_ = kFormatNewlines;
};

}  // namespace Brov
