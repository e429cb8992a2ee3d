#pragma once
// The dependencies window's decisions: the status image of each listed asset, the counters of
// its summary and their texts, the tip of each image and the text a copy puts on the clipboard.
#include <cstdint>
#include <string>
#include <vector>

namespace gantrel {

class CContentLabelItem;

// The status images, as the window's image list keys them.
enum class DependencyImage { None, Broken, BrokenDependency, MissingDependencies, Haulmark, Unknown };

// The keyword of an image in the image list ("" for None).
const char* DependencyImageKeyword(DependencyImage image);
// The tip (and copy) text id of an image.
uint32_t DependencyTipId(DependencyImage image);

struct DependencyCounts {
  int broken = 0;
  int brokenDependencies = 0;
  int unknown = 0;
  int missingDependencies = 0;
  int onService = 0;
  int total = 0;
};

// One asset's image, with the counters it raises.
DependencyImage ClassifyDependency(const CContentLabelItem& row, DependencyCounts& counts);

// The summary statics' texts by control id: 1081 broken, 1083 broken dependencies, 1085 unknown,
// 1082 missing dependencies, 1084 on the service, 1086 total.
struct SummaryText {
  int controlId;
  std::string text;
};
std::vector<SummaryText> DependencySummary(const DependencyCounts& counts);

// One line per item: "<status>: <name>\r\n", the faulty one as "Faulty <name>\r\n".
struct CopiedItem {
  DependencyImage image;
  std::string name;
};
std::string DependencyCopyText(const std::vector<CopiedItem>& items);

}  // namespace gantrel
