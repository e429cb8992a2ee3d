#pragma once
// Qt's warnings that one of its objects was used on a thread other than its own ("Timers cannot
// be started from another thread", "Cannot create children for a parent that is in a different
// thread", ...) fail the running test: Qt prints them and goes on as if nothing happened, and Qt
// is not built with the thread sanitizer, so nothing else would. The window tests' entry installs
// the handler; a test that makes such a warning on purpose declares it with an ExpectQtWarning.
#include <QString>
#include <QtGlobal>

#include <atomic>
#include <string>

namespace gantrel_test {

// True for a message of Qt's that tells of an object used on the wrong thread.
bool IsThreadMisuseWarning(QtMsgType type, const QString& text);

// Installs the message handler: a thread misuse warning that no living expectation takes fails
// the running test, on whatever thread Qt gave it; every message then goes on to the handler
// installed before (Qt's own prints it).
void InstallQtThreadWarnings();

// While it lives, the thread misuse warnings that hold `part` are counted instead of failing
// the running test.
class ExpectQtWarning {
 public:
  explicit ExpectQtWarning(std::string part);
  ~ExpectQtWarning();
  ExpectQtWarning(const ExpectQtWarning&) = delete;
  ExpectQtWarning& operator=(const ExpectQtWarning&) = delete;

  // The warnings taken so far.
  int Seen() const { return seen_.load(); }

  // Called by the handler: true when a living expectation took the warning.
  static bool Take(const std::string& text);

 private:
  std::string part_;
  std::atomic<int> seen_{0};
  ExpectQtWarning* next_ = nullptr;
};

}  // namespace gantrel_test
