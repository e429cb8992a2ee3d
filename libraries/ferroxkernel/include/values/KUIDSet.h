#pragma once
// Sets of KUIDs: lists in which each KUID appears once, in the order added.
#include "KUID.h"
#include "brov/base/FastDynamicArray.h"

using KUIDList = Brov::FastDynamicArray<KUID, 128>;

// Appends the KUID unless it is null or already in the list.
void AddKUIDToSet(const KUID& kuid, KUIDList& list);
