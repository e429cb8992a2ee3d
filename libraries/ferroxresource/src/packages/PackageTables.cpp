#include "packages/PackageTables.h"

#include <cstdio>
#include <string>

#include "packages/ContentPackage.h"
#include "search/KELAssetDependencies.h"
#include "values/KUIDSetContainer.h"

const char* const PackageTables::kNames[3] = {"contents-table", "kuid-table", "obsolete-table"};

namespace {

enum { kContents, kNeeded, kObsolete };

// The entry name "%d" of place n, as the tables are numbered.
Brov::PString EntryName(uint32_t n) {
  char name[16];
  std::snprintf(name, sizeof name, "%u", n);
  return Brov::PString(name);
}

}  // namespace

bool PackageTables::Table::Add(const KUID& kuid) {
  if (!places.Insert(kuid, static_cast<uint32_t>(items.size()))) return false;
  items.push_back(kuid);
  return true;
}

void PackageTables::Table::Remove(const KUID& kuid) {
  const uint32_t place = places.Find(kuid);
  if (place == KUIDHashTable::kAbsent) return;
  places.Erase(kuid);
  items[place] = KUID();
  if (place < writtenItems) stale = true;
}

void PackageTables::Table::Append() {
  for (uint32_t i = writtenItems; i < items.size(); ++i)
    if (!items[i].IsNull()) block.SetKUID(EntryName(writtenCount++), items[i]);
  writtenItems = static_cast<uint32_t>(items.size());
}

void PackageTables::Table::Rewrite() {
  // Close the gaps the items that left made, and file the places again.
  size_t kept = 0;
  for (const KUID& kuid : items)
    if (!kuid.IsNull()) items[kept++] = kuid;
  items.resize(kept);
  places.Clear();
  places.Reserve(static_cast<uint32_t>(kept));
  for (size_t i = 0; i < kept; ++i) places.Insert(items[i], static_cast<uint32_t>(i));

  block.Create(false);
  std::vector<Brov::PString> names;
  names.reserve(static_cast<size_t>(block.GetSubTagCount()));
  for (int i = 0; i < block.GetSubTagCount(); ++i) names.push_back(block.GetSubTagName(i));
  block.RemoveSubTags(names);
  writtenItems = 0;
  writtenCount = 0;
  stale = false;
  Append();
}

void PackageTables::Reset() {
  m_assets.Reset();
  m_taken = 0;
  m_first.Clear();
  m_firstNull = -1;
  for (Table& table : m_tables) table = Table();
}

void PackageTables::Serve(const ACSChunkRef& root) {
  Reset();
  m_root = root;
}

void PackageTables::Follow(const TagContainer& assets) {
  const ACSChunkRef block = assets.GetChunk();
  const int count = assets.IsValid() ? assets.GetSubTagCount() : 0;
  if (block.Get() != m_assets.Get() || count < m_taken) {
    Reset();
    m_assets = block;
  }
  for (; m_taken < count; ++m_taken) Take(assets.GetSubContainer(assets.GetSubTagName(m_taken)), m_taken);
}

int PackageTables::Find(const KUID& kuid) const {
  if (kuid.IsNull()) return m_firstNull;
  const uint32_t position = m_first.Find(kuid);
  return position == KUIDHashTable::kAbsent ? -1 : static_cast<int>(position);
}

void PackageTables::Take(const TagContainer& asset, int position) {
  // As the tables built from every asset in turn: what the asset is joins the contents and is
  // no longer needed from elsewhere; what it needs is, unless the package holds it; what it
  // declares obsolete joins the obsolete KUIDs, and it itself leaves them.
  if (!asset.IsValid()) return;
  const KUID kuid = asset.GetAsKUID("kuid", KUID());
  if (kuid.IsNull()) {
    if (m_firstNull < 0) m_firstNull = position;
  } else {
    m_first.Insert(kuid, static_cast<uint32_t>(position));
  }
  Table& contents = m_tables[kContents];
  Table& needed = m_tables[kNeeded];
  Table& obsolete = m_tables[kObsolete];
  contents.Add(kuid);
  needed.Remove(kuid);
  KUIDList dependencies;
  CollectAssetDependencies(asset, kuid, dependencies);
  for (auto it = dependencies.Begin(); it != dependencies.End(); ++it)
    if (!contents.Contains(*it)) needed.Add(*it);
  KUIDList declared;
  ReadKUIDSetFromContainer(asset.GetSubContainer("obsolete-table"), declared);
  for (auto it = declared.Begin(); it != declared.End(); ++it) obsolete.Add(*it);
  obsolete.Add(asset.GetAsKUID("obsoletes-kuid", KUID()));
  obsolete.Remove(kuid);
}

void PackageTables::Place(TagContainer& package) {
  for (int i = 0; i < 3; ++i) {
    Table& table = m_tables[i];
    const ACSChunk* held = package.GetSubContainer(kNames[i]).GetChunk().Get();
    // References from the package's entry, from ours and from mine: a fourth is someone else's,
    // who keeps what they were given, as they did when each add wrote fresh tables.
    const ACSChunkRef mine = table.block.GetChunk();
    const bool ours = mine && held == mine.Get() && mine->GetReferenceCount() <= 3;
    if (!ours) {
      table.block = TagContainer();
      table.Rewrite();
    } else if (!table.stale) {
      table.Append();
    }
    package.SetSubContainer(kNames[i], table.block);
  }
}

void PackageTables::Complete(const TagContainer& package) {
  for (int i = 0; i < 3; ++i) {
    Table& table = m_tables[i];
    if (table.stale && package.GetSubContainer(kNames[i]).GetChunk().Get() == table.block.GetChunk().Get())
      table.Rewrite();
  }
}
