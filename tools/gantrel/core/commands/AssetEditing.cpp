/*
 * Opens a row's asset through the caller's opener and turns the outcome into result rows, using a
 * log of its own to choose between the prepared text and what the opener reported.
 */
#include "AssetEditing.h"

#include "app/StringTable.h"
#include "log/ResultsLog.h"
#include "panels/ResultsList.h"
#include "search/KELAssetAttributes.h"

namespace gantrel {

std::string FormatWithName(const std::string& format, const std::string& name) {
  std::string out = format;
  const size_t at = out.find("%s");
  // Plain replacement, not printf formatting, so a percent sign in an asset's name does no harm.
  if (at != std::string::npos) out.replace(at, 2, name);
  return out;
}

AssetRef OpenAssetForEdit(ResultsList& results, const AssetListItem& item, uint32_t failureId,
                          uint32_t successId, const AssetOpener& open) {
  ResultsLog log;
  AssetRef handle;
  // An asset that is not installed never reaches the opener: the handle stays unbound and the log
  // empty, which leads to the failure text below.
  if ((item.info.status & KELAssetInfo::STATUS_INSTALLED) && open) handle = open(item.kuid, true, log);
  const bool clean = log.WarningCount() == 0 && log.ErrorCount() == 0;
  // Names are stored as UTF-8 and the rows hold UTF-8: the name goes in as it is.
  const char* name = item.info.name.Text() ? item.info.name.Text() : "";
  if (handle.IsValid()) {
    if (successId != 0 && clean) {
      results.AddMessageLine(FormatWithName(LoadString(successId), name), item.kuid);
      results.AppendLog(log);
    }
  } else {
    if (clean) results.AddLine(FormatWithName(LoadString(failureId), name), item.kuid);
    results.AppendLog(log);
  }
  log.SetChecked();
  return handle;
}

}  // namespace gantrel
