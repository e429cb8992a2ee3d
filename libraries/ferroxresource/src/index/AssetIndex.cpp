/*
 * Keeps asset records in step across a hash by KUID, an array sorted by display name, numbered
 * slots with an order value each, and a text search index that is built on first request. Adding a
 * record only appends it and marks its slot; SortIndex later moves the marked records to their
 * places. When a record's configuration is reread, its obsoletion entries and dependencies are
 * replaced and the cached checks of its dependants are cleared. Touch marks the index as changed
 * and, on turning that mark on, moves the saved index file out of the way.
 */
#include "index/AssetIndex.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "brov/base/Alloc.h"
#include "brov/base/files/File.h"
#include "brov/base/files/FilePath.h"
#include "brov/base/Time.h"
#include "files/RootPath.h"
#include "log/FerroxLog.h"
#include "platform/FileSystem.h"
#include "search/KELAssetDependencies.h"
#include "search/KELDependencyTable.h"
#include "text/TextCompare.h"
#include "values/KUIDSetContainer.h"
#include "values/VersionData.h"

KELAssetConfigReader::~KELAssetConfigReader() = default;
KELKUIDSource::~KELKUIDSource() = default;

namespace {

std::mutex gClearHooksLock;
// The list is built on first use, so a hook can be added during static initialisation. Callers
// hold gClearHooksLock.
std::vector<AssetIndex::ClearHook>& ClearHooks() {
  static std::vector<AssetIndex::ClearHook> hooks;
  return hooks;
}

bool HasText(const Brov::String& text) { return text.Text()[0] != 0; }

}  // namespace

// Only an index over the process tables runs the clear hooks and moves the index file on disk; one
// over tables passed in does neither.
AssetIndex::AssetIndex() : m_tables(&KELGetProcessIndexTables()), m_processTables(true) {}

AssetIndex::AssetIndex(KELIndexTables& tables) : m_tables(&tables), m_processTables(false) {}

// Clear also empties the tables the index was given, so they must outlive it.
AssetIndex::~AssetIndex() {
  Clear();
  Brov::Alloc::Delete(m_sorted);
}

// ---- records

AssetIndexRec* AssetIndex::LookUp(const KUID& kuid) const {
  return m_kuidHash.Find(kuid);
}

AssetIndexRec* AssetIndex::FindAsset(const KUID& kuid) { return LookUp(kuid); }

// Puts the record at the end whatever its name and marks it unplaced, which leaves the move to its
// proper position to SortIndex.
void AssetIndex::AppendSorted(AssetIndexRec* record) {
  if (m_sortedCapacity < m_sortedCount + 1) {
    // The smallest multiple of kSortedStep above the needed count: were the step 100, a need of
    // 101 would give 200.
    const uint32_t capacity = ((m_sortedCount + 1) / kSortedStep + 1) * kSortedStep;
    auto* grown = static_cast<AssetIndexRec**>(Brov::Alloc::New(sizeof(AssetIndexRec*) * capacity));
    if (m_sortedCount) std::memcpy(grown, m_sorted, sizeof(AssetIndexRec*) * m_sortedCount);
    Brov::Alloc::Delete(m_sorted);
    m_sorted = grown;
    m_sortedCapacity = capacity;
  }
  // Orders far past the count (many appends since the last sort) start again from the positions.
  if (m_nextOrder >= UINT32_MAX - 1 ||
      uint64_t{m_nextOrder} > 2ull * kOrderSpacing * m_sortedCount + kSortedStep)
    RenumberOrders();
  // Any renumbering has run before the record joins the arrays, so it covered the old positions
  // only and m_nextOrder is free for this one.
  m_slotOrders[record->m_slot] = m_nextOrder++;
  m_sorted[m_sortedCount++] = record;
  m_sortedSlots.push_back(record->m_slot);
  MarkUnplaced(record->m_slot);
}

// Gives position i the order i * spacing. The unused orders in between let OrderInserted place a
// moved record without touching its neighbours; with a spacing of 1 there are none until records
// are removed.
void AssetIndex::RenumberOrders() {
  // Spaced while the orders of every position fit a 32-bit word with room to spare.
  const uint32_t spacing = m_sortedCount < (1u << 28) ? kOrderSpacing : 1;
  for (uint32_t i = 0; i < m_sortedCount; ++i) m_slotOrders[m_sortedSlots[i]] = i * spacing;
  m_nextOrder = m_sortedCount * spacing;
}

// Orders rise strictly with position, so a binary search over them finds the slot. Returns
// m_sortedCount, which is no valid position, for a slot that is unknown or has no order.
uint32_t AssetIndex::SortedPosition(uint32_t slot) const {
  if (slot >= m_slotOrders.size() || m_slotOrders[slot] == kNoOrder) return m_sortedCount;
  const uint32_t order = m_slotOrders[slot];
  auto at = std::lower_bound(m_sortedSlots.begin(), m_sortedSlots.end(), order,
                             [this](uint32_t s, uint32_t o) { return m_slotOrders[s] < o; });
  if (at == m_sortedSlots.end() || *at != slot) return m_sortedCount;
  return static_cast<uint32_t>(at - m_sortedSlots.begin());
}

// Closes the gap in both parallel arrays. The other orders stay as they are, since they still rise
// without the missing one. It has to run before GiveBackSlot, which wipes the order that the
// position is found by.
void AssetIndex::RemoveSorted(AssetIndexRec* record) {
  const uint32_t i = SortedPosition(record->m_slot);
  if (i >= m_sortedCount) return;
  std::memmove(m_sorted + i, m_sorted + i + 1, sizeof(AssetIndexRec*) * (m_sortedCount - i - 1));
  m_sortedSlots.erase(m_sortedSlots.begin() + i);
  --m_sortedCount;
}

