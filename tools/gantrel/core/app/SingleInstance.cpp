/*
 * Decides whether this process is the first instance and carries a later start's arguments to it.
 * The first instance keeps the named mutex open without owning it; later starts own it in turn, so
 * that one at a time sends its arguments. In the first instance the listener stores the text and
 * then calls the receiver. The globals are guarded by gMutex, because the listener's callback does
 * not run on the thread that set it up.
 */
#include "SingleInstance.h"

#include "platform/HandOverChannel.h"
#include "platform/Sync.h"

#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>

namespace gantrel {

namespace {

std::mutex gMutex;
platform::Handle gInstanceMutex = nullptr;  // the first instance's handle, kept for its life
platform::HandOverListener* gListener = nullptr;
std::string gSharedCommandLine;

}  // namespace

bool CheckSingleInstance(const std::string& arguments, uint32_t waitMs) {
  for (;;) {
    bool existed = false;
    // The mutex is opened afresh on each round, so if the first instance ends between attempts,
    // this start can find no existing mutex and become the first itself.
    platform::Handle mutex = platform::CreateNamedMutex(kSingleInstanceName, false, &existed);
    if (!mutex) {
      // Without the per-user folder no instance can be found: run as the only one.
      std::fprintf(stderr, "CheckSingleInstance> cannot open the instance mutex\n");
      return true;
    }
    if (!existed) {
      std::lock_guard<std::mutex> guard(gMutex);
      if (gInstanceMutex) platform::CloseHandle(gInstanceMutex);
      gInstanceMutex = mutex;
      return true;
    }
    if (arguments.size() > kSharedCommandLineMax) {
      platform::CloseHandle(mutex);
      std::fprintf(stderr, "CheckSingleInstance> arguments longer than %zu bytes not handed over\n",
                   kSharedCommandLineMax);
      return false;
    }
    const uint32_t r = platform::WaitForSingle(mutex, waitMs);
    if (r == platform::WaitObject0 || r == platform::WaitAbandoned0) {
      // An abandoned mutex only means that another later start ended while handing over;
      // the first instance may well live, so hand over as usual.
      int32_t answer = 0;
      // The answer stays 0 unless the call fills it in, so a hand-over that brings no reply is
      // tried again after the pause.
      platform::SendHandOver(kSingleInstanceName, arguments, &answer);
      platform::ReleaseMutex(mutex);
      platform::CloseHandle(mutex);
      if (answer == 1) return false;
    } else {
      platform::CloseHandle(mutex);
      if (r == platform::WaitTimeout) return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(kHandOverRetryMs));
  }
}

bool SetSharedMainWindow(SecondInstanceReceiver* receiver) {
  platform::HandOverListener* old = nullptr;
  {
    std::lock_guard<std::mutex> guard(gMutex);
    old = gListener;
    gListener = nullptr;
  }
  // Deleted after gMutex is released: the callback takes the same mutex, and a destructor waiting
  // for a running callback would otherwise deadlock.
  delete old;
  if (!receiver) return true;
  auto* listener = new platform::HandOverListener;
  // The receiver is captured as a bare pointer, so it must outlive the listening. The inner block
  // frees gMutex before the receiver is called, which lets the receiver use GetSharedCommandLine.
  const bool ok = listener->Start(kSingleInstanceName, [receiver](const std::string& text) {
    {
      std::lock_guard<std::mutex> guard(gMutex);
      gSharedCommandLine = text;
    }
    return static_cast<int32_t>(receiver->OnSecondInstance());
  });
  if (!ok) {
    delete listener;
    return false;
  }
  std::lock_guard<std::mutex> guard(gMutex);
  gListener = listener;
  return true;
}

std::string GetSharedCommandLine() {
  std::lock_guard<std::mutex> guard(gMutex);
  return gSharedCommandLine;
}

}  // namespace gantrel
