/*
 * Checks that a 24-byte block can be allocated and then released.
 */
#include "brov/Alloc.h"

#include <gtest/gtest.h>

TEST(AllocSmoke, NewDelete) {
  void* p = Brov::Alloc::New(24);
  ASSERT_NE(p, nullptr);
  Brov::Alloc::Delete(p);
}
