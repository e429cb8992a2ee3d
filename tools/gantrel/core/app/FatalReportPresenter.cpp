/*
 * Shows a fatal report by running a separate program and reading the answer from its exit code.
 * The constructor prepares the path, descriptors and spawn data, so that Show needs no allocation
 * of its own. Show gets the answer from Answer, which falls back to standard error whenever the
 * program gives no usable one.
 */
#include "FatalReportPresenter.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace gantrel {

namespace {

// A write may take only part of the text, so the loop moves on by what was taken. An interrupted
// write is repeated; other errors end it silently, as there is nowhere left to report them.
void WriteAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, text, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void WriteText(int fd, const char* text) { WriteAll(fd, text, std::strlen(text)); }

// Sends without raising SIGPIPE when the report program has gone.
bool SendAll(int fd, const char* text, size_t size) {
  while (size > 0) {
    const ssize_t n = ::send(fd, text, size, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

int Fallback(const char* const* lines, size_t count) {
  WriteText(2, "Fatal Error: An error occurred trying to display the fatal error window! (0)\n");
  // The report itself is not lost.
  for (size_t i = 0; i < count; ++i) {
    WriteText(2, lines[i] ? lines[i] : "");
    WriteText(2, "\n");
  }
  return Brov::ExceptionReportPresenter::kEnd;
}

}  // namespace

FatalReportPresenter::FatalReportPresenter(const std::string& reportProgram, EndChoice end) : end_(end) {
  // A path longer than 4095 characters is cut to fit, leaving room for the terminating zero.
  const size_t n = reportProgram.size() < sizeof program_ - 1 ? reportProgram.size() : sizeof program_ - 1;
  std::memcpy(program_, reportProgram.data(), n);
  program_[n] = '\0';
  slot_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  parking_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // Leaving early keeps ready_ false, which sends Answer to the fallback and tells the destructor
  // that no spawn data is left to destroy. So each failing step must undo the earlier ones itself.
  if (slot_ < 0 || parking_ < 0) return;
  if (::posix_spawn_file_actions_init(&actions_) != 0) return;
  if (::posix_spawnattr_init(&attributes_) != 0) {
    ::posix_spawn_file_actions_destroy(&actions_);
    return;
  }
  // The lines arrive on the program's standard input (dup2 clears close-on-exec on the copy); it
  // starts with no signal blocked, whatever the fault's handler blocks.
  sigset_t none;
  sigemptyset(&none);
  // The action records only the number of slot_, not what is open there, so Answer can put a new
  // socket under that number for each report.
  ready_ = ::posix_spawn_file_actions_adddup2(&actions_, slot_, 0) == 0 &&
           ::posix_spawnattr_setsigmask(&attributes_, &none) == 0 &&
           ::posix_spawnattr_setflags(&attributes_, POSIX_SPAWN_SETSIGMASK) == 0;
  if (!ready_) {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
}

FatalReportPresenter::~FatalReportPresenter() {
  if (ready_) {
    ::posix_spawn_file_actions_destroy(&actions_);
    ::posix_spawnattr_destroy(&attributes_);
  }
  if (slot_ >= 0) ::close(slot_);
  if (parking_ >= 0) ::close(parking_);
}

int FatalReportPresenter::Show(const char* const* lines, size_t count) {
  const int answer = Answer(lines, count);
  // Possibly inside the fault's signal handler, where _exit may be called.
  if (answer == kEnd && end_ == kEndsProgram) ::_exit(kExitEnd);
  return answer;
}

// Gives kContinue or kEnd from the program's exit code; all other outcomes go through Fallback,
// which answers kEnd.
int FatalReportPresenter::Answer(const char* const* lines, size_t count) {
  if (program_[0] == '\0' || !ready_) return Fallback(lines, count);
  int fds[2];
  // Close-on-exec keeps both ends out of the program except for its standard input. If it
  // inherited fds[0], it would never see the end of its input.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Fallback(lines, count);
  pid_t pid = -1;
  int started = -1;
  if (::dup3(fds[1], slot_, O_CLOEXEC) == slot_) {
    char* argv[] = {program_, nullptr};
    started = ::posix_spawn(&pid, program_, &actions_, &attributes_, argv, environ);
    // Parked again: the program holds the only other end, so that its leaving is seen.
    ::dup3(parking_, slot_, O_CLOEXEC);
  }
  ::close(fds[1]);
  // This also covers a failed dup3, which leaves started at -1.
  if (started != 0) {
    ::close(fds[0]);
    return Fallback(lines, count);
  }
  // A failed send only stops the sending; the exit code still decides the answer.
  bool sent = true;
  for (size_t i = 0; i < count && sent; ++i) {
    const char* line = lines[i] ? lines[i] : "";
    sent = SendAll(fds[0], line, std::strlen(line)) && SendAll(fds[0], "\n", 1);
  }
  ::shutdown(fds[0], SHUT_WR);
  int status = 0;
  // Blocks until the program has ended, however long the user takes, and waits again when a signal
  // interrupts it.
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  if (r == pid && WIFEXITED(status)) {
    if (WEXITSTATUS(status) == kExitContinue) return kContinue;
    if (WEXITSTATUS(status) == kExitEnd) return kEnd;
  }
  // Reached when the program was killed, left with another code or could not be waited for, so the
  // lines are printed even if they were already sent.
  return Fallback(lines, count);
}

}  // namespace gantrel
