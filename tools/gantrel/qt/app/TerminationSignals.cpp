#include "TerminationSignals.h"

#include <QSocketNotifier>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>

namespace gantrel::qt {

namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes to: [0] read by the event loop, [1] written by the handler.
int gPipe[2] = {-1, -1};
struct sigaction gFormer[kSignals.size()];

void OnSignal(int) {
  const int saved = errno;
  const char byte = 1;
  // Only an async-signal-safe write: a full pipe already holds a request.
  [[maybe_unused]] const ssize_t written = ::write(gPipe[1], &byte, 1);
  errno = saved;
}

}  // namespace

TerminationSignals::TerminationSignals(std::function<bool()> close) : close_(std::move(close)) {
  if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gPipe[0] = gPipe[1] = -1;
    return;
  }
  notifier_ = new QSocketNotifier(gPipe[0], QSocketNotifier::Read, this);
  connect(notifier_, &QSocketNotifier::activated, this, [this] { OnReadable(); });
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &action, &gFormer[i]);
}

TerminationSignals::~TerminationSignals() {
  if (gPipe[0] < 0) return;
  for (size_t i = 0; i < kSignals.size(); ++i) ::sigaction(kSignals[i], &gFormer[i], nullptr);
  delete notifier_;
  ::close(gPipe[0]);
  ::close(gPipe[1]);
  gPipe[0] = gPipe[1] = -1;
}

void TerminationSignals::OnReadable() {
  char bytes[16];
  while (::read(gPipe[0], bytes, sizeof bytes) > 0) {
  }
  if (!close_ || !close_()) pending_ = true;
}

bool TerminationSignals::ClosePending() {
  if (!pending_ || !close_ || !close_()) return false;
  pending_ = false;
  return true;
}

}  // namespace gantrel::qt
