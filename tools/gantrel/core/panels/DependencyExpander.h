#pragma once
// What a panel list asks of the worker that fills in the dependency rows of its rows: the
// list owns one, hands it the web requests meant for it, pauses it through the Held flag
// (the worker reads it between steps) and stops it when the list goes away. A worker with
// nothing to do sleeps until it is woken: the list wakes it when rows come to wait for it or
// the hold ends. A stop ends in bounded time whatever the worker has queued, holds or has in
// flight: what it had not done is dropped, never waited for. The worker itself is built
// elsewhere and made through the maker set here.
#include <atomic>
#include <functional>
#include <string>

namespace gantrel {

class AssetListPanel;

class DependencyExpander {
 public:
  virtual ~DependencyExpander() = default;

  // Starts the worker's thread suspended, gives it the lowest priority and resumes it.
  // False when the thread could not be had; the list then deletes the object.
  virtual bool Start() = 0;
  // A request of the download service's web pages, for the worker to turn into rows.
  virtual void SendToExpander(const std::string& text, int value) = 0;
  // Stops the thread, waits for its end and deletes this object. Requests still queued and
  // transfers still open are dropped (the worker logs how many), not run first.
  virtual void StopAndDelete() = 0;
  // Rows wait for the worker, or its hold was lifted: an idle worker looks at the list again.
  // Any thread.
  virtual void Wake() {}

  // Paused: no new look-ups and no processing while set.
  std::atomic<bool> Held{false};

  // Makes the worker for a list; null when there is none (no maker set, or it failed).
  using Maker = std::function<DependencyExpander*(AssetListPanel& list)>;
  static void SetMaker(Maker maker);
  static DependencyExpander* Make(AssetListPanel& list);
};

}  // namespace gantrel
