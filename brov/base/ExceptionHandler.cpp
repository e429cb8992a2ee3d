#include "brov/base/ExceptionHandler.h"

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <exception>
#include <fcntl.h>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "FaultReport.h"
#include "brov/base/Exception.h"
#include "platform/Debug.h"

namespace Brov {

const char* const ExceptionHandler::kVersion = "RRRRR.RR";
const char* const ExceptionHandler::kBuild = "1234.5";
const char* const ExceptionHandler::kSubBuild = "QQQQQ";

namespace {

// ---------------------------------------------------------------------------------------------
// Output without allocation: the report may be written from a signal handler.

void WriteAll(const char* text, size_t n) {
  while (n > 0) {
    ssize_t w = ::write(2, text, n);
    if (w <= 0) return;
    text += w;
    n -= static_cast<size_t>(w);
  }
}

void WriteLine(const char* text) {
  WriteAll(text, std::strlen(text));
  WriteAll("\n", 1);
}

// The fatal-error message box; without a display it is a line on standard error.
void FatalMessageBox(const char* text) {
  WriteAll("Fatal Error: ", 13);
  WriteLine(text);
}

class StdErrPresenter final : public ExceptionReportPresenter {
 public:
  int Show(const char* const* lines, size_t count) override {
    WriteLine("Fatal error:");
    for (size_t i = 0; i < count; ++i) WriteLine(lines[i]);
    return kEnd;
  }
};

// Stands in for the engine log's "ExceptionHandler" channel until the log is plugged in.
class StdErrLogSink final : public ExceptionLogSink {
 public:
  bool IsEnabled(int) override { return true; }
  void Write(int, const char* text) override {
    WriteAll("ExceptionHandler: ", 18);
    WriteLine(text);
  }
  void Close(bool) override {}
};

StdErrPresenter gStdErrPresenter;
StdErrLogSink gStdErrLogSink;
std::atomic<ExceptionReportPresenter*> gPresenter{nullptr};
std::atomic<ExceptionLogSink*> gLogSink{nullptr};

ExceptionReportPresenter& Presenter() {
  ExceptionReportPresenter* p = gPresenter.load();
  return p ? *p : gStdErrPresenter;
}

ExceptionLogSink& LogSink() {
  ExceptionLogSink* s = gLogSink.load();
  return s ? *s : gStdErrLogSink;
}

// ---------------------------------------------------------------------------------------------
// Handler state. The lock lives as long as the process (constant-initialised, never
// destroyed), so no Protect call can race another over creating or deleting it.

pthread_mutex_t gLock = PTHREAD_RECURSIVE_MUTEX_INITIALIZER_NP;
std::atomic<int> gActive{0};
std::atomic<bool> gTerminated{false};
std::atomic<bool> gWindowAllowed{true};
std::atomic<bool> gInShutdown{false};
std::atomic<bool> gInStartup{false};
std::atomic<bool> gReportUnguarded{false};

// One frame per running Protect call on a thread, innermost first. A fault abandons the
// innermost guarded function by jumping back to its frame; the frame also counts what the
// abandoned code held (report locks, an open report window) so Protect can give it back.
struct ProtectFrame {
  sigjmp_buf jump;
  ProtectFrame* outer;
  int (*function)(void*);
  void* argument;
  int locks;
  bool windowOpen;
};
thread_local ProtectFrame* tTop = nullptr;

void LockReport() {
  pthread_mutex_lock(&gLock);
  if (tTop) ++tTop->locks;
}

void UnlockReport() {
  if (tTop) --tTop->locks;
  pthread_mutex_unlock(&gLock);
}

// The fault under report and the text of the report shown; static so nothing is allocated
// while a fault is handled.
FaultRecord gFaultRecord;
HardwareException gFault;

constexpr size_t kReportTextSize = 16384;
constexpr size_t kMaxReportLines = 512;
char gReportText[kReportTextSize];
const char* gReportLines[kMaxReportLines];
size_t gReportLineCount;
size_t gReportUsed;

// Splits one formatted entry into report lines at each line break ("\r\n" or "\n"); every
// line goes to the log as well when toLog is set and its error level is on.
void AddEntry(const char* entry, bool toLog = true) {
  ExceptionLogSink& log = LogSink();
  bool logging = toLog && log.IsEnabled(ExceptionLogSink::kError);
  const char* p = entry;
  while (*p) {
    const char* eol = std::strchr(p, '\n');
    size_t n = eol ? static_cast<size_t>(eol - p) : std::strlen(p);
    size_t len = n;
    if (len > 0 && p[len - 1] == '\r') --len;
    if (gReportLineCount >= kMaxReportLines || gReportUsed + len + 1 > kReportTextSize) return;
    char* line = gReportText + gReportUsed;
    std::memcpy(line, p, len);
    line[len] = 0;
    gReportUsed += len + 1;
    gReportLines[gReportLineCount++] = line;
    if (logging) log.Write(ExceptionLogSink::kError, line);
    if (!eol) break;
    p = eol + 1;
  }
}

void AddEntryf(bool toLog, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AddEntryf(bool toLog, const char* format, ...) {
  char entry[512];
  va_list ap;
  va_start(ap, format);
  std::vsnprintf(entry, sizeof entry, format, ap);
  va_end(ap);
  AddEntry(entry, toLog);
}

// Builds the report's lines; with toLog they also go to the log, which is then closed.
void FillReport(const Exception& e, bool toLog = true) {
  gReportLineCount = 0;
  gReportUsed = 0;
  if (e.GetFile() && *e.GetFile()) AddEntryf(toLog, "File: %s\r\n", e.GetFile());
  if (e.GetLine() > 0) AddEntryf(toLog, "Line: %d\r\n", e.GetLine());
  AddEntryf(toLog, "Class: %s\r\n", e.GetType());
  AddEntryf(toLog, "Reason: %s\r\n", e.GetReason());
  AddEntryf(toLog, "Version: Brov v%s Build %s.%s\r\n", ExceptionHandler::kVersion, ExceptionHandler::kBuild,
            ExceptionHandler::kSubBuild);
  if (*e.GetCallStack()) AddEntry(e.GetCallStack(), toLog);
  if (toLog) LogSink().Close(true);
}

std::atomic<ExceptionHandler::ReportHook> gReportHook{nullptr};

// The folder of fault report files (see SetFaultReportFolder), taken from the environment before
// main runs; empty when none. A fixed buffer: it is read inside the fault handler.
char gFaultFolder[1024];

[[maybe_unused]] const bool gFaultFolderRead = [] {
  const char* folder = std::getenv("BROV_FAULT_REPORTS");
  std::snprintf(gFaultFolder, sizeof gFaultFolder, "%s", folder ? folder : "");
  return true;
}();

// Appends text to this process's fault report file, when a folder is named; async-signal-safe.
void WriteFaultFile(const char* const* parts, size_t count) {
  if (!gFaultFolder[0]) return;
  char path[sizeof gFaultFolder + 32];
  std::snprintf(path, sizeof path, "%s/fault.%ld", gFaultFolder, static_cast<long>(::getpid()));
  const int fd = ::open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return;
  for (size_t i = 0; i < count; ++i) {
    const char* text = parts[i] ? parts[i] : "";
    size_t n = std::strlen(text);
    while (n > 0) {
      const ssize_t w = ::write(fd, text, n);
      if (w <= 0) break;
      text += w;
      n -= static_cast<size_t>(w);
    }
  }
  ::close(fd);
}

// Hands the report of what the guard took to the report hook, when one is set, or else to the
// fault report file; the caller holds the report lock. The lines are built apart from the
// window's and never reach the log.
void TellReportHook(const Exception& e) {
  ExceptionHandler::ReportHook hook = gReportHook.load();
  if (!hook && !gFaultFolder[0]) return;
  FillReport(e, false);
  if (hook) {
    hook(gReportLines, gReportLineCount);
    return;
  }
  const char* head[] = {"The engine's guard took a fault or an exception:\n"};
  WriteFaultFile(head, 1);
  for (size_t i = 0; i < gReportLineCount; ++i) {
    const char* line[] = {gReportLines[i], "\n"};
    WriteFaultFile(line, 2);
  }
}

// An exception that is not the engine's, escaping a guarded function: reported as the engine's
// own are, with its type, its text and the thread it escaped on.
class ForeignException final : public Exception {
 public:
  ForeignException() : Exception(nullptr, 0) {
    int status = -1;
    const std::type_info* type = abi::__cxa_current_exception_type();
    char* demangled = type ? abi::__cxa_demangle(type->name(), nullptr, nullptr, &status) : nullptr;
    std::snprintf(type_, sizeof type_, "%s",
                  status == 0 && demangled ? demangled : type ? type->name() : "unknown exception");
    std::free(demangled);
    char text[200] = "of an unknown type";
    try {
      throw;
    } catch (const std::exception& x) {
      std::snprintf(text, sizeof text, "%s", x.what());
    } catch (...) {
    }
    char thread[16] = "";
    pthread_getname_np(pthread_self(), thread, sizeof thread);
    SetReason("Unhandled C++ exception: %s (thread %ld \"%s\")", text, static_cast<long>(::syscall(SYS_gettid)),
              thread);
  }
  const char* GetType() const override { return type_; }

 private:
  char type_[128];
};

// Shows the report of an exception. Answers 1 when the guarded work is to be abandoned and 0
// when a fault is to be handed on. Ending the program sets the terminated flag.
int ReportWindow(const Exception& e) {
  if (!gWindowAllowed.exchange(false)) return 1;
  if (tTop) tTop->windowOpen = true;
  int button;
  try {
    FillReport(e);
    button = Presenter().Show(gReportLines, gReportLineCount);
  } catch (...) {
    FatalMessageBox("An error occurred trying to display the fatal error window! (0)");
    button = ExceptionReportPresenter::kEnd;
  }
  if (tTop) tTop->windowOpen = false;
  if (button != ExceptionReportPresenter::kContinue) gTerminated = true;
  if (!gTerminated) gWindowAllowed = true;
  return button == ExceptionReportPresenter::kContinue ? 0 : 1;
}

void ReportThrown(const Exception& e) {
  LockReport();
  TellReportHook(e);
  ReportWindow(e);
  UnlockReport();
}

// Writes a line of the critical shutdown or start-up; a log that fails is closed without its
// closing line.
void CriticalLine(const char* text) {
  try {
    ExceptionLogSink& log = LogSink();
    if (log.IsEnabled(ExceptionLogSink::kError)) log.Write(ExceptionLogSink::kError, text);
  } catch (...) {
    try {
      LogSink().Close(false);
    } catch (...) {
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Fault guard: signal handlers on an alternate stack per thread.

constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP};
struct sigaction gPrevious[sizeof kFaultSignals / sizeof kFaultSignals[0]];
std::once_flag gInstalled;

constexpr size_t kAltStackSize = 256 * 1024;

// The calling thread's alternate signal stack; removed when the thread ends.
struct AltStack {
  void* memory = nullptr;
  size_t size = 0;
  ~AltStack() {
    if (!memory) return;
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && current.ss_sp == static_cast<char*>(memory) + pageSize())
      sigaltstack(&off, nullptr);
    munmap(memory, size);
  }
  static size_t pageSize() { return static_cast<size_t>(sysconf(_SC_PAGESIZE)); }
};
thread_local AltStack tAltStack;

// Gives a fault back to whatever handled the signal before the engine did (by default the
// system, which ends the process): the handler is restored and, as the faulting instruction
// runs again on return, the fault repeats under it. A trap (reported after its instruction)
// and a signal sent by a process are raised again.
void PassOn(int signal, const siginfo_t* info) {
  for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
    if (kFaultSignals[i] == signal) sigaction(signal, &gPrevious[i], nullptr);
  if (signal == SIGTRAP || info->si_code <= 0) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    raise(signal);
  }
}

void OnFault(int signal, siginfo_t* info, void* context) {
  int savedErrno = errno;
  ProtectFrame* frame = tTop;
  // Only faults of the processor are reported: inside a guarded function, and anywhere once
  // the program asked for it.
  if (info->si_code <= 0 || (!frame && !gReportUnguarded.load())) {
    PassOn(signal, info);
    errno = savedErrno;
    return;
  }
  LockReport();
  int verdict = 1;
  // Once the program is ending nothing more is reported, but a report hook or the fault report
  // folder still sees the fault.
  if (!gTerminated || gReportHook.load() || gFaultFolder[0]) {
    try {
      if (!gTerminated) ExceptionHandler::CriticalShutdown();
      gFaultRecord.signal = signal;
      gFaultRecord.signalCode = info->si_code;
      gFaultRecord.dataAddress = info->si_addr;
      gFaultRecord.context = context;
      gFaultRecord.recoverable = frame != nullptr;  // only a guarded call can be abandoned
      gFaultRecord.code = HardwareException::CodeFromSignal(
          signal, info->si_code, signal == SIGSEGV && FaultReport::InStackGuard(info->si_addr));
      gFault.Build(&gFaultRecord);
      TellReportHook(gFault);
      if (!gTerminated) verdict = ReportWindow(gFault);
    } catch (...) {
      FatalMessageBox("An error occurred trying to display the fatal error window! (1)");
      verdict = 1;
    }
  }
  UnlockReport();
  if (frame && verdict == 1) siglongjmp(frame->jump, 1);
  // Handed on, or nothing guarded to abandon: the system takes the fault and ends the process.
  PassOn(signal, info);
  errno = savedErrno;
}

void InstallHandlers() {
  FaultReport::Init();
  struct sigaction action {};
  action.sa_sigaction = OnFault;
  // SA_NODEFER: a fault while a fault is being reported must reach the handler again
  // instead of killing the process outright.
  action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kFaultSignals / sizeof kFaultSignals[0]; ++i)
    sigaction(kFaultSignals[i], &action, &gPrevious[i]);
}

void PrepareThread() {
  std::call_once(gInstalled, InstallHandlers);
  if (tAltStack.memory) return;
  FaultReport::RecordThreadStack();
  size_t page = AltStack::pageSize();
  size_t size = kAltStackSize + page;
  void* memory = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) return;
  mprotect(memory, page, PROT_NONE);  // guard below the alternate stack
  stack_t stack{};
  stack.ss_sp = static_cast<char*>(memory) + page;
  stack.ss_size = kAltStackSize;
  if (sigaltstack(&stack, nullptr) != 0) {
    munmap(memory, size);
    return;
  }
  tAltStack.memory = memory;
  tAltStack.size = size;
}

// Runs the guarded function under the exception guard.
int RunGuarded(ProtectFrame* frame) {
  try {
    return frame->function(frame->argument);
  } catch (const Exception& e) {
    ReportThrown(e);
    ExceptionHandler::CriticalShutdown();
  } catch (...) {
    // A thread ending itself unwinds through here as an exception that is not a C++ object
    // (the run-time has no exception to hand back for it): it must not be stopped. A handler
    // naming the unwind's own type would bind a reference to no object at all.
    if (!std::current_exception()) throw;
    // Anything else is reported as the engine's own faults are, and the user's "end" ends the
    // program there too: a worker must not vanish unseen while the program runs on without it.
    ReportThrown(ForeignException());
    ExceptionHandler::CriticalShutdown();
  }
  return 0;
}

// The fault guard: a fault inside the guarded function lands back here with 0.
__attribute__((noinline)) int GuardedCall(ProtectFrame* frame) {
  if (sigsetjmp(frame->jump, 1) != 0) return 0;
  return RunGuarded(frame);
}

// Assertion site of the calling thread.
thread_local const char* tAssertFile = nullptr;
thread_local int tAssertLine = 0;
thread_local const char* tAssertExpression = nullptr;
std::atomic<ExceptionHandler::AssertHook> gAssertHook{nullptr};

}  // namespace