// Gives the record just inserted at this position an order between those of its neighbours. Both
// arrays and the count must already include it; its own order is stale until this returns, so only
// the orders around it are read.
void AssetIndex::OrderInserted(uint32_t at) {
  auto order = [this](uint32_t i) -> int64_t { return m_slotOrders[m_sortedSlots[i]]; };
  const uint32_t last = m_sortedCount - 1;
  // -1 stands for the order before the first position, so that 0 can still be given out: with the
  // next order at 1, the first record gets -1 + 2 / 2 = 0.
  const int64_t below = at ? order(at - 1) : -1;
  if (at == last) {
    if (m_nextOrder >= UINT32_MAX - 1) return RenumberOrders();
    m_slotOrders[m_sortedSlots[at]] = m_nextOrder++;
    return;
  }
  const int64_t above = order(at + 1);
  if (above - below >= 2) {
    // Halfway between the two, rounded down: neighbours at 10 and 13 give 10 + 3 / 2 = 11.
    m_slotOrders[m_sortedSlots[at]] = static_cast<uint32_t>(below + (above - below) / 2);
    return;
  }
  // No room: the orders of the positions around are spread over their span, which widens until
  // it holds at least two free orders a position (or reaches the end, past which orders are free).
  for (uint32_t reach = 8;; reach *= 2) {
    // Position 20 with a reach of 8 covers positions 12 to 28, 17 in all, when more than 28
    // positions exist. The orders at 11 and 29 are the fixed bounds and must be at least 35 apart,
    // which leaves two free orders for each of the 17.
    const uint32_t first = at > reach ? at - reach : 0;
    const uint32_t end = last - at > reach ? at + reach : last;
    const int64_t low = first ? order(first - 1) : -1;
    const int64_t count = end - first + 1;
    if (end == last) {
      // The span reaches the last position, so nothing bounds it from above and the full spacing
      // can be used; top is the order the last record gets.
      const int64_t top = low + count * kOrderSpacing;
      if (top >= int64_t{UINT32_MAX} - 1) return RenumberOrders();
      for (uint32_t i = first; i <= end; ++i)
        m_slotOrders[m_sortedSlots[i]] = static_cast<uint32_t>(low + (i - first + 1) * int64_t{kOrderSpacing});
      // m_nextOrder has to stay above every order in use: AppendSorted hands it out next, and
      // SortSlots takes its number of passes from it.
      m_nextOrder = std::max<uint32_t>(m_nextOrder, static_cast<uint32_t>(top + 1));
      return;
    }
    const int64_t high = order(end + 1);
    if (high - low - 1 < 2 * count) continue;
    // With bounds 100 and 135 and 17 records the step is 35 / 18: the first gets 101 and the last
    // 133. The step is always above 1 here, so the orders stay distinct after rounding down.
    for (uint32_t i = first; i <= end; ++i)
      m_slotOrders[m_sortedSlots[i]] = static_cast<uint32_t>(low + (i - first + 1) * (high - low) / (count + 1));
    return;
  }
}

// Notes a slot whose record may be out of order. Past 1024 marks plus an eighth of the records,
// 2024 for 8000 records, the list is dropped and the next sort is a full one. A slot may be marked
// twice; PlaceMarked removes the duplicates.
void AssetIndex::MarkUnplaced(uint32_t slot) {
  if (m_sortAll) return;
  if (m_unplaced.size() >= 1024 + m_sortedCount / 8) {
    m_sortAll = true;
    m_unplaced.clear();
    return;
  }
  m_unplaced.push_back(slot);
}

AssetIndexRec* AssetIndex::GetSlotRecord(uint32_t slot) const {
  if (slot >= m_slotKuids.size()) return nullptr;
  AssetIndexRec* record = LookUp(m_slotKuids[slot]);
  // A freed slot keeps its old KUID, and that asset may since have come back under another slot,
  // so the record found must still name this one. Otherwise the sorted array is searched from end
  // to end.
  if (record && record->m_slot == slot) return record;
  for (uint32_t i = 0; i < m_sortedCount; ++i)
    if (m_sorted[i]->m_slot == slot) return m_sorted[i];
  return nullptr;
}

// Puts the slots into the order of the sorted array and drops those that have no order, such as
// freed ones.
void AssetIndex::SortSlots(std::vector<uint32_t>& slots) const {
  // Radix passes over the orders, eleven bits at a time, each slot carried beside its order.
  std::vector<uint64_t> keys, spare;
  keys.reserve(slots.size());
  for (uint32_t slot : slots)
    if (slot < m_slotOrders.size() && m_slotOrders[slot] != kNoOrder)
      keys.push_back(static_cast<uint64_t>(m_slotOrders[slot]) << 32 | slot);
  spare.resize(keys.size());
  // Every order is below m_nextOrder, so passes over bits it does not reach are left out: one pass
  // does for an m_nextOrder up to 2047, two up to 4194303.
  for (uint32_t shift = 32; shift < 64 && (uint64_t{m_nextOrder} >> (shift - 32)) != 0; shift += 11) {
    uint32_t counts[2049] = {};
    // Counting one place up makes counts[d], once summed, the number of keys with a smaller digit,
    // which is where the first key of digit d goes. Keys with equal digits keep their sequence,
    // and the later passes depend on that.
    for (uint64_t key : keys) ++counts[((key >> shift) & 2047) + 1];
    for (int i = 0; i < 2048; ++i) counts[i + 1] += counts[i];
    for (uint64_t key : keys) spare[counts[(key >> shift) & 2047]++] = key;
    keys.swap(spare);
  }
  slots.clear();
  for (uint64_t key : keys) slots.push_back(static_cast<uint32_t>(key));
}

