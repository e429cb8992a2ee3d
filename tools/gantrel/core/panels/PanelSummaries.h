#pragma once
// The summary lines of the archiver and downloads panels: the total size of their rows, and
// whether the dialog's two buttons may be used (not while a row still waits for its
// dependency lookup). Sizes are summed in 64 bits, so lists beyond 2 GiB add up.
#include <cstdint>
#include <string>
#include <vector>

namespace gantrel {

struct PanelRow {
  int64_t size = -1;  // bytes; -1 when not known
  bool checked = false;
  bool pendingLookup = false;  // waits for its dependency lookup
};

struct ArchiverSummary {
  std::string text;
  bool buttonsEnabled = false;
  int titleIcon = 0;
};

ArchiverSummary SummariseArchiver(const std::vector<PanelRow>& rows);

struct DownloadsSummary {
  std::string text;
  bool empty = false;  // the dialog resets its state
  bool buttonsEnabled = false;
  bool playScanComplete = false;
};

// `buttonsWereEnabled`: the buttons' state before; `running`: the dialog is downloading.
DownloadsSummary SummariseDownloads(const std::vector<PanelRow>& rows, bool buttonsWereEnabled, bool running);

}  // namespace gantrel
