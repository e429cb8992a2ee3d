#pragma once
// One criterion of a search, as the user chose it in the search dialog: the displayed text of
// what is tested (the primary text), the wanted value (the secondary text, empty for kinds
// without a value) and the NOT flag.
#include <string>
#include <utility>

namespace gantrel {

class CFilter {
 public:
  CFilter() = default;
  CFilter(std::string primaryText, std::string secondaryText, bool notSet)
      : primary(std::move(primaryText)), secondary(std::move(secondaryText)), isNot(notSet) {}

  std::string primary;
  std::string secondary;
  bool isNot = false;
};

}  // namespace gantrel
