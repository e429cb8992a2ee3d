#include "ThreadMaker.h"

#include <sys/resource.h>
#include <unistd.h>

namespace platform::detail {
namespace {

// A creation waiting for the maker, on the asking thread's stack.
struct Request {
  const pthread_attr_t* attr;
  ThreadMaker::Entry entry;
  void* argument;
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

const int gProcessNice = getpriority(PRIO_PROCESS, 0);

// The calling thread's nice value.
int CallerNice() { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); }

void MakerForkPrepare() { pthread_mutex_lock(&gMakerMutex); }
void MakerForkParent() { pthread_mutex_unlock(&gMakerMutex); }
void MakerForkChild() {
  // Only the forking thread lives on: no maker, and no request of another thread's.
  gMakerMutex = PTHREAD_MUTEX_INITIALIZER;
  gAsked = PTHREAD_COND_INITIALIZER;
  gAnswered = PTHREAD_COND_INITIALIZER;
  gPending = nullptr;
  gRunning = false;
}

void* MakerMain(void*) {
  pthread_mutex_lock(&gMakerMutex);
  for (;;) {
    while (!gPending) pthread_cond_wait(&gAsked, &gMakerMutex);
    Request* request = gPending;
    gPending = request->next;
    pthread_mutex_unlock(&gMakerMutex);
    pthread_t made;
    const int answer = pthread_create(&made, request->attr, request->entry, request->argument);
    pthread_mutex_lock(&gMakerMutex);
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
  pthread_mutex_lock(&gMakerMutex);
  if (!gRunning) {
    pthread_mutex_unlock(&gMakerMutex);
    return pthread_create(&made, attr, entry, argument);
  }
  Request request{attr, entry, argument};
  request.next = gPending;
  gPending = &request;
  pthread_cond_signal(&gAsked);
  while (!request.done) pthread_cond_wait(&gAnswered, &gMakerMutex);
  pthread_mutex_unlock(&gMakerMutex);
  return request.answer;
}

void ThreadMaker::Prepare() {
  // A lowered thread would hand its own priority on to the maker.
  if (CallerNice() != gProcessNice) return;
  static const bool registered = pthread_atfork(MakerForkPrepare, MakerForkParent, MakerForkChild) == 0;
  if (!registered) return;
  pthread_mutex_lock(&gMakerMutex);
  if (!gRunning) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t maker;
    gRunning = pthread_create(&maker, &attr, MakerMain, nullptr) == 0;
    pthread_attr_destroy(&attr);
  }
  pthread_mutex_unlock(&gMakerMutex);
}

}  // namespace platform::detail
