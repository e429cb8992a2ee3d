/*
 * Exercises exception objects, the mapping of faults to codes and text, and the guarded calls that
 * turn anything thrown into a report. The handler tests follow one path: Protect runs a function,
 * a throw becomes a report shown by the presenter and written to the log sink, and Protect answers
 * 0. HandlerScope supplies that presenter and sink, so both are declared before it and outlive it.
 * ExpectGuardedFault marks the faults a test raises on purpose and counts them. Handler state such
 * as the active count and the assert hook is shared by the whole process, so tests compare against
 * a saved value or put the old one back.
 */
#include "brov/base/ExceptionHandler.h"

#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "ExceptionHandlerTestSupport.h"
#include "ExpectGuardedFault.h"
#include "brov/base/Exception.h"
#include "platform/Debug.h"

using Brov::Exception;
using Brov::ExceptionHandler;
using Brov::FaultRecord;
using Brov::FileEx;
using Brov::HardwareException;
using BrovTest::HandlerScope;
using BrovTest::RecordingPresenter;
using BrovTest::RecordingSink;
using testsupport::ExpectGuardedFault;

namespace {

// The text ends in CRLF here, while the report lines compared further down hold the same words
// without it.
constexpr const char kNoCallStack[] = "No call stack available\r\n";

TEST(BrovException, TypesDefaultsAndCopies) {
  Exception plain("Plain.cpp", 7);
  FileEx file("File.cpp", 12, "cannot open");
  HardwareException hardware;
  // The cases hold base references, so the derived objects are not sliced and GetType has to
  // answer for the real type through Exception.
  struct Case {
    const Exception& e;
    const char* type;
    const char* reason;
  } cases[] = {{plain, "Unknown", ""}, {file, "File", "cannot open"}, {hardware, "Hardware", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(c.e.GetType(), c.type);
    EXPECT_STREQ(c.e.GetReason(), c.reason);
    EXPECT_STREQ(c.e.GetCallStack(), kNoCallStack);
    EXPECT_FALSE(c.e.GetFlag());
  }
  EXPECT_EQ(hardware.GetFile(), nullptr);
  EXPECT_EQ(hardware.GetLine(), 0);

  // A named static array gives the file name one known address, so the pointer comparison below
  // can tell sharing from copying. Sharing means the name passed in must outlive the exception and
  // its copies, as a string literal does.
  static const char kSource[] = "Copied.cpp";
  FileEx original(kSource, 99, "reason text");
  FileEx copy(original);
  const Exception& asBase = copy;
  EXPECT_STREQ(asBase.GetType(), "File");
  EXPECT_STREQ(copy.GetReason(), "reason text");
  EXPECT_EQ(copy.GetFile(), kSource);  // the file name is shared, not copied
  EXPECT_EQ(copy.GetLine(), 99);
  EXPECT_STREQ(copy.GetCallStack(), kNoCallStack);
}

TEST(BrovException, ReasonIsFormattedAndCutAt255Bytes) {
  Exception e("x.cpp", 1);
  // %04X prints upper-case digits padded to four places, so 0xBEEF gives BEEF.
  e.SetReason("%s %d of %04X", "part", 3, 0xBEEF);
  EXPECT_STREQ(e.GetReason(), "part 3 of BEEF");

  // Index 254 is the 255th byte. With the marker there, a cut one byte early would lose the E and
  // a cut one byte late would add an r after it.
  std::string longText(300, 'r');
  longText[254] = 'E';  // last byte kept
  Exception constructed("x.cpp", 1, longText.c_str());
  EXPECT_EQ(std::string(constructed.GetReason()), longText.substr(0, 255));
  // The same 255-byte limit is checked on the formatting path, where the long text arrives as an
  // argument instead of as the reason itself.
  e.SetReason("%s", longText.c_str());
  EXPECT_EQ(std::string(e.GetReason()), longText.substr(0, 255));
  Exception nullReason("x.cpp", 1, nullptr);
  EXPECT_STREQ(nullReason.GetReason(), "");
}

TEST(BrovHardwareException, FaultNamesAndUnknownCodes) {
  // Known codes give a fixed name. The last two rows cover codes without one: the text then
  // carries the code as eight lower-case hex digits with leading zeros and a trailing h, so 0
  // becomes 00000000h.
  struct {
    uint32_t code;
    const char* name;
  } cases[] = {
      {0xC0000005, "Access Violation"},
      {0xC000008C, "Array Bounds Exceeded"},
      {0x80000003, "Breakpoint"},
      {0x80000002, "Data Type Misalignment"},
      {0xC000008D, "Floating Point Denormal Operation"},
      {0xC000008E, "Floating Point Divide By Zero"},
      {0xC000008F, "Floating Point Inexact Result"},
      {0xC0000090, "Floating Point Invalid Operaton"},
      {0xC0000091, "Floating Point Overflow"},
      {0xC0000092, "Floating Point Stack Check"},
      {0xC0000093, "Floating Point Underflow"},
      {0xC000001D, "Illegal Instruction"},
      {0xC0000006, "In Page Error"},
      {0xC0000094, "Integer Divide By Zero"},
      {0xC0000095, "Integer Overflow"},
      {0xC0000026, "Invalid Disposition"},
      {0xC0000025, "Non-continuable Exception"},
      {0xC0000096, "Privileged Instruction"},
      {0x80000004, "Single Step"},
      {0xC00000FD, "Stack Overflow"},
      {0xE06D7363, "C++ Exception"},
      {0xE0000001, "Unknown Exception - e0000001h"},
      {0x00000000, "Unknown Exception - 00000000h"},
  };
  for (const auto& c : cases) {
    // The exception keeps the pointer to the record, as the GetFault check shows, so the record is
    // declared first and outlives it.
    FaultRecord record;
    record.code = c.code;
    HardwareException e(&record);
    EXPECT_STREQ(e.GetReason(), c.name) << std::hex << c.code;
    EXPECT_EQ(e.GetFault(), &record);
    EXPECT_STREQ(e.GetCallStack(), kNoCallStack);  // no machine context, no report
  }
}

// The guard flag decides between two meanings of SIGSEGV: the same signal codes give an access
// violation when it is false and a stack overflow when it is true. For the other signals listed,
// the signal code picks the result.
TEST(BrovHardwareException, SignalsMapOntoFaultCodes) {
  struct {
    int signal, code;
    bool guard;
    uint32_t expected;
  } cases[] = {
      {SIGSEGV, SEGV_MAPERR, false, HardwareException::kAccessViolation},
      {SIGSEGV, SEGV_ACCERR, false, HardwareException::kAccessViolation},
      {SIGSEGV, SEGV_MAPERR, true, HardwareException::kStackOverflow},
      {SIGSEGV, SEGV_ACCERR, true, HardwareException::kStackOverflow},
      {SIGBUS, BUS_ADRALN, false, HardwareException::kDataTypeMisalignment},
      {SIGBUS, BUS_ADRERR, false, HardwareException::kInPageError},
      {SIGBUS, BUS_OBJERR, false, HardwareException::kInPageError},
      {SIGILL, ILL_ILLOPC, false, HardwareException::kIllegalInstruction},
      {SIGILL, ILL_PRVOPC, false, HardwareException::kPrivilegedInstruction},
      {SIGILL, ILL_PRVREG, false, HardwareException::kPrivilegedInstruction},
      {SIGFPE, FPE_INTDIV, false, HardwareException::kIntDivideByZero},
      {SIGFPE, FPE_INTOVF, false, HardwareException::kIntOverflow},
      {SIGFPE, FPE_FLTDIV, false, HardwareException::kFltDivideByZero},
      {SIGFPE, FPE_FLTOVF, false, HardwareException::kFltOverflow},
      {SIGFPE, FPE_FLTUND, false, HardwareException::kFltUnderflow},
      {SIGFPE, FPE_FLTRES, false, HardwareException::kFltInexactResult},
      {SIGFPE, FPE_FLTINV, false, HardwareException::kFltInvalidOperation},
      {SIGFPE, FPE_FLTSUB, false, HardwareException::kArrayBoundsExceeded},
      {SIGTRAP, TRAP_BRKPT, false, HardwareException::kBreakpoint},
      {SIGTRAP, 0x80 /* SI_KERNEL: int3 */, false, HardwareException::kBreakpoint},
      {SIGTRAP, TRAP_TRACE, false, HardwareException::kSingleStep},
  };
  for (const auto& c : cases)
    EXPECT_EQ(HardwareException::CodeFromSignal(c.signal, c.code, c.guard), c.expected)
        << "signal " << c.signal << " code " << c.code << " guard " << c.guard;
}

struct Nested {
  int depthSeen = 0;
};

// Reads the count while both Protect calls are still running, then returns 7 for Outer to add to.
int Inner(void* arg) {
  static_cast<Nested*>(arg)->depthSeen = ExceptionHandler::GetActiveCount();
  return 7;
}

// Runs inside one Protect call and opens a second one: 35 + 7 gives the 42 the test expects, which
// shows both results pass through unchanged.
int Outer(void* arg) { return 35 + ExceptionHandler::Protect(Inner, arg); }

TEST(BrovExceptionHandler, ProtectAnswersTheResultAndNests) {
  Nested nested;
  // The depth is measured from this starting value, so the test does not rely on the count being
  // zero here.
  int before = ExceptionHandler::GetActiveCount();
  EXPECT_EQ(ExceptionHandler::Protect(Outer, &nested), 42);
  EXPECT_EQ(nested.depthSeen, before + 2);
  EXPECT_EQ(ExceptionHandler::GetActiveCount(), before);
}

// The reason mixes CRLF and a bare LF on purpose; the report must break at both and leave no stray
// carriage return in a line.
int ThrowMultiLineFileEx(void*) { throw FileEx("Track.cpp", 42, "cannot read\r\nsecond line\nthird line"); }
int ThrowRuntimeError(void*) { throw std::runtime_error("not an engine error"); }
int ReturnFive(void*) { return 5; }

TEST(BrovExceptionHandler, ThrownFileExIsReportedAndLogged) {
  RecordingPresenter presenter(Brov::ExceptionReportPresenter::kContinue);
  RecordingSink sink;
  HandlerScope scope(&presenter, &sink);
  ExpectGuardedFault expectedFault;  // thrown on purpose

  // A call that ends in a throw answers 0, so the result alone cannot tell a fault from a function
  // that returned 0.
  EXPECT_EQ(ExceptionHandler::Protect(ThrowMultiLineFileEx, nullptr), 0);
  // The order of the lines is part of the check. Only the first line of the reason carries the
  // "Reason: " prefix; the others follow as plain lines.
  const std::vector<std::string> expected = {
      "File: Track.cpp",
      "Line: 42",
      "Class: File",
      "Reason: cannot read",
      "second line",
      "third line",
      "Version: Brov vRRRRR.RR Build 1234.5.QQQQQ",
      "No call stack available",
  };
  EXPECT_EQ(presenter.shows, 1);
  EXPECT_EQ(presenter.Lines(), expected);
  // Every report line goes to the log, the log is closed, then the critical shutdown runs.
  std::vector<std::string> expectedLog = expected;
  expectedLog.push_back("<close>");
  expectedLog.push_back("Critical Shutdown ...");
  EXPECT_EQ(sink.Lines(), expectedLog);

  // Closing with 1003 does not end the program: Protect keeps running functions.
  EXPECT_FALSE(ExceptionHandler::IsTerminated());
  EXPECT_EQ(ExceptionHandler::Protect(ReturnFive, nullptr), 5);
}

TEST(BrovExceptionHandler, ReportLeavesOutMissingFileAndLineAndSkipsDisabledLog) {
  RecordingPresenter presenter(Brov::ExceptionReportPresenter::kContinue);
  RecordingSink sink;
  // With the log disabled, neither the report lines nor the shutdown line are written, but the
  // close still happens, so "<close>" is the single entry expected below.
  sink.enabled = false;
  HandlerScope scope(&presenter, &sink);
  ExpectGuardedFault expectedFault;  // thrown on purpose
  auto throwPlain = [](void*) -> int { throw Exception(nullptr, 0, "plain"); };
  EXPECT_EQ(ExceptionHandler::Protect(throwPlain, nullptr), 0);
  const std::vector<std::string> expected = {"Class: Unknown", "Reason: plain",
                                             "Version: Brov vRRRRR.RR Build 1234.5.QQQQQ", "No call stack available"};
  EXPECT_EQ(presenter.Lines(), expected);
  EXPECT_EQ(sink.Lines(), std::vector<std::string>{"<close>"});
}

TEST(BrovExceptionHandler, OtherExceptionsAreReportedAsTheEnginesAre) {
  RecordingPresenter presenter(Brov::ExceptionReportPresenter::kContinue);
  RecordingSink sink;
  sink.enabled = false;
  HandlerScope scope(&presenter, &sink);
  ExpectGuardedFault expectedFault;  // thrown on purpose
  EXPECT_EQ(ExceptionHandler::Protect(ThrowRuntimeError, nullptr), 0);
  EXPECT_EQ(presenter.shows, 1);
  const std::vector<std::string> lines = presenter.Lines();
  // This must stop the test on a mismatch, because the lines below index into the vector.
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0], "Class: std::runtime_error");
  // rfind with position 0 matches only at the start, so this is a prefix test. What follows
  // "(thread " is left unchecked.
  EXPECT_EQ(lines[1].rfind("Reason: Unhandled C++ exception: not an engine error (thread ", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2], "Version: Brov vRRRRR.RR Build 1234.5.QQQQQ");
  EXPECT_EQ(sink.Lines(), std::vector<std::string>{"<close>"});
  EXPECT_EQ(expectedFault.Taken(), 1);
  // Anything thrown is reported, whatever its type.
  auto throwInt = [](void*) -> int { throw 7; };
  EXPECT_EQ(ExceptionHandler::Protect(throwInt, nullptr), 0);
  ASSERT_EQ(presenter.shows, 2);
  // Lines holds the latest report only, so index 0 is the start of the second one.
  EXPECT_EQ(presenter.Lines().at(0), "Class: int");
  EXPECT_EQ(presenter.Lines().at(1).rfind("Reason: Unhandled C++ exception: of an unknown type", 0), 0u);
}

