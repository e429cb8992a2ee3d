#pragma once
// The order of an asset list's rows by one column. What the order needs of each row is taken
// first (a few copies a row, under whatever lock guards the rows, in as many parts as the
// caller likes); the order is then worked out from those copies alone, on any thread, so that a
// list of hundreds of thousands of rows is sorted away from the window's thread and handed over
// finished. The order is the list's: rows without a name after the named ones in both
// directions, each part stable (equal rows keep the order they had, descending included); texts
// (UTF-8) compare as Unicode text by the user's collation (ICU's, for the locale LC_ALL, then
// LC_COLLATE, then LANG names, whatever the interface language; without case, precomposed and
// decomposed letters alike), through a collation key made once a row when the order is worked
// out; the author column compares the author's profile name where the row shows one. Rows of a
// tree keep their tree: the rows without a parent among the rows are put in that order, each
// followed by the rows below it, the children of a row among themselves in the same order; rows
// with no parent among them are sorted as is.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <unicode/uversion.h>

#include "RowLookup.h"
#include "brov/base/KeyedHash.h"
#include "brov/base/String.h"

U_NAMESPACE_BEGIN
class Collator;
U_NAMESPACE_END

namespace gantrel {

class CContentLabelItem;

class RowOrder {
 public:
  // An order with no rows taken yet.
  RowOrder(int columnId, bool ascending);
  // Takes the column's keys of the rows.
  RowOrder(const std::vector<CContentLabelItem*>& rows, int columnId, bool ascending);
  RowOrder(const RowOrder&) = delete;
  RowOrder& operator=(const RowOrder&) = delete;

  // Makes room for the keys of rows in all, so that taking them in parts never moves those
  // taken before (a move of 300,000 keys under the caller's lock kept the window waiting).
  void Reserve(size_t rows) { rows_.reserve(rows); }
  // Takes the keys of further rows, which follow those taken before.
  void Take(CContentLabelItem* const* rows, size_t count);
  // Works the order out (any thread); authors' names come from the database, once an author.
  void Work();
  // The rows in the worked-out order (the rows as taken before Work).
  std::vector<CContentLabelItem*> TakeRows();
  // Reads the look-up tables of the rows in the worked-out order from what was taken of them
  // (their KUIDs and parents as taken; no row is read), on the thread that worked it out. After
  // Work, before TakeRows.
  void ReadLookup(RowLookup& lookup) const;

  int ColumnId() const { return columnId_; }
  bool Ascending() const { return ascending_; }
  // The authors whose names Work asked for, by author id: whether the database knew the name,
  // and the name. Author ids come from the asset index, so the table is keyed: ids chosen to
  // share a bucket cannot make each row's look-up walk every author of the list.
  using AuthorNames = std::unordered_map<int32_t, std::pair<bool, std::string>, Brov::KeyedStdHash>;
  const AuthorNames& GetAuthorNames() const { return authorNames_; }
  // Whether the column has an order of its own (the others only put unnamed rows last).
  static bool ColumnSorts(int columnId);
  // Whether rows already stand in a text column's order, so that working it out would leave
  // them as they are: read from the rows directly, without taking their keys (a search comes
  // in name order), by the user's collation now. False for the other columns.
  static bool InOrder(CContentLabelItem* const* rows, size_t count, int columnId, bool ascending);

 private:
  enum class Kind { None, Text, Author, Number, Kuid };
  struct Row {
    CContentLabelItem* item;
    const CContentLabelItem* parent;  // compared with the other rows only, never read
    KUID kuid;
    uint64_t number;   // numeric columns
    uint32_t extra;    // KUID version; the author's id
    bool named;
    Brov::String text;   // text columns
    std::string author;  // the row's author text
  };
  void ResolveAuthors();
  // The rows (indexes in their worked-out order) laid out as their tree: each root in that
  // order followed by the rows below it; unchanged when no row's parent is among the rows.
  std::vector<uint32_t> InTreeOrder(const std::vector<uint32_t>& order) const;
  static Kind KindOf(int columnId);

  int columnId_;
  bool ascending_;
  Kind kind_;
  const icu::Collator* collator_;  // the user's, kept for the process's life; null: bytes
  std::vector<Row> rows_;
  std::vector<std::string> authorKeys_;  // worked-out author texts, by row
  AuthorNames authorNames_;
  std::vector<CContentLabelItem*> order_;
  std::vector<RowLookup::RowCopy> ordered_;  // what the look-up reads of the rows, in order
  bool worked_ = false;
};

}  // namespace gantrel
