/*
 * Carries the description of an error: source position, reason and call stack text, with a type
 * name supplied by each subclass. The texts sit in fixed buffers inside the object, so copying an
 * exception allocates nothing, and overlong text is cut. HardwareException fills the same fields
 * from a fault record: CodeFromSignal turns a POSIX signal into a fault code, the caller stores it
 * in the record, and Build turns that code into the reason and adds a call stack when a context is
 * present.
 */
#include "brov/base/Exception.h"

#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "FaultReport.h"

namespace Brov {

namespace {

constexpr const char kNoCallStack[] = "No call stack available\r\n";

// Cuts text that does not fit, always ends it with a zero and treats null as empty. Passing the
// text as an argument, not as the format, keeps percent signs in it literal.
void CopyText(char* to, size_t size, const char* from) {
  std::snprintf(to, size, "%s", from ? from : "");
}

struct FaultName {
  uint32_t code;
  const char* name;
};

constexpr FaultName kFaultNames[] = {
    {HardwareException::kAccessViolation, "Access Violation"},
    {HardwareException::kArrayBoundsExceeded, "Array Bounds Exceeded"},
    {HardwareException::kBreakpoint, "Breakpoint"},
    {HardwareException::kDataTypeMisalignment, "Data Type Misalignment"},
    {HardwareException::kFltDenormalOperand, "Floating Point Denormal Operation"},
    {HardwareException::kFltDivideByZero, "Floating Point Divide By Zero"},
    {HardwareException::kFltInexactResult, "Floating Point Inexact Result"},
    {HardwareException::kFltInvalidOperation, "Floating Point Invalid Operaton"},
    {HardwareException::kFltOverflow, "Floating Point Overflow"},
    {HardwareException::kFltStackCheck, "Floating Point Stack Check"},
    {HardwareException::kFltUnderflow, "Floating Point Underflow"},
    {HardwareException::kIllegalInstruction, "Illegal Instruction"},
    {HardwareException::kInPageError, "In Page Error"},
    {HardwareException::kIntDivideByZero, "Integer Divide By Zero"},
    {HardwareException::kIntOverflow, "Integer Overflow"},
    {HardwareException::kInvalidDisposition, "Invalid Disposition"},
    {HardwareException::kNoncontinuableException, "Non-continuable Exception"},
    {HardwareException::kPrivilegedInstruction, "Privileged Instruction"},
    {HardwareException::kSingleStep, "Single Step"},
    {HardwareException::kStackOverflow, "Stack Overflow"},
    {HardwareException::kCppException, "C++ Exception"},
};

}  // namespace

Exception::Exception() : mFlag(false), mLine(0), mFile(nullptr) {
  CopyText(mCallStack, sizeof mCallStack, kNoCallStack);
  mReason[0] = 0;
}

// Only the pointer to the file name is kept, so the string must outlive the exception and its
// copies; a literal such as __FILE__ does.
Exception::Exception(const char* file, int line) : mFlag(false), mLine(line), mFile(file) {
  CopyText(mCallStack, sizeof mCallStack, kNoCallStack);
  mReason[0] = 0;
}

Exception::Exception(const char* file, int line, const char* reason) : mFlag(false), mLine(line), mFile(file) {
  CopyText(mCallStack, sizeof mCallStack, kNoCallStack);
  CopyText(mReason, sizeof mReason, reason);
}

Exception::Exception(const Exception& other) : mFlag(other.mFlag), mLine(other.mLine), mFile(other.mFile) {
  std::memcpy(mCallStack, other.mCallStack, sizeof mCallStack);
  std::memcpy(mReason, other.mReason, sizeof mReason);
}

Exception& Exception::operator=(const Exception& other) {
  if (this != &other) {
    std::memcpy(mCallStack, other.mCallStack, sizeof mCallStack);
    std::memcpy(mReason, other.mReason, sizeof mReason);
    mFlag = other.mFlag;
    mLine = other.mLine;
    mFile = other.mFile;
  }
  return *this;
}

Exception::~Exception() = default;

const char* Exception::GetType() const { return "Unknown"; }
bool Exception::GetFlag() const { return mFlag; }
const char* Exception::GetCallStack() const { return mCallStack; }
const char* Exception::GetReason() const { return mReason; }

// Formats straight into mReason, so the current reason must not be passed as an argument: source
// and target would overlap. Text that is too long is cut, and a formatting error leaves the reason
// empty.
void Exception::SetReason(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(mReason, sizeof mReason, format ? format : "", ap);
  va_end(ap);
  if (n < 0) mReason[0] = 0;
}

FileEx::FileEx(const char* file, int line, const char* reason) : Exception(file, line, reason) {}
FileEx::FileEx(const FileEx& other) = default;
const char* FileEx::GetType() const { return "File"; }

HardwareException::HardwareException() : mFault(nullptr) {}

HardwareException::HardwareException(const FaultRecord* fault) : mFault(nullptr) { Build(fault); }

HardwareException::HardwareException(const HardwareException& other) = default;

const char* HardwareException::GetType() const { return "Hardware"; }

// Answers null for a code that is not in the table; Build relies on this to choose its numeric
// fallback.
const char* HardwareException::FaultName(uint32_t code) {
  for (const auto& entry : kFaultNames)
    if (entry.code == code) return entry.name;
  return nullptr;
}

// Maps a signal and its si_code to a fault code, or to 0 for a signal not handled here. The caller
// works out inStackGuard beforehand, as the signal alone cannot tell a stack overflow from another
// bad access.
uint32_t HardwareException::CodeFromSignal(int signal, int signalCode, bool inStackGuard) {
  switch (signal) {
    case SIGSEGV:
      // Tested first because running into the guard also arrives as an ordinary access violation.
      if (inStackGuard) return kStackOverflow;
#ifdef SEGV_BNDERR
      if (signalCode == SEGV_BNDERR) return kArrayBoundsExceeded;
#endif
      return kAccessViolation;
    case SIGBUS:
      return signalCode == BUS_ADRALN ? kDataTypeMisalignment : kInPageError;
    case SIGILL:
      return signalCode == ILL_PRVOPC || signalCode == ILL_PRVREG ? kPrivilegedInstruction : kIllegalInstruction;
    case SIGFPE:
      switch (signalCode) {
        case FPE_INTDIV: return kIntDivideByZero;
        case FPE_INTOVF: return kIntOverflow;
        case FPE_FLTDIV: return kFltDivideByZero;
        case FPE_FLTOVF: return kFltOverflow;
        case FPE_FLTUND: return kFltUnderflow;
        case FPE_FLTRES: return kFltInexactResult;
        case FPE_FLTINV: return kFltInvalidOperation;
        // FPE_FLTSUB means a subscript out of range, hence the array bounds code despite the
        // floating point signal.
        case FPE_FLTSUB: return kArrayBoundsExceeded;
        default: return kFltInvalidOperation;
      }
    case SIGTRAP:
      return signalCode == TRAP_TRACE ? kSingleStep : kBreakpoint;
    default:
      return 0;
  }
}

// Overwrites every field, so one object can be reused for successive faults. The record is kept by
// pointer, not copied, and must stay valid as long as mFault is used. A null record counts as code
// 0 without a context. A code without a name is shown in hexadecimal: 0x1234 gives "Unknown
// Exception - 00001234h".
void HardwareException::Build(const FaultRecord* fault) {
  mFault = fault;
  mFlag = false;
  mLine = 0;
  mFile = nullptr;
  uint32_t code = fault ? fault->code : 0;
  if (const char* name = FaultName(code))
    CopyText(mReason, sizeof mReason, name);
  else
    std::snprintf(mReason, sizeof mReason, "Unknown Exception - %08xh", code);
  if (fault && fault->context)
    FaultReport::Build(mCallStack, sizeof mCallStack, *fault);
  else
    CopyText(mCallStack, sizeof mCallStack, kNoCallStack);
}

}  // namespace Brov
