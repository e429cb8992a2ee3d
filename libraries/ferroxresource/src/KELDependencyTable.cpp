#include "KELDependencyTable.h"

#include "AssetIndex.h"
#include "TStream.h"

KELDependencyTable gKELDependencyTable;

namespace {

KUID Resolve(const KUID& kuid, const AssetIndex* index) { return index ? index->GetReplacement(kuid) : kuid; }

void AddOnce(const KUID& kuid, KUIDList& list) {
  if (list.Find(kuid) == list.End()) list.Add(kuid);
}

}  // namespace

void KELDependencyTable::SetDependencies(const KUID& asset, const KUIDList& dependencies) {
  if (asset.IsNull()) return;
  RemoveAsset(asset);
  for (auto it = dependencies.Begin(); it != dependencies.End(); ++it)
    if (!it->IsNull()) m_pairs.Add(Pair{asset, *it});
}

void KELDependencyTable::RemoveAsset(const KUID& asset) {
  for (auto it = m_pairs.Begin(); it != m_pairs.End();) {
    if (it->asset == asset)
      it = m_pairs.Remove(it);
    else
      ++it;
  }
}

void KELDependencyTable::GetDependencies(const KUID& asset, KUIDList& list, const AssetIndex* index) const {
  const KUID resolved = Resolve(asset, index);
  for (auto it = m_pairs.Begin(); it != m_pairs.End(); ++it)
    if (it->asset == resolved) AddOnce(Resolve(it->dependency, index), list);
}

void KELDependencyTable::GetDependants(const KUID& asset, KUIDList& list, const AssetIndex* index) const {
  const KUID resolved = Resolve(asset, index);
  for (auto it = m_pairs.Begin(); it != m_pairs.End(); ++it)
    if (it->dependency == resolved || it->dependency.EqualsIgnoringVersion(asset)) AddOnce(it->asset, list);
}

bool KELDependencyTable::Read(TStream& stream) {
  Clear();
  uint32_t version = 1;
  uint32_t count = 0;
  stream.ReadUInt(version);
  stream.ReadUInt(count);
  if (stream.HadShortRead() || version != 0) return false;
  // Pairs are read one at a time, so a count larger than the stream runs into its end.
  for (uint32_t i = 0; i < count; ++i) {
    Pair pair;
    pair.asset.Read(stream);
    pair.dependency.Read(stream);
    if (stream.HadShortRead() || pair.asset.IsNull() || pair.dependency.IsNull()) {
      Clear();
      return false;
    }
    m_pairs.Add(pair);
  }
  return true;
}

void KELDependencyTable::Write(TStream& stream) const {
  stream.WriteUInt(0);
  stream.WriteUInt(m_pairs.Count());
  for (auto it = m_pairs.Begin(); it != m_pairs.End(); ++it) {
    it->asset.Write(stream);
    it->dependency.Write(stream);
  }
}