// Reuses a freed slot before the per-slot arrays grow. Either way the slot starts without an
// order, which AppendSorted then sets. The search words must be up to date by now, as they are
// filed here once the search index is built.
void AssetIndex::TakeSlot(AssetIndexRec* record) {
  uint32_t slot;
  if (!m_freeSlots.empty()) {
    slot = m_freeSlots.back();
    m_freeSlots.pop_back();
    m_slotKuids[slot] = record->kuid;
  } else {
    slot = static_cast<uint32_t>(m_slotKuids.size());
    m_slotKuids.push_back(record->kuid);
    m_slotOrders.push_back(kNoOrder);
  }
  record->m_slot = slot;
  if (m_searchBuilt.load(std::memory_order_relaxed)) FileSearchTexts(*record, slot);
}

void AssetIndex::GiveBackSlot(AssetIndexRec* record) {
  const uint32_t slot = record->m_slot;
  if (slot >= m_slotKuids.size()) return;
  if (m_searchBuilt.load(std::memory_order_relaxed) && slot < m_slotWords.size()) {
    // Removal goes by the words the slot was filed under, kept in m_slotWords, because the
    // record's own words may have changed since.
    m_search.Remove(slot, m_slotWords[slot].Text(), m_slotKuids[slot].userid);
    m_slotWords[slot] = Brov::String();
  }
  m_freeSlots.push_back(slot);
  m_slotOrders[slot] = kNoOrder;
  record->m_slot = 0xFFFFFFFFu;
}

// Builds the search index on the first request. The second check under the lock keeps waiting
// threads from building it again, and the release store makes the finished index visible to those
// that take the early return. Until it is built, the other methods file nothing, so the build goes
// over all the records.
const AssetSearchIndex& AssetIndex::GetSearchIndex() {
  if (m_searchBuilt.load(std::memory_order_acquire)) return m_search;
  std::lock_guard<std::mutex> hold(m_searchBuildLock);
  if (m_searchBuilt.load(std::memory_order_relaxed)) return m_search;
  m_search.Reset();
  m_slotWords.assign(m_slotKuids.size(), Brov::String());
  for (auto it = m_records.Begin(); it != m_records.End(); ++it) FileSearchTexts(**it, (*it)->m_slot);
  m_searchBuilt.store(true, std::memory_order_release);
  return m_search;
}

// A changed name may put the record out of order, so its slot is marked for the next sort even
// when no search index exists yet. The old words are then taken out before the new ones are filed
// under the same slot.
void AssetIndex::SearchTextsChanged(const AssetIndexRec& record) {
  const uint32_t slot = record.m_slot;
  if (slot < m_slotOrders.size() && m_slotOrders[slot] != kNoOrder) MarkUnplaced(slot);
  if (!m_searchBuilt.load(std::memory_order_relaxed) || slot >= m_slotWords.size()) return;
  m_search.Remove(slot, m_slotWords[slot].Text(), m_slotKuids[slot].userid);
  FileSearchTexts(record, slot);
}

void AssetIndex::FileSearchTexts(const AssetIndexRec& record, uint32_t slot) {
  if (slot >= m_slotKuids.size()) return;
  if (m_slotWords.size() < m_slotKuids.size()) m_slotWords.resize(m_slotKuids.size());
  m_slotWords[slot] = record.GetSearchWords();
  m_search.Add(slot, m_slotWords[slot].Text(), m_slotKuids[slot].userid, record.GetDisplayName().Text());
}

// TakeSlot comes before AppendSorted, which stores the record's order under its slot.
void AssetIndex::AppendRecord(AssetIndexRec* record) {
  record->SetIndex(this);
  m_records.Add(record);
  m_kuidHash.Insert(record);
  TakeSlot(record);
  AppendSorted(record);
}

// Makes room ahead of a bulk load. Nothing depends on its success: when it gives up on a very
// large total or a failed allocation, the appends still grow the arrays themselves.
void AssetIndex::ReserveRecords(uint32_t more) {
  const uint64_t total = static_cast<uint64_t>(m_kuidHash.Count()) + more;
  // Each doubling would leave its smaller copy behind with the allocator.
  if (total >= 0x40000000u) return;
  m_kuidHash.Reserve(static_cast<uint32_t>(total));
  m_sortedSlots.reserve(total);
  m_slotKuids.reserve(total);
  m_slotOrders.reserve(total);
  if (total > m_sortedCapacity) {
    const auto capacity = static_cast<uint32_t>((total / kSortedStep + 1) * kSortedStep);
    auto* grown = static_cast<AssetIndexRec**>(Brov::Alloc::New(sizeof(AssetIndexRec*) * capacity));
    if (!grown) return;
    if (m_sortedCount) std::memcpy(grown, m_sorted, sizeof(AssetIndexRec*) * m_sortedCount);
    Brov::Alloc::Delete(m_sorted);
    m_sorted = grown;
    m_sortedCapacity = capacity;
  }
}

// The search words are worked out first because appending may file them in the search index
// straight away. Returns the new record count.
uint32_t AssetIndex::InsertRecord(AssetIndexRec* record) {
  record->UpdateSearchWords();
  AppendRecord(record);
  return m_sortedCount;
}

