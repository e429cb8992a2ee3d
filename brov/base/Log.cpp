#include "brov/base/Log.h"

#include <strings.h>

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "brov/base/ExceptionHandler.h"
#include "brov/base/files/File.h"
#include "brov/base/FormatString.h"
#include "brov/base/OS.h"
#include "brov/base/Options.h"
#include "brov/base/SyncObject.h"
#include "brov/base/Time.h"
#include "platform/DebugSink.h"
#include "platform/Thread.h"

namespace Brov {
namespace {

const char kLevelLetters[] = {' ', '!', '?', '+', '-'};
const char* const kLevelNames[] = {"None", "Err ", "Warn", "Diag", "Prog"};
const char* const kLevelWords[] = {"None", "Err", "Warn", "Diag", "Prog"};

// The build stamp the banner shows.
const char kBuildDate[] = "Jan 19 2007";
const char kBuildTime[] = "11:54:06";

// Any thread may write a line while the main thread starts or stops the log (the program stops
// it after the resource system, while network, database and fault-report threads still write).
// Init, Shutdown and ResetForTest are called by one thread, the main thread.
struct State {
  // Guards the channel list (creation happens at any time, from any thread).
  std::mutex channelLock;
  LogClient* head = nullptr;
  LogClient* tail = nullptr;
  // Guards the file; made once and kept until the process ends. A line is written to the file
  // under it, so a file that Shutdown or CloseFile closes (under it too) is never written to.
  CriticalSection fileLock{"Log"};
  File* file = nullptr;
  // What a line is written with, changed under fileLock only (Init, ResetForTest): the start
  // time the line prefix counts from, and the count of the log's starts. A writer reads them
  // without the lock, the count first (see LogClient::OutputLine); the echo stream it reads
  // under the lock when it writes to the file, so that a line goes to the file and the stream
  // of one start.
  std::atomic<uint64_t> starts{0};
  std::atomic<double> startTime{0};
  std::atomic<FILE*> echo{nullptr};
  // Switches read on every line.
  std::atomic<bool> initialised{false};
  std::atomic<bool> off{false};
  std::atomic<bool> shutDown{false};
  std::atomic<bool> flush{true};
  std::atomic<bool> moduleName{true};
};

// A line without the prefix does not depend on the start it was formatted in.
constexpr uint64_t kAnyStart = ~uint64_t{0};

// Never destroyed: channels and the lock must outlive every static object that logs.
State& S() {
  static State* state = new State;
  return *state;
}

// File writes that fail (a full disk) must not take the program down with them.
void WriteFile(File* file, const char* text, size_t length, bool flush) {
  try {
    file->Write(text, static_cast<uint32_t>(length), 1);
    if (flush) file->Flush();
  } catch (...) {
  }
}

void CloseAndDelete(File*& file) {
  File* f = file;
  file = nullptr;
  if (!f) return;
  try {
    f->Close();
  } catch (...) {
  }
  delete f;
}

bool SwitchValue(const char* text, const char* name, bool* on) {
  const size_t n = std::strlen(name);
  if (strncasecmp(text, name, n) != 0) return false;
  if (text[n] == 0) {
    *on = true;
    return true;
  }
  if (text[n] != '=') return false;
  if (strcasecmp(text + n + 1, "on") == 0) {
    *on = true;
    return true;
  }
  if (strcasecmp(text + n + 1, "off") == 0) {
    *on = false;
    return true;
  }
  return false;
}

void SetBit(std::atomic<uint32_t>& bits, uint32_t bit, bool on) {
  if (on) bits |= bit;
  else bits &= ~bit;
}

// The engine log's side of the fault report: its "ExceptionHandler" channel.
class FaultLogSink final : public ExceptionLogSink {
 public:
  FaultLogSink() : client_(Log::GetClient("ExceptionHandler")) {}
  bool IsEnabled(int level) override { return client_->IsEnabled(level); }
  void Write(int level, const char* text) override { client_->OutputStringAt(level, "%s", text); }
  void Close(bool writeShutdownLine) override { Log::CloseFile(!writeShutdownLine); }

