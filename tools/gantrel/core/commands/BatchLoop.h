#pragma once
// The loop of the frame's batch commands: one piece of work per selected row, with the wait
// dialog's progress bar moved between rows and its Cancel honoured before each row (a row in
// progress is always finished). A close asked for while a batch runs cancels it as its Cancel
// does (CommandInFlight). While a batch runs the frame takes no commands and its timer skips its
// list steps; BatchRunning tells them.
#include <atomic>
#include <cstddef>
#include <functional>
#include <string>

namespace gantrel {

// The wait dialog as the loop drives it.
class BatchProgress {
 public:
  virtual ~BatchProgress() = default;
  virtual void SetRange(int low, int high) = 0;
  // Sets the bar and paints the dialog.
  virtual void SetPosition(int position) = 0;
  // Runs the events that are pending, so Cancel can be clicked between rows.
  virtual void RunPendingEvents() = 0;
  // The dialog's text, for work that names each piece (nothing where there is no text).
  virtual void SetText(const std::string&) {}
};

// Runs work(0) .. work(count - 1) in order while `cancel` stays false. Answers how many rows
// were handled.
size_t RunBatch(size_t count, const bool& cancel, BatchProgress& progress,
                const std::function<void(size_t index)>& work);

// Runs work on a thread of its own while this (the user-interface) thread keeps the window
// answering: the wait dialog's pending events run, and `poll` (for the work's progress), until
// the work has ended; the dialog's Cancel raises the stop flag the work reads, which it may read
// at any depth of what it does. While it runs the frame takes no commands, as during a batch.
// What the work wrote is the caller's to read once this returns: the thread has ended by then.
void RunOffWindowThread(const bool& cancel, BatchProgress& progress,
                        const std::function<void(const std::atomic<bool>& stop)>& work,
                        const std::function<void()>& poll = {});

// Whether a batch is running on the user-interface thread.
bool BatchRunning();

}  // namespace gantrel
