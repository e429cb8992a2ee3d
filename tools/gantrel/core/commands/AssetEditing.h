#pragma once
// The results side of opening one list row's asset for edit, and the main asset list as the
// commands read and write its rows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "database/AssetRef.h"
#include "search/KELAssetInfo.h"
#include "values/KUID.h"

class ResultsLog;

namespace gantrel {

class ResultsList;

// Opens an asset for edit (with write access when asked), reporting into the log.
using AssetOpener = std::function<AssetRef(const KUID& kuid, bool writeAccess, ResultsLog& log)>;

// A row of the main asset list as these operations see it: its KUID and what the database
// said of the asset (name in UTF-8, status flags, valid while the asset is known).
struct AssetListItem {
  KUID kuid;
  KELAssetInfo info;
};

// Opens the item's asset for edit when it is installed and reports: the success text (id not
// 0) as a message row when it opened without warnings or errors, the failure text as an error
// row when it did not open and the log says nothing worse, then the log's rows. Both texts get
// the asset's name in place of "%s". The handle is returned (unbound when it did not open).
AssetRef OpenAssetForEdit(ResultsList& results, const AssetListItem& item, uint32_t failureId,
                          uint32_t successId, const AssetOpener& open);

// The main asset list as the refresh sees it.
class MainAssetList {
 public:
  virtual ~MainAssetList() = default;
  // The selected rows in ascending order.
  virtual std::vector<size_t> SelectedRows() = 0;
  // A copy of the row's asset and summary as the row stands now. The list keeps no copy, and
  // nothing done to this one reaches the row: a change goes in through WriteItem.
  virtual AssetListItem Item(size_t row) = 0;
  // Writes the item's summary into the row of its very version (the whole KUID compared), found
  // now, and redraws it; nothing when the list has no such row. For a summary just read from
  // the database: written at once, never kept for later.
  virtual void WriteItem(const AssetListItem& item) = 0;
  // Removes the row and frees its item.
  virtual void RemoveRow(size_t row) = 0;
  virtual void UpdateRowCount() = 0;
  // Redraws the selected rows as they stand. It reads nothing again: what a command changed
  // reaches the rows through the command router's refresh.
  virtual void UpdateSelectedItems() = 0;
};

// `format` with its first "%s" replaced by `name`.
std::string FormatWithName(const std::string& format, const std::string& name);

}  // namespace gantrel
