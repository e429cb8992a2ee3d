#pragma once
// What a drag of asset rows carries: the process and list it came from and, per row, the
// asset's KUID and the row index. No pointer travels, so a drop can only name rows that the
// receiving side looks up again in a list of this process.
#include <cstdint>
#include <string>
#include <vector>

#include "values/KUID.h"

namespace gantrel {

// The private type under which the rows are offered to drag and drop.
inline constexpr const char* kAssetRowsMimeType = "application/x-velquin-zal-asset-rows";

struct DraggedRow {
  KUID kuid;
  int32_t row = -1;
};

struct AssetDragPayload {
  uint32_t processId = 0;
  uint32_t listId = 0;
  std::vector<DraggedRow> rows;
};

// The bytes: process id, list id, row count (32-bit little-endian each), then per row the
// KUID's user, content and version and the row index.
std::string EncodeAssetDragPayload(const AssetDragPayload& payload);
// False for a payload that is short or of another size than its count says, that comes from
// another process, or that names a list no longer alive (isLiveList answers for list ids).
bool DecodeAssetDragPayload(const std::string& bytes, bool (*isLiveList)(uint32_t listId), AssetDragPayload& out);

}  // namespace gantrel
