/*
 * Reduces a panel's rows to the text and flags its dialog shows. An empty list returns early with
 * a fixed text; otherwise the known sizes are totalled and pending lookups decide the buttons.
 * Nothing is remembered between calls, so the downloads summary relies on the caller for the
 * previous button state.
 */
#include "PanelSummaries.h"

#include "ActivityPanelState.h"
#include "app/CGantrelApp.h"
#include "app/StringTable.h"

#include <cstdio>

namespace gantrel {

namespace {

constexpr uint32_t kEmptyText = 141;
constexpr uint32_t kOfText = 138;

// Negative sizes are unknown and add nothing: 100, -1 and 50 give 150.
int64_t KnownSize(const std::vector<PanelRow>& rows, bool checkedOnly) {
  int64_t total = 0;
  for (const PanelRow& row : rows)
    if (row.size >= 0 && (!checkedOnly || row.checked)) total += row.size;
  return total;
}

bool AnyPending(const std::vector<PanelRow>& rows) {
  for (const PanelRow& row : rows)
    if (row.pendingLookup) return true;
  return false;
}

}  // namespace

ArchiverSummary SummariseArchiver(const std::vector<PanelRow>& rows) {
  ArchiverSummary summary;
  if (rows.empty()) {
    summary.text = LoadString(kEmptyText);
    summary.buttonsEnabled = false;
    summary.titleIcon = kPanelIconIdle;
    return summary;
  }
  summary.text = CGantrelApp::FormatSize64(KnownSize(rows, false));
  summary.buttonsEnabled = !AnyPending(rows);
  summary.titleIcon = kPanelIconHasRows;
  return summary;
}

DownloadsSummary SummariseDownloads(const std::vector<PanelRow>& rows, bool buttonsWereEnabled, bool running) {
  DownloadsSummary summary;
  if (rows.empty()) {
    summary.empty = true;
    summary.text = LoadString(kEmptyText);
    return summary;
  }
  const std::string checked = CGantrelApp::FormatSize64(KnownSize(rows, true));
  const std::string all = CGantrelApp::FormatSize64(KnownSize(rows, false));
  // String 138 is "%s of %s"; written out here so the compiler checks the format.
  char text[256];
  std::snprintf(text, sizeof text, "%s of %s", checked.c_str(), all.c_str());
  summary.text = text;
  if (AnyPending(rows)) {
    // Unlike the archiver's, these buttons keep their state during a lookup, so usable ones stay
    // usable.
    summary.buttonsEnabled = buttonsWereEnabled;
  } else {
    summary.buttonsEnabled = true;
    // True only when the buttons go from disabled to enabled with no download running; a repeat
    // call with them enabled gives false.
    summary.playScanComplete = !buttonsWereEnabled && !running;
  }
  return summary;
}

}  // namespace gantrel