// Makes a placeholder record, asking m_kuidSource for a KUID when the given one is null. Returns
// null when no KUID can be had or when the index already holds it. Touch runs first, so the saved
// index file is dealt with before a record is added.
AssetIndexRec* AssetIndex::CreateAsset(const KUID& kuid) {
  Touch(1);
  KUID key = kuid;
  if (key.IsNull()) {
    if (!m_kuidSource) return nullptr;
    key = m_kuidSource->CreateKUID();
    if (key.IsNull()) return nullptr;
  }
  if (LookUp(key)) return nullptr;
  auto* record = new AssetIndexRec();
  record->kuid = key;
  record->categoryClass = "?";
  record->userName = "New Asset";
  InsertRecord(record);
  return record;
}

// An unknown KUID gets a copy of the template; a known one is merged and then reread from its
// files. A template whose paths conflict with the existing record changes nothing.
void AssetIndex::AddAsset(const AssetIndexRec& recordTemplate, TagContainer config) {
  config.Clear();
  if (recordTemplate.kuid.IsNull()) return;
  AssetIndexRec* existing = LookUp(recordTemplate.kuid);
  if (!existing) {
    auto* copy = new AssetIndexRec(recordTemplate);
    InsertRecord(copy);
    RefreshRecord(copy, false);
  } else if (MergeRecords(recordTemplate, *existing)) {
    UpdateAssetInfo(existing);
  }
}

// Takes the record out of each structure and hands it to the caller without releasing it, unlike
// Clear. The slot is given back only after RemoveSorted has used its order. Returns null for an
// unknown KUID.
AssetIndexRec* AssetIndex::RemoveAsset(const KUID& kuid) {
  AssetIndexRec* record = LookUp(kuid);
  if (!record) return nullptr;
  RemoveObsoletionInfo(record);
  RemoveSorted(record);
  m_records.Remove(record);
  m_kuidHash.Remove(record);
  GiveBackSlot(record);
  record->SetIndex(nullptr);
  return record;
}

// Two paths agree when either is empty or both are equal, so a merge fills gaps but never swaps
// one path for another. A source with only a local path merges into a target with only an editing
// path; two different local paths fail before anything is written.
bool AssetIndex::MergeRecords(const AssetIndexRec& source, AssetIndexRec& target) {
  auto compatible = [](const char* a, const char* b) { return !a[0] || !b[0] || std::strcmp(a, b) == 0; };
  const char* sourceArchive = source.originalArchive.Text() ? source.originalArchive.Text() : "";
  const char* targetArchive = target.originalArchive.Text() ? target.originalArchive.Text() : "";
  if (!(source.kuid == target.kuid) || !compatible(source.editingPath, target.editingPath) ||
      !compatible(source.localPath, target.localPath) || !compatible(source.originalPath, target.originalPath) ||
      !compatible(sourceArchive, targetArchive))
    return false;
  if (HasText(source.editingPath)) target.editingPath = source.editingPath;
  if (HasText(source.localPath)) target.localPath = source.localPath;
  if (HasText(source.originalPath)) target.originalPath = source.originalPath;
  if (sourceArchive[0]) target.originalArchive = source.originalArchive;
  target.flags0.Put(AssetIndexRec::ON_DOWNLOAD_SERVICE, source.flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE) ||
                                                            target.flags0.Test(AssetIndexRec::ON_DOWNLOAD_SERVICE));
  target.flags0.Put(AssetIndexRec::IN_ORIGINAL_ARCHIVE, source.flags0.Test(AssetIndexRec::IN_ORIGINAL_ARCHIVE) ||
                                                            target.flags0.Test(AssetIndexRec::IN_ORIGINAL_ARCHIVE));
  target.flags1.Put(AssetIndexRec::BUILT_IN,
                    source.flags1.Test(AssetIndexRec::BUILT_IN) || target.flags1.Test(AssetIndexRec::BUILT_IN));
  target.flags0.Put(AssetIndexRec::ARCHIVE_STATE_KNOWN, false);
  return true;
}

// Clears the local and editing paths whose files are gone and reports what is left. The original
// path is not checked on disk and counts as a copy whenever it is set. A local and an original
// copy together still give kOne, since only an editing copy beside another is told apart.
AssetIndex::Copies AssetIndex::DropMissingCopies(AssetIndexRec* record) {
  Brov::PString archive;
  Brov::File::Path path;
  if (HasText(record->localPath) && (!record->GetLocalPath(archive, path) || !KELExists("", path)))
    record->ClearLocalPath();
  if (HasText(record->editingPath) && (!record->GetEditingPath(archive, path) || !KELExists("", path)))
    record->ClearEditingPath();
  m_obsoleteFlagsValid = false;
  const bool editing = HasText(record->editingPath);
  const bool other = HasText(record->localPath) || HasText(record->originalPath);
  if (!editing && !other) return Copies::kNone;
  return editing && other ? Copies::kEditingAndOther : Copies::kOne;
}

// Returns true without reading anything when no copy is left. With an editing copy beside another
// one it returns false and does not reread the configuration.
bool AssetIndex::UpdateAssetInfo(AssetIndexRec* record) {
  if (!record) return false;
  const Copies copies = DropMissingCopies(record);
  if (copies != Copies::kOne) return copies == Copies::kNone;
  const TagContainer config = ReadAssetConfigFile(*record);
  if (!config.IsValid() || !UpdateAssetIndexRec(*record, config, false)) return false;
  RefreshRecord(record, true);
  return true;
}

