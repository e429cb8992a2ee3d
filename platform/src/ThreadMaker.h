#pragma once
// Makes the platform's threads at the process's own priority, whoever asks. On this system a
// new thread takes its creator's nice value, and a thread lowered below the process (an idle
// worker) may not raise it again without privileges: what such a thread starts (the transfers a
// download worker opens) would run at idle priority too, and crawl while the machine is busy.
// A thread whose nice value is not the process's hands the creation to the maker, a thread of
// the process's priority that the first lowering of a thread starts.
#include <pthread.h>

namespace platform::detail {

class ThreadMaker {
 public:
  using Entry = void* (*)(void*);
  // pthread_create's answer. Made on the calling thread when it runs at the process's priority,
  // or when no maker runs (a forked child before its first lowering, or a maker that could not
  // start); by the maker otherwise.
  static int Create(const pthread_attr_t* attr, Entry entry, void* argument);
  // Called before a thread is lowered below the process's priority: starts the maker when none
  // runs and the calling thread still has the process's priority to hand it on.
  static void Prepare();
  // The process's nice value: the loading thread's when the program started.
  static int ProcessNice();
};

}  // namespace platform::detail
