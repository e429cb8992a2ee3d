/*
 * Adds a KUID to a list unless it is null or already there.
 */
#include "values/KUIDSet.h"

void AddKUIDToSet(const KUID& kuid, KUIDList& list) {
  if (kuid.IsNull()) return;
  list.AddUnique(kuid);
}
