#include "brov/base/Kernel.h"

#include <gtest/gtest.h>

#include "brov/base/PString.h"
#include "brov/base/PStringCache.h"
#include "brov/base/Thread.h"
#include "platform/Thread.h"

namespace {

// The static start has run before main: one string table, and running the start again (as
// every engine library does) builds nothing new.
TEST(BrovKernelStart, ActsOnce) {
  Brov::PStringCache* table = Brov::PString::cache;
  ASSERT_NE(table, nullptr);
  EXPECT_GE(table->SlotCount(), Brov::PStringCache::kProcessSlots);
  Brov::PString name("KernelStartName");
  Brov::KernelStartup();
  Brov::KernelStartup();
  EXPECT_EQ(Brov::PString::cache, table);
  EXPECT_EQ(Brov::PString("KernelStartName").GetNode(), name.GetNode());
  EXPECT_EQ(Brov::Thread::GetMainThreadId(), platform::CurrentThreadId());
}

}  // namespace
