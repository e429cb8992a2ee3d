#include "tags/TDBContainerTag.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <unordered_map>
#include <utility>

#include "brov/base/LargeBlock.h"
#include "log/FerroxLog.h"
#include "log/KernelAssert.h"
#include "tags/TDBBinaryFile.h"

namespace {
const char* TextOf(const Brov::PString& name) { return name.Text() ? name.Text() : ""; }

// Blocks up to this many children are searched by a plain walk; wider ones keep the index.
constexpr size_t kIndexFrom = 32;

// The index key of a name: its node, with the empty name (null handle or zero-length node,
// which compare equal) as null.
const void* KeyOf(const Brov::PString& name) { return name.Length() ? name.GetNode() : nullptr; }

// A key's home slot: the top bits of its mixed address. Slots then lie in hash order, so
// doubling the index moves them in one forward sweep instead of scattering writes over it.
size_t SlotOf(const void* key, size_t mask) {
  uint64_t h = reinterpret_cast<uintptr_t>(key);
  h ^= h >> 29;
  h *= 0x9E3779B97F4A7C15ull;
  return mask == 0 ? 0 : static_cast<size_t>(h >> (64 - std::popcount(mask)));
}

constexpr uint32_t kFreeSlot = 0xFFFFFFFFu;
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
  return static_cast<const TDBContainerTag*>(this)->GetSubTag(name);
}

int TDBContainerTag::FindFirst(const Brov::PString& name) const {
  if (m_index.empty()) {
    for (size_t i = 0; i < m_entries.size(); ++i) {
      if (m_entries[i].name == name) return static_cast<int>(i);
    }
    return -1;
  }
  const void* key = KeyOf(name);
  const size_t mask = m_index.size() - 1;
  for (size_t s = SlotOf(key, mask);; s = (s + 1) & mask) {
    const Slot& slot = m_index[s];
    if (slot.position == kFreeSlot) return -1;
    if (slot.key == key) return static_cast<int>(slot.position);
  }
}

// Records position as the first entry of key unless the key already has one (positions are
// added in increasing order, so the one present is the earlier).
void TDBContainerTag::IndexAdd(const void* key, uint32_t position) {
  if ((m_indexUsed + 1) * 2 > m_index.size()) {
    // Twice the size, the slots moved over as they are (their keys need no new look at the
    // names).
    decltype(m_index) old(m_index.size() * 2, Slot{nullptr, kFreeSlot});
    old.swap(m_index);
    m_indexUsed = 0;
    for (const Slot& slot : old) {
      if (slot.position != kFreeSlot) IndexAdd(slot.key, slot.position);
    }
  }
  const size_t mask = m_index.size() - 1;
  for (size_t s = SlotOf(key, mask);; s = (s + 1) & mask) {
    Slot& slot = m_index[s];
    if (slot.position == kFreeSlot) {
      slot = Slot{key, position};
      ++m_indexUsed;
      return;
    }
    if (slot.key == key) return;
  }
}

void TDBContainerTag::RebuildIndex() {
  m_index.clear();
  m_indexUsed = 0;
  if (m_entries.size() <= kIndexFrom) return;
  size_t size = 64;
  while (size < m_entries.size() * 2 + 2) size *= 2;
  m_index.assign(size, Slot{nullptr, kFreeSlot});
  for (size_t i = 0; i < m_entries.size(); ++i) IndexAdd(KeyOf(m_entries[i].name), static_cast<uint32_t>(i));
}

ACSChunkRef TDBContainerTag::GetSubTag(const Brov::PString& name) const {
  CheckLowerCase(name);
  const int i = FindFirst(name);
  return i >= 0 ? m_entries[static_cast<size_t>(i)].chunk : GetNull();
}

ACSChunkRef TDBContainerTag::GetSubTagAt(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_entries.size()) return GetNull();
  return m_entries[static_cast<size_t>(index)].chunk;
}

int TDBContainerTag::GetSubTagCount() const { return static_cast<int>(m_entries.size()); }

Brov::PString TDBContainerTag::GetSubTagName(int index) const {
  const bool inside = index >= 0 && static_cast<size_t>(index) < m_entries.size();
  FERROX_ASSERT(inside, "Out of bounds, index=%u", static_cast<unsigned>(index));
  if (!inside) return Brov::PString();
  return m_entries[static_cast<size_t>(index)].name;
}

