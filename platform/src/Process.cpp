#include "platform/Process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

extern char** environ;

namespace platform {

std::vector<std::string> SplitCommandLine(const char* commandLine) {
  std::vector<std::string> args;
  if (!commandLine) return args;
  const char* p = commandLine;
  for (;;) {
    while (*p == ' ' || *p == '\t') ++p;
    if (!*p) break;
    std::string arg;
    bool quoted = false;
    while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
      if (*p == '\\') {
        size_t slashes = 0;
        while (*p == '\\') {
          ++slashes;
          ++p;
        }
        if (*p == '"') {
          arg.append(slashes / 2, '\\');
          if (slashes % 2) {
            arg += '"';
            ++p;
          }
        } else {
          arg.append(slashes, '\\');
        }
      } else if (*p == '"') {
        if (quoted && p[1] == '"') {
          arg += '"';
          p += 2;
        } else {
          quoted = !quoted;
          ++p;
        }
      } else {
        arg += *p++;
      }
    }
    args.push_back(std::move(arg));
  }
  return args;
}

namespace {

// Children of StartChildProcess that have not been reaped yet. The reaper waits for the end
// without reaping, takes the child off this list, and only then reaps it, so that a signal
// sent while the id is listed always reaches this child (at worst as a zombie). The list lives
// as long as the process: a reaper is a detached thread, and one whose child outlives the
// program's exit still takes it off the list after the static objects are gone.
struct ChildList {
  std::mutex lock;
  std::set<pid_t> pids;
};

ChildList& Children() {
  static ChildList* children = new ChildList();
  return *children;
}

pid_t Spawn(const char* program, const std::vector<std::string>& argv, const char* workingFolder = nullptr) {
  if (!program || !*program) return -1;
  std::vector<char*> args;
  if (argv.empty()) {
    args.push_back(const_cast<char*>(program));
  } else {
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_t* useActions = nullptr;
  if (workingFolder && *workingFolder) {
    if (posix_spawn_file_actions_init(&actions) != 0) return -1;
    useActions = &actions;
    if (posix_spawn_file_actions_addchdir_np(&actions, workingFolder) != 0) {
      posix_spawn_file_actions_destroy(&actions);
      return -1;
    }
  }
  pid_t pid = 0;
  const bool search = std::strchr(program, '/') == nullptr;
  const int rc = search ? posix_spawnp(&pid, program, useActions, nullptr, args.data(), environ)
                        : posix_spawn(&pid, program, useActions, nullptr, args.data(), environ);
  if (useActions) posix_spawn_file_actions_destroy(&actions);
  return rc == 0 ? pid : -1;
}

void Reap(pid_t pid) {
  int status;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace

int StartProcess(const char* program, const std::vector<std::string>& argv, bool wait,
                 const char* workingFolder) {
  const pid_t pid = Spawn(program, argv, workingFolder);
  if (pid < 0) return -1;
  if (!wait) {
    // Nobody asks for the exit code: collect it in the background so no zombie stays.
    std::thread([pid] { Reap(pid); }).detach();
    return 0;
  }
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
  }
  if (r < 0 || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

int StartChildProcess(const char* program, const std::vector<std::string>& argv,
                      const char* workingFolder) {
  ChildList& children = Children();
  std::lock_guard<std::mutex> guard(children.lock);
  const pid_t pid = Spawn(program, argv, workingFolder);
  if (pid < 0) return -1;
  children.pids.insert(pid);
  std::thread([pid, &children] {
    siginfo_t info{};
    while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
    }
    {
      std::lock_guard<std::mutex> g(children.lock);
      children.pids.erase(pid);
    }
    Reap(pid);
  }).detach();
  return pid;
}

bool ChildRunning(int pid) {
  ChildList& children = Children();
  std::lock_guard<std::mutex> guard(children.lock);
  return pid > 0 && children.pids.count(pid) != 0;
}

bool EndChildProcess(int pid) {
  ChildList& children = Children();
  std::lock_guard<std::mutex> guard(children.lock);
  if (pid <= 0 || children.pids.count(pid) == 0) return false;
  return ::kill(pid, SIGTERM) == 0;
}

}  // namespace platform
