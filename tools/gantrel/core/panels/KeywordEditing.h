#pragma once
// The keyword editor's rules: keyword texts as the database stores them (";"-separated, UTF-8),
// the rows of the editor's list, and the add and remove operations on the selected assets.
#include <cstddef>
#include <string>
#include <vector>

#include "values/KUID.h"

namespace gantrel {

// The keywords of a text, split at ";", empty pieces skipped.
std::vector<std::string> SplitKeywords(const std::string& text);
// The keywords in order of first appearance, each once (case-sensitive), joined by ";".
std::string MergeKeywords(const std::string& text);
// The stored text after adding a keyword list: ";" appended unless empty or already there,
// the list appended, repeats removed.
std::string AddKeywordsText(const std::string& stored, const std::string& added);
// The stored text without the removed keywords: each remaining keyword after a ";" (so a
// non-empty result begins with ";"); empty when none remains.
std::string RemoveKeywordsText(const std::string& stored, const std::vector<std::string>& removed);

// The editor's list and its operations on the selected assets of the main list.
class KeywordEditor {
 public:
  static constexpr int kImageExisting = 0;  // a keyword the assets had
  static constexpr int kImageAdded = 1;     // a keyword added in this dialog

  struct Row {
    std::string text;
    int image = kImageExisting;
  };

  explicit KeywordEditor(std::vector<KUID> selection) : selection_(std::move(selection)) {}

  // Fills the rows from the selected assets' keywords.
  void Load();
  // Appends a row unless one holds exactly the text.
  void AddKeyword(const std::string& text, bool added);
  // Adds the typed keywords (separated by ";" or ",", as the user typed them) to every selected
  // asset and to the rows.
  void Add(const std::string& typed);
  // Removes the keywords of the given rows from every selected asset and from the rows.
  void Remove(std::vector<size_t> rows);
  // Remove is enabled exactly with rows and a selection.
  bool RemoveEnabled(size_t selectedRows) const { return !rows_.empty() && selectedRows > 0; }

  const std::vector<Row>& Rows() const { return rows_; }

 private:
  std::vector<KUID> selection_;
  std::vector<Row> rows_;
};

}  // namespace gantrel
