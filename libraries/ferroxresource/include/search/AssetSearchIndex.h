#pragma once
// AssetSearchIndex: what the asset search looks up instead of reading every record. For each
// record, known by its slot in the asset index: the codes of its search-word list, its author's
// user id, and its display name folded to the case-free compare order, the names laid end to end
// in one block that a text search scans at memory speed. The asset index builds it on the first
// search that asks and keeps it in step from then on (records filed and taken out, texts changed).
// Answers are sets of slots, one bit a slot.
//
// Words and authors come from the records, which anyone may publish: both tables are hashed by
// the keyed hash, so that no set of records can choose words or user ids that share one bucket.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "brov/base/KeyedHash.h"

class AssetSearchIndex {
 public:
  using Bits = std::vector<uint64_t>;

  // Forgets everything; slots up to capacity are expected.
  void Reset();
  // Files a record at its slot (none there yet): its search words, author and display name.
  void Add(uint32_t slot, const char* searchWords, int32_t author, const char* displayName);
  // Takes the slot out; searchWords and author are what Add was given.
  void Remove(uint32_t slot, const char* searchWords, int32_t author);
  // The slots past the highest one filed.
  uint32_t SlotLimit() const { return static_cast<uint32_t>(m_nameEntry.size()); }

  // Slots whose search-word list matches a code expression, exactly as KELCategoryListMatches
  // answers for the list: '|' between alternatives, ';' between terms, '-' negating a term.
  // Bits of slots that hold no record may be set; the caller walks live slots only.
  void MatchKeywords(const char* expression, Bits& out) const;
  // Slots of the author.
  void MatchAuthor(int32_t author, Bits& out) const;
  // Slots whose display name contains the text, letters compared without regard to case (the
  // text is not empty).
  void MatchNameContaining(const char* text, Bits& out) const;

  // An empty set, and the set of every slot, sized for the slots filed.
  Bits None() const { return Bits((SlotLimit() + 63) / 64, 0); }
  Bits All() const { return Bits((SlotLimit() + 63) / 64, ~uint64_t{0}); }
  static bool Test(const Bits& bits, uint32_t slot) {
    return slot / 64 < bits.size() && (bits[slot / 64] >> (slot % 64) & 1) != 0;
  }
  // a &= b.
  static void And(Bits& a, const Bits& b);

  // The most words, or the most authors, that share one bucket of their table: how far any
  // look-up may have to go.
  size_t LargestBucket() const;

 private:
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  using Postings = std::vector<uint32_t>;  // ascending slots

  // The codes of a list, each once, up to its first '|' (empty codes included).
  static void Codes(const char* list, std::vector<std::string_view>& codes);
  static void Insert(Postings& postings, uint32_t slot);
  static void Erase(Postings& postings, uint32_t slot);
  void SetBits(const Postings* postings, Bits& out) const;
  void AddName(uint32_t slot, const char* displayName);
  void DropName(uint32_t slot);
  void CloseUpNames();

  std::unordered_map<std::string, Postings, Brov::KeyedStdHash, std::equal_to<>> m_words;
  std::unordered_map<int32_t, Postings, Brov::KeyedStdHash> m_authors;
  // Folded names, each followed by a zero byte; entries in block order with their start and slot
  // (kNone once the slot dropped it), and each slot's entry.
  std::string m_names;
  std::vector<uint32_t> m_nameStart;
  std::vector<uint32_t> m_nameSlot;
  std::vector<uint32_t> m_nameEntry;
  uint32_t m_deadNames = 0;
};
