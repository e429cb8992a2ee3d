#pragma once
// Key policy of Brov::HashTable for records filed by a KUID member (the asset index, the obsolete
// table, the asset-object manager): the hash mixes the content id, moved up five bits, with the user id
// and the version; keys are equal on all three members.
#include <cstdint>

#include "KUID.h"

inline uint32_t KUIDHash(const KUID& kuid) {
  return (static_cast<uint32_t>(kuid.contentid) << 5) ^ static_cast<uint32_t>(kuid.userid) ^
         static_cast<uint32_t>(kuid.version);
}

template <class Record, KUID Record::*Field>
struct KUIDKey {
  using Key = KUID;
  static const KUID& KeyOf(const Record* record) { return record->*Field; }
  static uint32_t Hash(const KUID& key) { return KUIDHash(key); }
  static bool Equal(const KUID& a, const KUID& b) { return a == b; }
};
