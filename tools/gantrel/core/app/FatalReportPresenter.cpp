#include "FatalReportPresenter.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace gantrel {

namespace {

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
  const size_t n = reportProgram.size() < sizeof program_ - 1 ? reportProgram.size() : sizeof program_ - 1;
  std::memcpy(program_, reportProgram.data(), n);
  program_[n] = '\0';
}

int FatalReportPresenter::Show(const char* const* lines, size_t count) {
  const int answer = Answer(lines, count);
  // Possibly inside the fault's signal handler, where _exit may be called.
  if (answer == kEnd && end_ == kEndsProgram) ::_exit(kExitEnd);
  return answer;
}

int FatalReportPresenter::Answer(const char* const* lines, size_t count) {
  if (program_[0] == '\0') return Fallback(lines, count);
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return Fallback(lines, count);
  const pid_t pid = ::fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return Fallback(lines, count);
  }
  if (pid == 0) {
    // The child: the lines arrive on standard input. dup2 clears close-on-exec on the copy.
    ::dup2(fds[1], 0);
    char* argv[] = {program_, nullptr};
    ::execve(program_, argv, environ);
    ::_exit(127);
  }
  ::close(fds[1]);
  bool sent = true;
  for (size_t i = 0; i < count && sent; ++i) {
    const char* line = lines[i] ? lines[i] : "";
    sent = SendAll(fds[0], line, std::strlen(line)) && SendAll(fds[0], "\n", 1);
  }
  ::shutdown(fds[0], SHUT_WR);
  int status = 0;
  pid_t r;
  while ((r = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  ::close(fds[0]);
  if (r == pid && WIFEXITED(status)) {
    if (WEXITSTATUS(status) == kExitContinue) return kContinue;
    if (WEXITSTATUS(status) == kExitEnd) return kEnd;
  }
  return Fallback(lines, count);
}

}  // namespace gantrel
