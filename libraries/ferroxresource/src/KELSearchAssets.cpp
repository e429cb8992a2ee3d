/*
 * Collects the KUIDs of the index records that meet a set of search criteria, in the index's
 * sorted order. KELSearchAssets takes the database lock for the whole walk, settles the region
 * text once and hands each record to Passes, which gives up at the first test that fails.
 * Properties that cost work to find out are passed as callables, so they are computed only for
 * records that got that far and only when the criterion asks for them.
 */
#include "AssetIndex.h"
#include "KELArchiveState.h"
#include "KELAssetInfo.h"
#include "KELCategoryList.h"
#include "KELDatabase.h"
#include "KELSearchCriteria.h"
#include "KELVocabulary.h"
#include "TextCompare.h"

namespace {

bool HasText(const Brov::String& text) { return text.Text()[0] != 0; }

// The kernel library's case folding as a table of its own, so the name test folds inline.
struct FoldTable {
  unsigned char order[256];
  FoldTable() {
    for (int c = 0; c < 256; ++c) order[c] = TextNoCaseOrder(static_cast<unsigned char>(c));
  }
};

const FoldTable& Fold() {
  // Built on the first call and shared from then on; the language makes this initialisation happen
  // once even with several threads.
  static const FoldTable table;
  return table;
}

// Whether pattern occurs in text, letters compared without regard to case; in place.
bool ContainsNoCase(const char* text, const char* pattern) {
  if (!text) return false;
  const unsigned char* order = Fold().order;
  // The pattern must not be empty, because the comparison below starts at its second character.
  // NameMatches tests for that before calling.
  const unsigned char first = order[static_cast<unsigned char>(*pattern)];
  for (; *text; ++text) {
    if (order[static_cast<unsigned char>(*text)] != first) continue;
    const char* t = text + 1;
    const char* p = pattern + 1;
    while (*p && *t && order[static_cast<unsigned char>(*t)] == order[static_cast<unsigned char>(*p)]) {
      ++t;
      ++p;
    }
    // The pattern's end is tested before the text's, so a match that finishes with the text's last
    // letter counts.
    if (!*p) return true;
    // The text ran out inside the pattern, and a later start would have even fewer letters left.
    // Searching "abc" in "xab" stops here at the "a".
    if (!*t) return false;
  }
  return false;
}

bool NameMatches(const KELSearchCriteria& c, const AssetIndexRec& r) {
  // Mode 0 compares the whole name, so an empty search text finds only assets without a display
  // name, while in mode 1 an empty text lets every record through. Other modes do not look at the
  // name.
  if (c.nameMode == 0) return CompareTextNoCase(r.GetDisplayName().Text(), c.nameText.Text()) == 0;
  if (c.nameMode == 1) return !HasText(c.nameText) || ContainsNoCase(r.GetDisplayName().Text(), c.nameText.Text());
  return true;
}

// A tri-state test of a property that is worked out (and cached) only when tested.
template <class Property>
bool TriState(int32_t mode, Property property) {
  if (mode != 0 && mode != 1) return true;
  return KELTriStateMatches(mode, property());
}

// The tests are joined by "and": a record must get past each of them. Criteria left empty, null or
// zero, such as the expressions, the KUID list, the map and the author, set no condition.
bool Passes(const KELSearchCriteria& c, const Brov::String& region, AssetIndex& index, AssetIndexRec& r) {
  const bool original = HasText(r.originalPath);
  const bool local = HasText(r.localPath);
  const bool editing = HasText(r.editingPath);
  const uint8_t f0 = r.flags0.Get();
  const uint8_t f1 = r.flags1.Get();
  if (!KELTriStateMatches(c.installed, original || editing || local)) return false;
  // Unlike the test before it, this one leaves out the editing path: an asset that has only an
  // editing path counts as installed but not as original or local.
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
  // Uses the region settled by the caller, not the criteria's own text, which may still be a name.
  if (HasText(region) && !KELCategoryListMatches(r.region, region)) return false;
  // An empty list means no restriction, not an empty result.
  if (c.kuidList.Count() && c.kuidList.Find(r.kuid) == c.kuidList.End()) return false;
  if (!TriState(c.currentVersion, [&] { return r.IsCurrentVersion(); })) return false;
  if (!TriState(c.obsolete, [&] { return index.IsObsolete(&r); })) return false;
  if (!NameMatches(c, r)) return false;
  // Since 0 stands for any author, assets whose user id is 0 cannot be singled out here.
  if (c.authorId != 0 && r.kuid.userid != c.authorId) return false;
  if (!TriState(c.missingDependencies, [&] { return index.HasMissingDependencies(&r); })) return false;
  if (!KELTriStateMatches(c.faulty, f1 & AssetIndexRec::FAULTY)) return false;
  if (!KELTriStateMatches(c.reskin, f0 & AssetIndexRec::RESKIN)) return false;
  if (!KELTriStateMatches(c.builtIn, f1 & AssetIndexRec::BUILT_IN)) return false;
  if (!KELTriStateMatches(c.listed, r.flags2.Test(AssetIndexRec::PERMIT_LISTING))) return false;
  if (!KELTriStateMatches(c.userFlag, f0 & AssetIndexRec::USER_FLAG)) return false;
  if (!c.mapKuid.IsNull() && !(r.mapKUID == c.mapKuid)) return false;
  if (HasText(c.keywordExpression) && !KELCategoryListMatches(r.searchWords, c.keywordExpression)) return false;
  return true;
}

}  // namespace

void KELSearchAssets(const KELSearchCriteria* criteria, KUIDList* found) {
  if (!criteria || !found) return;
  // Held until the function returns, as the loop works with pointers to the index's own records.
  KELDatabaseLock lock;
  // A region text that is no code is taken as a region's name; a name no region has drops the test.
  Brov::String region = criteria->regionText;
  if (HasText(region) && !KELIsValidRegionCode(region)) region = KELGetRegionCode(region);
  AssetIndex& index = KELGetAssetIndex();
  const uint32_t count = index.GetSortedCount();
  // The sorted records lie scattered in memory: the walk asks for records, and then for the
  // texts the first tests read, a little ahead of the record it tests.
  constexpr uint32_t kRecordsAhead = 16;
  // Smaller than kRecordsAhead because a text's address is read from the record, which should have
  // arrived by then: record 40 is requested at step 24 and its texts at step 32.
  constexpr uint32_t kTextsAhead = 8;
  for (uint32_t i = 0; i < count; ++i) {
    // In the last steps i + kRecordsAhead goes past count, so the walk relies on GetSorted giving
    // null there.
    if (AssetIndexRec* ahead = index.GetSorted(i + kRecordsAhead)) __builtin_prefetch(ahead);
    if (const AssetIndexRec* near = index.GetSorted(i + kTextsAhead)) {
      __builtin_prefetch(near->originalPath.Text());
      __builtin_prefetch(near->localPath.Text());
      __builtin_prefetch(near->categoryClass.Text());
      __builtin_prefetch(near->userName.Text());
    }
    AssetIndexRec* record = index.GetSorted(i);
    // Matches are added behind whatever the caller's list already held; the list is not emptied
    // first.
    if (record && Passes(*criteria, region, index, *record)) found->Add(record->kuid);
  }
}
