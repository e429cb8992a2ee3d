#pragma once
// Engine exceptions: the base of every error the engine cannot handle where it happens, the
// file error, and the processor fault that the exception handler turns into a report.

#include <cstdint>

namespace Brov {

class Exception {
 public:
  // The call-stack text holds a fault report: a 64-bit register head and up to 51 stack lines
  // of 64-bit addresses with module paths.
  enum : int { kCallStackSize = 8192, kReasonSize = 256 };

  Exception(const char* file, int line);
  Exception(const char* file, int line, const char* reason);
  Exception(const Exception& other);
  Exception& operator=(const Exception& other);

  // Class name shown in the fatal-error report.
  virtual const char* GetType() const;
  virtual bool GetFlag() const;
  virtual const char* GetCallStack() const;
  virtual const char* GetReason() const;
  virtual ~Exception();

  // Formats the reason; anything past 255 bytes is cut off.
  void SetReason(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Source file (a static text, not copied; null when not given) and line (0 when not given).
  const char* GetFile() const { return mFile; }
  int GetLine() const { return mLine; }

 protected:
  Exception();

  char mCallStack[kCallStackSize];
  char mReason[kReasonSize];
  bool mFlag;
  int mLine;
  const char* mFile;
};

// Thrown by file operations after a file is open.
class FileEx : public Exception {
 public:
  FileEx(const char* file, int line, const char* reason);
  FileEx(const FileEx& other);
  const char* GetType() const override;
};

// What the fault handler knows of a processor fault: the fault code (one of the codes of the
// fault-name table), the signal that carried it with its sub-code, the faulting data address,
// and the machine context (a ucontext_t) of the faulting thread, and whether the program can
// go on: a fault inside a guarded call abandons that call, one outside every guard ends the
// process whatever the user answers.
struct FaultRecord {
  uint32_t code = 0;
  int signal = 0;
  int signalCode = 0;
  const void* dataAddress = nullptr;
  const void* context = nullptr;
  bool recoverable = false;
};

class HardwareException : public Exception {
 public:
  // Fault codes that have a name of their own.
  enum : uint32_t {
    kAccessViolation = 0xC0000005u,
    kArrayBoundsExceeded = 0xC000008Cu,
    kBreakpoint = 0x80000003u,
    kDataTypeMisalignment = 0x80000002u,
    kFltDenormalOperand = 0xC000008Du,
    kFltDivideByZero = 0xC000008Eu,
    kFltInexactResult = 0xC000008Fu,
    kFltInvalidOperation = 0xC0000090u,
    kFltOverflow = 0xC0000091u,
    kFltStackCheck = 0xC0000092u,
    kFltUnderflow = 0xC0000093u,
    kIllegalInstruction = 0xC000001Du,
    kInPageError = 0xC0000006u,
    kIntDivideByZero = 0xC0000094u,
    kIntOverflow = 0xC0000095u,
    kInvalidDisposition = 0xC0000026u,
    kNoncontinuableException = 0xC0000025u,
    kPrivilegedInstruction = 0xC0000096u,
    kSingleStep = 0x80000004u,
    kStackOverflow = 0xC00000FDu,
    kCppException = 0xE06D7363u,
  };

  HardwareException();
  // Reason is the fault's name; with a machine context the call-stack text is the fault
  // report (registers and stack walk). The record is kept by pointer, not copied.
  explicit HardwareException(const FaultRecord* fault);
  HardwareException(const HardwareException& other);
  const char* GetType() const override;

  const FaultRecord* GetFault() const { return mFault; }

  // Name of a fault code; null for a code without one.
  static const char* FaultName(uint32_t code);
  // Fault code of a signal and its sub-code; inStackGuard says the faulting address lies in
  // the thread's stack guard region.
  static uint32_t CodeFromSignal(int signal, int signalCode, bool inStackGuard);

  // Rebuilds this exception in place for a fault; safe inside a signal handler (no
  // allocation).
  void Build(const FaultRecord* fault);

 private:
  const FaultRecord* mFault;
};

}  // namespace Brov
