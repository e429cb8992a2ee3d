// Said by a test that makes the engine's guard take a fault or an exception on purpose: while an
// ExpectGuardedFault lives, what the guard takes is counted instead of failing the running test
// (see EngineTestHooks.h). The guard itself handles it exactly as the program's does.
#pragma once

#include <atomic>

namespace testsupport {

class ExpectGuardedFault {
 public:
  ExpectGuardedFault();
  ~ExpectGuardedFault();
  ExpectGuardedFault(const ExpectGuardedFault&) = delete;
  ExpectGuardedFault& operator=(const ExpectGuardedFault&) = delete;

  // How many faults and exceptions the guard took since this object was made (on any thread,
  // also those that other living expectations counted).
  int Taken() const { return taken_.load() - takenBefore_; }

  // Called by the guard's report hook: counts what the guard took and answers true while an
  // expectation lives; answers false otherwise.
  static bool Take();

 private:
  static std::atomic<int> living_;
  static std::atomic<int> taken_;
  int takenBefore_;
};

}  // namespace testsupport