 private:
  LogClient* client_;
};

struct FaultLogStart {
  FaultLogStart() { ExceptionHandler::SetLogSink(new FaultLogSink); }
} gFaultLogStart;

}  // namespace

LogClient::LogClient(const char* name) : name_(name) {
  if (S().moduleName) format_ |= kFormatModuleName;
}

bool LogClient::IsEnabled(int level) const {
  const State& s = S();
  return level <= threshold_ && outputs_ != 0 && !s.off && !s.shutDown;
}

void LogClient::OutputString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputLine(level_.load(), format, args);
  va_end(args);
}

void LogClient::OutputStringAt(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  OutputLine(level, format, args);
  va_end(args);
}

void LogClient::OutputLine(int messageLevel, const char* format, va_list args) {
  const int level = messageLevel < 0 ? 0 : (messageLevel > 4 ? 4 : messageLevel);
  const uint32_t switches = format_.load();
  AnsiString line;
  uint64_t start = kAnyStart;
  if (switches & kFormatModuleName) {
    const State& s = S();
    // The count first: Init changes the start time before the count, both under the file
    // lock, so a line whose count is still the log's when it is written (checked under that
    // lock) was timed from that log's start time.
    start = s.starts.load(std::memory_order_acquire);
    const double startTime = s.startTime.load(std::memory_order_acquire);
    double e = 0;
    if (startTime > 0) e = Time::GetSeconds() - startTime;
    // Rounded to the nearest whole minute (ties to even), through an integer so that no
    // "-0" shows at the start.
    const double minutes = static_cast<double>(std::lrint(e / 60.0 - 0.5));
    const double seconds = e - minutes * 60.0;
    line.Setf("%c %08X %s %3.0f:%04.1f %-15.15s : ", kLevelLetters[level], platform::CurrentThreadId(),
              kLevelNames[level], minutes, seconds, name_.Text());
  }
  {
    FormatBuffer message(format, args);
    line += message.Text();
  }
  if (switches & kFormatNewlines) line += "\r\n";
  Log::Write(this, line.Text(), start);
}

void Log::Write(LogClient* client, const char* text, uint64_t start) {
  State& s = S();
  const uint32_t outputs = client->outputs_.load();
  FILE* echo;
  if (outputs & LogClient::kOutputFile) {
    s.fileLock.Lock();
    // A line timed from an earlier start (the log was started again while it was formatted)
    // is not written to this start's file.
    if (s.file && (start == kAnyStart || start == s.starts.load(std::memory_order_relaxed)))
      WriteFile(s.file, text, std::strlen(text), s.flush.load());
    echo = s.echo.load();
    s.fileLock.Unlock();
  } else {
    echo = s.echo.load();
  }
  if (outputs & LogClient::kOutputMono) OutputDebug(text);
  if (echo) {
    std::fputs(text, echo);
    std::fflush(echo);
  }
}

LogClient* Log::GetClient(const char* name) {
  if (!name) name = "";
  State& s = S();
  std::lock_guard<std::mutex> guard(s.channelLock);
  for (LogClient* c = s.head; c; c = c->next_)
    if (c->name_.EqualsIgnoreCase(name)) return c;
  LogClient* c = new LogClient(name);
  c->prev_ = s.tail;
  if (s.tail)
    s.tail->next_ = c;
  else
    s.head = c;
  s.tail = c;
  return c;
}

void Log::ApplySetting(const char* setting) {
  if (!setting) return;
  AnsiString rest(setting);
  AnsiString name = rest.Token(":");
  if (name.Length() == 0) return;
  LogClient* c = GetClient(name.Text());
  for (;;) {
    AnsiString piece = rest.Token(":");
    if (piece.Length() == 0) break;
    bool matched = false;
    for (int level = 0; level < 5 && !matched; ++level) {
      if (piece.EqualsIgnoreCase(kLevelWords[level])) {
        c->threshold_ = level;
        matched = true;
      }
    }
    bool on = false;
    if (matched) continue;
    if (SwitchValue(piece.Text(), "mono", &on))
      SetBit(c->outputs_, LogClient::kOutputMono, on);
    else if (SwitchValue(piece.Text(), "window", &on))
      SetBit(c->outputs_, LogClient::kOutputWindow, on);
    else if (SwitchValue(piece.Text(), "file", &on))
      SetBit(c->outputs_, LogClient::kOutputFile, on);
    else if (SwitchValue(piece.Text(), "newlines", &on))
      SetBit(c->format_, LogClient::kFormatNewlines, on);
    else if (SwitchValue(piece.Text(), "displaymodulename", &on))
      SetBit(c->format_, LogClient::kFormatModuleName, on);
  }
}