// Works like UpdateAssetInfo, but also checks that the configuration names this record's own KUID.
// A copy that names another loses its path and the next is tried: with a wrong local copy and a
// right built-in one, the first turn clears localPath and the second updates the record from the
// built-in copy.
bool AssetIndex::UpdateAssetInfoFromOwnCopies(AssetIndexRec* record) {
  if (!record) return false;
  // Each turn drops one copy at most: the reader takes the local copy first, then the built-in
  // one, then the editing one.
  for (int turn = 0; turn < 3; ++turn) {
    const Copies copies = DropMissingCopies(record);
    if (copies != Copies::kOne) return copies == Copies::kNone;
    const TagContainer config = ReadAssetConfigFile(*record);
    if (!config.IsValid()) return false;
    const KUID named = config.GetAsKUID("kuid", KUID());
    if (named == record->kuid) {
      if (!UpdateAssetIndexRec(*record, config, false)) return false;
      RefreshRecordFrom(record, config);
      return true;
    }
    // The choice has to follow the reader's order, so that the path cleared is the one whose
    // configuration was just read.
    const bool local = HasText(record->localPath), builtIn = !local && HasText(record->originalPath);
    const Brov::String& claimed = local ? record->localPath : builtIn ? record->originalPath : record->editingPath;
    const Brov::PString kuidText = record->kuid.GetString(), namedText = named.GetString();
    FerroxLog("AssetIndex> %s no longer claims '%s': it holds %s", kuidText.Text(), claimed.Text(),
              named.IsNull() ? "no asset" : namedText.Text());
    if (local)
      record->ClearLocalPath();
    else if (builtIn)
      record->ClearOriginalPath();
    else
      record->ClearEditingPath();
  }
  return true;
}

void AssetIndex::UpdateAllAssetInfo() {
  std::vector<AssetIndexRec*> records;
  for (auto it = m_records.Begin(); it != m_records.End(); ++it)
    if ((*it)->IsInstalled()) records.push_back(*it);
  for (AssetIndexRec* record : records) UpdateAssetInfo(record);
}

bool AssetIndex::HasBuiltInOrLocalCopy(const AssetIndexRec& record) const {
  return HasText(record.originalPath) || HasText(record.localPath);
}

// A full refresh rereads the configuration and replaces the obsoletion entries and dependencies;
// otherwise only the cached checks and search words are renewed.
void AssetIndex::RefreshRecord(AssetIndexRec* record, bool full) {
  if (!record) return;
  if (full) {
    // Read once for both of its uses.
    RefreshRecordFrom(record, ReadAssetConfigFile(*record));
    return;
  }
  PassOnRefresh(record);
}

void AssetIndex::RefreshRecordFrom(AssetIndexRec* record, const TagContainer& config) {
  if (!record) return;
  // The old entries go first, so that declarations the configuration no longer makes disappear.
  // New ones are added only for a built-in or local copy: an asset with just an editing copy makes
  // nothing obsolete.
  RemoveObsoletionInfo(record);
  if (HasBuiltInOrLocalCopy(*record)) AddObsoletionInfo(record, config);
  const uint64_t now = Brov::Time::TimeStamp();
  record->lastModified = now;
  // Set once, on the first full refresh, and left at 0 for assets flagged BUILT_IN.
  if (record->firstSeen == 0 && !record->flags1.Test(AssetIndexRec::BUILT_IN)) record->firstSeen = now;
  KUIDList dependencies;
  CollectAssetDependencies(config, record->kuid, dependencies);
  GetDependencyTable().SetDependencies(record->kuid, dependencies, this);
  PassOnRefresh(record);
}

void AssetIndex::PassOnRefresh(AssetIndexRec* record) {
  // The cached dependency checks of this record, and of everything that depends on it, are
  // stale. The walk stops at records whose checks are already clear, which also ends cycles;
  // the record itself always passes the change on: one new to the index has no answers yet, but
  // its dependants may hold answers given while it was absent.
  constexpr uint8_t kKnown = AssetIndexRec::MISSING_DEPENDENCIES_KNOWN | AssetIndexRec::BROKEN_DEPENDENCIES_KNOWN;
  // If A depends on B and B on C, a change of C clears C, then B, then A. Should B's checks be
  // clear already, the walk stops there and does not reach A through B.
  std::vector<AssetIndexRec*> work{record};
  bool first = true;
  while (!work.empty()) {
    AssetIndexRec* current = work.back();
    work.pop_back();
    if (!first && !current->flags1.Test(kKnown)) continue;
    first = false;
    current->flags1.Put(kKnown, false);
    current->UpdateSearchWords();
    KUIDList dependants;
    GetDependencyTable().GetDependants(current->kuid, dependants, this);
    for (auto it = dependants.Begin(); it != dependants.End(); ++it)
      if (AssetIndexRec* dependant = LookUp(*it)) work.push_back(dependant);
  }
}

// Each direct dependant starts a walk of its own, so it passes the change on even when its own
// checks were already clear.
void AssetIndex::RefreshDependants(AssetIndexRec* record) {
  if (!record) return;
  KUIDList dependants;
  GetDependencyTable().GetDependants(record->kuid, dependants, this);
  for (auto it = dependants.Begin(); it != dependants.End(); ++it)
    if (AssetIndexRec* dependant = LookUp(*it)) RefreshRecord(dependant, false);
}

