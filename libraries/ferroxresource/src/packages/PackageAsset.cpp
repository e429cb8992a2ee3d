/*
 * Holds one asset's tags while it is packaged, stamps them with a checksum of the asset's files,
 * and turns them back into a plain configuration. The setters write into m_container and mark the
 * asset changed. SetChecksumID stores the checksum under "hmid" and VerifyChecksumID computes it
 * afresh, so the stamp has to be set after the last change to the files. MakeConfig works on its
 * own container and leaves the asset as it is.
 */
#include "packages/PackageAsset.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "platform/CrtNumbers.h"
#include "search/KELAssetDependencies.h"
#include "values/KUIDSetContainer.h"

PackageAsset::PackageAsset() {
  m_container.Create(false);
  m_container.SetString("compression", "LZSS");
}

// A null container is replaced by an empty one so that the setters have something to write to. No
// "compression" is added here, unlike in the default constructor.
PackageAsset::PackageAsset(const TagContainer& container) : m_container(container) {
  if (m_container.IsNull()) m_container.Create(false);
}

KUID PackageAsset::GetKUID() const { return m_container.GetAsKUID("kuid", KUID()); }

void PackageAsset::SetString(const Brov::PString& name, const Brov::PString& value) {
  m_container.SetString(name, value);
  m_changed = true;
}

void PackageAsset::SetRawData(const Brov::PString& name, const ACSRawData& data) {
  m_container.SetRawData(name, data);
  m_changed = true;
}

void PackageAsset::SetContainer(const Brov::PString& name, TagContainer& container) {
  m_container.SetSubContainer(name, container);
  m_changed = true;
}

void PackageAsset::SetConfig(const TagContainer& config) {
  // Read before m_container is replaced, since the new content would lose it. Writing it back
  // through SetString also marks the asset changed.
  const Brov::PString compression = GetCompression();
  TagContainer copy;
  copy.Create(false);
  if (config.IsValid()) CopyChunk(copy.GetChunk(), config.GetChunk());
  m_container = copy;
  SetString("compression", compression);
}

// Adds the checksum of each raw entry's bytes and, by recursion, of each nested container. Entry
// names and entries of other formats do not enter the sum, and a container without a chunk gives
// the initial checksum.
Checksum ChecksumOfFiles(const TagContainer& files) {
  Checksum sum;
  const ACSChunk* chunk = files.GetChunk().Get();
  if (!chunk) return sum;
  const int count = files.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    ACSChunkRef child = chunk->GetSubTag(chunk->GetSubTagName(i));
    if (!child) continue;
    if (child->GetFormat() == ACSFormatSoup) {
      sum.Add(ChecksumOfFiles(TagContainer(child)));
    } else if (child->GetFormat() == ACSFormatRaw) {
      const ACSRawData data = ACSRawData::FromChunk(child);
      sum.Add(ChecksumOfBlock(data.GetData(), data.GetLength()));
    }
  }
  return sum;
}

Checksum PackageAsset::ChecksumFiles() const { return ChecksumOfFiles(GetFiles()); }

void PackageAsset::SetChecksumID() { SetString("hmid", ChecksumFiles().GetText()); }

bool PackageAsset::VerifyChecksumID() const { return GetString("hmid") == ChecksumFiles().GetText(); }

// The changed flag reports a lowered "kind", a dropped ".cache" and KUIDs added to the table.
// Removing the package's own entries, or adding an empty table, does not set it.
TagContainer PackageAsset::MakeConfig(bool& changed) const {
  changed = false;
  TagContainer config;
  config.Create(false);
  if (m_container.IsValid()) CopyChunk(config.GetChunk(), m_container.GetChunk());
  for (const char* name : {"files", "hmid", "compression", "folder-icon"}) config.RemoveSubTag(name);

  const Brov::PString kind = config.GetString("kind");
  if (kind.Length()) {
    std::string lower(kind.Text());
    for (char& c : lower)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower != kind.Text()) {
      config.SetString("kind", lower.c_str());
      changed = true;
    }
  }
  if (config.HasSubTag(".cache")) {
    config.RemoveSubTag(".cache");
    changed = true;
  }

  KUIDList dependencies;
  CollectAssetDependencies(config, GetKUID(), dependencies);
  TagContainer table = config.GetSubContainer("kuid-table");
  const int count = table.IsValid() ? table.GetSubTagCount() : 0;
  // A missing or empty table is written whole from the dependencies; one with entries keeps them
  // and only gains what it lacks.
  if (count == 0) {
    if (dependencies.Count() != 0) changed = true;
    TagContainer list = WriteKUIDSetToContainer(dependencies);
    config.SetSubContainer("kuid-table", list);
  } else if (dependencies.Count() != 0) {
    // New entries follow the largest numbered name; names are outside input, so the next
    // number is worked out in 64 bits.
    int64_t last = -1;
    for (int i = 0; i < count; ++i) {
      const Brov::PString name = table.GetSubTagName(i);
      const char* text = name.Text() ? name.Text() : "";
      const char* end = text;
      const int32_t value = platform::CrtStrtol(text, &end, 10);
      // A name with no leading number counts as -1. Names "0", "1" and "7" make the next one "8",
      // a table of unnumbered names starts at "0", and 2147483647 is followed by 2147483648
      // without overflow.
      const int64_t number = end != text ? value : -1;
      if (number > last) last = number;
    }
    KUIDList present;
    KUIDSetBuilder presentSet(present);
    ReadKUIDSetFromContainer(table, presentSet);
    TagContainer merged;
    merged.Create(false);
    CopyChunk(merged.GetChunk(), table.GetChunk());
    for (auto it = dependencies.Begin(); it != dependencies.End(); ++it) {
      const KUID kuid = *it;
      // The set is filled from the table, so a KUID already listed under any name is not added
      // again.
      if (presentSet.Contains(kuid)) continue;
      char name[24];
      std::snprintf(name, sizeof name, "%lld", static_cast<long long>(++last));
      merged.SetKUID(name, kuid);
      changed = true;
    }
    config.SetSubContainer("kuid-table", merged);
  }
  return config;
}
