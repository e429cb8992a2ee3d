#pragma once
// Whether a command runs on the user-interface thread, and what a close asks of one that does.
// The command router runs every command inside a Scope, and so does each batch loop. A close
// that comes while one runs (the close box, Exit, the session's end, a request handled among
// the wait dialog's events) must not take the database away below it: the close raises the
// running command's cancel, which every batch loop and the walk off the window thread read
// beside their dialog's Cancel, and waits (WhenEnded) until the last scope has ended; the
// command has then finished the row it was on and said what it did, and the close goes on.
// A question or chooser the command has open when the cancel comes is answered as its Cancel
// (the windows' layer hangs that on CancelHook), so that nothing waits on the user.
// User-interface thread only.
#include <functional>

namespace gantrel {

class CommandInFlight {
 public:
  // A command running, from its start to its return.
  class Scope {
   public:
    Scope();
    ~Scope();
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
  };

  // Whether some command runs now.
  static bool Running();
  // Asks the running command to stop as its Cancel does (nothing when none runs); the request
  // holds until the last scope ends.
  static void RequestCancel();
  static bool CancelRequested();
  // Runs `then` once no command runs: at once when none runs, else right after the last scope
  // ended (the cancel taken down first). `owner` names the request: a second request of the
  // same owner replaces the first, and Forget takes it back (an owner that goes away must).
  static void WhenEnded(const void* owner, std::function<void()> then);
  static void Forget(const void* owner);
  // Runs at each cancel request while a command runs (the windows' layer closes the questions
  // and choosers open then); empty for none.
  static void SetCancelHook(std::function<void()> hook);
};

}  // namespace gantrel
