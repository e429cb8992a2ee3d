// A stand-in for a start of the program, for the single-instance tests:
//   gantrel_instance_probe <record file> <wait ms> <mode> [arguments]
// It runs the single-instance check with the arguments and appends "first" or "second" to
// the record file. A first instance then receives later starts' arguments ("got:<text>"
// lines) until it is killed, or until SIGTERM asks it to end, when it stops listening and
// ends with 0 as a program does (its exit checks run). Modes: "now" listens at once; "late:<ms>" listens after that
// pause; "gate:<path>" listens at once but answers each hand-over only when <path> is gone.
#include "app/SingleInstance.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

std::string gRecord;
std::atomic<bool> gEndAsked{false};  // set by SIGTERM; lock-free, so the handler may set it

void Record(const std::string& line) {
  FILE* f = std::fopen(gRecord.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", line.c_str());
  std::fclose(f);
}

class Receiver : public gantrel::SecondInstanceReceiver {
 public:
  explicit Receiver(std::string gate) : gate_(std::move(gate)) {}
  int OnSecondInstance() override {
    Record("got:" + gantrel::GetSharedCommandLine());
    while (!gate_.empty() && !gEndAsked && ::access(gate_.c_str(), F_OK) == 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return 1;
  }

 private:
  std::string gate_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <record> <wait ms> <mode> [arguments]\n", argv[0]);
    return 2;
  }
  gRecord = argv[1];
  std::signal(SIGTERM, [](int) { gEndAsked = true; });
  const uint32_t wait = static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10));
  const std::string mode = argv[3];
  const std::string arguments = argc > 4 ? argv[4] : "";
  if (!gantrel::CheckSingleInstance(arguments, wait)) {
    Record("second");
    return 0;
  }
  Record("first");
  std::string gate;
  if (mode.rfind("late:", 0) == 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(mode.c_str() + 5)));
  } else if (mode.rfind("gate:", 0) == 0) {
    gate = mode.substr(5);
  }
  Receiver receiver(gate);
  if (!gantrel::SetSharedMainWindow(&receiver)) {
    Record("no-listener");
    return 1;
  }
  Record("listening");
  while (!gEndAsked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  gantrel::SetSharedMainWindow(nullptr);
  return 0;
}
