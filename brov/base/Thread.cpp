#include "brov/base/Thread.h"

#include <csetjmp>

#include "brov/base/ExceptionHandler.h"
#include "platform/Thread.h"

namespace Brov {

namespace {

std::atomic<uint32_t> gMainThreadId{0};

// Where Exit leaves to on a thread of this class: the end of the procedure's call inside
// Protect, so that the handler's own frame is left in order.
struct ExitPoint {
  std::jmp_buf jump;
  uint32_t code = 0;
};
thread_local ExitPoint* tExit = nullptr;

__attribute__((noinline)) uint32_t CallProcedure(Thread::Procedure procedure, void* argument, ExitPoint* exit) {
  if (setjmp(exit->jump) != 0) return exit->code;
  return procedure(argument);
}

}  // namespace

Thread::Thread(Procedure procedure, void* argument, bool start)
    : stop_(false, false), procedure_(procedure), argument_(argument) {
  handle_ = platform::CreateThread(&Entry, this, !start);
  if (!handle_) alive_.store(false, std::memory_order_release);
}

Thread::~Thread() {
  if (handle_ && stopOnDestruction_) StopAndWait();
}

uint32_t Thread::Entry(void* self) {
  Thread* thread = static_cast<Thread*>(self);
  // Also on Exit, which unwinds this frame.
  struct ClearAlive {
    Thread* thread;
    ~ClearAlive() { thread->alive_.store(false, std::memory_order_release); }
  } clear{thread};
  return static_cast<uint32_t>(ExceptionHandler::Protect(&Run, thread));
}

int Thread::Run(void* self) {
  Thread* thread = static_cast<Thread*>(self);
  ExitPoint exit;
  ExitPoint* outer = tExit;
  tExit = &exit;
  uint32_t code = CallProcedure(thread->procedure_, thread->argument_, &exit);
  tExit = outer;
  return static_cast<int>(code);
}

uint32_t Thread::StopAndWait() {
  // A thread never resumed would wait for ever: it ends without running its procedure.
  if (platform::CancelThreadStart(handle_)) alive_.store(false, std::memory_order_release);
  stop_.Set();
  platform::WaitForSingle(handle_, platform::Infinite);
  uint32_t code = 0;
  platform::GetExitCodeThread(handle_, &code);
  return code;
}

platform::Handle Thread::GetHandle() { return stop_.GetHandle(); }

bool Thread::Lock(uint32_t timeout) { return SyncObject::Lock(timeout); }

bool Thread::Unlock(int) { return false; }

bool Thread::Unlock() { return false; }

bool Thread::Resume() { return handle_ && platform::ResumeThread(handle_); }

void Thread::SetPriority(int priority) {
  if (handle_) platform::SetThreadPriority(handle_, priority);
}

uint32_t Thread::Terminate() {
  if (!handle_) return 0xFFFFFFFFu;
  return StopAndWait();
}

bool Thread::CheckStop() { return stop_.Lock(0); }

void Thread::Exit(uint32_t code) {
  if (ExitPoint* exit = tExit) {
    exit->code = code;
    std::longjmp(exit->jump, 1);
  }
  platform::ExitThread(code);  // a thread of another kind
}

uint32_t Thread::GetCurrentId() { return platform::CurrentThreadId(); }

uint32_t Thread::GetProcessId() { return platform::CurrentProcessId(); }

bool Thread::IsProcessAlive(uint32_t processId) { return platform::IsProcessAlive(processId); }

void Thread::InitMainThread() { gMainThreadId.store(platform::CurrentThreadId(), std::memory_order_relaxed); }

uint32_t Thread::GetMainThreadId() { return gMainThreadId.load(std::memory_order_relaxed); }

}  // namespace Brov
