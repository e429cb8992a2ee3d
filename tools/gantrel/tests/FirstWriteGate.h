#pragma once
// Holds the first file a walk opens for writing (an import's first asset) until the window thread
// lets it go, so that a test can act on the window while the walk is inside that asset: a walk on
// the window thread would wait here in vain, and a test that finds it waiting can give its Cancel
// and let the write go on only once the window has passed the Cancel to the walk.
#include <condition_variable>
#include <mutex>

#include "Wait.h"
#include "brov/base/files/File.h"

namespace gantrel_test {

class FirstWriteGate {
 public:
  FirstWriteGate() {
    current_ = this;
    Brov::File::SetFaultHook(Hook);
  }
  ~FirstWriteGate() {
    Brov::File::SetFaultHook(nullptr);
    current_ = nullptr;
  }
  FirstWriteGate(const FirstWriteGate&) = delete;
  FirstWriteGate& operator=(const FirstWriteGate&) = delete;

  // Whether the walk waits in its first write.
  bool Waiting() {
    std::lock_guard<std::mutex> hold(lock_);
    return writing_ && !released_;
  }
  // Lets the walk's write go on.
  void Release() {
    std::lock_guard<std::mutex> hold(lock_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  static bool Hook(Brov::File::FaultPoint point, const char*) {
    if (point != Brov::File::FaultPoint::OpenForWrite || !current_) return false;
    FirstWriteGate& gate = *current_;
    std::unique_lock<std::mutex> hold(gate.lock_);
    if (gate.writes_++ > 0) return false;
    gate.writing_ = true;
    gate.changed_.wait_for(hold, testsupport::kPatience, [&] { return gate.released_; });
    return false;
  }

  std::mutex lock_;
  std::condition_variable changed_;
  bool writing_ = false, released_ = false;
  int writes_ = 0;
  static inline FirstWriteGate* current_ = nullptr;
};

}  // namespace gantrel_test