TEST(BrovExceptionHandler, CriticalShutdownAndStartupLines) {
  RecordingSink sink;
  HandlerScope scope(nullptr, &sink);
  ExceptionHandler::CriticalShutdown();
  ExceptionHandler::CriticalStartup();
  EXPECT_EQ(sink.Lines(), (std::vector<std::string>{"Critical Shutdown ...", "Critical Startup ..."}));

  // A log that fails while writing is closed without its closing line; nothing escapes.
  sink.record.Clear();
  sink.throwOnWrite = true;
  ExceptionHandler::CriticalShutdown();
  EXPECT_EQ(sink.Lines(), std::vector<std::string>{"<close without shutdown line>"});

  sink.record.Clear();
  sink.throwOnWrite = false;
  sink.enabled = false;
  ExceptionHandler::CriticalStartup();
  EXPECT_TRUE(sink.Lines().empty());
}

// Reports from several threads come one after another, and the count of running Protect
// calls returns to where it started.
struct OneAtATimePresenter : Brov::ExceptionReportPresenter {
  int Show(const char* const*, size_t) override {
    // The counter goes up on entry and down on exit, so a value above 1 means two reports overlap.
    // The yield in between gives other threads a chance to enter while this one is still inside.
    int now = ++inside;
    if (now > most) most = now;
    std::this_thread::yield();
    --inside;
    ++shows;
    return kContinue;
  }
  std::atomic<int> inside{0}, most{0}, shows{0};
};

