#include "search/KELDependencyTable.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "files/TStream.h"
#include "index/AssetIndex.h"
#include "index/KELIndexFileTable.h"
#include "values/KUIDHashTable.h"
#include "values/KUIDKey.h"

KELDependencyTable gKELDependencyTable;

namespace {

// Closing up starts once this many entries were removed and they are half of the list.
constexpr uint32_t kCloseUpAfter = 1024;
// A stored pair: two KUIDs of eight bytes.
constexpr uint32_t kPairBytes = 16;
// Up to this many KUIDs in a list and an asset's dependencies together, a dependency is looked
// for in the list by walking it; past it, through a keyed set beside the list.
constexpr uint32_t kWalkedListSize = 32;

KUID Resolve(const KUID& kuid, const AssetIndex* index) { return index ? index->GetReplacement(kuid) : kuid; }

}  // namespace

uint64_t KELDependencyTable::VersionlessKey(const KUID& kuid) {
  return static_cast<uint64_t>(static_cast<uint32_t>(kuid.userid)) << 32 | static_cast<uint32_t>(kuid.contentid);
}

KELPositionLists::Key KELDependencyTable::AssetKey(const KUID& kuid) {
  return {VersionlessKey(kuid), static_cast<uint32_t>(kuid.version)};
}

KELPositionLists::Key KELDependencyTable::DependencyKey(const KUID& kuid) { return {VersionlessKey(kuid), 0}; }

void KELDependencyTable::Append(const Pair& pair, uint16_t note) {
  const auto at = static_cast<uint32_t>(m_entries.size());
  m_entries.push_back(Entry{pair, 0, note, true});
  m_entries.back().dependantSlot = m_byDependency.Push(m_byDependency.FindOrAdd(DependencyKey(pair.dependency)), at);
  m_byAsset.Push(m_byAsset.FindOrAdd(AssetKey(pair.asset)), at);
}

void KELDependencyTable::IndexAssets() const {
  // An asset's pairs stand together when they were set together: each run is filed under one
  // look-up of its asset, and held as a run of positions.
  const auto count = static_cast<uint32_t>(m_entries.size());
  // Room for as many assets as runs: filing them moves nothing.
  m_byAsset.Reserve(CountRuns());
  for (uint32_t at = 0; at < count;) {
    const KUID& asset = m_entries[at].pair.asset;
    const uint32_t list = m_byAsset.FindOrAdd(AssetKey(asset));
    do m_byAsset.Push(list, at++);
    while (at < count && m_entries[at].pair.asset == asset);
  }
}

void KELDependencyTable::IndexDependants() const {
  const auto count = static_cast<uint32_t>(m_entries.size());
  // As many dependencies as assets taken as a first guess of the room they need.
  m_byDependency.Reserve(CountRuns());
  const uint32_t rehashes = m_byDependency.Rehashes();
  for (uint32_t at = 0; at < count; ++at)
    m_entries[at].dependantSlot = m_byDependency.Count(DependencyKey(m_entries[at].pair.dependency), 1);
  // More dependencies than the guess moved the lists: the numbers taken before are stale.
  if (m_byDependency.Rehashes() != rehashes)
    for (uint32_t at = 0; at < count; ++at)
      m_entries[at].dependantSlot = m_byDependency.Find(DependencyKey(m_entries[at].pair.dependency));
  m_byDependency.LayOut();
  for (uint32_t at = 0; at < count; ++at) m_entries[at].dependantSlot = m_byDependency.Push(m_entries[at].dependantSlot, at);
}

uint32_t KELDependencyTable::CountRuns() const {
  // An asset's pairs stand together, so its runs are counted without looking anything up.
  const auto count = static_cast<uint32_t>(m_entries.size());
  uint32_t runs = count ? 1 : 0;
  for (uint32_t at = 1; at < count; ++at) runs += !(m_entries[at].pair.asset == m_entries[at - 1].pair.asset);
  return runs;
}

