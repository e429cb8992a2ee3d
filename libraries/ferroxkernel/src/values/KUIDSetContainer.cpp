#include "values/KUIDSetContainer.h"

#include <cstdio>

TagContainer WriteKUIDSetToContainer(const KUIDList& list) {
  TagContainer container;
  int written = 0;
  for (auto it = list.Begin(); it != decltype(it)(); ++it) {
    if (it->IsNull()) continue;
    char name[16];
    std::snprintf(name, sizeof name, "%d", written++);
    container.SetKUID(name, *it);
  }
  return container;
}

void ReadKUIDSetFromContainer(const TagContainer& container, KUIDList& list) {
  const int count = container.GetSubTagCount();
  for (int i = 0; i < count; ++i) AddKUIDToSet(container.GetAsKUID(container.GetSubTagName(i), NULLKUID), list);
}

void ReadKUIDListFromContainer(const TagContainer& container, KUIDList& list) {
  const int count = container.GetSubTagCount();
  for (int i = 0; i < count; ++i) {
    const Brov::PString name = container.GetSubTagName(i);
    switch (container.GetSubTagFormat(name)) {
      case ACSFormatText: {
        const Brov::PString text = container.GetString(name);
        AddKUIDToSet(KUID(text.Text() ? text.Text() : "", true), list);
        break;
      }
      case ACSFormatKUID: AddKUIDToSet(container.GetAsKUID(name, NULLKUID), list); break;
      case ACSFormatSoup: ReadKUIDListFromContainer(container.GetSubContainer(name), list); break;
      default: break;
    }
  }
}