// The number travels in the pointer value itself and is not dereferenced. Odd numbers throw; even
// ones are returned.
int MaybeThrow(void* arg) {
  intptr_t n = reinterpret_cast<intptr_t>(arg);
  if (n % 2) throw FileEx("Worker.cpp", static_cast<int>(n), "odd");
  return static_cast<int>(n);
}

TEST(BrovExceptionHandler, ConcurrentProtectCallsReportOneAtATime) {
  OneAtATimePresenter presenter;
  RecordingSink sink;
  sink.enabled = false;  // the recording sink is not thread-safe
  HandlerScope scope(&presenter, &sink);
  ExpectGuardedFault expectedFault;  // thrown on purpose
  int before = ExceptionHandler::GetActiveCount();
  constexpr int kThreads = 8, kCalls = 40;
  std::atomic<int> wrong{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (intptr_t i = 0; i < kCalls; ++i) {
        // Odd calls throw and answer 0, even ones return i. For i = 0 both outcomes look alike,
        // which is why the number of reports is checked as well.
        int expected = i % 2 ? 0 : static_cast<int>(i);
        if (ExceptionHandler::Protect(MaybeThrow, reinterpret_cast<void*>(i)) != expected) ++wrong;
      }
    });
  // Joining first makes the totals final, and keeps the presenter, sink and scope alive while
  // workers still use them.
  for (auto& t : threads) t.join();
  EXPECT_EQ(wrong, 0);
  // Half of the 8 * 40 calls have an odd number, so 160 reports and 160 faults are expected.
  EXPECT_EQ(presenter.shows, kThreads * kCalls / 2);
  EXPECT_EQ(expectedFault.Taken(), kThreads * kCalls / 2);
  EXPECT_EQ(presenter.most, 1);
  EXPECT_EQ(ExceptionHandler::GetActiveCount(), before);
}

