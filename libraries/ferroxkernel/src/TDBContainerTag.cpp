/*
 * Keeps named chunks in memory as a plain list of name and chunk pairs, in insertion order until
 * sorted. Lookup is linear and the first entry with the name wins, so duplicate names are allowed
 * but later ones stay hidden. Removal and swapping go by chunk pointer instead of name. The
 * lower-case check only logs, and only in the checking build.
 */
#include "TDBContainerTag.h"

#include <algorithm>
#include <cstring>

#include "FerroxLog.h"
#include "KernelAssert.h"

namespace {
const char* TextOf(const Brov::PString& name) { return name.Text() ? name.Text() : ""; }
}  // namespace

void TDBContainerTag::CheckLowerCase([[maybe_unused]] const Brov::PString& name) const {
#ifdef BROV_CHECKING
  // Names may come from files (an upper-case name of a binary file copied in), so this is a
  // log line, not an assertion.
  if (m_allowMixedCase) return;
  for (const char* p = TextOf(name); *p; ++p) {
    if (*p >= 'A' && *p <= 'Z') {
      FerroxLog("TDBContainerTag::GetSubTag> '%s' is not lowercase", TextOf(name));
      return;
    }
  }
#endif
}

ACSChunkRef TDBContainerTag::GetSubTag(const Brov::PString& name) {
  // The cast selects the const overload; without it this method would call itself forever.
  return static_cast<const TDBContainerTag*>(this)->GetSubTag(name);
}

ACSChunkRef TDBContainerTag::GetSubTag(const Brov::PString& name) const {
  CheckLowerCase(name);
  for (const Entry& entry : m_entries) {
    if (entry.name == name) return entry.chunk;
  }
  return GetNull();
}

int TDBContainerTag::GetSubTagCount() const { return static_cast<int>(m_entries.size()); }

Brov::PString TDBContainerTag::GetSubTagName(int index) const {
  const bool inside = index >= 0 && static_cast<size_t>(index) < m_entries.size();
  FERROX_ASSERT(inside, "Out of bounds, index=%u", static_cast<unsigned>(index));
  // The check is repeated because the assertion is compiled out of other builds and may return in
  // the checking one.
  if (!inside) return Brov::PString();
  return m_entries[static_cast<size_t>(index)].name;
}

// Orders by byte value, so "B" comes before "a". std::sort does not keep the order of equal names,
// so GetSubTag may find a different one of them afterwards.
void TDBContainerTag::SortSubTags() {
  if (m_entries.size() < 2) return;
  std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
    return std::strcmp(TextOf(a.name), TextOf(b.name)) < 0;
  });
}

void TDBContainerTag::SwapSubTags(const ACSChunk* a, const ACSChunk* b) {
  size_t ia = m_entries.size(), ib = m_entries.size();
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (ia == m_entries.size() && m_entries[i].chunk.Get() == a) ia = i;
    if (ib == m_entries.size() && m_entries[i].chunk.Get() == b) ib = i;
  }
  if (ia == m_entries.size() || ib == m_entries.size() || ia == ib) return;
  // Only the chunks change places, the names stay: a=X, b=Y becomes a=Y, b=X. Nothing happens if
  // either chunk is absent or both are the same.
  std::swap(m_entries[ia].chunk, m_entries[ib].chunk);
}

void TDBContainerTag::InsertSubTag(const Brov::PString& name, const ACSChunkRef& chunk) {
  if (!chunk) return;
  CheckLowerCase(name);
  m_entries.push_back(Entry{name, chunk});
}

void TDBContainerTag::RemoveSubTag(const ACSChunk* chunk) {
  if (!chunk || chunk == NullChunk()) return;
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->chunk.Get() == chunk) {
      // Erasing invalidates the iterator, hence the immediate return. A chunk inserted twice keeps
      // its second entry.
      m_entries.erase(it);
      return;
    }
  }
}

ACSChunkRef TDBContainerTag::CreateChunk(int format, const ACSRawData& data) {
  if (format == ACSFormatSoup) return ACSChunkRef::Adopt(new TDBContainerTag(false));
  ACSChunkRef chunk = ACSChunkRef::Adopt(new TDBDataTag());
  chunk->SetRawData(format, data);
  return chunk;
}
