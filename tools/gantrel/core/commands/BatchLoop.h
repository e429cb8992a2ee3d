#pragma once
// The loop of the frame's batch commands: one piece of work per selected row, with the wait
// dialog's progress bar moved between rows and its Cancel honoured before each row (a row in
// progress is always finished). While a batch runs the frame takes no commands and its timer
// skips its list steps; BatchRunning tells them.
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

// Whether a batch is running on the user-interface thread.
bool BatchRunning();

}  // namespace gantrel