int ExceptionHandler::Protect(int (*function)(void*), void* argument) {
  if (gTerminated) return 0;
  PrepareThread();
  gActive.fetch_add(1);
  ProtectFrame frame;
  frame.outer = tTop;
  frame.function = function;
  frame.argument = argument;
  frame.locks = 0;
  frame.windowOpen = false;
  tTop = &frame;
  int result = GuardedCall(&frame);
  // A fault may have abandoned code that held the report lock or had the window open.
  tTop = frame.outer;
  while (frame.locks-- > 0) pthread_mutex_unlock(&gLock);
  if (frame.windowOpen && !gTerminated) gWindowAllowed = true;
  gActive.fetch_sub(1);
  return result;
}

void ExceptionHandler::ReportUnguardedFaults() {
  gReportUnguarded = true;
  PrepareThread();
}

void ExceptionHandler::CriticalShutdown() {
  if (gInShutdown.exchange(true)) return;
  CriticalLine("Critical Shutdown ...");
  gInShutdown = false;
}

void ExceptionHandler::CriticalStartup() {
  if (gInStartup.exchange(true)) return;
  CriticalLine("Critical Startup ...");
  gInStartup = false;
}

ExceptionReportPresenter* ExceptionHandler::SetReportPresenter(ExceptionReportPresenter* presenter) {
  return gPresenter.exchange(presenter);
}

