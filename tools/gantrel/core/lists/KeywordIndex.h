#pragma once
// Keywords of an image list in the order of its images, looked up without case: the category
// and status icons are found by the category class text or the icon's name.
#include <string>
#include <vector>

namespace gantrel {

class KeywordIndex {
 public:
  // Appends a keyword (kept lower case); answers its index.
  int Add(const std::string& keyword);
  // The index of the keyword, -1 when absent.
  int Find(const std::string& keyword) const;
  int Count() const { return static_cast<int>(keywords_.size()); }
  void Clear() { keywords_.clear(); }

 private:
  std::vector<std::string> keywords_;
};

}  // namespace gantrel
