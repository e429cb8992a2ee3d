#pragma once
// Recording stand-ins for the report window and the log, and a runner for tests that end the
// program or fault (they run in a forked child so the test process keeps its state).

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "brov/base/ExceptionHandler.h"
#include "brov/base/Sanitizers.h"

#if BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

namespace BrovTest {

// Lines kept in storage of a fixed size: the recorders are called inside the fault handler,
// where nothing may allocate. Lines that do not fit end the record with "<record full>".
class LineRecord {
 public:
  void Add(const char* text) {
    const size_t length = std::strlen(text);
    if (full_ || used_ + length + 1 > sizeof(buffer_)) {
      full_ = true;
      return;
    }
    std::memcpy(buffer_ + used_, text, length + 1);
    used_ += length + 1;
  }
  void Clear() {
    used_ = 0;
    full_ = false;
  }
  std::vector<std::string> Lines() const {
    std::vector<std::string> lines;
    for (size_t at = 0; at < used_; at += lines.back().size() + 1) lines.emplace_back(buffer_ + at);
    if (full_) lines.emplace_back("<record full>");
    return lines;
  }

 private:
  char buffer_[1 << 16];
  size_t used_ = 0;
  bool full_ = false;
};

struct RecordingPresenter : Brov::ExceptionReportPresenter {
  explicit RecordingPresenter(int answer) : answer(answer) {}
  int Show(const char* const* l, size_t n) override {
    ++shows;
    record.Clear();
    for (size_t i = 0; i < n; ++i) record.Add(l[i]);
    return answer;
  }
  std::vector<std::string> Lines() const { return record.Lines(); }
  int answer;
  std::atomic<int> shows{0};
  LineRecord record;
};

// Log lines in order; a close shows up as "<close>" or "<close without shutdown line>".
struct RecordingSink : Brov::ExceptionLogSink {
  bool IsEnabled(int level) override { return enabled && level == kError; }
  void Write(int, const char* text) override {
    if (throwOnWrite) throw 1;
    record.Add(text);
  }
  void Close(bool shutdownLine) override { record.Add(shutdownLine ? "<close>" : "<close without shutdown line>"); }
  std::vector<std::string> Lines() const { return record.Lines(); }
  bool enabled = true;
  bool throwOnWrite = false;
  LineRecord record;
};

// Installs a presenter and a sink for one test.
struct HandlerScope {
  HandlerScope(Brov::ExceptionReportPresenter* presenter, Brov::ExceptionLogSink* sink)
      : oldPresenter(Brov::ExceptionHandler::SetReportPresenter(presenter)),
        oldSink(Brov::ExceptionHandler::SetLogSink(sink)) {}
  ~HandlerScope() {
    Brov::ExceptionHandler::SetReportPresenter(oldPresenter);
    Brov::ExceptionHandler::SetLogSink(oldSink);
  }
  Brov::ExceptionReportPresenter* oldPresenter;
  Brov::ExceptionLogSink* oldSink;
};

// Where a child's sanitizer reports go: where the suite's runner reads them (any report fails
// the suite), or kept for the test, whose child faults on purpose and checks the report itself.
// Waits (a few seconds at most) until no other thread of this process is running: each has ended
// or sleeps, twice in a row. A thread a test ended can still be in its last steps after the test
// has seen it end, and a fork that copies it in the middle of the allocator leaves its lock held
// in the child, whose first allocation then waits forever (the sanitizers' allocator has no fork
// handlers here).
inline void WaitForOtherThreadsToRest() {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  const std::string self = std::to_string(gettid());
  int quietRounds = 0;
  while (quietRounds < 2 && std::chrono::steady_clock::now() < deadline) {
    bool quiet = true;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", error)) {
      const std::string tid = task.path().filename().string();
      if (tid == self) continue;
      std::ifstream stat(task.path() / "stat");
      std::string line;
      std::getline(stat, line);
      // The state follows the command name, which ends with the last ')'.
      const size_t close = line.rfind(')');
      const char state = close != std::string::npos && close + 2 < line.size() ? line[close + 2] : 'X';
      if (state != 'S' && state != 'T' && state != 't' && state != 'Z' && state != 'X') quiet = false;
    }
    quietRounds = quiet ? quietRounds + 1 : 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

enum class SanitizerReports { ToRunner, Kept };

struct ChildResult {
  int status = 0;       // as from waitpid
  pid_t pid = 0;        // the child's process id
  std::string problems; // what the child found wrong; empty when all held
  std::string sanitizerReport;  // what a sanitizer wrote of the child, when kept
};

// Runs body in a forked child without core dumps. The body answers a description of what
// went wrong (empty when all held); the child then exits 0.
inline ChildResult RunInChild(const std::function<std::string()>& body,
                              SanitizerReports reports = SanitizerReports::ToRunner) {
  int fds[2];
  ChildResult result;
  if (pipe(fds) != 0) {
    result.problems = "pipe failed";
    return result;
  }
  // The sanitizer adds the child's process id to this name.
  const std::string reportPath = (std::filesystem::temp_directory_path() /
                                  ("brov-child-sanitizer-" + std::to_string(getpid()))).string();
  fflush(nullptr);
  WaitForOtherThreadsToRest();
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER
    if (reports == SanitizerReports::Kept) __sanitizer_set_report_path(reportPath.c_str());
#endif
    std::string problems = body();
    if (write(fds[1], problems.data(), problems.size()) < 0) _exit(3);
    _exit(0);
  }
  close(fds[1]);
  result.pid = pid;
  char buffer[4096];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.problems.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  waitpid(pid, &result.status, 0);
  if (reports == SanitizerReports::Kept) {
    const std::string kept = reportPath + "." + std::to_string(pid);
    std::ostringstream text;
    text << std::ifstream(kept).rdbuf();
    result.sanitizerReport = text.str();
    std::filesystem::remove(kept);
  }
  return result;
}

}  // namespace BrovTest
