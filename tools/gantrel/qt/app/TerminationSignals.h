#pragma once
// The session's request to end the program (SIGTERM at logging out or shutting down, SIGHUP
// when the terminal goes, SIGINT from Ctrl+C) turned into a close on the user-interface thread,
// so that the program ends as its close box ends it: the column settings with the list's sort,
// the window's placement and the filters are saved and the asset database closes. The signal
// handler only writes a byte to a pipe; a socket notifier reads it in the event loop.
#include <QObject>

#include <functional>

class QSocketNotifier;

namespace gantrel::qt {

class TerminationSignals : public QObject {
 public:
  // Installs the handlers; `close` runs on the user-interface thread once per signal and
  // answers whether there was something to close.
  explicit TerminationSignals(std::function<bool()> close);
  // Restores the handlers there were before.
  ~TerminationSignals() override;
  TerminationSignals(const TerminationSignals&) = delete;
  TerminationSignals& operator=(const TerminationSignals&) = delete;

  // A signal came while there was nothing to close yet (the program was still starting).
  bool Pending() const { return pending_; }
  // Runs the close for a pending signal; true when it closed something.
  bool ClosePending();

 private:
  void OnReadable();

  std::function<bool()> close_;
  QSocketNotifier* notifier_ = nullptr;
  bool pending_ = false;
};

}  // namespace gantrel::qt
