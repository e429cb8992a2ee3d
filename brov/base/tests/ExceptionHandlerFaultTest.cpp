// Processor faults under Protect. Each case runs in a forked child: a fault ends the program
// (terminated flag) or the process itself. Every fault is made on purpose, so the test
// program's report hook only counts them.

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstring>
#include <fstream>
#include <csignal>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ExceptionHandlerTestSupport.h"
#include "ExpectGuardedFault.h"
#include "TempFolder.h"
#include "brov/base/Exception.h"
#include "brov/base/ExceptionHandler.h"
#include "brov/base/Sanitizers.h"
#include "brov/base/Thread.h"

using Brov::ExceptionHandler;
using Brov::ExceptionReportPresenter;
using BrovTest::ChildResult;
using BrovTest::HandlerScope;
using BrovTest::RecordingPresenter;
using BrovTest::RecordingSink;
using BrovTest::RunInChild;
using BrovTest::SanitizerReports;
using testsupport::ExpectGuardedFault;

namespace {

// The faults are made by the processor's own instructions, as the breakpoint and the illegal
// instruction below are: written in C++ they would be caught by the undefined-behaviour
// sanitizer before the processor ever faulted.
int NullDereference(void*) {
  const int* p = nullptr;
  int value;
  asm volatile("movl (%1), %0" : "=r"(value) : "r"(p) : "memory");
  return value;
}

int DivideByZero(void*) {
  int quotient = 1;
  int zero = 0;
  asm volatile("cltd\n\tidivl %1" : "+a"(quotient) : "r"(zero) : "edx", "cc");
  return quotient;
}

int Breakpoint(void*) {
  asm volatile("int3");
  return 1;
}

int IllegalInstruction(void*) {
  asm volatile("ud2");
  return 1;
}

volatile int gDepthLimit = -1;  // never reached: keeps the compiler from seeing endless recursion

__attribute__((noinline)) int Recurse(int depth) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == gDepthLimit) return 0;
  return Recurse(depth + 1) + frame[0];
}

int OverflowStack(void*) { return Recurse(0); }

// Faults at a given call depth, so the stack walk has more frames than it may show.
__attribute__((noinline)) int FaultAtDepth(int depth) {
  if (depth == 0) return NullDereference(nullptr);
  volatile int below = FaultAtDepth(depth - 1);  // a real call per level, even when optimised
  return below + 1;
}

int DeepFault(void*) { return FaultAtDepth(80); }

bool gCalled = false;
int MarkCalled(void*) {
  gCalled = true;
  return 9;
}

// Report checks shared by the fault cases; each finding becomes a line of the answer.
struct Findings {
  std::ostringstream out;
  void Check(bool ok, const std::string& what) {
    if (!ok) out << what << "\n";
  }
  std::string Text() const { return out.str(); }
};

size_t IndexOfLine(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return i;
  return lines.size();
}

// Lines after the head's "Call Stack:" line and its blank line.
std::vector<std::string> StackLines(const std::vector<std::string>& lines) {
  size_t at = IndexOfLine(lines, "Call Stack:");
  if (at + 2 > lines.size()) return {};
  return std::vector<std::string>(lines.begin() + static_cast<long>(at) + 2, lines.end());
}

