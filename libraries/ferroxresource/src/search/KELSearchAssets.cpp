#include <vector>

#include "archives/KELArchiveState.h"
#include "database/KELDatabase.h"
#include "index/AssetIndex.h"
#include "search/KELAssetInfo.h"
#include "search/KELCategoryList.h"
#include "search/KELSearchCriteria.h"
#include "search/KELVocabulary.h"
#include "text/TextCompare.h"
#include "values/KUIDHashTable.h"

namespace {

bool HasText(const Brov::String& text) { return text.Text()[0] != 0; }

// A tri-state test of a property that is worked out (and cached) only when tested.
template <class Property>
bool TriState(int32_t mode, Property property) {
  if (mode != 0 && mode != 1) return true;
  return KELTriStateMatches(mode, property());
}

// Whether any test outside the search index is asked for: only then is each record read.
bool AsksRecordTests(const KELSearchCriteria& c, const Brov::String& region) {
  for (int32_t mode : {c.installed, c.originalOrLocal, c.locallyModified, c.openForEdit, c.archived, c.enabled,
                       c.named, c.currentVersion, c.obsolete, c.missingDependencies, c.faulty, c.reskin, c.builtIn,
                       c.listed, c.userFlag})
    if (mode == 0 || mode == 1) return true;
  return HasText(c.categoryExpression) || c.installedFrom || c.installedTo || c.modifiedFrom || c.modifiedTo ||
         c.ratingMin <= c.ratingMax || HasText(c.eraExpression) || HasText(region) || c.kuidList.Count() ||
         !c.mapKuid.IsNull() || c.nameMode == 0;
}

// The criteria's KUIDs in a keyed table, made once per search, so that each record tested costs
// one look-up and not a walk along a list that may name any number of assets.
class AskedKUIDs {
 public:
  explicit AskedKUIDs(const KUIDList& list) {
    if (list.Count()) m_table.Reserve(list.Count());
    for (auto it = list.Begin(); it != list.End(); ++it) {
      if (it->IsNull())
        m_holdsNull = true;
      else
        m_table.Insert(*it);
    }
  }
  bool Holds(const KUID& kuid) const { return kuid.IsNull() ? m_holdsNull : m_table.Contains(kuid); }

 private:
  KUIDHashTable m_table;  // never holds the null KUID, which the flag stands for
  bool m_holdsNull = false;
};

// The record's tests; those the search index answered (author, keywords, a contained name) are
// left out.
bool Passes(const KELSearchCriteria& c, const AskedKUIDs& kuids, const Brov::String& region, AssetIndex& index,
            AssetIndexRec& r) {
  const bool original = HasText(r.originalPath);
  const bool local = HasText(r.localPath);
  const bool editing = HasText(r.editingPath);
  const uint8_t f0 = r.flags0.Get();
  const uint8_t f1 = r.flags1.Get();
  if (!KELTriStateMatches(c.installed, original || editing || local)) return false;
  if (!KELTriStateMatches(c.originalOrLocal, original || local)) return false;
  if (HasText(c.categoryExpression) && !KELCategoryListMatches(r.categoryClass, c.categoryExpression)) return false;
  if (!KELTriStateMatches(c.locallyModified, local)) return false;
  if (!KELTriStateMatches(c.openForEdit, editing)) return false;
  if (!TriState(c.archived, [&] { return KELRefreshArchiveState(index, r); })) return false;
  if (!KELTriStateMatches(c.enabled, f0 & AssetIndexRec::ENABLED)) return false;
  if (!KELTimeRange{c.installedFrom, c.installedTo}.Contains(r.firstSeen)) return false;
  if (!KELTimeRange{c.modifiedFrom, c.modifiedTo}.Contains(r.lastModified)) return false;
  if (!KELIntRange{c.ratingMin, c.ratingMax}.Contains(r.rating)) return false;
  if (!KELTriStateMatches(c.named, HasText(r.GetDisplayName()))) return false;
  if (HasText(c.eraExpression) && !KELCategoryListMatches(r.era, c.eraExpression)) return false;
  if (HasText(region) && !KELCategoryListMatches(r.region, region)) return false;
  if (c.kuidList.Count() && !kuids.Holds(r.kuid)) return false;
  if (!TriState(c.currentVersion, [&] { return r.IsCurrentVersion(); })) return false;
  if (!TriState(c.obsolete, [&] { return index.IsObsolete(&r); })) return false;
  if (c.nameMode == 0 && CompareTextNoCase(r.GetDisplayName().Text(), c.nameText.Text()) != 0) return false;
  if (!TriState(c.missingDependencies, [&] { return index.HasMissingDependencies(&r); })) return false;
  if (!KELTriStateMatches(c.faulty, f1 & AssetIndexRec::FAULTY)) return false;
  if (!KELTriStateMatches(c.reskin, f0 & AssetIndexRec::RESKIN)) return false;
  if (!KELTriStateMatches(c.builtIn, f1 & AssetIndexRec::BUILT_IN)) return false;
  if (!KELTriStateMatches(c.listed, r.flags2.Test(AssetIndexRec::PERMIT_LISTING))) return false;
  if (!KELTriStateMatches(c.userFlag, f0 & AssetIndexRec::USER_FLAG)) return false;
  if (!c.mapKuid.IsNull() && !(r.mapKUID == c.mapKuid)) return false;
  return true;
}

}  // namespace

