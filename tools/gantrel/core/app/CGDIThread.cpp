/*
 * Runs a worker loop on its own thread and takes it down in a fixed order. ThreadMain carries the
 * worker through the loop, ExitInstance and Delete, while the owner creates, resumes and finally
 * calls StopAndDelete. Two ways lead out of the loop: the stop event, and the ending flag, which
 * the base SingleStep turns into the end request that the loop tests.
 */
#include "CGDIThread.h"

#include "platform/Thread.h"

namespace gantrel {

CGDIThread::CGDIThread()
    : stopEvent_(platform::CreateEvent(true, false)), finishedEvent_(platform::CreateEvent(true, false)) {}

CGDIThread::~CGDIThread() {
  if (thread_) platform::CloseHandle(thread_);
  platform::CloseHandle(stopEvent_);
  platform::CloseHandle(finishedEvent_);
}

uint32_t CGDIThread::ThreadMain(void* self) {
  auto* thread = static_cast<CGDIThread*>(self);
  const int code = thread->InitInstance();
  thread->ExitInstance();
  thread->Delete();
  return static_cast<uint32_t>(code);
}

bool CGDIThread::CreateThread(bool suspended) {
  if (thread_) return false;
  thread_ = platform::CreateThread(&CGDIThread::ThreadMain, this, suspended);
  return thread_ != nullptr;
}

bool CGDIThread::ResumeThread() { return thread_ && platform::ResumeThread(thread_); }

bool CGDIThread::SetThreadPriority(int priority) { return thread_ && platform::SetThreadPriority(thread_, priority); }

int CGDIThread::InitInstance() {
  ending_.store(false, std::memory_order_release);
  while (platform::WaitForSingle(stopEvent_, 0) == platform::WaitTimeout &&
         !endRequested_.load(std::memory_order_acquire))
    SingleStep();
  return 0;
}

void CGDIThread::Delete() {
  platform::SetEvent(finishedEvent_);
  SetEnding();
}

void CGDIThread::SingleStep() {
  // An override that does not call this must test IsEnding itself, or a posted WM_CLOSE will not
  // end its loop.
  if (IsEnding()) EndThread();
}

bool CGDIThread::PostThreadMessage(uint32_t message) {
  if (message == WM_CLOSE || message == WM_DESTROY || message == WM_QUIT) {
    SetEnding();
    return true;
  }
  return false;
}

void CGDIThread::SleepStep(uint32_t ms) { platform::WaitForSingle(stopEvent_, ms); }

void CGDIThread::StopAndDelete() {
  platform::SetEvent(stopEvent_);
  if (thread_) {
    // A thread that never left its suspended start has no loop to wait for.
    if (!platform::CancelThreadStart(thread_)) {
      platform::SetThreadPriority(thread_, 1);
      platform::WaitForSingle(finishedEvent_, platform::Infinite);
      // The finished event is not enough: Delete still writes the ending flag after signalling it,
      // so the object must live until the thread itself has ended.
      platform::WaitForSingle(thread_, platform::Infinite);
    }
  }
  // The object must have been created with new, and the caller must not touch it afterwards.
  delete this;
}

}  // namespace gantrel
