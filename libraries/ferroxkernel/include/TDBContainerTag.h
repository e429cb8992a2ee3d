/*
 * Keeps child chunks as name and reference pairs in one vector, so names, indexes and sorting all
 * refer to the same sequence. The node carries no bytes of its own: it reports the soup format,
 * answers null for its raw data and ignores attempts to set any.
 */
#pragma once
// In-memory container node: named children in insertion order.
#include <vector>

#include "ACSChunk.h"
#include "TDBDataTag.h"

class TDBContainerTag : public ACSChunk {
 public:
  struct Entry {
    Brov::PString name;
    ACSChunkRef chunk;
  };

  // Explicit, so that a bool is not silently turned into a container.
  explicit TDBContainerTag(bool allowMixedCase = false) : m_allowMixedCase(allowMixedCase) {}

  ACSChunkRef GetSubTag(const Brov::PString& name) override;
  ACSChunkRef GetSubTag(const Brov::PString& name) const override;
  int GetSubTagCount() const override;
  Brov::PString GetSubTagName(int index) const override;
  void SortSubTags() override;
  void SwapSubTags(const ACSChunk* a, const ACSChunk* b) override;
  void InsertSubTag(const Brov::PString& name, const ACSChunkRef& chunk) override;
  void RemoveSubTag(const ACSChunk* chunk) override;
  ACSChunkRef CreateChunk(int format, const ACSRawData& data) override;
  const uint8_t* GetRawDataPtr() const override { return nullptr; }
  int GetFormat() const override { return ACSFormatSoup; }
  void SetRawData(int, const ACSRawData&) override {}

  bool AllowsMixedCase() const { return m_allowMixedCase; }

 private:
  void CheckLowerCase(const Brov::PString& name) const;

  std::vector<Entry> m_entries;
  bool m_allowMixedCase;
};
