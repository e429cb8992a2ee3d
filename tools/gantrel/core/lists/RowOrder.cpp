#include "RowOrder.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "AssetColumns.h"
#include "CContentLabelItem.h"
#include "search/KELAuthorNames.h"

namespace gantrel {

namespace {

// One row as the sort moves it: its key, a second key (the KUID's version), its place.
struct Entry {
  uint64_t key;
  uint32_t extra;
  uint32_t index;
};

// The locale a text column's collation follows: the user's collation as the environment sets it
// (LC_ALL, then LC_COLLATE, then LANG, the first that is set and not empty), whatever language
// the interface speaks (LC_MESSAGES, which is ICU's own default). A POSIX locale name
// ("sv_SE.UTF-8", "de_DE@euro") names ICU's locale without its code set and modifier; none, or
// "C" or "POSIX", is the root collation.
icu::Locale CollationLocale() {
  const char* name = nullptr;
  for (const char* variable : {"LC_ALL", "LC_COLLATE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value && value[0]) {
      name = value;
      break;
    }
  }
  if (!name) return icu::Locale::getRoot();
  std::string language(name);
  language = language.substr(0, language.find_first_of(".@"));
  if (language.empty() || language == "C" || language == "POSIX") return icu::Locale::getRoot();
  icu::Locale locale(language.c_str());
  if (locale.isBogus() || !locale.getLanguage()[0]) return icu::Locale::getRoot();
  return locale;
}

// The collator text columns order by: the user's collation (CollationLocale), the root collation
// where ICU has none for it. Without case (secondary strength: a letter's accents count, its case
// does not), and canonically equivalent texts alike (normalisation on: "é" precomposed and "e"
// with a combining accent are one letter). One is made for each locale asked for and kept for the
// process's life; its const operations (sort keys, comparisons) may run on any thread at once.
// Null when ICU has no collation data at all (texts then compare as their bytes).
const icu::Collator* TextCollator() {
  const icu::Locale locale = CollationLocale();
  static std::mutex lock;
  // Never destroyed: an order worked out on a sorting thread may still use its collator while
  // the process ends.
  static auto* const made = new std::map<std::string, const icu::Collator*>();
  std::lock_guard<std::mutex> guard(lock);
  const auto found = made->find(locale.getName());
  if (found != made->end()) return found->second;
  UErrorCode error = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, error));
  if (U_FAILURE(error) || !collator) {
    error = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), error));
  }
  if (U_SUCCESS(error) && collator) {
    collator->setStrength(icu::Collator::SECONDARY);
    collator->setAttribute(UCOL_NORMALIZATION_MODE, UCOL_ON, error);
  }
  const icu::Collator* kept = U_SUCCESS(error) && collator ? collator.release() : nullptr;
  made->emplace(locale.getName(), kept);
  return kept;
}

// Collation keys of texts: comparing two keys' bytes (as C strings: a key ends at its only zero
// byte) orders their texts as the collator does. Made once a text, in a few parts on threads of
// their own for a long list (each key costs about a microsecond; the texts are only read), each
// part's keys one after another in one buffer: a key takes a few bytes a letter, so the keys of
// a list stay in proportion to its names.
class SortKeys {
 public:
  SortKeys(const std::vector<const char*>& texts, const icu::Collator* collator) : keys_(texts.size()) {
    constexpr size_t kTextsPerPart = 16384;
    constexpr size_t kMostParts = 4;
    const size_t cores = std::max<size_t>(1, std::thread::hardware_concurrency());
    const size_t count = std::min({kMostParts, cores, texts.size() / kTextsPerPart + 1});
    parts_.resize(count);
    std::vector<std::thread> threads;
    for (size_t p = 0; p < count; ++p) {
      Part& part = parts_[p];
      part.first = texts.size() * p / count;
      part.count = texts.size() * (p + 1) / count - part.first;
      const auto make = [&part, &texts, collator] { MakePart(collator, texts.data() + part.first, part); };
      if (p + 1 == count) {
        make();  // the last part on this thread
        continue;
      }
      try {
        threads.emplace_back(make);
      } catch (const std::system_error&) {
        make();  // no thread to be had: here
      }
    }
    for (std::thread& thread : threads) thread.join();
    for (const Part& part : parts_)
      for (size_t i = 0; i < part.count; ++i) keys_[part.first + i] = part.bytes.data() + part.at[i];
  }
  // The key of the text at `index`.
  const char* Key(size_t index) const { return keys_[index]; }
  // Its first eight bytes (zeros past its end) as a number whose order is theirs.
  uint64_t Prefix(size_t index) const {
    const auto* key = reinterpret_cast<const unsigned char*>(keys_[index]);
    uint64_t prefix = 0;
    bool ended = false;
    for (int i = 0; i < 8; ++i) {
      ended = ended || key[i] == 0;
      prefix = prefix << 8 | (ended ? 0u : key[i]);
    }
    return prefix;
  }