struct SeenAssert {
  std::string file, expression, message;
  int line = 0;
  bool answer = false;
  int calls = 0;
};
// The hook is a plain function pointer without a context argument, so what it sees has to go into
// a global.
SeenAssert gSeen;

// The value returned here becomes the answer of Assert, which the loop below checks for both true
// and false.
bool RecordAssert(const char* file, int line, const char* expression, const char* message) {
  gSeen.file = file;
  gSeen.line = line;
  gSeen.expression = expression;
  gSeen.message = message;
  ++gSeen.calls;
  return gSeen.answer;
}

TEST(BrovExceptionHandler, AssertReportsTheSiteToTheHook) {
  const ExceptionHandler::AssertHook previousHook = ExceptionHandler::SetAssertHook(RecordAssert);
  for (bool answer : {true, false}) {
    // The reset clears the answer along with the call count, so the answer is set after it.
    gSeen = SeenAssert{};
    gSeen.answer = answer;
    // AssertInit supplies the site and expression, and Assert then formats the message and calls
    // the hook with all of it, so the two calls belong together in this order.
    ExceptionHandler::AssertInit("brov/Check.h", 128, "ASSERT( count > 0 )");
    EXPECT_EQ(ExceptionHandler::Assert("count is %d in %s", -3, "list"), answer);
    EXPECT_EQ(gSeen.calls, 1);
    EXPECT_EQ(gSeen.file, "brov/Check.h");
    EXPECT_EQ(gSeen.line, 128);
    EXPECT_EQ(gSeen.expression, "ASSERT( count > 0 )");
    EXPECT_EQ(gSeen.message, "count is -3 in list");
  }
  ExceptionHandler::SetAssertHook(nullptr);
  // Without a hook the site stops only when a debugger can take over. The check is made on
  // purpose: it is kept out of the folder where a program's failed checks fail the test.
  const std::string folder = ExceptionHandler::SetFaultReportFolder(nullptr);
  ExceptionHandler::AssertInit("brov/Check.h", 1, "ASSERT( false )");
  EXPECT_EQ(ExceptionHandler::Assert("no hook"), platform::DebuggerPresent());
  ExceptionHandler::SetFaultReportFolder(folder.c_str());
  // The count is still 1 from the last loop pass, so the assert made without a hook did not reach
  // RecordAssert.
  EXPECT_EQ(gSeen.calls, 1);
  // Puts back the hook found at the start; the null returned confirms that none was installed in
  // between.
  EXPECT_EQ(ExceptionHandler::SetAssertHook(previousHook), nullptr);
}

}  // namespace
