/*
 * Reduces what the asset database says about a listed row to one status image, and keeps the
 * tallies and texts that go with it. ClassifyDependency is meant to be called row after row with
 * the same DependencyCounts, which it only adds to; DependencySummary then formats those totals.
 * DependencyCopyText takes its wording from DependencyTipId, so a copied line and an image's tip
 * share one string.
 */
#include "DependencyStatus.h"

#include <cstdio>

#include "app/StringTable.h"
#include "lists/CContentLabelItem.h"
#include "search/KELAssetAttributes.h"
#include "search/KELDependencyQueries.h"

namespace gantrel {

const char* DependencyImageKeyword(DependencyImage image) {
  switch (image) {
    case DependencyImage::Broken: return "broken";
    case DependencyImage::BrokenDependency: return "brokendependency";
    case DependencyImage::MissingDependencies: return "missingdependencies";
    case DependencyImage::Haulmark: return "haulmark";
    case DependencyImage::Unknown: return "unknown";
    case DependencyImage::None: break;
  }
  return "";
}

uint32_t DependencyTipId(DependencyImage image) {
  switch (image) {
    case DependencyImage::Unknown: return 364;
    case DependencyImage::Broken: return 220;
    case DependencyImage::MissingDependencies: return 218;
    case DependencyImage::BrokenDependency: return 221;
    case DependencyImage::Haulmark: return 363;
    case DependencyImage::None: break;
  }
  return 219;
}

DependencyImage ClassifyDependency(const CContentLabelItem& row, DependencyCounts& counts) {
  ++counts.total;
  // A summary that is not valid: the database does not know the asset.
  if (!row.info.valid) {
    ++counts.unknown;
    return DependencyImage::Unknown;
  }
  // The first test that holds wins: a row that both lacks dependencies and is broken raises
  // missingDependencies alone.
  DependencyImage image = DependencyImage::None;
  if (KELHasMissingDependencies(row.kuid, false)) {
    image = DependencyImage::MissingDependencies;
    ++counts.missingDependencies;
  } else if (KELIsAssetBroken(row.kuid)) {
    image = DependencyImage::Broken;
    ++counts.broken;
  } else if (KELHasBrokenDependency(row.kuid)) {
    image = DependencyImage::BrokenDependency;
    ++counts.brokenDependencies;
  }
  // This replaces the image but not the counter raised above. A broken row that is on the service
  // and not installed shows Haulmark, yet leaves broken, onService and total each raised by 1, so
  // the counters need not add up to total.
  if (row.IsOnDownloadService() && !row.IsInstalled()) {
    image = DependencyImage::Haulmark;
    ++counts.onService;
  }
  return image;
}

std::vector<SummaryText> DependencySummary(const DependencyCounts& counts) {
  // Each string must hold a single int conversion; a result over 255 characters is cut.
  auto format = [](uint32_t id, int n) {
    char text[256];
    std::snprintf(text, sizeof text, LoadString(id).c_str(), n);
    return std::string(text);
  };
  return {{1081, format(349, counts.broken)},       {1083, format(350, counts.brokenDependencies)},
          {1085, format(351, counts.unknown)},      {1082, format(352, counts.missingDependencies)},
          {1084, format(353, counts.onService)},    {1086, format(354, counts.total)}};
}

std::string DependencyCopyText(const std::vector<CopiedItem>& items) {
  std::string text;
  for (const CopiedItem& item : items) {
    text += LoadString(DependencyTipId(item.image));
    text += item.image == DependencyImage::Broken ? " " : ": ";
    text += item.name;
    text += "\r\n";
  }
  return text;
}

}  // namespace gantrel
