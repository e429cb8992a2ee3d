#pragma once
// A development switch of the program: with ZAL_FIRST_LIST_PNG naming a file, the program waits
// until its first search result has shown the main frame and the search worker is idle, keeps a
// PNG picture of the frame there, prints "first list: N rows", and closes the frame as the Exit
// command does. When no list comes within a minute it writes nothing and closes the same way;
// the program then ends with 1. Without the switch nothing of this runs.
#include <QTimer>
#include <cstdint>
#include <functional>
#include <string>

namespace gantrel::qt {

class CWndMain;

class FirstListSnapshot {
 public:
  static constexpr uint64_t kLimitMs = 60000;
  // Often enough that the time to the first list it prints is the program's, not the poll's.
  static constexpr int kPollMs = 10;

  // The file the switch names; empty when it is not set.
  static std::string PathFromEnvironment();

  // `frame` answers the program's frame (null while there is none); `print` gets the line for
  // standard output.
  FirstListSnapshot(std::string path, std::function<CWndMain*()> frame,
                    std::function<void(const std::string&)> print = nullptr);

  // Starts waiting; the limit counts from here.
  void Start();
  bool Done() const { return done_; }
  // The polls made so far (each looks at the frame once).
  int Polls() const { return polls_; }
  // 0 once the picture was written, 1 otherwise.
  int Result() const { return written_ ? 0 : 1; }

 private:
  void Step();
  bool Write(CWndMain& frame);
  void Finish(CWndMain* frame);

  std::string path_;
  std::function<CWndMain*()> frame_;
  std::function<void(const std::string&)> print_;
  QTimer timer_;
  uint64_t startNs_ = 0;
  bool done_ = false;
  bool written_ = false;
  int polls_ = 0;
};

}  // namespace gantrel::qt