void Log::Init(Options* options) {
  State& s = S();
  if (s.initialised || !options) return;
  const double startTime = Time::GetSeconds();

  AnsiString banner;
  banner.Setf("Brov v%s Build %s.%s on %s at %s.\r\n\r\n", GetVersion(), GetBuild(), GetSubBuild(), kBuildDate,
              kBuildTime);

  bool flush = s.flush;
  options->GetBool("LogFlush", flush, flush);
  s.flush = flush;
  bool moduleName = true;
  options->GetBool("LogDisplayModuleName", moduleName, true);
  s.moduleName = moduleName;
  String fileName;
  options->GetString("LogFile", fileName, "BrovLog.txt");
  FILE* echo = nullptr;
  if (options->IsSet("LogStdErr"))
    echo = stderr;
  else if (options->IsSet("LogStdOut"))
    echo = stdout;

  s.fileLock.Lock();
  s.startTime.store(startTime, std::memory_order_release);
  s.starts.fetch_add(1, std::memory_order_release);
  if (echo) s.echo = echo;
  s.shutDown = false;
  if (fileName.Text()[0]) {
    File* file = new File;
    bool opened = false;
    try {
      opened = !file->Open(fileName.Text(), 0x101, 1).Failed();
    } catch (...) {
    }
    if (opened) {
      s.file = file;
    } else {
      delete file;
      s.off = true;
    }
  }
  if (s.file) {
    WriteFile(s.file, banner.Text(), banner.Length(), false);
    if (options->IsSet("NoLog")) {
      static const char disabled[] = "Log Disabled.\r\n";
      WriteFile(s.file, disabled, sizeof disabled - 1, true);
      CloseAndDelete(s.file);
    } else {
      static const char begin[] = "Begin:\r\n";
      WriteFile(s.file, begin, sizeof begin - 1, true);
    }
  }
  if (options->IsSet("NoLog")) s.off = true;
  s.fileLock.Unlock();

  {
    std::lock_guard<std::mutex> guard(s.channelLock);
    for (LogClient* c = s.head; c; c = c->next_) SetBit(c->format_, LogClient::kFormatModuleName, moduleName);
  }
  options->ResetValues("Log", ",");
  String setting;
  while (options->GetNextValue("Log", setting)) ApplySetting(setting.Text());
  s.initialised = true;
}

void Log::CloseFile(bool silent) {
  State& s = S();
  s.fileLock.Lock();
  if (s.file) {
    if (!silent) {
      static const char shutdown[] = "Shutdown.\r\n";
      WriteFile(s.file, shutdown, sizeof shutdown - 1, true);
    }
    CloseAndDelete(s.file);
  }
  s.fileLock.Unlock();
}

void Log::Shutdown() {
  State& s = S();
  s.fileLock.Lock();
  s.initialised = false;
  if (s.file) {
    static const char end[] = "End.\r\n";
    WriteFile(s.file, end, sizeof end - 1, true);
    CloseAndDelete(s.file);
  }
  s.shutDown = true;
  s.fileLock.Unlock();
}

void Log::OutputDebug(const char* text) { platform::DebugSinkWrite(text); }

bool Log::IsInitialised() { return S().initialised; }
bool Log::IsOff() { return S().off; }
bool Log::HasFile() {
  State& s = S();
  s.fileLock.Lock();
  const bool has = s.file != nullptr;
  s.fileLock.Unlock();
  return has;
}
FILE* Log::GetEchoStream() { return S().echo; }

void Log::ResetForTest() {
  State& s = S();
  s.fileLock.Lock();
  CloseAndDelete(s.file);
  s.initialised = false;
  s.off = false;
  s.shutDown = false;
  s.flush = true;
  s.moduleName = true;
  s.echo = nullptr;
  s.startTime.store(0, std::memory_order_release);
  s.starts.fetch_add(1, std::memory_order_release);
  s.fileLock.Unlock();
  std::lock_guard<std::mutex> guard(s.channelLock);
  for (LogClient* c = s.head; c; c = c->next_) {
    c->threshold_ = 2;
    c->level_ = 0;
    c->outputs_ = LogClient::kOutputFile | LogClient::kOutputMono;
    c->format_ = LogClient::kFormatNewlines | LogClient::kFormatModuleName;
  }
}

}  // namespace Brov