void KELDependencyTable::IndexOnce(std::atomic<bool>& indexed, void (KELDependencyTable::*index)() const) const {
  if (indexed.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(m_indexLock);
  if (indexed.load(std::memory_order_relaxed)) return;
  (this->*index)();
  indexed.store(true, std::memory_order_release);
}

void KELDependencyTable::EnsureAssetsIndexed() const { IndexOnce(m_assetsIndexed, &KELDependencyTable::IndexAssets); }

void KELDependencyTable::EnsureDependantsIndexed() const {
  IndexOnce(m_dependantsIndexed, &KELDependencyTable::IndexDependants);
}

void KELDependencyTable::EnsureIndexed() const {
  EnsureAssetsIndexed();
  EnsureDependantsIndexed();
}

void KELDependencyTable::CloseUp() {
  Entries entries;
  entries.swap(m_entries);
  m_removed = 0;
  m_entries.reserve(entries.size());
  for (const Entry& entry : entries)
    if (entry.live) m_entries.push_back(Entry{entry.pair, 0, NoteIn(entry), true});
  m_byAsset.Clear();
  m_byDependency.Clear();
  IndexAssets();
  IndexDependants();
}

void KELDependencyTable::SetDependencies(const KUID& asset, const KUIDList& dependencies, const AssetIndex* index) {
  if (asset.IsNull()) return;
  EnsureIndexed();
  const bool noted = index && m_notesGeneration.load(std::memory_order_relaxed) == index->ReplacementGeneration();
  // A dependency takes the note its list of dependants keeps for its version, else asks.
  auto noteOf = [&](const KUID& dependency) {
    if (!noted) return kAsk;
    const uint32_t list = m_byDependency.Find(DependencyKey(dependency));
    if (list == KELPositionLists::kNone) return NoteOf(dependency, *index);
    uint16_t note = NoteInList(m_byDependency.Value(list), dependency);
    if (note == kAsk) {
      note = NoteOf(dependency, *index);
      m_byDependency.SetValue(list, ListNote(dependency, note));
    }
    return note;
  };
  // The first dependencies' lists are asked for at once, before their notes are read and the old
  // pairs go.
  constexpr uint32_t kEarly = 16;
  uint16_t early[kEarly];
  uint32_t asked = 0;
  for (auto it = dependencies.Begin(); it != dependencies.End() && asked < kEarly; ++it, ++asked)
    m_byDependency.Prefetch(DependencyKey(*it));
  asked = 0;
  for (auto it = dependencies.Begin(); it != dependencies.End() && asked < kEarly; ++it)
    early[asked++] = it->IsNull() ? kAsk : noteOf(*it);  // a null KUID files no pair
  RemoveAsset(asset);
  uint32_t i = 0;
  for (auto it = dependencies.Begin(); it != dependencies.End(); ++it, ++i)
    if (!it->IsNull()) Append(Pair{asset, *it}, i < asked ? early[i] : noteOf(*it));
}

void KELDependencyTable::RemoveAsset(const KUID& asset) {
  EnsureIndexed();
  const uint32_t list = m_byAsset.Find(AssetKey(asset));
  if (list == KELPositionLists::kNone || m_byAsset.Size(list) == 0) return;
  const KELPositionLists::View positions = m_byAsset.Positions(list);
  // Each dependency's list, then the places a removal reads in it, asked for all at once; the
  // lists of the first few are kept for the removals.
  constexpr uint32_t kKept = 16;
  uint32_t kept[kKept];
  const uint32_t n = positions.Size();
  for (uint32_t i = 0; i < n; ++i) m_byDependency.Prefetch(DependencyKey(m_entries[positions[i]].pair.dependency));
  for (uint32_t i = 0; i < n && i < kKept; ++i) {
    const Entry& entry = m_entries[positions[i]];
    kept[i] = m_byDependency.Find(DependencyKey(entry.pair.dependency));
    m_byDependency.PrefetchPlace(kept[i], entry.dependantSlot);
    m_byDependency.PrefetchPlace(kept[i], m_byDependency.Size(kept[i]) - 1);
  }
  for (uint32_t i = 0; i < n; ++i) {
    Entry& entry = m_entries[positions[i]];
    const uint32_t dependency = i < kKept ? kept[i] : m_byDependency.Find(DependencyKey(entry.pair.dependency));
    const uint32_t moved = m_byDependency.Positions(dependency)[m_byDependency.Size(dependency) - 1];
    m_byDependency.Set(dependency, entry.dependantSlot, moved);
    m_entries[moved].dependantSlot = entry.dependantSlot;
    m_byDependency.PopBack(dependency);
    entry.live = false;
    ++m_removed;
  }
  m_byAsset.Empty(list);
  if (m_removed >= kCloseUpAfter && m_removed * 2 >= m_entries.size()) CloseUp();
}

uint16_t KELDependencyTable::NoteIn(const Entry& entry) {
  return std::atomic_ref<uint16_t>(entry.note).load(std::memory_order_relaxed);
}

uint32_t KELDependencyTable::ListNote(const KUID& dependency, uint16_t note) {
  // A version the note cannot carry, or a dependency that must be asked about, leaves nothing.
  if (note == kAsk || dependency.version < 0 || dependency.version > 127) return 0;
  return 0x80000000u | static_cast<uint32_t>(dependency.version) << 16 | note;
}

uint16_t KELDependencyTable::NoteInList(uint32_t kept, const KUID& dependency) {
  if (!(kept & 0x80000000u) || static_cast<int32_t>((kept >> 16) & 0x7F) != dependency.version) return kAsk;
  return static_cast<uint16_t>(kept);
}

uint16_t KELDependencyTable::NoteOf(const KUID& dependency, const AssetIndex& index) const {
  if (!index.MayHaveReplacement(dependency)) return kNotReplaced;
  const KUID replacement = index.GetReplacement(dependency);
  if (replacement == dependency) return kNotReplaced;
  // Past the notes' reach, callers ask.
  if (m_replacements.size() >= kAsk - 1) return kAsk;
  m_replacements.push_back(replacement);
  return static_cast<uint16_t>(m_replacements.size());
}

bool KELDependencyTable::NotesHold(const AssetIndex& index) const {
  const uint64_t generation = index.ReplacementGeneration();
  if (m_notesGeneration.load(std::memory_order_acquire) == generation) return true;
  // Taking the notes reads every pair: at once when there are none, else once the calls that
  // asked number a sixteenth of the pairs (each asked about three or so dependencies).
  const bool none = m_notesGeneration.load(std::memory_order_relaxed) == 0;
  const uint32_t calls = m_callsUnnoted.fetch_add(1, std::memory_order_relaxed) + 1;
  if (!none && calls < PairCount() / 16 + 64) return false;
  std::lock_guard<std::mutex> hold(m_indexLock);
  if (m_notesGeneration.load(std::memory_order_relaxed) == generation) return true;
  // Each replaced dependency's replacement listed once.
  m_replacements.clear();
  std::unordered_map<KUID, uint16_t, KUIDKeyedStdHash> listed;
  for (const Entry& entry : m_entries) {
    const KUID& dependency = entry.pair.dependency;
    uint16_t note = kNotReplaced;
    if (entry.live && index.MayHaveReplacement(dependency)) {
      const auto known = listed.find(dependency);
      if (known != listed.end()) {
        note = known->second;
      } else {
        note = NoteOf(dependency, index);
        listed.emplace(dependency, note);
      }
    }
    std::atomic_ref<uint16_t>(entry.note).store(note, std::memory_order_relaxed);
  }
  // Each list of dependants keeps the note of its first pair's dependency.
  if (m_dependantsIndexed.load(std::memory_order_acquire))
    for (uint32_t list = 0; list < m_byDependency.Slots(); ++list) {
      if (!m_byDependency.Holds(list)) continue;
      uint32_t kept = 0;
      if (m_byDependency.Size(list) > 0) {
        const Entry& first = m_entries[m_byDependency.Positions(list)[0]];
        kept = ListNote(first.pair.dependency, NoteIn(first));
      }
      m_byDependency.SetValue(list, kept);
    }
  m_callsUnnoted.store(0, std::memory_order_relaxed);
  m_notesGeneration.store(generation, std::memory_order_release);
  return true;
}

void KELDependencyTable::GetDependencies(const KUID& asset, KUIDList& list, const AssetIndex* index) const {
  EnsureAssetsIndexed();
  // Most assets are not obsolete: their list is on its way while the obsolete table is asked.
  if (index) m_byAsset.Prefetch(AssetKey(asset));
  const bool noted = index && NotesHold(*index);
  const uint32_t found = m_byAsset.Find(AssetKey(Resolve(asset, index)));
  if (found == KELPositionLists::kNone) return;
  const KELPositionLists::View positions = m_byAsset.Positions(found);
  const uint32_t count = positions.Size();
  // Each dependency once, after what the list held: an asset's configuration may name any number
  // of them, and a walk over the list for each would grow with the square of their number. The
  // table is one open-addressed array, read once per dependency; it never holds the null KUID,
  // which a flag stands for.
  KUIDHashTable many;
  bool manyHoldsNull = false;
  const bool keyed = list.Count() + count > kWalkedListSize;
  auto listOnce = [&](const KUID& kuid) {
    if (!kuid.IsNull()) return many.Insert(kuid);
    const bool first = !manyHoldsNull;
    manyHoldsNull = true;
    return first;
  };
  if (keyed) {
    many.Reserve(list.Count() + count);
    for (auto it = list.Begin(); it != list.End(); ++it) listOnce(*it);
  }
  // Without notes every dependency is resolved by asking the obsolete table.
  if (index && !noted)
    for (uint32_t i = 0; i < count; ++i) index->PrefetchReplacement(m_entries[positions[i]].pair.dependency);
  for (uint32_t i = 0; i < count; ++i) {
    const Entry& entry = m_entries[positions[i]];
    KUID dependency = entry.pair.dependency;
    if (index) {
      const uint16_t note = noted ? NoteIn(entry) : kAsk;
      if (note == kAsk)
        dependency = index->GetReplacement(dependency);
      else if (note != kNotReplaced)
        dependency = m_replacements[note - 1];
    }
    if (keyed) {
      if (listOnce(dependency)) list.Add(dependency);
    } else if (list.Find(dependency) == list.End()) {
      list.Add(dependency);
    }
  }
}

void KELDependencyTable::GetDependants(const KUID& asset, KUIDList& list, const AssetIndex* index) const {
  EnsureDependantsIndexed();
  const KUID resolved = Resolve(asset, index);
  std::vector<uint32_t> hits;
  auto collect = [&](const KUID& key) {
    const uint32_t found = m_byDependency.Find(DependencyKey(key));
    if (found == KELPositionLists::kNone) return;
    const KELPositionLists::View positions = m_byDependency.Positions(found);
    for (uint32_t i = 0, n = positions.Size(); i < n; ++i) {
      const KUID& dependency = m_entries[positions[i]].pair.dependency;
      if (dependency == resolved || dependency.EqualsIgnoringVersion(asset)) hits.push_back(positions[i]);
    }
  };
  collect(asset);
  if (VersionlessKey(resolved) != VersionlessKey(asset)) collect(resolved);
  if (hits.empty()) return;
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  // Each dependant once, in table order, after what the list held.
  std::unordered_set<KUID, KUIDKeyedStdHash> listed;
  for (auto it = list.Begin(); it != list.End(); ++it) listed.insert(*it);
  for (uint32_t at : hits)
    if (listed.insert(m_entries[at].pair.asset).second) list.Add(m_entries[at].pair.asset);
}

void KELDependencyTable::Clear() {
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_removed = 0;
  m_byAsset.Clear();
  m_byDependency.Clear();
  m_assetsIndexed.store(true, std::memory_order_release);
  m_dependantsIndexed.store(true, std::memory_order_release);
  m_replacements = std::vector<KUID>();
  m_notesGeneration.store(0, std::memory_order_release);
  m_callsUnnoted.store(0, std::memory_order_relaxed);
}

std::vector<KELDependencyTable::Pair> KELDependencyTable::GetPairs() const {
  std::vector<Pair> pairs;
  pairs.reserve(PairCount());
  for (const Entry& entry : m_entries)
    if (entry.live) pairs.push_back(entry.pair);
  return pairs;
}

bool KELDependencyTable::Read(TStream& stream) {
  Clear();
  uint32_t version = 1;
  uint32_t count = 0;
  stream.ReadUInt(version);
  stream.ReadUInt(count);
  if (stream.HadShortRead() || version != 0) return false;
  // Room for the pairs the stream's bytes can hold at most, and a sixteenth more for the changes
  // that follow, taken at once (growing by doubling would leave the smaller copies behind); a
  // count larger than the stream runs into its end.
  const uint64_t backed = std::min<uint64_t>(count, KELBytesLeft(stream, stream.GetLength()) / kPairBytes);
  m_entries.reserve(backed + backed / 16 + 1024);
  for (uint32_t i = 0; i < count; ++i) {
    Pair pair;
    pair.asset.Read(stream);
    pair.dependency.Read(stream);
    if (stream.HadShortRead() || pair.asset.IsNull() || pair.dependency.IsNull()) {
      Clear();
      return false;
    }
    m_entries.push_back(Entry{pair, 0, kAsk, true});
  }
  m_assetsIndexed.store(m_entries.empty(), std::memory_order_release);
  m_dependantsIndexed.store(m_entries.empty(), std::memory_order_release);
  return true;
}

void KELDependencyTable::Write(TStream& stream) const {
  stream.WriteUInt(0);
  stream.WriteUInt(PairCount());
  for (const Entry& entry : m_entries) {
    if (!entry.live) continue;
    entry.pair.asset.Write(stream);
    entry.pair.dependency.Write(stream);
  }
}