 private:
  struct Part {
    size_t first = 0;
    size_t count = 0;
    std::string bytes;
    std::vector<size_t> at;
  };

  // The keys of a part's texts (UTF-8; a byte that is not UTF-8 reads as U+FFFD, as the
  // collator's own comparison of UTF-8 reads it); without a collator, the texts themselves.
  static void MakePart(const icu::Collator* collator, const char* const* texts, Part& part) {
    part.at.reserve(part.count);
    part.bytes.reserve(part.count * 24);
    std::vector<UChar> utf16;
    std::vector<uint8_t> key(256);
    for (size_t i = 0; i < part.count; ++i) {
      const char* text = texts[i];
      const size_t length = std::strlen(text);
      part.at.push_back(part.bytes.size());
      if (!collator) {
        part.bytes.append(text, length + 1);
        continue;
      }
      UErrorCode error = U_ZERO_ERROR;
      int32_t units = 0;
      if (length > static_cast<size_t>(INT32_MAX / 2)) {
        error = U_BUFFER_OVERFLOW_ERROR;
      } else {
        if (utf16.size() < length + 1) utf16.resize(length + 1);  // never more units than bytes
        u_strFromUTF8WithSub(utf16.data(), static_cast<int32_t>(utf16.size()), &units, text,
                             static_cast<int32_t>(length), 0xFFFD, nullptr, &error);
      }
      if (U_FAILURE(error)) units = 0;
      int32_t made = collator->getSortKey(utf16.data(), units, key.data(), static_cast<int32_t>(key.size()));
      if (made > static_cast<int32_t>(key.size())) {
        key.resize(static_cast<size_t>(made));
        made = collator->getSortKey(utf16.data(), units, key.data(), static_cast<int32_t>(key.size()));
      }
      if (made <= 0 || made > static_cast<int32_t>(key.size())) {
        part.bytes.push_back(0);  // no key: before every text
        continue;
      }
      part.bytes.append(reinterpret_cast<const char*>(key.data()), static_cast<size_t>(made) - 1);
      part.bytes.push_back(0);
    }
  }

  std::vector<Part> parts_;
  std::vector<const char*> keys_;
};

// Whether text a orders before text b, as a text column's sort compares them.
bool TextBefore(const icu::Collator* collator, const char* a, const char* b) {
  if (collator) {
    UErrorCode error = U_ZERO_ERROR;
    return collator->compareUTF8(icu::StringPiece(a), icu::StringPiece(b), error) == UCOL_LESS;
  }
  return std::strcmp(a, b) < 0;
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

}  // namespace

RowOrder::RowOrder(int columnId, bool ascending)
    : columnId_(columnId), ascending_(ascending), kind_(KindOf(columnId)), collator_(TextCollator()) {}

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
  const icu::Collator* collator = TextCollator();
  bool unnamedSeen = false;
  const char* previous = nullptr;
  for (size_t i = 0; i < count; ++i) {
    const CContentLabelItem* item = rows[i];
    if (!item || !item->info.name.Text()[0]) {
      unnamedSeen = true;
      continue;
    }
    // Unnamed rows go after every named one.
    if (unnamedSeen) return false;
    const char* text = ColumnText(item->info, columnId).Text();
    if (previous && (ascending ? TextBefore(collator, text, previous) : TextBefore(collator, previous, text)))
      return false;
    previous = text;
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
    row.kuid = item ? item->kuid : KUID();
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

  // Texts are ordered by their collation keys, made once a row here (never once a comparison):
  // an entry's key is its first eight bytes, and `extra` its place among the keys.
  const bool text = kind_ == Kind::Text || kind_ == Kind::Author;
  if (kind_ == Kind::Author) ResolveAuthors();
  std::vector<const char*> texts;
  if (text) {
    texts.reserve(named.size());
    for (const Entry& e : named)
      texts.push_back(kind_ == Kind::Author ? authorKeys_[e.index].c_str() : rows_[e.index].text.Text());
  }
  const SortKeys keys(texts, collator_);
  for (size_t i = 0; i < texts.size(); ++i) {
    named[i].extra = static_cast<uint32_t>(i);
    named[i].key = keys.Prefix(i);
  }
  const auto less = [&](const Entry& a, const Entry& b) {
    if (a.key != b.key) return a.key < b.key;
    switch (kind_) {
      case Kind::Text:
      case Kind::Author:
        // Equal first eight bytes: the keys ended there (equal texts) or go on.
        return (a.key & 0xFF) != 0 && std::strcmp(keys.Key(a.extra) + 8, keys.Key(b.extra) + 8) < 0;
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
  ordered_.clear();
  ordered_.reserve(rows_.size());
  for (uint32_t index : order) {
    const Row& row = rows_[index];
    order_.push_back(row.item);
    ordered_.push_back(RowLookup::RowCopy{row.item, row.parent, row.kuid});
  }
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

void RowOrder::ReadLookup(RowLookup& lookup) const { lookup.ReadCopies(ordered_); }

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
