#include "search/AssetSearchIndex.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "text/TextCompare.h"

namespace {

bool IsCodeEnd(char c) { return c == 0 || c == ';' || c == '|'; }

// The case-free compare order of every byte. No byte orders as 0, so the zero bytes that end
// the folded names in their block are the only ones there.
struct FoldTable {
  unsigned char order[256];
  FoldTable() {
    for (int c = 0; c < 256; ++c) order[c] = TextNoCaseOrder(static_cast<unsigned char>(c));
  }
};

const FoldTable& Fold() {
  static const FoldTable table;
  return table;
}

void Fold(const char* text, std::string& out) {
  const unsigned char* order = Fold().order;
  for (const char* p = text; *p; ++p) out += static_cast<char>(order[static_cast<unsigned char>(*p)]);
}

}  // namespace

void AssetSearchIndex::Reset() {
  m_words.clear();
  m_authors.clear();
  m_names.clear();
  m_nameStart.clear();
  m_nameSlot.clear();
  m_nameEntry.clear();
  m_deadNames = 0;
}

void AssetSearchIndex::Codes(const char* list, std::vector<std::string_view>& codes) {
  // A few codes are compared in place; past that the codes met so far are also kept in a set,
  // since an asset's list may hold any number of them.
  constexpr size_t kComparedInPlace = 16;
  std::unordered_set<std::string_view, Brov::KeyedStdHash> met;
  codes.clear();
  const char* p = list ? list : "";
  for (;;) {
    const char* code = p;
    while (!IsCodeEnd(*p)) ++p;
    const std::string_view text(code, static_cast<size_t>(p - code));
    if (codes.size() < kComparedInPlace) {
      if (std::find(codes.begin(), codes.end(), text) == codes.end()) {
        codes.push_back(text);
        if (codes.size() == kComparedInPlace) met.insert(codes.begin(), codes.end());
      }
    } else if (met.insert(text).second) {
      codes.push_back(text);
    }
    if (*p != ';') return;
    ++p;
  }
}

void AssetSearchIndex::Insert(Postings& postings, uint32_t slot) {
  if (postings.empty() || postings.back() < slot) {
    postings.push_back(slot);
    return;
  }
  auto at = std::lower_bound(postings.begin(), postings.end(), slot);
  if (at == postings.end() || *at != slot) postings.insert(at, slot);
}

void AssetSearchIndex::Erase(Postings& postings, uint32_t slot) {
  auto at = std::lower_bound(postings.begin(), postings.end(), slot);
  if (at != postings.end() && *at == slot) postings.erase(at);
}

void AssetSearchIndex::Add(uint32_t slot, const char* searchWords, int32_t author, const char* displayName) {
  thread_local std::vector<std::string_view> codes;
  Codes(searchWords, codes);
  for (const std::string_view& code : codes) {
    auto found = m_words.find(code);
    if (found == m_words.end()) found = m_words.emplace(std::string(code), Postings()).first;
    Insert(found->second, slot);
  }
  Insert(m_authors[author], slot);
  AddName(slot, displayName);
}

void AssetSearchIndex::Remove(uint32_t slot, const char* searchWords, int32_t author) {
  thread_local std::vector<std::string_view> codes;
  Codes(searchWords, codes);
  for (const std::string_view& code : codes) {
    auto found = m_words.find(code);
    if (found == m_words.end()) continue;
    Erase(found->second, slot);
    if (found->second.empty()) m_words.erase(found);
  }
  auto found = m_authors.find(author);
  if (found != m_authors.end()) {
    Erase(found->second, slot);
    if (found->second.empty()) m_authors.erase(found);
  }
  DropName(slot);
}

void AssetSearchIndex::AddName(uint32_t slot, const char* displayName) {
  if (slot >= m_nameEntry.size()) m_nameEntry.resize(slot + 1, kNone);
  DropName(slot);
  m_nameEntry[slot] = static_cast<uint32_t>(m_nameStart.size());
  m_nameStart.push_back(static_cast<uint32_t>(m_names.size()));
  m_nameSlot.push_back(slot);
  Fold(displayName ? displayName : "", m_names);
  m_names += '\0';
}

void AssetSearchIndex::DropName(uint32_t slot) {
  if (slot >= m_nameEntry.size() || m_nameEntry[slot] == kNone) return;
  m_nameSlot[m_nameEntry[slot]] = kNone;
  m_nameEntry[slot] = kNone;
  // Once most of the block is dead names, it is laid out again.
  if (++m_deadNames > 4096 && m_deadNames * 2 > m_nameSlot.size()) CloseUpNames();
}