void TDBContainerTag::SortSubTags() {
  if (m_entries.size() < 2) return;
  std::sort(m_entries.begin(), m_entries.end(), [](const Entry& a, const Entry& b) {
    return std::strcmp(TextOf(a.name), TextOf(b.name)) < 0;
  });
  RebuildIndex();
}

void TDBContainerTag::SwapSubTags(const ACSChunk* a, const ACSChunk* b) {
  size_t ia = m_entries.size(), ib = m_entries.size();
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (ia == m_entries.size() && m_entries[i].chunk.Get() == a) ia = i;
    if (ib == m_entries.size() && m_entries[i].chunk.Get() == b) ib = i;
  }
  if (ia == m_entries.size() || ib == m_entries.size() || ia == ib) return;
  std::swap(m_entries[ia].chunk, m_entries[ib].chunk);
}

void TDBContainerTag::InsertSubTag(const Brov::PString& name, const ACSChunkRef& chunk) {
  if (!chunk) return;
  CheckLowerCase(name);
  Append(Brov::PString(name), m_inOverlay ? TDBBinaryFile::ForOverlay(chunk) : ACSChunkRef(chunk));
}

void TDBContainerTag::EnterOverlay() {
  if (m_inOverlay) return;
  m_inOverlay = true;
  // Walked with a list of its own: an in-memory tree may be deeper than the stack allows.
  std::vector<TDBContainerTag*> pending{this};
  while (!pending.empty()) {
    TDBContainerTag* block = pending.back();
    pending.pop_back();
    for (Entry& entry : block->m_entries) {
      if (!dynamic_cast<TDBContainerTag*>(entry.chunk.Get()) && TDBBinaryFile::HoldsAFile(*entry.chunk))
        entry.chunk = TDBBinaryFile::CopyOut(*entry.chunk);
      if (auto* value = dynamic_cast<TDBDataTag*>(entry.chunk.Get())) value->EnterOverlay();
      auto* child = dynamic_cast<TDBContainerTag*>(entry.chunk.Get());
      if (child && !child->m_inOverlay) {
        child->m_inOverlay = true;
        pending.push_back(child);
      }
    }
  }
}

void TDBContainerTag::Append(Brov::PString&& name, ACSChunkRef&& chunk) {
  const void* key = KeyOf(name);
  m_entries.push_back(Entry{std::move(name), std::move(chunk)});
  const uint32_t position = static_cast<uint32_t>(m_entries.size() - 1);
  if (!m_index.empty())
    IndexAdd(key, position);
  else if (m_entries.size() > kIndexFrom)
    RebuildIndex();
}

void TDBContainerTag::Replace(Brov::PString name, ACSChunkRef chunk) {
  if (!chunk) return;
  CheckLowerCase(name);
  if (m_inOverlay) chunk = TDBBinaryFile::ForOverlay(chunk);
  const int first = FindFirst(name);
  if (first >= 0) RemoveAt(static_cast<size_t>(first));
  Append(std::move(name), std::move(chunk));
}

void TDBContainerTag::Fill(Entries& settings) {
  // A block in an overlay takes each child through Replace, which copies what keeps a file alive.
  bool plain = m_entries.empty() && settings.size() > kIndexFrom && !m_inOverlay;
  for (size_t i = 0; plain && i < settings.size(); ++i) plain = static_cast<bool>(settings[i].chunk);
  if (plain && FillIndexed(settings)) {
    settings.clear();
    return;
  }
  m_entries.reserve(m_entries.size() + settings.size());
  for (Entry& setting : settings) {
    if (setting.chunk) {
      Replace(std::move(setting.name), std::move(setting.chunk));
    } else {
      CheckLowerCase(setting.name);
      const int first = FindFirst(setting.name);
      if (first >= 0) RemoveAt(static_cast<size_t>(first));
    }
  }
  settings.clear();
}

