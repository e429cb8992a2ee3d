#include "RowOrder.h"

#include <algorithm>

#include "AssetColumns.h"
#include "CContentLabelItem.h"
#include "platform/CodePage.h"
#include "search/KELAuthorNames.h"

namespace gantrel {

namespace {

// One row as the sort moves it: its key, a second key (the KUID's version), its place.
struct Entry {
  uint64_t key;
  uint32_t extra;
  uint32_t index;
};

// The text's first eight bytes as the case-blind compare sees them (lower-cased, the second
// byte of a double-byte character as it is), zeros past the end: keys in that order compare as
// the texts' first eight letters do.
uint64_t PrefixKey(const char* text, const unsigned char* lower, const bool* lead) {
  const auto* p = reinterpret_cast<const unsigned char*>(text);
  uint64_t key = 0;
  bool ended = false, trail = false;
  for (int i = 0; i < 8; ++i) {
    const unsigned char c = ended ? 0 : p[i];
    ended = ended || c == 0;
    key = key << 8 | (ended ? 0u : (trail ? c : lower[c]));
    trail = !ended && !trail && lead[c];
  }
  return key;
}

// The text a text column orders by.
const Brov::String& ColumnText(const KELAssetInfo& info, int columnId) {
  switch (columnId) {
    case kColumnType: return info.categoryClass;
    case kColumnRegion: return info.region;
    case kColumnEra: return info.era;
    default: return info.name;
  }
}

struct CaseTables {
  const unsigned char* lower = platform::LowerTable();
  bool lead[256];
  CaseTables() {
    for (int c = 0; c < 256; ++c) lead[c] = platform::IsLeadByte(static_cast<unsigned char>(c));
  }
};

// Whether text a (with key ka) orders before text b, as the sort of a text column compares.
bool TextBefore(uint64_t ka, const char* a, uint64_t kb, const char* b) {
  if (ka != kb) return ka < kb;
  // Equal keys: the texts agree in their first eight letters, or are equal and shorter.
  return (ka & 0xFF) != 0 && platform::Stricmp(a, b) < 0;
}

}  // namespace

RowOrder::RowOrder(int columnId, bool ascending) : columnId_(columnId), ascending_(ascending), kind_(KindOf(columnId)) {}

RowOrder::RowOrder(const std::vector<CContentLabelItem*>& rows, int columnId, bool ascending)
    : RowOrder(columnId, ascending) {
  Take(rows.data(), rows.size());
}

RowOrder::Kind RowOrder::KindOf(int columnId) {
  switch (columnId) {
    case kColumnType:
    case kColumnName:
    case kColumnRegion:
    case kColumnEra: return Kind::Text;
    case kColumnAuthor: return Kind::Author;
    case kColumnKUID: return Kind::Kuid;
    case kColumnInstallTime:
    case kColumnModifyTime:
    case kColumnSize:
    case kColumnRating: return Kind::Number;
    default: return Kind::None;
  }
}

bool RowOrder::ColumnSorts(int columnId) { return KindOf(columnId) != Kind::None; }

bool RowOrder::InOrder(CContentLabelItem* const* rows, size_t count, int columnId, bool ascending) {
  if (KindOf(columnId) != Kind::Text) return false;
  const CaseTables tables;
  bool unnamedSeen = false;
  const char* previous = nullptr;
  uint64_t previousKey = 0;
  for (size_t i = 0; i < count; ++i) {
    const CContentLabelItem* item = rows[i];
    if (!item || !item->info.name.Text()[0]) {
      unnamedSeen = true;
      continue;
    }
    // Unnamed rows go after every named one.
    if (unnamedSeen) return false;
    const char* text = ColumnText(item->info, columnId).Text();
    const uint64_t key = PrefixKey(text, tables.lower, tables.lead);
    if (previous && (ascending ? TextBefore(key, text, previousKey, previous) : TextBefore(previousKey, previous, key, text)))
      return false;
    previous = text;
    previousKey = key;
  }
  return true;
}

void RowOrder::Take(CContentLabelItem* const* rows, size_t count) {
  const size_t first = rows_.size();
  rows_.resize(first + count);
  for (size_t i = 0; i < count; ++i) {
    CContentLabelItem* item = rows[i];
    Row& row = rows_[first + i];
    row.item = item;
    row.parent = item ? item->ParentItem : nullptr;
    row.number = 0;
    row.extra = 0;
    row.named = item && item->info.name.Text()[0];
    if (!row.named || kind_ == Kind::None) continue;
    const KELAssetInfo& info = item->info;
    switch (columnId_) {
      case kColumnType:
      case kColumnName:
      case kColumnRegion:
      case kColumnEra: row.text = ColumnText(info, columnId_); break;
      case kColumnAuthor:
        row.author = item->authorText;
        row.extra = static_cast<uint32_t>(info.authorId);
        break;
      case kColumnKUID:
        // Signed user id, then content id and version unsigned.
        row.number = static_cast<uint64_t>(static_cast<uint32_t>(item->kuid.userid) ^ 0x80000000u) << 32 |
                     static_cast<uint32_t>(item->kuid.contentid);
        row.extra = static_cast<uint32_t>(item->kuid.version);
        break;
      case kColumnInstallTime: row.number = info.firstSeen; break;
      case kColumnModifyTime: row.number = info.lastModified; break;
      case kColumnSize: row.number = static_cast<uint32_t>(info.size); break;
      case kColumnRating: row.number = info.rating; break;
      default: break;
    }
  }
}

// The author text a row shows once its author's profile name is known, as the row itself works
// it out; each author's name is asked for once.
void RowOrder::ResolveAuthors() {
  authorKeys_.assign(rows_.size(), std::string());
  AuthorNames& names = authorNames_;
  names.clear();
  for (size_t i = 0; i < rows_.size(); ++i) {
    Row& row = rows_[i];
    if (!row.named) continue;
    const int32_t authorId = static_cast<int32_t>(row.extra);
    if (!CContentLabelItem::IsBareAuthorId(row.author, authorId)) {
      authorKeys_[i] = std::move(row.author);
      continue;
    }
    auto found = names.find(authorId);
    if (found == names.end()) {
      Brov::PString name;
      const bool known = KELGetAuthorName(authorId, name) && name.Text() && name.Text()[0];
      found = names.emplace(authorId, std::make_pair(known, known ? std::string(name.Text()) : std::string())).first;
    }
    authorKeys_[i] = found->second.first ? found->second.second : std::move(row.author);
  }
}

void RowOrder::Work() {
  std::vector<Entry> named, unnamed;
  named.reserve(rows_.size());
  for (size_t i = 0; i < rows_.size(); ++i)
    (rows_[i].named ? named : unnamed).push_back(Entry{rows_[i].number, rows_[i].extra, static_cast<uint32_t>(i)});

  if (kind_ == Kind::Text || kind_ == Kind::Author) {
    if (kind_ == Kind::Author) ResolveAuthors();
    const CaseTables tables;
    for (Entry& e : named)
      e.key = PrefixKey(kind_ == Kind::Author ? authorKeys_[e.index].c_str() : rows_[e.index].text.Text(), tables.lower,
                        tables.lead);
  }
  const auto textOf = [this](const Entry& e) {
    return kind_ == Kind::Author ? authorKeys_[e.index].c_str() : rows_[e.index].text.Text();
  };
  const auto less = [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    switch (kind_) {
      case Kind::Text:
      case Kind::Author: return TextBefore(a.key, textOf(a), b.key, textOf(b));
      case Kind::Kuid: return a.extra < b.extra;
      default: return false;
    }
  };
  const auto descending = [&](const Entry& a, const Entry& b) { return less(b, a); };
  // Rows already in order (a search comes in name order) stay as they are: a stable sort would
  // not move them.
  if (kind_ != Kind::None) {
    if (ascending_) {
      if (!std::is_sorted(named.begin(), named.end(), less)) std::stable_sort(named.begin(), named.end(), less);
    } else if (!std::is_sorted(named.begin(), named.end(), descending)) {
      std::stable_sort(named.begin(), named.end(), descending);
    }
  }

  std::vector<uint32_t> order;
  order.reserve(rows_.size());
  for (const Entry& e : named) order.push_back(e.index);
  for (const Entry& e : unnamed) order.push_back(e.index);
  order = InTreeOrder(order);
  order_.clear();
  order_.reserve(rows_.size());
  for (uint32_t index : order) order_.push_back(rows_[index].item);
  // The keys go here, on the working thread.
  std::vector<Row>().swap(rows_);
  std::vector<std::string>().swap(authorKeys_);
  worked_ = true;
}

std::vector<uint32_t> RowOrder::InTreeOrder(const std::vector<uint32_t>& order) const {
  const size_t count = rows_.size();
  bool tree = false;
  for (const Row& row : rows_) tree = tree || row.parent;
  if (!tree) return order;
  // Each row's parent as an index among the rows (-1: a root). Row pointers are the program's
  // own, but the table is keyed all the same, as every table of the lists is.
  struct PointerHash {
    size_t operator()(const CContentLabelItem* p) const {
      return static_cast<size_t>(Brov::KeyedHash::Word(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(p))));
    }
  };
  std::unordered_map<const CContentLabelItem*, uint32_t, PointerHash> indexOf;
  indexOf.reserve(count);
  for (uint32_t i = 0; i < count; ++i) indexOf.emplace(rows_[i].item, i);
  std::vector<int64_t> parentOf(count, -1);
  tree = false;
  for (uint32_t i = 0; i < count; ++i) {
    if (!rows_[i].parent) continue;
    const auto found = indexOf.find(rows_[i].parent);
    if (found == indexOf.end() || found->second == i) continue;
    parentOf[i] = found->second;
    tree = true;
  }
  if (!tree) return order;
  // Each row's children in the worked-out order, all in one array.
  std::vector<uint32_t> first(count + 1, 0);
  for (uint32_t i : order)
    if (parentOf[i] >= 0) ++first[static_cast<size_t>(parentOf[i]) + 1];
  for (size_t i = 0; i < count; ++i) first[i + 1] += first[i];
  std::vector<uint32_t> children(first[count]);
  std::vector<uint32_t> filled(first.begin(), first.end() - 1);
  for (uint32_t i : order)
    if (parentOf[i] >= 0) children[filled[static_cast<size_t>(parentOf[i])]++] = i;
  // Depth first without recursion: a root, then its children each with the rows below it.
  std::vector<uint32_t> treeOrder;
  treeOrder.reserve(count);
  std::vector<char> placed(count, 0);
  std::vector<uint32_t> stack;
  const auto place = [&](uint32_t root) {
    stack.push_back(root);
    while (!stack.empty()) {
      const uint32_t at = stack.back();
      stack.pop_back();
      if (placed[at]) continue;
      placed[at] = 1;
      treeOrder.push_back(at);
      for (uint32_t c = first[at + 1]; c-- > first[at];) stack.push_back(children[c]);
    }
  };
  for (uint32_t i : order)
    if (parentOf[i] < 0) place(i);
  // Rows of a parent loop have no root: each keeps its place in the order, its rows below it.
  for (uint32_t i : order)
    if (!placed[i]) place(i);
  return treeOrder;
}

std::vector<CContentLabelItem*> RowOrder::TakeRows() {
  if (!worked_) {
    // Not worked out: the rows as taken.
    std::vector<CContentLabelItem*> rows;
    rows.reserve(rows_.size());
    for (const Row& row : rows_) rows.push_back(row.item);
    return rows;
  }
  return std::move(order_);
}

}  // namespace gantrel