ExceptionLogSink* ExceptionHandler::SetLogSink(ExceptionLogSink* sink) { return gLogSink.exchange(sink); }

bool ExceptionHandler::IsTerminated() { return gTerminated; }

int ExceptionHandler::GetActiveCount() { return gActive.load(); }

void ExceptionHandler::AssertInit(const char* file, int line, const char* expression) {
  tAssertFile = file;
  tAssertLine = line;
  tAssertExpression = expression;
}

bool ExceptionHandler::Assert(const char* format, ...) {
  char message[1024];
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(message, sizeof message, format ? format : "", ap);
  va_end(ap);
  if (n < 0) message[0] = 0;
  if (AssertHook hook = gAssertHook.load()) return hook(tAssertFile, tAssertLine, tAssertExpression, message);
  char report[1400];
  std::snprintf(report, sizeof report, "%s(%d): %s %s\n", tAssertFile ? tAssertFile : "?", tAssertLine,
                tAssertExpression ? tAssertExpression : "", message);
  platform::DebugOutput(report);
  const char* parts[] = {"Failed check ", report};
  WriteFaultFile(parts, 2);
  return platform::DebuggerPresent();
}

ExceptionHandler::AssertHook ExceptionHandler::SetAssertHook(AssertHook hook) { return gAssertHook.exchange(hook); }

ExceptionHandler::ReportHook ExceptionHandler::SetReportHook(ReportHook hook) { return gReportHook.exchange(hook); }

std::string ExceptionHandler::SetFaultReportFolder(const char* folder) {
  std::string previous = gFaultFolder;
  std::snprintf(gFaultFolder, sizeof gFaultFolder, "%s", folder ? folder : "");
  return previous;
}

}  // namespace Brov