// Records are detached before their release, since one with another reference lives on without the
// index. The buffer behind m_sorted is kept for reuse and freed only by the destructor or when it
// grows.
void AssetIndex::Clear() {
  for (auto it = m_records.Begin(); it != m_records.End(); ++it) {
    (*it)->SetIndex(nullptr);
    (*it)->Release();
  }
  m_records.Clear();
  m_kuidHash.Clear();
  m_obsoleteTable.Clear();
  m_sortedCount = 0;
  m_sortedSlots.clear();
  m_nextOrder = 0;
  m_slotOrders.clear();
  m_slotKuids.clear();
  m_freeSlots.clear();
  m_unplaced.clear();
  m_sortAll = true;
  {
    std::lock_guard<std::mutex> hold(m_searchBuildLock);
    m_search.Reset();
    m_slotWords.clear();
    m_slotWords.shrink_to_fit();
    m_searchBuilt.store(false, std::memory_order_release);
  }
  m_tables->dependencies->Clear();
  for (KELIndexFileTable* slot : m_tables->slots)
    if (slot) slot->Clear();
  if (m_processTables) {
    // The hooks run from a copy, outside the lock, so a hook may itself add or remove hooks
    // without a deadlock.
    std::vector<ClearHook> hooks;
    {
      std::lock_guard<std::mutex> guard(gClearHooksLock);
      hooks = ClearHooks();
    }
    for (ClearHook hook : hooks) hook(*this);
  }
  m_obsoleteFlagsValid = false;
}

// Tries to move just the marked records and sorts everything when PlaceMarked declines or too many
// marks have piled up. With nothing marked it finishes without moving a record.
void AssetIndex::SortIndex() {
  SetActivityTime();
  if (m_sortedCount == 0) {
    m_nextOrder = 0;
    m_unplaced.clear();
    m_sortAll = false;
    return;
  }
  if (!m_sortAll && PlaceMarked()) {
    m_unplaced.clear();
    return;
  }
  // Each name's first sixteen letters in their compare order make two keys, so most comparisons
  // touch neither record nor text (generated and real names share long beginnings). The
  // comparison answers exactly as CompareTextNoCase does (every letter's order is above the end's
  // 0), so the sort moves the records as before.
  struct Keyed {
    uint64_t key;
    uint64_t key2;
    const char* name;
    AssetIndexRec* record;
  };
  std::vector<Keyed> keyed(m_sortedCount);
  for (uint32_t i = 0; i < m_sortedCount; ++i) {
    const char* name = m_sorted[i]->GetDisplayName().Text();
    uint64_t key = 0, key2 = 0;
    bool ended = false;
    for (int b = 0; b < 16; ++b) {
      // Once the name has ended, the flag keeps name[b] from being read past the terminator and
      // the remaining bytes are 0: "ab" gives two letter orders and six zeros in key, and a key2
      // of 0.
      ended = ended || !name[b];
      uint64_t& k = b < 8 ? key : key2;
      k = k << 8 | (ended ? 0u : TextNoCaseOrder(static_cast<unsigned char>(name[b])));
    }
    keyed[i] = Keyed{key, key2, name, m_sorted[i]};
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.key != b.key) return a.key < b.key;
    if ((a.key & 0xFF) == 0) return false;  // equal names of fewer than eight letters
    if (a.key2 != b.key2) return a.key2 < b.key2;
    if ((a.key2 & 0xFF) == 0) return false;  // equal names of fewer than sixteen letters
    return CompareTextNoCase(a.name + 16, b.name + 16) < 0;
  });
  // Both parallel arrays are rewritten before RenumberOrders, which reads the new sequence from
  // m_sortedSlots.
  for (uint32_t i = 0; i < m_sortedCount; ++i) {
    AssetIndexRec* record = keyed[i].record;
    m_sorted[i] = record;
    m_sortedSlots[i] = record->m_slot;
  }
  RenumberOrders();
  m_unplaced.clear();
  m_sortAll = false;
}

