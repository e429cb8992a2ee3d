#pragma once
// A saved search filter: a name and its criteria in order, owned by the filter.
#include "CFilter.h"

#include <memory>
#include <string>
#include <vector>

namespace gantrel {

class CSearchFilter {
 public:
  CSearchFilter() = default;
  explicit CSearchFilter(std::string filterName) : name(std::move(filterName)) {}

  std::string name;
  std::vector<std::unique_ptr<CFilter>> criteria;
};

}  // namespace gantrel
