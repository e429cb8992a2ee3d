#pragma once
// The rows of the results window: one line per outcome of a command on assets, each of a kind
// (message, warning, error) and tied to an asset or to none (the null KUID). The frame fills it
// while commands run, copies results logs into it, and asks it whether there is something worth
// showing. Rows hold UTF-8 text.
#include <cstddef>
#include <string>
#include <vector>

#include "values/KUID.h"

class ResultsLog;

namespace gantrel {

inline constexpr int kResultMessage = 0;
inline constexpr int kResultWarning = 1;
inline constexpr int kResultError = 2;

struct ResultRow {
  std::string text;
  int kind = kResultMessage;
  KUID kuid;  // null by default
};

class ResultsList {
 public:
  void AddLine(const std::string& text, const KUID& kuid = KUID()) { Add(text, kResultError, kuid); }
  void AddWarningLine(const std::string& text, const KUID& kuid = KUID()) { Add(text, kResultWarning, kuid); }
  void AddMessageLine(const std::string& text, const KUID& kuid = KUID()) { Add(text, kResultMessage, kuid); }
  void Clear() { rows_.clear(); }

  const std::vector<ResultRow>& Rows() const { return rows_; }
  size_t Count() const { return rows_.size(); }

  // Whether the window is worth showing: some row, and not exactly the `successCount` routine
  // success rows the caller added (0 shows any row).
  bool ShouldShow(size_t successCount) const { return !rows_.empty() && rows_.size() != successCount; }

  // Appends a row per warning, error and message of the log, in order; other kinds add none.
  // The entries are read from one copy taken under the log's lock, so a thread still adding
  // to it leaves no torn row. Log texts are in the ANSI code page and become UTF-8 here.
  void AppendLog(ResultsLog& log);

  // Whether some row names an asset (the "View in main list" button is shown then).
  bool HasAsset() const;
  // Every row's KUID text in row order, joined by "," (what the main list searches for).
  std::string KUIDTexts() const;
  // The clipboard text of the given rows: "Error: ", "Warning: " or "Message: ", the text, CR LF.
  std::string CopyText(const std::vector<size_t>& selected) const;

 private:
  void Add(const std::string& text, int kind, const KUID& kuid) { rows_.push_back({text, kind, kuid}); }

  std::vector<ResultRow> rows_;
};

}  // namespace gantrel
