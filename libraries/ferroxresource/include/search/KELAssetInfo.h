#pragma once
// KELAssetInfo: the summary of one asset that the lists show, copied from its index record under
// the database lock so that the views never hold a record.
#include <cstdint>

#include "brov/base/String.h"

struct KELAssetInfo {
  // status bits
  static constexpr uint8_t STATUS_CURRENT_VERSION = 0x01;
  static constexpr uint8_t STATUS_LOCAL_COPY = 0x04;
  static constexpr uint8_t STATUS_INSTALLED = 0x08;
  static constexpr uint8_t STATUS_BUILT_IN = 0x10;
  static constexpr uint8_t STATUS_IN_ORIGINAL_ARCHIVE = 0x20;
  static constexpr uint8_t STATUS_ON_DOWNLOAD_SERVICE = 0x40;
  static constexpr uint8_t STATUS_IN_USER_ARCHIVE = 0x80;
  // editStatus bits
  static constexpr uint8_t EDIT_OPEN = 0x01;
  static constexpr uint8_t EDIT_FAULTY = 0x02;
  static constexpr uint8_t EDIT_MISSING_DEPENDENCIES = 0x04;
  static constexpr uint8_t EDIT_PERMIT_EDIT = 0x08;
  static constexpr uint8_t EDIT_PERMIT_COMMIT = 0x10;
  static constexpr uint8_t EDIT_PERMIT_LISTING = 0x20;

  // Wide fields first, then the narrow ones: 72 bytes instead of 88 with padding (every row of
  // a list holds one).
  Brov::String name;
  Brov::String region;
  Brov::String era;
  Brov::String categoryClass;
  const char* classText = nullptr;  // a text of the class-text table
  uint64_t firstSeen = 0;
  uint64_t lastModified = 0;
  int32_t authorId = 0;
  int32_t size = -1;
  uint8_t status = STATUS_CURRENT_VERSION;
  uint8_t editStatus = 0;   // six bits
  uint8_t recordFlags = 0;  // flags0 bits 0-3
  uint8_t rating = 255;
  bool valid = false;

  // Back to the summary of an asset the index does not hold.
  void Reset() { *this = KELAssetInfo(); }
};

// An unsigned range of times; a bound of 0 is unset, both bounds inclusive.
struct KELTimeRange {
  uint64_t from = 0;
  uint64_t to = 0;
  bool Contains(uint64_t value) const { return (from == 0 || value >= from) && (to == 0 || value <= to); }
};

// A signed range; min above max stands for every value.
struct KELIntRange {
  int32_t min = 0;
  int32_t max = -1;
  bool Contains(int32_t value) const { return min > max || (value >= min && value <= max); }
};

// Tri-state criteria: mode 0 wants the flag set, mode 1 clear, any other mode takes anything.
inline bool KELTriStateMatches(int32_t mode, bool flag) {
  if (mode == 0) return flag;
  if (mode == 1) return !flag;
  return true;
}
