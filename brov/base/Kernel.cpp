/*
 * Sets up the main thread, then the string cache, during static initialisation, before objects of
 * default priority are constructed.
 */
#include "brov/base/Kernel.h"

#include "brov/base/PStringCache.h"
#include "brov/base/Thread.h"

namespace Brov {

void KernelStartup() {
  Thread::InitMainThread();
  PStringCache::Startup();
}

namespace {
struct KernelStatic {
  KernelStatic() { KernelStartup(); }
} gKernelStatic __attribute__((init_priority(102)));
}  // namespace

}  // namespace Brov