void CheckHead(Findings& f, const std::vector<std::string>& lines, const char* reason) {
  const std::string joined = [&] {
    std::string s;
    for (const auto& l : lines) s += l + "|";
    return s;
  }();
  f.Check(IndexOfLine(lines, "Class: Hardware") < lines.size(), "no Class: Hardware in " + joined);
  f.Check(IndexOfLine(lines, std::string("Reason: ") + reason) < lines.size(), "wrong reason in " + joined);
  f.Check(IndexOfLine(lines, "Version: Brov vRRRRR.RR Build 1234.5.QQQQQ") < lines.size(), "no version line");
  f.Check(IndexOfLine(lines, "Recoverable exception: Yes") < lines.size(), "no recoverable line");
  const std::regex exceptionAt("Exception @ [0-9A-F]{16} in .+");
  const std::regex regs1("  RAX: [0-9A-F]{16}     RBX: [0-9A-F]{16}     RCX: [0-9A-F]{16}     RDX: [0-9A-F]{16}");
  const std::regex regs4("  R12: [0-9A-F]{16}     R13: [0-9A-F]{16}     R14: [0-9A-F]{16}     R15: [0-9A-F]{16}");
  const std::regex rip("   SS: [0-9A-F]{4}  CS:RIP: [0-9A-F]{4}:[0-9A-F]{16}");
  const std::regex flags("Flags: [0-9A-F]{8} \\(CF:[01] ZF:[01] SF:[01]\\)");
  bool haveAt = false, haveRegs1 = false, haveRegs4 = false, haveRip = false, haveFlags = false;
  for (const auto& l : lines) {
    haveAt |= std::regex_match(l, exceptionAt);
    haveRegs1 |= std::regex_match(l, regs1);
    haveRegs4 |= std::regex_match(l, regs4);
    haveRip |= std::regex_match(l, rip);
    haveFlags |= std::regex_match(l, flags);
  }
  f.Check(haveAt && haveRegs1 && haveRegs4 && haveRip && haveFlags, "register head incomplete: " + joined);
}

// The program's own stack lines: address, loadable segment number and offset, module path.
void CheckStackLines(Findings& f, const std::vector<std::string>& stack, size_t least, size_t most) {
  f.Check(stack.size() >= least && stack.size() <= most,
          "stack lines: " + std::to_string(stack.size()) + " not in " + std::to_string(least) + ".." +
              std::to_string(most));
  const std::regex line(" [0-9A-F]{16} - ([0-9A-F]{8}\\(\\+[0-9A-F]+\\) .+|[0-9A-F]{16}\\(\\+0\\) Unknown)");
  for (const auto& l : stack) f.Check(std::regex_match(l, line), "bad stack line '" + l + "'");
  if (!stack.empty()) {
    const std::string& first = stack.front();
    f.Check(first.find("brov_base_tests") != std::string::npos, "fault not placed in the test program: " + first);
  }
}

struct FaultCase {
  const char* name;
  int (*function)(void*);
  const char* reason;
};

void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

class BrovExceptionHandlerFault : public ::testing::TestWithParam<FaultCase> {};

