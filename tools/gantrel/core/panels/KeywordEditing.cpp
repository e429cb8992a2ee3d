/*
 * Edits the semicolon-separated keyword texts of the selected assets and keeps the editor's rows
 * in step with them. The free functions work on text alone; KeywordEditor reads each asset's
 * stored text, passes it through them and writes the result back at once, then updates its rows.
 * The rows are the union over the selection, so a row may stand for a keyword that only some of
 * the assets have.
 */
#include "KeywordEditing.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>

#include "brov/base/KeyedHash.h"

#include "search/KELAssetAttributes.h"
#include "search/KELCategoryList.h"

namespace gantrel {

std::vector<std::string> SplitKeywords(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  // Equality is allowed so that an empty last piece ends the loop normally: after the final piece,
  // start becomes size + 1. "a;;b" gives "a" and "b".
  while (start <= text.size()) {
    size_t end = text.find(';', start);
    if (end == std::string::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::string MergeKeywords(const std::string& text) {
  // An asset's stored keywords come from its configuration, of any number: the ones met are
  // kept in a keyed set.
  const std::vector<std::string> keywords = SplitKeywords(text);
  // The views point into the strings of keywords, which must therefore outlive this set and stay
  // unchanged.
  std::unordered_set<std::string_view, Brov::KeyedStdHash> seen;
  seen.reserve(keywords.size());
  std::string out;
  for (const std::string& keyword : keywords) {
    if (!seen.insert(keyword).second) continue;
    if (!out.empty()) out += ";";
    out += keyword;
  }
  return out;
}

std::string AddKeywordsText(const std::string& stored, const std::string& added) {
  std::string text = stored;
  if (!text.empty() && text.back() != ';') text += ";";
  // Merging also tidies the stored part: ";a;b" with "b;c" added becomes ";a;b;b;c" and then
  // "a;b;c".
  return MergeKeywords(text + added);
}

std::string RemoveKeywordsText(const std::string& stored, const std::vector<std::string>& removed) {
  const std::unordered_set<std::string_view, Brov::KeyedStdHash> gone(removed.begin(), removed.end());
  std::string out;
  for (const std::string& keyword : SplitKeywords(stored)) {
    if (gone.count(keyword)) continue;
    // Removing "b" from "a;b;c" gives ";a;c": the separator goes before the first keyword too.
    if (out.empty() || out.back() != ';') out += ";";
    out += keyword;
  }
  return out;
}

void KeywordEditor::Load() {
  // Reloading starts over, so keywords marked as added come back with the existing image.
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
  // Each asset's own text is read and extended, so keywords that differ between assets are kept.
  for (const KUID& kuid : selection_) {
    const Brov::String stored = KELGetAssetKeywords(kuid);
    KELSetAssetKeywords(kuid, Brov::String(AddKeywordsText(stored.Text() ? stored.Text() : "", added).c_str()));
  }
  for (const std::string& keyword : SplitKeywords(added)) AddKeyword(keyword, true);
}

void KeywordEditor::Remove(std::vector<size_t> rows) {
  // Sorting lets unique drop repeats and brings positions past the end to the back, where they are
  // popped. With five rows, {3, 1, 9, 1} becomes {1, 3}.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  while (!rows.empty() && rows.back() >= rows_.size()) rows.pop_back();
  std::vector<std::string> removed;
  // The texts are copied before the rows are erased, as the assets are matched by text, not by
  // position.
  for (size_t row : rows) removed.push_back(rows_[row].text);
  for (const KUID& kuid : selection_) {
    const Brov::String stored = KELGetAssetKeywords(kuid);
    KELSetAssetKeywords(kuid, Brov::String(RemoveKeywordsText(stored.Text() ? stored.Text() : "", removed).c_str()));
  }
  // Erasing from the highest position down keeps the lower ones valid.
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) rows_.erase(rows_.begin() + static_cast<long>(*it));
}

}  // namespace gantrel
