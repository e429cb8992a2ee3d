/*
 * Makes the shared entry list on first use, so it can be absent until then.
 */
#include "brov/model/InfluenceDefinition.h"

namespace Brov {

std::vector<InfluenceDefinition::Entry>& InfluenceDefinition::Entries() {
  if (!entries_) entries_ = std::make_shared<std::vector<Entry>>();
  return *entries_;
}

}  // namespace Brov
