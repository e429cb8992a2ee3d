/*
 * Moves KUIDs between lists and tag containers. Writing gives each KUID a numbered tag. The set
 * reader takes each direct tag as a KUID, while the list reader goes by the tag's format and
 * descends into nested containers. Both add through a KUIDSetBuilder, which drops nulls and
 * duplicates and keeps what the list already held.
 */
#include "values/KUIDSetContainer.h"

#include <cstdio>

TagContainer WriteKUIDSetToContainer(const KUIDList& list) {
  TagContainer container;
  int written = 0;
  for (auto it = list.Begin(); it != decltype(it)(); ++it) {
    if (it->IsNull()) continue;
    char name[16];
    // The number counts the KUIDs written, not the list positions, so a null between two KUIDs
    // leaves no gap: they become "0" and "1".
    std::snprintf(name, sizeof name, "%d", written++);
    container.SetKUID(name, *it);
  }
  return container;
}

void ReadKUIDSetFromContainer(const TagContainer& container, KUIDSetBuilder& set) {
  const int count = container.GetSubTagCount();
  if (count > 0) set.Reserve(static_cast<uint32_t>(count));
  for (int i = 0; i < count; ++i) set.Add(container.GetAsKUID(container.GetSubTagName(i), NULLKUID));
}

void ReadKUIDSetFromContainer(const TagContainer& container, KUIDList& list) {
  KUIDSetBuilder set(list);
  ReadKUIDSetFromContainer(container, set);
}

void ReadKUIDListFromContainer(const TagContainer& container, KUIDSetBuilder& set) {
  const int count = container.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = container.GetSubTagName(i);
    switch (container.GetSubTagFormat(name)) {
      case ACSFormatText: {
        const Brov::PString text = container.GetString(name);
        // Parsing is strict, so a bare number in a text tag is not taken for a KUID.
        set.Add(KUID(text.Text() ? text.Text() : "", true));
        break;
      }
      case ACSFormatKUID: set.Add(container.GetAsKUID(name, NULLKUID)); break;
      // The nested call shares the set, so duplicates are dropped across levels too.
      case ACSFormatSoup: ReadKUIDListFromContainer(container.GetSubContainer(name), set); break;
      default: break;
    }
  }
}

void ReadKUIDListFromContainer(const TagContainer& container, KUIDList& list) {
  KUIDSetBuilder set(list);
  ReadKUIDListFromContainer(container, set);
}
