/*
 * Turns log entries into rows, and rows back into text for the main list's search and the
 * clipboard. AppendLog works from its own copy of the log, while the other methods only read the
 * rows.
 */
#include "ResultsList.h"

#include "app/StringTable.h"
#include "log/ResultsLog.h"
#include "platform/CodePage.h"
#include "properties/FerroxProperty.h"

namespace gantrel {

void ResultsList::AppendLog(ResultsLog& log) {
  // The copy constructor takes the log's lock for the whole copy.
  ResultsLog copy(log);
  log.SetChecked();
  copy.SetChecked();
  ResultsLog::Entry entry;
  for (uint32_t i = 0; copy.GetEntry(i, entry); ++i) {
    int kind;
    switch (entry.type) {
      case ResultsLog::kWarning: kind = kResultWarning; break;
      case ResultsLog::kError: kind = kResultError; break;
      case ResultsLog::kInformation: kind = kResultMessage; break;
      // This continues the for loop, so the entry is skipped and the index still advances.
      default: continue;
    }
    Brov::PString context;
    FerroxProperty::GetAsString(entry.object, context);
    const KUID kuid(context.Text() ? context.Text() : "");
    std::string text;
    const char* raw = entry.text;
    platform::AcpToUtf8(raw ? raw : "", text);
    Add(text, kind, kuid);
  }
}

bool ResultsList::HasAsset() const {
  for (const ResultRow& row : rows_)
    if (!row.kuid.IsNull()) return true;
  return false;
}

std::string ResultsList::KUIDTexts() const {
  std::string out;
  for (const ResultRow& row : rows_) {
    // Null and repeated KUIDs are not filtered out.
    if (!out.empty()) out += ",";
    out += row.kuid.GetString().Text();
  }
  return out;
}

std::string ResultsList::CopyText(const std::vector<size_t>& selected) const {
  static constexpr uint32_t kPrefix[] = {316, 315, 314};  // by kind
  std::string out;
  for (size_t index : selected) {
    // An index past the end is skipped.
    if (index >= rows_.size()) continue;
    const ResultRow& row = rows_[index];
    // The kind indexes kPrefix, so one outside 0 to 2 is treated as a message; an error, 2, picks
    // string 314.
    const int kind = row.kind >= kResultMessage && row.kind <= kResultError ? row.kind : kResultMessage;
    out += LoadString(kPrefix[kind]) + " " + row.text + "\r\n";
  }
  return out;
}

}  // namespace gantrel