void KELSearchAssets(const KELSearchCriteria* criteria, KUIDList* found, const std::atomic<bool>* stop) {
  if (!criteria || !found) return;
  // Looked at once every 4096 steps of a walk: nothing a step costs, and a stop is seen soon.
  auto stopped = [stop](size_t step) {
    return stop && (step & 4095) == 0 && stop->load(std::memory_order_relaxed);
  };
  const KELSearchCriteria& c = *criteria;
  KELDatabaseLock lock;
  // A region text that is no code is taken as a region's name; a name no region has drops the test.
  Brov::String region = c.regionText;
  if (HasText(region) && !KELIsValidRegionCode(region)) region = KELGetRegionCode(region);
  AssetIndex& index = KELGetAssetIndex();
  const uint32_t count = index.GetSortedCount();
  // The author, keywords and a contained name come from the search index as sets of slots.
  const bool byAuthor = c.authorId != 0;
  const bool byKeywords = HasText(c.keywordExpression);
  const bool byName = c.nameMode == 1 && HasText(c.nameText);
  AssetSearchIndex::Bits slots;
  if (byAuthor || byKeywords || byName) {
    const AssetSearchIndex& words = index.GetSearchIndex();
    slots = words.All();
    AssetSearchIndex::Bits part;
    if (byAuthor) {
      words.MatchAuthor(c.authorId, part);
      AssetSearchIndex::And(slots, part);
    }
    if (byKeywords) {
      words.MatchKeywords(c.keywordExpression.Text(), part);
      AssetSearchIndex::And(slots, part);
    }
    if (byName) {
      words.MatchNameContaining(c.nameText.Text(), part);
      AssetSearchIndex::And(slots, part);
    }
  }
  const bool filtered = byAuthor || byKeywords || byName;
  const bool recordTests = AsksRecordTests(c, region);
  const AskedKUIDs kuids(c.kuidList);
  if (filtered) {
    uint64_t hits = 0;
    for (uint64_t word : slots) hits += static_cast<uint64_t>(__builtin_popcountll(word));
    // Few hits are put in order by themselves rather than picked out of the whole sorted walk.
    if (hits * 16 < count) {
      std::vector<uint32_t> picked;
      picked.reserve(hits);
      for (size_t w = 0; w < slots.size(); ++w)
        for (uint64_t word = slots[w]; word; word &= word - 1)
          picked.push_back(static_cast<uint32_t>(w * 64 + static_cast<unsigned>(__builtin_ctzll(word))));
      index.SortSlots(picked);
      for (size_t k = 0; k < picked.size(); ++k) {
        if (stopped(k)) return;
        if (k + 16 < picked.size()) __builtin_prefetch(&index.GetSlotKUID(picked[k + 16]));
        const KUID& kuid = index.GetSlotKUID(picked[k]);
        if (recordTests) {
          AssetIndexRec* record = index.GetSlotRecord(picked[k]);
          if (!record || !Passes(c, kuids, region, index, *record)) continue;
        }
        found->Add(kuid);
      }
      return;
    }
  }
  if (!recordTests) {
    // Nothing to read in the records: the sorted slots that pass, then their KUIDs, asked for a
    // little ahead since the slots lie in no order.
    constexpr size_t kAhead = 16;
    if (!filtered) {
      for (uint32_t i = 0; i < count; ++i) {
        if (stopped(i)) return;
        if (i + kAhead < count) __builtin_prefetch(&index.GetSlotKUID(index.GetSortedSlot(i + kAhead)));
        found->Add(index.GetSlotKUID(index.GetSortedSlot(i)));
      }
      return;
    }
    std::vector<uint32_t> passed;
    for (uint32_t i = 0; i < count; ++i) {
      if (stopped(i)) return;
      const uint32_t slot = index.GetSortedSlot(i);
      if (AssetSearchIndex::Test(slots, slot)) passed.push_back(slot);
    }
    for (size_t k = 0; k < passed.size(); ++k) {
      if (stopped(k)) return;
      if (k + kAhead < passed.size()) __builtin_prefetch(&index.GetSlotKUID(passed[k + kAhead]));
      found->Add(index.GetSlotKUID(passed[k]));
    }
    return;
  }
  // The sorted records lie scattered in memory: the walk asks for records, and then for the
  // texts the first tests read, a little ahead of the record it tests.
  constexpr uint32_t kRecordsAhead = 16;
  constexpr uint32_t kTextsAhead = 8;
  for (uint32_t i = 0; i < count; ++i) {
    if (stopped(i)) return;
    if (filtered && !AssetSearchIndex::Test(slots, index.GetSortedSlot(i))) continue;
    if (!filtered) {
      if (AssetIndexRec* ahead = index.GetSorted(i + kRecordsAhead)) __builtin_prefetch(ahead);
      if (const AssetIndexRec* near = index.GetSorted(i + kTextsAhead)) {
        __builtin_prefetch(near->originalPath.Text());
        __builtin_prefetch(near->localPath.Text());
        __builtin_prefetch(near->categoryClass.Text());
        __builtin_prefetch(near->userName.Text());
      }
    }
    AssetIndexRec* record = index.GetSorted(i);
    if (record && Passes(c, kuids, region, index, *record)) found->Add(record->kuid);
  }
}
