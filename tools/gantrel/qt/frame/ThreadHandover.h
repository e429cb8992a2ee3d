#pragma once
// Work handed to the thread of a Qt object (the window thread) from another thread, in a way the
// thread sanitizer sees. Qt's event queue passes a posted closure under its own locks, which the
// sanitizer does not see (Qt is not built with it): without a mark, everything the posting
// thread wrote before posting, the closure's captures included, would read on the other thread
// as a race, and a real race would drown among them. The posted closure carries a mark, named
// by the mark's own place: each move of the closure releases it at its new place once the
// captures are there (the last move is the one into Qt's slot object, where the closure then
// stays), and the closure acquires it there before the work runs and before it goes. A wait for
// the work is a mutex and a condition, which the sanitizer sees. Without the sanitizer the mark
// does nothing.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

#include "brov/base/Assert.h"
#include "brov/base/Sanitizers.h"

#if BROV_THREAD_SANITIZER
#include <sanitizer/tsan_interface.h>
#endif

// Begins each entry of the windows that a worker must hand over (a list's redraw and its kin):
// in the checking builds, a call on any thread but the object's own fails the check, as a
// worker that touched the widgets itself, the hand-over left out, would.
#define GANTREL_CHECK_ON_THREAD_OF(object)                                                      \
  BROV_ASSERT(QThread::currentThread() == (object)->thread(), "%s runs on a thread other than its window's", \
              __func__)

namespace gantrel::qt {

// A synchronisation point of one hand-over, at the mark's own address.
class HandoverMark {
 public:
  HandoverMark() { Release(); }
  HandoverMark(HandoverMark&&) noexcept { Release(); }
  HandoverMark& operator=(HandoverMark&&) = delete;
  void Release() {
#if BROV_THREAD_SANITIZER
    __tsan_release(this);
#endif
  }
  void Acquire() {
#if BROV_THREAD_SANITIZER
    __tsan_acquire(this);
#endif
  }
};

// The work and its mark, the mark last so that its move comes after the work's. The closure may
// go on either thread (Qt drops its slot object wherever the last reference is dropped, on the
// poster's side once the work has run too), so the run releases the mark again when the work
// is done, and the closure acquires it before its parts go.
template <typename Work>
struct HandedOver {
  Work work;
  HandoverMark mark;
  HandedOver(Work w, HandoverMark m) : work(std::move(w)), mark(std::move(m)) {}
  HandedOver(HandedOver&&) noexcept = default;
  ~HandedOver() { mark.Acquire(); }
  void operator()() {
    mark.Acquire();
    work();
    mark.Release();
  }
};

// Runs work on the thread of context's object, later, through Qt's queue; dropped when the
// object is gone by then.
template <typename Work>
void PostToThreadOf(QObject* context, Work work) {
  QMetaObject::invokeMethod(context, HandedOver<Work>{std::move(work), HandoverMark()}, Qt::QueuedConnection);
}

// Runs work on the thread of context's object and returns once it has run, or once Qt has
// dropped it (the object went first). Never call it from that thread: it would wait for itself.
template <typename Work>
void RunOnThreadOfAndWait(QObject* context, Work work) {
  struct Waiter {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
  };
  // Tells the waiter when the posted closure goes, run or dropped; a moved-from one tells nothing.
  struct DoneWhenGone {
    std::shared_ptr<Waiter> waiter;
    explicit DoneWhenGone(std::shared_ptr<Waiter> w) : waiter(std::move(w)) {}
    DoneWhenGone(DoneWhenGone&&) noexcept = default;
    ~DoneWhenGone() {
      if (!waiter) return;
      std::lock_guard<std::mutex> hold(waiter->lock);
      waiter->done = true;
      waiter->changed.notify_all();
    }
  };
  auto waiter = std::make_shared<Waiter>();
  PostToThreadOf(context, [&work, gone = DoneWhenGone(waiter)] { work(); });
  std::unique_lock<std::mutex> hold(waiter->lock);
  waiter->changed.wait(hold, [&] { return waiter->done; });
}

}  // namespace gantrel::qt
