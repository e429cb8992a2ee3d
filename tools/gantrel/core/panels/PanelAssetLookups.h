#pragma once
// What the panels' workers ask of the asset database: the download service's replies read and
// parsed into records, an asset's recorded dependencies, whether assets are installed, archived
// or lacking something, and rows filled from the database. The program answers from the
// database; tests answer from tables of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "tags/TagContainer.h"
#include "text/URI.h"
#include "values/KUID.h"

namespace gantrel {

class CContentLabelItem;

// One asset of a dependency search reply.
struct DependencyRecord {
  KUID requires_;  // the KUID asked for, or the asset the found one is needed by
  KUID latest;     // the asset to fetch (its latest version)
  URI path;        // its download address
  int32_t size = 0;
  URI banner;
  std::string name;
  std::string result;  // the service's error text, empty when none
};

class PanelAssetLookups {
 public:
  virtual ~PanelAssetLookups() = default;
  // Reads a downloaded reply file as tag-container text; false when it cannot be read.
  virtual bool ReadReply(const std::string& path, TagContainer& reply);
  virtual void ParseReply(const TagContainer& reply, std::vector<DependencyRecord>& records);
  // The dependencies the database records for the asset, obsoleted ones replaced.
  virtual std::vector<KUID> GetDependencies(const KUID& kuid);
  virtual bool HasMissingDependencies(const KUID& kuid, bool absentCountsAsMissing);
  virtual bool IsInstalled(const KUID& kuid);
  virtual bool IsArchived(const KUID& kuid);
  // The row's summary from the database.
  virtual void Fill(CContentLabelItem& row, const KUID& kuid);

  // The answers of the process's asset database.
  static PanelAssetLookups& Database();
};

}  // namespace gantrel