// Builds the index of settings (no null chunk) in one pass, the slot of a name a few places
// ahead fetched while the current one is placed, so in an index far larger than the caches
// the misses overlap; answers false, with nothing changed, when a name comes twice.
bool TDBContainerTag::FillIndexed(Entries& settings) {
  const size_t n = settings.size();
  size_t size = 64;
  while (size < n * 2 + 2) size *= 2;
  const size_t mask = size - 1;
  m_index.assign(size, Slot{nullptr, kFreeSlot});
  constexpr size_t kAhead = 16;
  for (size_t i = 0; i < n; ++i) {
    if (i + kAhead < n) __builtin_prefetch(&m_index[SlotOf(KeyOf(settings[i + kAhead].name), mask)], 1);
    const void* key = KeyOf(settings[i].name);
    for (size_t s = SlotOf(key, mask);; s = (s + 1) & mask) {
      Slot& slot = m_index[s];
      if (slot.position == kFreeSlot) {
        slot = Slot{key, static_cast<uint32_t>(i)};
        break;
      }
      if (slot.key == key) {
        decltype(m_index)().swap(m_index);
        return false;
      }
    }
  }
  m_indexUsed = n;
  for (const Entry& setting : settings) CheckLowerCase(setting.name);
  m_entries.swap(settings);
  return true;
}

void TDBContainerTag::RemoveSubTag(const ACSChunk* chunk) {
  if (!chunk || chunk == NullChunk()) return;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i].chunk.Get() == chunk) {
      RemoveAt(i);
      return;
    }
  }
}

void TDBContainerTag::RemoveFirstOfEach(const std::vector<Brov::PString>& names) {
  // How many entries of each name go (names are interned: a node is its text).
  std::unordered_map<const void*, size_t> going;
  going.reserve(names.size());
  for (const Brov::PString& name : names) {
    CheckLowerCase(name);
    ++going[KeyOf(name)];
  }
  size_t kept = 0;
  for (size_t i = 0; i < m_entries.size(); ++i) {
    const auto it = going.find(KeyOf(m_entries[i].name));
    if (it != going.end() && it->second > 0) {
      --it->second;
      continue;
    }
    if (kept != i) m_entries[kept] = std::move(m_entries[i]);
    ++kept;
  }
  if (kept == m_entries.size()) return;
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(kept), m_entries.end());
  RebuildIndex();
}

void TDBContainerTag::RemoveAt(size_t i) {
  const void* key = KeyOf(m_entries[i].name);
  m_entries.erase(m_entries.begin() + static_cast<std::ptrdiff_t>(i));
  if (!m_index.empty()) IndexRemoved(key, static_cast<uint32_t>(i));
}

// Keeps the index in step after the entry at position (named key) was erased: the entries
// behind it moved up one place, and the name's first entry is now a later one or none.
void TDBContainerTag::IndexRemoved(const void* key, uint32_t position) {
  if (m_entries.size() <= kIndexFrom / 2) {
    m_index.clear();
    m_indexUsed = 0;
    return;
  }
  const size_t mask = m_index.size() - 1;
  size_t at = m_index.size();
  for (size_t s = 0; s < m_index.size(); ++s) {
    Slot& slot = m_index[s];
    if (slot.position == kFreeSlot) continue;
    if (slot.key == key && slot.position == position) at = s;
    else if (slot.position > position) --slot.position;
  }
  if (at == m_index.size()) return;  // a later duplicate was removed; its first entry stays
  for (size_t i = position; i < m_entries.size(); ++i) {
    if (KeyOf(m_entries[i].name) == key) {
      m_index[at].position = static_cast<uint32_t>(i);
      return;
    }
  }
  // No entry of that name is left: take the slot out, moving up later slots of its run that
  // would no longer be reached.
  size_t hole = at;
  for (size_t s = (hole + 1) & mask; m_index[s].position != kFreeSlot; s = (s + 1) & mask) {
    const size_t home = SlotOf(m_index[s].key, mask);
    // The slot may move into the hole when its home does not lie in (hole, s].
    const bool between = hole <= s ? (home > hole && home <= s) : (home > hole || home <= s);
    if (!between) {
      m_index[hole] = m_index[s];
      hole = s;
    }
  }
  m_index[hole] = Slot{nullptr, kFreeSlot};
  --m_indexUsed;
}

ACSChunkRef TDBContainerTag::CreateChunk(int format, const ACSRawData& data) {
  if (format == ACSFormatSoup) return ACSChunkRef::Adopt(new TDBContainerTag(false));
  ACSChunkRef chunk = ACSChunkRef::Adopt(new TDBDataTag());
  chunk->SetRawData(format, data);
  return chunk;
}
