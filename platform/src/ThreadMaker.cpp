#include "ThreadMaker.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "platform/HiddenLock.h"

namespace platform::detail {
namespace {

// The entry of a thread the maker makes, handed from the asking thread to the made thread.
struct Start {
  ThreadMaker::Entry entry;
  void* argument;
};

// A creation waiting for the maker, on the asking thread's stack.
struct Request {
  const pthread_attr_t* attr;
  Start* start;
  int answer = 0;
  bool done = false;
  Request* next = nullptr;
};

// Plain POSIX objects, started afresh in the child of a fork, where the maker does not run.
pthread_mutex_t gMakerMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t gAsked = PTHREAD_COND_INITIALIZER;
pthread_cond_t gAnswered = PTHREAD_COND_INITIALIZER;
Request* gPending = nullptr;
bool gRunning = false;
pthread_once_t gForkHookOnce = PTHREAD_ONCE_INIT;
bool gForkHooked = false;  // the fork handlers are registered; set once, before any maker runs

const int gProcessNice = getpriority(PRIO_PROCESS, 0);

// The maker's lock, kept from the thread sanitizer (HiddenLock.h): every lowered thread that
// starts a thread passes through it, and the maker itself would carry an order from each asking
// thread to every later one. The order that is meant, from an asking thread to the thread made
// for it, is marked on the start block, which the maker only passes on.
struct MakerLock {
  MakerLock() {
    HideBegin();
    pthread_mutex_lock(&gMakerMutex);
  }
  ~MakerLock() {
    pthread_mutex_unlock(&gMakerMutex);
    HideEnd();
  }
  MakerLock(const MakerLock&) = delete;
  MakerLock& operator=(const MakerLock&) = delete;
};

// The calling thread's nice value.
int CallerNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

void MakerForkPrepare() {
  HideBegin();
  pthread_mutex_lock(&gMakerMutex);
}
void MakerForkParent() {
  pthread_mutex_unlock(&gMakerMutex);
  HideEnd();
}
void MakerForkChild() {
  // Only the forking thread lives on: no maker, and no request of another thread's.
  gMakerMutex = PTHREAD_MUTEX_INITIALIZER;
  gAsked = PTHREAD_COND_INITIALIZER;
  gAnswered = PTHREAD_COND_INITIALIZER;
  gPending = nullptr;
  gRunning = false;
  HideEnd();
}

void RegisterForkHandlers() {
  gForkHooked = pthread_atfork(MakerForkPrepare, MakerForkParent, MakerForkChild) == 0;
}

// The made thread's first step: it takes the order from the thread that asked for it.
void* StartMade(void* p) {
  MarkAcquire(p);
  const Start start = *static_cast<Start*>(p);
  delete static_cast<Start*>(p);
  return start.entry(start.argument);
}

void* MakerMain(void*) {
  for (;;) {
    Request* request;
    const pthread_attr_t* attr;
    Start* start;
    {
      MakerLock lock;
      while (!gPending) pthread_cond_wait(&gAsked, &gMakerMutex);
      request = gPending;
      gPending = request->next;
      attr = request->attr;
      start = request->start;
    }
    pthread_t made;
    const int answer = pthread_create(&made, attr, StartMade, start);
    MakerLock lock;
    request->answer = answer;
    request->done = true;
    pthread_cond_broadcast(&gAnswered);
  }
}

}  // namespace

int ThreadMaker::ProcessNice() { return gProcessNice; }

int ThreadMaker::Create(const pthread_attr_t* attr, Entry entry, void* argument) {
  pthread_t made;
  if (CallerNice() == gProcessNice) return pthread_create(&made, attr, entry, argument);
  Start* start = new (std::nothrow) Start{entry, argument};
  if (!start) return EAGAIN;
  MarkRelease(start);
  Request request{attr, start};
  bool asked = false;
  {
    MakerLock lock;
    if (gRunning) {
      request.next = gPending;
      gPending = &request;
      asked = true;
      pthread_cond_signal(&gAsked);
      while (!request.done) pthread_cond_wait(&gAnswered, &gMakerMutex);
    }
  }
  if (!asked) {
    delete start;
    return pthread_create(&made, attr, entry, argument);
  }
  // The answer was written out of the sanitizer's view, under the maker's lock.
  const int answer = request.answer;
  if (answer != 0) delete start;  // no thread took it
  return answer;
}

void ThreadMaker::Prepare() {
  // A lowered thread would hand its own priority on to the maker.
  if (CallerNice() != gProcessNice) return;
  // The one-time registration out of the sanitizer's view: the first thread to lower one would
  // otherwise be ordered before every later one. Not under the maker's lock, which a fork takes
  // while it holds the registrations' lock.
  HideBegin();
  pthread_once(&gForkHookOnce, RegisterForkHandlers);
  const bool hooked = gForkHooked;
  HideEnd();
  if (!hooked) return;
  MakerLock lock;
  if (!gRunning) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t maker;
    // Started out of the sanitizer's view like the rest of the maker's work: the maker carries
    // no order from the thread that happened to start it to the threads it makes later.
    gRunning = pthread_create(&maker, &attr, MakerMain, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
}

}  // namespace platform::detail