// Moves the marked records that are out of order. Returns false, with nothing changed yet, when
// more than kMostMoved would have to move, and SortIndex then sorts everything.
bool AssetIndex::PlaceMarked() {
  constexpr uint32_t kMostMoved = 16;
  std::vector<uint32_t> at;
  at.reserve(m_unplaced.size());
  // Marks may name slots that were freed since, or the same slot twice: the first have no position
  // and are skipped, the second fall to the unique below.
  for (uint32_t slot : m_unplaced) {
    const uint32_t i = SortedPosition(slot);
    if (i < m_sortedCount) at.push_back(i);
  }
  std::sort(at.begin(), at.end());
  at.erase(std::unique(at.begin(), at.end()), at.end());
  auto before = [this](uint32_t a, uint32_t b) {
    return CompareTextNoCase(m_sorted[a]->GetDisplayName().Text(), m_sorted[b]->GetDisplayName().Text()) < 0;
  };
  // The records not marked are in order (the last sort left them so, and none of their names
  // changed). A marked record stays when it is in order with the nearest record that stays
  // before it and the nearest record not marked after it, so the records that stay are in order
  // too; the others move.
  std::vector<bool> moves(at.size(), false);
  std::vector<uint32_t> moving;
  for (size_t j = 0; j < at.size(); ++j) {
    const uint32_t p = at[j];
    int64_t left = static_cast<int64_t>(p) - 1;
    // Going left, only marked neighbours that will move are passed over; going right, all marked
    // ones are. With names b, z, c, d at 3 to 6 and 4 and 5 marked, z is checked against b and d
    // and moves, then c is checked against b and d and stays.
    for (size_t k = j; k > 0 && left >= 0 && at[k - 1] == static_cast<uint32_t>(left) && moves[k - 1]; --k) --left;
    uint32_t right = p + 1;
    for (size_t k = j + 1; k < at.size() && at[k] == right; ++k) ++right;
    const bool inOrder = (left < 0 || !before(p, static_cast<uint32_t>(left))) && (right >= m_sortedCount || !before(right, p));
    if (inOrder) continue;
    moves[j] = true;
    moving.push_back(p);
    if (moving.size() > kMostMoved) return false;
  }
  if (moving.empty()) return true;
  struct Moved {
    AssetIndexRec* record;
    uint32_t slot;
    uint32_t order;
  };
  std::vector<Moved> moved;
  for (uint32_t p : moving) moved.push_back({m_sorted[p], m_sortedSlots[p], m_slotOrders[m_sortedSlots[p]]});
  uint32_t to = moving.front();
  size_t m = 0;
  // Closes all the gaps in one pass: with 4 and 7 leaving an array of ten, 5 and 6 slide down by
  // one, 8 and 9 by two, and the count becomes 8.
  for (uint32_t from = moving.front(); from < m_sortedCount; ++from) {
    if (m < moving.size() && moving[m] == from) {
      ++m;
      continue;
    }
    m_sorted[to] = m_sorted[from];
    m_sortedSlots[to++] = m_sortedSlots[from];
  }
  m_sortedCount = to;
  m_sortedSlots.resize(to);
  // Each goes after the records of a lower name and, among those of its name, where its order
  // before the move puts it.
  for (const Moved& r : moved) {
    const char* name = r.record->GetDisplayName().Text();
    const auto first = m_sorted, last = m_sorted + m_sortedCount;
    AssetIndexRec** lower = std::lower_bound(first, last, name, [](const AssetIndexRec* a, const char* n) {
      return CompareTextNoCase(a->GetDisplayName().Text(), n) < 0;
    });
    AssetIndexRec** upper = std::upper_bound(lower, last, name, [](const char* n, const AssetIndexRec* a) {
      return CompareTextNoCase(n, a->GetDisplayName().Text()) < 0;
    });
    AssetIndexRec** place = std::lower_bound(lower, upper, r.order, [this](const AssetIndexRec* a, uint32_t o) {
      return m_slotOrders[a->m_slot] < o;
    });
    const auto i = static_cast<uint32_t>(place - first);
    // The buffer has room, because the records put back here were taken out of it above.
    std::memmove(m_sorted + i + 1, m_sorted + i, sizeof(AssetIndexRec*) * (m_sortedCount - i));
    m_sorted[i] = r.record;
    m_sortedSlots.insert(m_sortedSlots.begin() + i, r.slot);
    ++m_sortedCount;
    // The order is settled before the next record is placed, because the search among equal names
    // needs orders that rise with position.
    OrderInserted(i);
  }
  return true;
}

// Hooks run in the order they were added. One added twice runs twice, and RemoveClearHook takes
// out every copy of it.
void AssetIndex::AddClearHook(ClearHook hook) {
  std::lock_guard<std::mutex> guard(gClearHooksLock);
  ClearHooks().push_back(hook);
}

void AssetIndex::RemoveClearHook(ClearHook hook) {
  std::lock_guard<std::mutex> guard(gClearHooksLock);
  auto& hooks = ClearHooks();
  hooks.erase(std::remove(hooks.begin(), hooks.end(), hook), hooks.end());
}

// ---- configurations

TagContainer AssetIndex::ReadAssetConfigFile(const AssetIndexRec& record) {
  return m_configReader ? m_configReader->ReadAssetConfigFile(record) : TagContainer();
}

bool AssetIndex::UpdateAssetIndexRec(AssetIndexRec& record, const TagContainer& config, bool readKUID) {
  return m_configReader && m_configReader->UpdateAssetIndexRec(record, config, readKUID);
}

TagContainer AssetIndex::GetAssetConfig(AssetIndexRec* record) {
  return record ? ReadAssetConfigFile(*record) : TagContainer();
}

// ---- obsolete assets

void AssetIndex::AddObsoletionInfo(AssetIndexRec* record) {
  if (record) AddObsoletionInfo(record, ReadAssetConfigFile(*record));
}

// Enters what this asset makes obsolete: the assets its configuration declares and all lower
// versions of itself. Version 3 of an asset adds versions 0, 1 and 2. With a negative userid the
// author check and the lower versions are both left out.
void AssetIndex::AddObsoletionInfo(AssetIndexRec* record, const TagContainer& config) {
  KUIDList declared;
  if (config.IsValid()) ReadKUIDSetFromContainer(config.GetSubContainer("obsolete-table"), declared);
  const KUID& own = record->kuid;
  KUIDList list;
  for (auto it = declared.Begin(); it != declared.End(); ++it) {
    // A declaration that names the asset itself, in whatever version, is passed over; its lower
    // versions are added below without being declared.
    if (it->EqualsIgnoringVersion(own)) continue;
    // An asset may only make its own author's assets obsolete.
    if (own.userid >= 0 && it->userid != own.userid) continue;
    list.Add(*it);
  }
  if (own.userid >= 0)
    for (int32_t version = 0; version < own.version; ++version) list.Add(KUID(own.userid, own.contentid, version));
  for (auto it = list.Begin(); it != list.End(); ++it) m_obsoleteTable.AddObsoletion(*it, own);
  m_obsoleteFlagsValid = false;
}

// The list is fetched before the entries are removed, as it comes from them. The assets on it that
// are still present then enter their own declarations again: when version 3 goes, a version 2 with
// a built-in or local copy makes 0 and 1 obsolete.
void AssetIndex::RemoveObsoletionInfo(AssetIndexRec* record) {
  if (!record) return;
  KUIDList obsoleted;
  m_obsoleteTable.GetObsoletedBy(record->kuid, obsoleted);
  m_obsoleteTable.RemoveByReplacement(record->kuid);
  for (auto it = obsoleted.Begin(); it != obsoleted.End(); ++it) {
    AssetIndexRec* other = LookUp(*it);
    if (other && other != record && HasBuiltInOrLocalCopy(*other)) AddObsoletionInfo(other);
  }
  m_obsoleteFlagsValid = false;
}

