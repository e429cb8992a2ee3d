#include "KELDependencyTable.h"

#include <algorithm>
#include <unordered_set>

#include "AssetIndex.h"
#include "KELIndexFileTable.h"
#include "TStream.h"

KELDependencyTable gKELDependencyTable;

namespace {

// Closing up starts once this many entries were removed and they are half of the list.
constexpr uint32_t kCloseUpAfter = 1024;
// A stored pair: two KUIDs of eight bytes.
constexpr uint32_t kPairBytes = 16;

KUID Resolve(const KUID& kuid, const AssetIndex* index) { return index ? index->GetReplacement(kuid) : kuid; }

}  // namespace

size_t KELDependencyTable::KUIDHasher::operator()(const KUID& kuid) const {
  const uint64_t key = (VersionlessKey(kuid) ^ static_cast<uint64_t>(static_cast<uint32_t>(kuid.version)) << 57);
  return static_cast<size_t>((key * 0x9E3779B97F4A7C15ull) >> 16);
}

uint64_t KELDependencyTable::VersionlessKey(const KUID& kuid) {
  return static_cast<uint64_t>(static_cast<uint32_t>(kuid.userid)) << 32 | static_cast<uint32_t>(kuid.contentid);
}

void KELDependencyTable::IndexDependant(uint32_t at) const {
  Entry& entry = const_cast<Entry&>(m_entries[at]);
  std::vector<uint32_t>& dependants = m_byDependency[VersionlessKey(entry.pair.dependency)];
  entry.dependantSlot = static_cast<uint32_t>(dependants.size());
  dependants.push_back(at);
}

void KELDependencyTable::IndexEntry(uint32_t at) const {
  IndexDependant(at);
  m_byAsset[m_entries[at].pair.asset].push_back(at);
}

void KELDependencyTable::Append(const Pair& pair) {
  m_entries.push_back(Entry{pair, 0, true});
  IndexEntry(static_cast<uint32_t>(m_entries.size() - 1));
}

void KELDependencyTable::EnsureIndexed() const {
  if (m_indexed.load(std::memory_order_acquire)) return;
  std::lock_guard<std::mutex> hold(m_indexLock);
  if (m_indexed.load(std::memory_order_relaxed)) return;
  m_byAsset.reserve(m_entries.size() / 2);
  m_byDependency.reserve(m_entries.size() / 2);
  const auto count = static_cast<uint32_t>(m_entries.size());
  for (uint32_t at = 0; at < count;) {
    // An asset's pairs stand together when they were set together: its list is found and sized
    // once for them (the same positions, in the same order, as entry by entry).
    const KUID& asset = m_entries[at].pair.asset;
    uint32_t end = at + 1;
    while (end < count && m_entries[end].pair.asset == asset) ++end;
    std::vector<uint32_t>& positions = m_byAsset[asset];
    // A later run of the same asset grows the list as pushes do (sizing it exactly run after
    // run would copy it again each time).
    if (positions.empty()) positions.reserve(end - at);
    for (; at < end; ++at) {
      IndexDependant(at);
      positions.push_back(at);
    }
  }
  m_indexed.store(true, std::memory_order_release);
}

void KELDependencyTable::CloseUp() {
  Entries entries;
  entries.swap(m_entries);
  m_byAsset.clear();
  m_byDependency.clear();
  m_removed = 0;
  m_entries.reserve(entries.size());
  for (const Entry& entry : entries)
    if (entry.live) Append(entry.pair);
}

void KELDependencyTable::SetDependencies(const KUID& asset, const KUIDList& dependencies) {
  if (asset.IsNull()) return;
  EnsureIndexed();
  RemoveAsset(asset);
  for (auto it = dependencies.Begin(); it != dependencies.End(); ++it)
    if (!it->IsNull()) Append(Pair{asset, *it});
}

void KELDependencyTable::RemoveAsset(const KUID& asset) {
  EnsureIndexed();
  auto found = m_byAsset.find(asset);
  if (found == m_byAsset.end()) return;
  for (uint32_t at : found->second) {
    Entry& entry = m_entries[at];
    auto list = m_byDependency.find(VersionlessKey(entry.pair.dependency));
    std::vector<uint32_t>& dependants = list->second;
    const uint32_t moved = dependants.back();
    dependants[entry.dependantSlot] = moved;
    m_entries[moved].dependantSlot = entry.dependantSlot;
    dependants.pop_back();
    if (dependants.empty()) m_byDependency.erase(list);
    entry.live = false;
    ++m_removed;
  }
  m_byAsset.erase(found);
  if (m_removed >= kCloseUpAfter && m_removed * 2 >= m_entries.size()) CloseUp();
}

void KELDependencyTable::GetDependencies(const KUID& asset, KUIDList& list, const AssetIndex* index) const {
  EnsureIndexed();
  auto found = m_byAsset.find(Resolve(asset, index));
  if (found == m_byAsset.end()) return;
  for (uint32_t at : found->second) {
    const KUID dependency = Resolve(m_entries[at].pair.dependency, index);
    if (list.Find(dependency) == list.End()) list.Add(dependency);
  }
}

void KELDependencyTable::GetDependants(const KUID& asset, KUIDList& list, const AssetIndex* index) const {
  EnsureIndexed();
  const KUID resolved = Resolve(asset, index);
  std::vector<uint32_t> hits;
  auto collect = [&](uint64_t key) {
    auto found = m_byDependency.find(key);
    if (found == m_byDependency.end()) return;
    for (uint32_t at : found->second) {
      const KUID& dependency = m_entries[at].pair.dependency;
      if (dependency == resolved || dependency.EqualsIgnoringVersion(asset)) hits.push_back(at);
    }
  };
  collect(VersionlessKey(asset));
  if (VersionlessKey(resolved) != VersionlessKey(asset)) collect(VersionlessKey(resolved));
  if (hits.empty()) return;
  std::sort(hits.begin(), hits.end());
  hits.erase(std::unique(hits.begin(), hits.end()), hits.end());
  // Each dependant once, in table order, after what the list held.
  std::unordered_set<KUID, KUIDHasher> listed;
  for (auto it = list.Begin(); it != list.End(); ++it) listed.insert(*it);
  for (uint32_t at : hits)
    if (listed.insert(m_entries[at].pair.asset).second) list.Add(m_entries[at].pair.asset);
}

void KELDependencyTable::Clear() {
  m_entries.clear();
  m_entries.shrink_to_fit();
  m_removed = 0;
  m_byAsset.clear();
  m_byDependency.clear();
  m_indexed.store(true, std::memory_order_release);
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
    m_entries.push_back(Entry{pair, 0, true});
  }
  m_indexed.store(m_entries.empty(), std::memory_order_release);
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
