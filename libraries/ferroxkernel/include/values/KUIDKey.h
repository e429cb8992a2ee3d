#pragma once
// Hashes of KUIDs, and the key policy of Brov::HashTable for records filed by a KUID member (the
// asset-object manager and others): that hash mixes the content id, moved up five bits, with the
// user id and the version; keys are equal on all three members.
#include <cstddef>
#include <cstdint>

#include "KUID.h"
#include "brov/base/KeyedHash.h"

inline uint32_t KUIDHash(const KUID& kuid) {
  return (static_cast<uint32_t>(kuid.contentid) << 5) ^ static_cast<uint32_t>(kuid.userid) ^
         static_cast<uint32_t>(kuid.version);
}

// A hash of all three members with every bit spread over the 64: the open-addressed KUID tables
// take a slot from the low bits (and the obsolete table its filter bit from the high half).
inline uint64_t KUIDMix(const KUID& kuid) {
  uint64_t h = static_cast<uint64_t>(static_cast<uint32_t>(kuid.userid)) * 0x9E3779B97F4A7C15ull;
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(kuid.contentid)) * 0xC2B2AE3D27D4EB4Full;
  h ^= static_cast<uint64_t>(static_cast<uint32_t>(kuid.version)) * 0x165667B19E3779F9ull;
  return h ^ (h >> 29);
}

// The keyed hash of a KUID (Brov::KeyedHash's form for three numbers): for in-memory tables of
// KUIDs read from files, where whoever wrote the file could choose KUIDs that any fixed hash
// files together. It differs from run to run: no order it gives may be written.
inline uint64_t KUIDKeyedHash(const KUID& kuid) {
  return Brov::KeyedHash::Numbers(static_cast<uint32_t>(kuid.userid), static_cast<uint32_t>(kuid.contentid),
                                  static_cast<uint32_t>(kuid.version));
}

// The hasher of standard unordered containers of KUIDs.
struct KUIDKeyedStdHash {
  size_t operator()(const KUID& kuid) const { return static_cast<size_t>(KUIDKeyedHash(kuid)); }
};

template <class Record, KUID Record::*Field>
struct KUIDKey {
  using Key = KUID;
  static const KUID& KeyOf(const Record* record) { return record->*Field; }
  static uint32_t Hash(const KUID& key) { return KUIDHash(key); }
  static bool Equal(const KUID& a, const KUID& b) { return a == b; }
};
