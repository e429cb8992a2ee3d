#include <pthread.h>

#include <gtest/gtest.h>

#include "brov/base/ExceptionHandler.h"

namespace {

int EndThreadInside(void*) {
  pthread_exit(nullptr);
  return 1;
}

void* ProtectOnThread(void* result) {
  *static_cast<int*>(result) = Brov::ExceptionHandler::Protect(EndThreadInside, nullptr);
  return nullptr;
}

}  // namespace

// A thread that ends itself inside a guarded function unwinds through the guard; the guard
// must let it go instead of swallowing it (which would abort the process).
TEST(ExceptionHandlerUnwind, ThreadExitPassesThroughProtect) {
  int result = -1;
  pthread_t t;
  ASSERT_EQ(pthread_create(&t, nullptr, ProtectOnThread, &result), 0);
  ASSERT_EQ(pthread_join(t, nullptr), 0);
  EXPECT_EQ(result, -1);  // Protect never returned on that thread
  EXPECT_EQ(Brov::ExceptionHandler::Protect([](void*) { return 7; }, nullptr), 7);
}
