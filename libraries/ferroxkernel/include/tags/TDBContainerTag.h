#pragma once
// In-memory container node: named children in insertion order. A block wider than a few dozen
// children keeps an index from each name to its first entry, so looking a child up by name
// costs the same in a block of ten tags as in one of a million.
#include <cstdint>
#include <vector>

#include "ACSChunk.h"
#include "brov/base/LargeBlock.h"
#include "TDBDataTag.h"

class TDBContainerTag : public ACSChunk {
 public:
  struct Entry {
    Brov::PString name;
    ACSChunkRef chunk;
  };

  using Entries = std::vector<Entry, Brov::LargeAllocator<Entry>>;

  explicit TDBContainerTag(bool allowMixedCase = false) : m_allowMixedCase(allowMixedCase) {}

  ACSChunkRef GetSubTag(const Brov::PString& name) override;
  ACSChunkRef GetSubTag(const Brov::PString& name) const override;
  ACSChunkRef GetSubTagAt(int index) const override;
  int GetSubTagCount() const override;
  Brov::PString GetSubTagName(int index) const override;
  void SortSubTags() override;
  void SwapSubTags(const ACSChunk* a, const ACSChunk* b) override;
  void InsertSubTag(const Brov::PString& name, const ACSChunkRef& chunk) override;
  void RemoveSubTag(const ACSChunk* chunk) override;
  // Takes out the first entry of each name (a name given twice, its first two), the others
  // keeping their order, in one pass; the index is built again once.
  void RemoveFirstOfEach(const std::vector<Brov::PString>& names);
  ACSChunkRef CreateChunk(int format, const ACSRawData& data) override;
  const uint8_t* GetRawDataPtr() const override { return nullptr; }
  int GetFormat() const override { return ACSFormatSoup; }
  void SetRawData(int, const ACSRawData&) override {}

  bool AllowsMixedCase() const { return m_allowMixedCase; }

  // Marks the block, and each in-memory block below it, as held by the overlay of a file read
  // in, each child that keeps a file alive replaced by a copy (TDBBinaryFile::ForOverlay). A
  // marked block takes every later child the same way, so no overlay keeps a file alive
  // through it. Blocks already marked are not walked again.
  void EnterOverlay();
  bool IsInOverlay() const { return m_inOverlay; }

  // Sets name to chunk as the tree's setters do: the first entry of that name (if any) goes,
  // and chunk joins at the end.
  void Replace(Brov::PString name, ACSChunkRef chunk);
  // Gives a block without children its children from settings in file order, each set as
  // Replace would set it; a setting with a null chunk takes the first entry of its name out
  // instead. The list is left empty. A wide list without repeated names is taken over as it
  // stands (its memory too), its name index built in one pass.
  void Fill(Entries& settings);

 private:
  // One slot of the name index: a name's node (null for an empty name) and the position of
  // the first entry of that name.
  struct Slot {
    const void* key;
    uint32_t position;
  };

  void CheckLowerCase(const Brov::PString& name) const;
  int FindFirst(const Brov::PString& name) const;
  void Append(Brov::PString&& name, ACSChunkRef&& chunk);
  void RemoveAt(size_t position);
  void IndexAdd(const void* key, uint32_t position);
  void IndexRemoved(const void* key, uint32_t position);
  void RebuildIndex();
  bool FillIndexed(Entries& settings);

  Entries m_entries;
  std::vector<Slot, Brov::LargeAllocator<Slot>> m_index;  // open addressing, a power of two long; empty below the threshold
  size_t m_indexUsed = 0;
  bool m_allowMixedCase;
  bool m_inOverlay = false;
};
