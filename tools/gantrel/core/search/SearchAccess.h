#pragma once
// What the application asks of the search panel.
#include <string>

namespace gantrel {

class SearchAccess {
 public:
  virtual ~SearchAccess() = default;
  // Shows the search, puts `text` into its first criterion as an asset KUID and applies it.
  virtual void SearchByKUID(const std::string& text) = 0;
};

}  // namespace gantrel