void AssetIndex::UpdateObsoleteFlags() {
  // In a large index the records and the table's slots are far apart in memory: a record some
  // places ahead is asked for early, and the table's slot of one nearer, so that several records
  // wait on memory at once instead of one after another.
  constexpr int kRecordAhead = 16, kSlotAhead = 8;
  auto record = m_records.Begin(), slot = m_records.Begin();
  for (int i = 0; i < kRecordAhead && record != m_records.End(); ++i, ++record) __builtin_prefetch(&(*record)->kuid);
  for (int i = 0; i < kSlotAhead && slot != m_records.End(); ++i, ++slot) m_obsoleteTable.Prefetch((*slot)->kuid);
  for (auto it = m_records.Begin(); it != m_records.End(); ++it) {
    if (record != m_records.End()) {
      __builtin_prefetch(&(*record)->kuid);
      ++record;
    }
    if (slot != m_records.End()) m_obsoleteTable.Prefetch((*slot++)->kuid);
    const KUID replacement = m_obsoleteTable.FindReplacement((*it)->kuid);
    (*it)->obsolete.store(!replacement.IsNull() && replacement != (*it)->kuid, std::memory_order_relaxed);
  }
  // The release store publishes the relaxed flag writes above to a thread that sees true in
  // IsObsolete's acquire load.
  m_obsoleteFlagsValid.store(true, std::memory_order_release);
}

bool AssetIndex::IsObsolete(AssetIndexRec* record) {
  if (!record) return false;
  // Searches that share the database lock ask at once: one of them works the flags out, the
  // others wait for it (the flags are then final, as the table cannot change under the lock).
  if (!m_obsoleteFlagsValid.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> hold(m_obsoleteFlagsLock);
    if (!m_obsoleteFlagsValid.load(std::memory_order_acquire)) UpdateObsoleteFlags();
  }
  return record->obsolete.load(std::memory_order_relaxed);
}

// Gives kuid itself when the table has no replacement. Whether the replacement is present or
// enabled is not looked at, unlike in ResolveReplacement.
KUID AssetIndex::GetReplacement(const KUID& kuid) const {
  const KUID replacement = m_obsoleteTable.FindReplacement(kuid);
  return replacement.IsNull() ? kuid : replacement;
}

// If A declares B and B declares C, the chain is B, C. With C disabled and B enabled and supported
// the answer is B; when none qualifies it is kuid itself.
KUID AssetIndex::ResolveReplacement(const KUID& kuid) const {
  // The declared replacements from kuid on, each KUID once. Packages declare them, so a chain
  // may be long: the KUIDs met are kept in a set.
  std::vector<KUID> chain;
  std::unordered_set<KUID, KUIDKeyedStdHash> met;
  KUID at = kuid;
  for (;;) {
    const ObsoleteAssetHash::Entry* entry = m_obsoleteTable.FindEntry(at);
    // A KUID met a second time ends the walk, so a circle of A and B stops after two steps.
    if (!entry || !met.insert(at).second) break;
    chain.push_back(entry->declared);
    at = entry->declared;
  }
  // The deepest declared asset that is present, enabled and supported wins.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const AssetIndexRec* record = LookUp(*it);
    if (record && record->flags0.Test(AssetIndexRec::ENABLED) && record->IsBuildSupported()) return *it;
  }
  return kuid;
}

// ---- change state

void AssetIndex::SetActivityTime() { m_activityTime.store(gRunningTime, std::memory_order_relaxed); }

// Returns all the change flags pending so far, including the new ones: with 2 pending, Touch(1)
// gives 3. The exchange lets a single caller move the file for each time m_changed turns true, and
// later calls skip the lock.
uint32_t AssetIndex::Touch(uint32_t changeFlags) {
  SetActivityTime();
  if (!m_changed.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(m_fileStepLock);
    bool expected = false;
    if (m_changed.compare_exchange_strong(expected, true, std::memory_order_acq_rel)) MoveIndexFileAside();
  }
  return m_pendingChangeFlags.fetch_or(changeFlags) | changeFlags;
}

// Renames assets.tdx to cache/assets.bku, so that the index file from before the change no longer
// stands in its usual place. Does nothing for an index over tables of its own.
void AssetIndex::MoveIndexFileAside() {
  // A change made while no database is open (a record filled in memory) has no file to move.
  const char* root = KELRootPathIfOpen();
  if (!m_processTables || !root || !*root) return;
  Brov::File::Path current, cacheFolder, cacheCopy, backup;
  if (!Brov::File::Path::JoinUnder(current, root, "assets.tdx") ||
      !Brov::File::Path::JoinUnder(cacheFolder, root, "cache") ||
      !Brov::File::Path::JoinUnder(cacheCopy, root, "cache/assets.tdx") ||
      !Brov::File::Path::JoinUnder(backup, root, "cache/assets.bku"))
    return;
  if (Brov::File::Exists(current).Failed()) return;
  Brov::File::Md(cacheFolder);
  // The older copies go only once assets.tdx is known to exist, so with nothing to move the
  // previous backup stays.
  Brov::File::Unlink(cacheCopy);
  Brov::File::Unlink(backup);
  // Synced as the writer's rename is, so that a crash cannot undo the move once the change
  // it makes way for goes on.
  if (Brov::File::Rename(current, backup)) {
    // The rename changes two directories, the one the file leaves and the one it enters, so both
    // are synced.
    platform::SyncDirectory(root);
    platform::SyncDirectory(cacheFolder);
  }
}
