#include "KeywordEditing.h"

#include <algorithm>

#include "search/KELAssetAttributes.h"
#include "search/KELCategoryList.h"

namespace gantrel {

std::vector<std::string> SplitKeywords(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string MergeKeywords(const std::string& text) {
  std::vector<std::string> seen;
  std::string out;
  for (const std::string& keyword : SplitKeywords(text)) {
    if (std::find(seen.begin(), seen.end(), keyword) != seen.end()) continue;
    seen.push_back(keyword);
    if (!out.empty()) out += ";";
    out += keyword;
  }
  return out;
}

std::string AddKeywordsText(const std::string& stored, const std::string& added) {
  std::string text = stored;
  if (!text.empty() && text.back() != ';') text += ";";
  return MergeKeywords(text + added);
}

std::string RemoveKeywordsText(const std::string& stored, const std::vector<std::string>& removed) {
  std::string out;
  for (const std::string& keyword : SplitKeywords(stored)) {
    if (std::find(removed.begin(), removed.end(), keyword) != removed.end()) continue;
    if (out.empty() || out.back() != ';') out += ";";
    out += keyword;
  }
  return out;
}

void KeywordEditor::Load() {
  rows_.clear();
  for (const KUID& kuid : selection_) {
    const Brov::String text = KELGetAssetKeywords(kuid);
    for (const std::string& keyword : SplitKeywords(text.Text() ? text.Text() : "")) AddKeyword(keyword, false);
  }
}

void KeywordEditor::AddKeyword(const std::string& text, bool added) {
  for (const Row& row : rows_)
    if (row.text == text) return;
  rows_.push_back({text, added ? kImageAdded : kImageExisting});
}

void KeywordEditor::Add(const std::string& typed) {
  Brov::String list;
  KELTextToKeywordList(Brov::String(typed.c_str()), list);
  const std::string added = list.Text() ? list.Text() : "";
  for (const KUID& kuid : selection_) {
    const Brov::String stored = KELGetAssetKeywords(kuid);
    KELSetAssetKeywords(kuid, Brov::String(AddKeywordsText(stored.Text() ? stored.Text() : "", added).c_str()));
  }
  for (const std::string& keyword : SplitKeywords(added)) AddKeyword(keyword, true);
}

void KeywordEditor::Remove(std::vector<size_t> rows) {
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  while (!rows.empty() && rows.back() >= rows_.size()) rows.pop_back();
  std::vector<std::string> removed;
  for (size_t row : rows) removed.push_back(rows_[row].text);
  for (const KUID& kuid : selection_) {
    const Brov::String stored = KELGetAssetKeywords(kuid);
    KELSetAssetKeywords(kuid, Brov::String(RemoveKeywordsText(stored.Text() ? stored.Text() : "", removed).c_str()));
  }
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) rows_.erase(rows_.begin() + static_cast<long>(*it));
}

}  // namespace gantrel