TEST_P(BrovExceptionHandlerFault, ReportsAndEndsTheProgramOnButton1004) {
  const FaultCase c = GetParam();
  ChildResult r = RunInChild([&] {
    RecordingPresenter presenter(ExceptionReportPresenter::kEnd);
    RecordingSink sink;
    HandlerScope scope(&presenter, &sink);
    ExpectGuardedFault expected;  // the faults are made on purpose
    Findings f;
    f.Check(ExceptionHandler::Protect(c.function, nullptr) == 0, "Protect did not answer 0");
    f.Check(presenter.shows == 1, "report shown " + std::to_string(presenter.shows) + " times");
    f.Check(expected.Taken() == 1, "the report hook saw " + std::to_string(expected.Taken()) + " faults");
    CheckHead(f, presenter.Lines(), c.reason);
    CheckStackLines(f, StackLines(presenter.Lines()), 1, 51);
    // The critical shutdown runs before the report; the report goes to the log too.
    f.Check(!sink.Lines().empty() && sink.Lines().front() == "Critical Shutdown ...", "no shutdown line first");
    f.Check(sink.Lines().size() == presenter.Lines().size() + 2 && sink.Lines().back() == "<close>",
            "log does not hold the report");
    // The user chose to end: later Protect calls answer 0 without calling.
    f.Check(ExceptionHandler::IsTerminated(), "not terminated");
    gCalled = false;
    f.Check(ExceptionHandler::Protect(MarkCalled, nullptr) == 0 && !gCalled, "later Protect still calls");
    return f.Text();
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  EXPECT_EQ(r.problems, "");
}

INSTANTIATE_TEST_SUITE_P(Faults, BrovExceptionHandlerFault,
                         ::testing::Values(FaultCase{"NullDereference", NullDereference, "Access Violation"},
                                           FaultCase{"DivideByZero", DivideByZero, "Integer Divide By Zero"},
                                           FaultCase{"Breakpoint", Breakpoint, "Breakpoint"},
                                           FaultCase{"IllegalInstruction", IllegalInstruction,
                                                     "Illegal Instruction"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BrovExceptionHandlerFaultReport, StackWalkStopsAfter51Lines) {
  ChildResult r = RunInChild([] {
    RecordingPresenter presenter(ExceptionReportPresenter::kEnd);
    RecordingSink sink;
    HandlerScope scope(&presenter, &sink);
    ExpectGuardedFault expected;  // the faults are made on purpose
    Findings f;
    f.Check(ExceptionHandler::Protect(DeepFault, nullptr) == 0, "Protect did not answer 0");
    CheckHead(f, presenter.Lines(), "Access Violation");
    std::vector<std::string> stack = StackLines(presenter.Lines());
    CheckStackLines(f, stack, 51, 51);
    // The frames below the fault are FaultAtDepth's calls, all at the same return address.
    for (size_t i = 3; i < stack.size(); ++i) f.Check(stack[i] == stack[2], "frame " + std::to_string(i) + " differs");
    return f.Text();
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  EXPECT_EQ(r.problems, "");
}

TEST(BrovExceptionHandlerFaultReport, StackOverflowReportHasNoStackLines) {
  ChildResult r = RunInChild([] {
    RecordingPresenter presenter(ExceptionReportPresenter::kEnd);
    RecordingSink sink;
    HandlerScope scope(&presenter, &sink);
    ExpectGuardedFault expected;  // the faults are made on purpose
    Findings f;
    // A thread with a small stack overflows quickly.
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    static int result = -1;
    pthread_create(
        &thread, &attr,
        [](void*) -> void* {
          result = ExceptionHandler::Protect(OverflowStack, nullptr);
          return nullptr;
        },
        nullptr);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    f.Check(result == 0, "Protect did not answer 0");
    CheckHead(f, presenter.Lines(), "Stack Overflow");
    std::vector<std::string> stack = StackLines(presenter.Lines());
    f.Check(stack.empty(), "stack lines present: " + std::to_string(stack.size()));
    f.Check(!presenter.Lines().empty() && presenter.Lines().back() == " ", "report does not end with the head");
    return f.Text();
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  EXPECT_EQ(r.problems, "");
}

// Button 1003 hands the fault on: the process ends by the fault's signal, as it does for a
// fault outside any Protect.
TEST(BrovExceptionHandlerFaultReport, UnhandledFaultsEndTheProcess) {
  struct {
    const char* name;
    bool insideProtect;
    int (*function)(void*);
    int signal;
  } cases[] = {
      {"1003 on a null dereference", true, NullDereference, SIGSEGV},
      {"1003 on a breakpoint", true, Breakpoint, SIGTRAP},
      {"null dereference outside Protect", false, NullDereference, SIGSEGV},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ChildResult r = RunInChild([&] {
      RecordingPresenter presenter(ExceptionReportPresenter::kContinue);
      RecordingSink sink;
      HandlerScope scope(&presenter, &sink);
      ExpectGuardedFault expected;  // the faults are made on purpose
      ExceptionHandler::Protect(MarkCalled, nullptr);  // guards installed
      if (c.insideProtect)
        ExceptionHandler::Protect(c.function, nullptr);
      else
        c.function(nullptr);
      return std::string("survived the fault");
    }, SanitizerReports::Kept);
#if BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER
    // A sanitizer's own fault handler (the address or the thread sanitizer's) took the fault over:
    // it reports, to this test (the child faults on purpose), and exits.
    EXPECT_TRUE(WIFSIGNALED(r.status) || (WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0))
        << "child status " << r.status;
    if (WIFEXITED(r.status)) {
      EXPECT_NE(r.sanitizerReport.find("Sanitizer"), std::string::npos) << r.sanitizerReport;
    }
#else
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == c.signal) << "child status " << r.status;
#endif
    EXPECT_EQ(r.problems, "");
  }
}

// Writes the report's lines to a file the parent reads after the child has died.
struct FileReportPresenter : ExceptionReportPresenter {
  explicit FileReportPresenter(int fd) : fd(fd) {}
  int Show(const char* const* lines, size_t count) override {
    for (size_t i = 0; i < count; ++i) {
      if (write(fd, lines[i], strlen(lines[i])) < 0 || write(fd, "\n", 1) < 0) break;
    }
    return kEnd;
  }
  int fd;
};

// A program that asked for it has faults outside every Protect reported, on any thread, before
// the process ends by the fault; without asking, such a fault goes to the system unreported.
TEST(BrovExceptionHandlerFaultReport, UnguardedFaultsAreReportedWhenTheProgramAsks) {
  const struct {
    const char* name;
    bool asked;
    bool onOtherThread;
  } cases[] = {
      {"main thread", true, false},
      {"another thread", true, true},
      {"not asked", false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string pattern = testsupport::TempBase() + "/brov-unguarded-XXXXXX";
    char* path = pattern.data();
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    ChildResult r = RunInChild([&] {
      FileReportPresenter presenter(fd);
      RecordingSink sink;
      HandlerScope scope(&presenter, &sink);
      ExpectGuardedFault expected;  // the faults are made on purpose
      if (c.asked) ExceptionHandler::ReportUnguardedFaults();
      ExceptionHandler::Protect(MarkCalled, nullptr);  // guards installed either way
      if (c.onOtherThread) {
        std::thread t([] { NullDereference(nullptr); });
        t.join();
      } else {
        NullDereference(nullptr);
      }
      return std::string("survived the fault");
    }, SanitizerReports::Kept);
    close(fd);
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    unlink(path);
#if BROV_ADDRESS_SANITIZER || BROV_THREAD_SANITIZER
    EXPECT_TRUE(WIFSIGNALED(r.status) || (WIFEXITED(r.status) && WEXITSTATUS(r.status) != 0))
        << "child status " << r.status;
    if (WIFEXITED(r.status)) {
      EXPECT_NE(r.sanitizerReport.find("Sanitizer"), std::string::npos) << r.sanitizerReport;
    }
#else
    EXPECT_TRUE(WIFSIGNALED(r.status) && WTERMSIG(r.status) == SIGSEGV) << "child status " << r.status;
#endif
    EXPECT_EQ(r.problems, "");
    const bool reported = IndexOfLine(lines, "Reason: Access Violation") < lines.size() &&
                          IndexOfLine(lines, "Class: Hardware") < lines.size();
    EXPECT_EQ(reported, c.asked) << lines.size() << " report lines";
    // Nothing guarded can be abandoned: the report does not call the fault recoverable.
    if (c.asked) {
      EXPECT_LT(IndexOfLine(lines, "Recoverable exception: No"), lines.size());
      EXPECT_EQ(IndexOfLine(lines, "Recoverable exception: Yes"), lines.size());
    }
  }
}

int ThrowFileEx(void*) { throw Brov::FileEx("Track.cpp", 42, "cannot read"); }

struct ThrowingPresenter : ExceptionReportPresenter {
  int Show(const char* const*, size_t) override { throw 5; }
};

// Ending from the report of a thrown exception, or a report that cannot be shown, ends the
// program the same way.
TEST(BrovExceptionHandlerFaultReport, ThrownExceptionReportsCanEndTheProgram) {
  for (bool presenterThrows : {false, true}) {
    SCOPED_TRACE(presenterThrows ? "presenter throws" : "button 1004");
    ChildResult r = RunInChild([&] {
      RecordingPresenter recording(ExceptionReportPresenter::kEnd);
      ThrowingPresenter throwing;
      RecordingSink sink;
      HandlerScope scope(presenterThrows ? static_cast<ExceptionReportPresenter*>(&throwing) : &recording, &sink);
      ExpectGuardedFault expected;  // the faults are made on purpose
      Findings f;
      f.Check(ExceptionHandler::Protect(ThrowFileEx, nullptr) == 0, "Protect did not answer 0");
      f.Check(presenterThrows || recording.shows == 1, "report not shown");
      f.Check(ExceptionHandler::IsTerminated(), "not terminated");
      gCalled = false;
      f.Check(ExceptionHandler::Protect(MarkCalled, nullptr) == 0 && !gCalled, "later Protect still calls");
      return f.Text();
    });
    EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
    EXPECT_EQ(r.problems, "");
  }
}

// A presenter that faults the first time it is shown.
struct FaultingPresenter : ExceptionReportPresenter {
  int Show(const char* const*, size_t) override {
    if (++shows == 1) NullDereference(nullptr);
    return kContinue;
  }
  std::atomic<int> shows{0};
};

TEST(BrovExceptionHandlerFaultReport, FaultInsideTheReportOpensNoSecondReport) {
  ChildResult r = RunInChild([] {
    FaultingPresenter presenter;
    RecordingSink sink;
    HandlerScope scope(&presenter, &sink);
    ExpectGuardedFault expected;  // the faults are made on purpose
    Findings f;
    // The fault abandons the report of the thrown exception; no second report opens for it.
    f.Check(ExceptionHandler::Protect(ThrowFileEx, nullptr) == 0, "Protect did not answer 0");
    f.Check(presenter.shows == 1, "shown " + std::to_string(presenter.shows) + " times");
    f.Check(!ExceptionHandler::IsTerminated(), "terminated");
    // The report lock and the report window are free again, for this thread and others.
    int other = -1;
    std::thread t([&] { other = ExceptionHandler::Protect(ThrowFileEx, nullptr); });
    t.join();
    f.Check(other == 0 && presenter.shows == 2, "another thread could not report");
    // The report hook saw all three: the exceptions and the fault inside the first report.
    f.Check(expected.Taken() == 3, "the report hook saw " + std::to_string(expected.Taken()));
    f.Check(ExceptionHandler::Protect(MarkCalled, nullptr) == 9, "Protect no longer calls");
    return f.Text();
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  EXPECT_EQ(r.problems, "");
}

// Faults on several threads at once: one report; ending there abandons the others unreported.
TEST(BrovExceptionHandlerFaultReport, ConcurrentFaultsAreReportedOnce) {
  ChildResult r = RunInChild([] {
    RecordingPresenter presenter(ExceptionReportPresenter::kEnd);
    RecordingSink sink;
    sink.enabled = false;
    HandlerScope scope(&presenter, &sink);
    ExpectGuardedFault expected;  // the faults are made on purpose
    Findings f;
    // The child is a copy of a process in which other tests' threads may still be inside Protect
    // (their count came along, the threads did not): only this test's calls must be over.
    const int before = ExceptionHandler::GetActiveCount();
    constexpr int kThreads = 4;
    std::atomic<int> ready{0}, nonZero{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
      threads.emplace_back([&] {
        ++ready;
        while (ready < kThreads) std::this_thread::yield();
        if (ExceptionHandler::Protect(NullDereference, nullptr) != 0) ++nonZero;
      });
    for (auto& t : threads) t.join();
    f.Check(nonZero == 0, "a Protect answered non-zero");
    f.Check(presenter.shows == 1, "shown " + std::to_string(presenter.shows) + " times");
    f.Check(ExceptionHandler::GetActiveCount() == before, "Protect calls still counted");
    return f.Text();
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  EXPECT_EQ(r.problems, "");
}


uint32_t ThrowOnTheWorker(void*) { throw std::runtime_error("the worker's list is gone"); }

std::string Joined(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += l + "|";
  return s;
}

// An exception that is not the engine's, escaping one of the engine's threads, is reported as a
// fault is (its type, its text, the thread) and ends the program on the user's answer; the
// worker does not vanish while the program runs on.
TEST(BrovExceptionHandlerFaultReport, AForeignExceptionOnAnEngineThreadIsReportedAndEndsTheProgram) {
  ChildResult r = RunInChild([] {
    RecordingPresenter presenter(ExceptionReportPresenter::kEnd);
    RecordingSink sink;
    HandlerScope scope(&presenter, &sink);
    ExpectGuardedFault expected;  // thrown on purpose
    Findings f;
    {
      Brov::Thread worker(ThrowOnTheWorker, nullptr);
      worker.Lock();  // waits for the thread to end
    }
    const std::vector<std::string> lines = presenter.Lines();
    const std::string joined = Joined(lines);
    f.Check(presenter.shows == 1, "report shown " + std::to_string(presenter.shows) + " times");
    f.Check(expected.Taken() == 1, "the report hook saw " + std::to_string(expected.Taken()));
    f.Check(IndexOfLine(lines, "Class: std::runtime_error") < lines.size(), "no class line in " + joined);
    const std::regex reason("Reason: Unhandled C\\+\\+ exception: the worker's list is gone \\(thread [0-9]+ \".*\"\\)");
    bool haveReason = false;
    for (const auto& l : lines) haveReason |= std::regex_match(l, reason);
    f.Check(haveReason, "no reason with the text and the thread in " + joined);
    f.Check(sink.Lines().size() == lines.size() + 2 && sink.Lines()[lines.size()] == "<close>" &&
                sink.Lines().back() == "Critical Shutdown ...",
            "the log does not hold the report: " + Joined(sink.Lines()));
    f.Check(ExceptionHandler::IsTerminated(), "not terminated");
    return f.Text();
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  EXPECT_EQ(r.problems, "");
}

// A program a test starts has no hooks: its failed checks and what its guard takes go to the
// fault report folder the environment named, where the test program finds them.
TEST(BrovExceptionHandlerFaultReport, WithoutHooksFailedChecksAndGuardedFaultsReachTheFolder) {
  testsupport::TempFolder folder("fault-reports");
  ChildResult r = RunInChild([&] {
    RecordingPresenter presenter(ExceptionReportPresenter::kContinue);
    RecordingSink sink;
    sink.enabled = false;
    HandlerScope scope(&presenter, &sink);
    ExceptionHandler::SetAssertHook(nullptr);
    ExceptionHandler::SetReportHook(nullptr);
    ExceptionHandler::SetFaultReportFolder(folder.Path().c_str());
    ExceptionHandler::AssertInit("brov/List.h", 77, "ASSERT( index < count )");
    ExceptionHandler::Assert("index %d of %d", 5, 3);
    {
      Brov::Thread worker(ThrowOnTheWorker, nullptr);
      worker.Lock();  // waits for the thread to end
    }
    // The fault abandons its call once the report answers "end" (a continue hands it on).
    RecordingPresenter ending(ExceptionReportPresenter::kEnd);
    HandlerScope endingScope(&ending, &sink);
    ExceptionHandler::Protect(NullDereference, nullptr);
    return std::string();
  });
  EXPECT_TRUE(WIFEXITED(r.status) && WEXITSTATUS(r.status) == 0) << "child status " << r.status;
  std::ostringstream text;
  text << std::ifstream(folder / "fault." + std::to_string(r.pid)).rdbuf();
  const std::string report = text.str();
  for (const char* part : {"Failed check brov/List.h(77): ASSERT( index < count ) index 5 of 3\n",
                           "The engine's guard took a fault or an exception:\nClass: std::runtime_error\n",
                           "the worker's list is gone", "Class: Hardware\n", "Reason: Access Violation\n"})
    EXPECT_NE(report.find(part), std::string::npos) << part << " not in:\n" << report;
}

}  // namespace