void AssetSearchIndex::CloseUpNames() {
  std::string names;
  std::vector<uint32_t> starts, slots;
  names.reserve(m_names.size() / 2);
  for (size_t entry = 0; entry < m_nameSlot.size(); ++entry) {
    const uint32_t slot = m_nameSlot[entry];
    if (slot == kNone) continue;
    const char* name = m_names.data() + m_nameStart[entry];
    m_nameEntry[slot] = static_cast<uint32_t>(starts.size());
    starts.push_back(static_cast<uint32_t>(names.size()));
    slots.push_back(slot);
    names.append(name, std::strlen(name) + 1);
  }
  m_names.swap(names);
  m_nameStart.swap(starts);
  m_nameSlot.swap(slots);
  m_deadNames = 0;
}

void AssetSearchIndex::And(Bits& a, const Bits& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) a[i] &= b[i];
  for (size_t i = n; i < a.size(); ++i) a[i] = 0;
}

size_t AssetSearchIndex::LargestBucket() const {
  size_t largest = 0;
  for (size_t b = 0; b < m_words.bucket_count(); ++b) largest = std::max(largest, m_words.bucket_size(b));
  for (size_t b = 0; b < m_authors.bucket_count(); ++b) largest = std::max(largest, m_authors.bucket_size(b));
  return largest;
}

void AssetSearchIndex::SetBits(const Postings* postings, Bits& out) const {
  out = None();
  if (!postings) return;
  for (uint32_t slot : *postings)
    if (slot / 64 < out.size()) out[slot / 64] |= uint64_t{1} << (slot % 64);
}

void AssetSearchIndex::MatchKeywords(const char* expression, Bits& out) const {
  // The walk of KELCategoryListMatches, each term's answer a set of slots: a term holds for the
  // slots whose list has its code (or has it not, when negated), an alternative for the slots
  // all its terms hold for, the expression for those of any alternative evaluated.
  out = None();
  Bits alternative, term;
  const char* p = expression ? expression : "";
  for (;;) {
    alternative = All();
    for (;;) {
      while (*p == ';') ++p;
      if (*p == 0 || *p == '|') break;
      const char* t = p;
      bool negate = false;
      while (*t == '-') {
        negate = !negate;
        ++t;
      }
      if (*t == 0 || *t == '|') {
        // A term without a code answers its negation for every list.
        term = negate ? All() : None();
      } else {
        const char* end = t;
        while (!IsCodeEnd(*end)) ++end;
        auto found = m_words.find(std::string_view(t, static_cast<size_t>(end - t)));
        SetBits(found == m_words.end() ? nullptr : &found->second, term);
        if (negate)
          for (uint64_t& word : term) word = ~word;
      }
      And(alternative, term);
      while (!IsCodeEnd(*p)) ++p;
    }
    for (size_t i = 0; i < out.size(); ++i) out[i] |= alternative[i];
    while (*p && *p != '|') ++p;
    if (*p == '|') ++p;
    if (*p == 0) return;
  }
}

void AssetSearchIndex::MatchAuthor(int32_t author, Bits& out) const {
  auto found = m_authors.find(author);
  SetBits(found == m_authors.end() ? nullptr : &found->second, out);
}

void AssetSearchIndex::MatchNameContaining(const char* text, Bits& out) const {
  out = None();
  std::string pattern;
  Fold(text ? text : "", pattern);
  if (pattern.empty() || m_names.empty()) return;
  const char* base = m_names.data();
  const char* end = base + m_names.size();
  const char* from = base;
  while (from < end) {
    const void* hit = memmem(from, static_cast<size_t>(end - from), pattern.data(), pattern.size());
    if (!hit) return;
    const auto at = static_cast<uint32_t>(static_cast<const char*>(hit) - base);
    // The entry holding the match: names hold no zero byte, so a match never spans two.
    const size_t entry = static_cast<size_t>(std::upper_bound(m_nameStart.begin(), m_nameStart.end(), at) -
                                             m_nameStart.begin()) - 1;
    const uint32_t slot = m_nameSlot[entry];
    if (slot != kNone && slot / 64 < out.size()) out[slot / 64] |= uint64_t{1} << (slot % 64);
    from = static_cast<const char*>(hit) + std::strlen(static_cast<const char*>(hit)) + 1;
  }
}
