#pragma once
// The result codes of the mesh definitions (binary layout, LOD and text forms): one table of
// names and texts for the whole mesh module.
#include <cstdint>

#include "brov/base/Result.h"

namespace Brov {

extern const ResultEntry kMeshResults[];

enum MeshResults : uint32_t {
  RES_MESH_OK = 0,
  RES_UNKNOWN = 1,
  RES_FILE_OPEN_ERROR = 2,
  RES_FILE_FORMAT_ERROR = 3,
  RES_FILE_VERSION_ERROR = 4,
  RES_NO_MATERIAL_MANAGER = 5,
  RES_UNSUPPORTED_MATERIAL = 6,
  RES_UNKNOWN_MATERIAL = 7,
  RES_FAIL_CHUNK_CREATE = 8,
  RES_LEGACY_MESH = 9,
};

// The text of a mesh result code; the empty text for success and unknown codes.
const char* MeshResultText(uint32_t code);
// The name of a mesh result code; null for success and unknown codes.
const char* MeshResultName(uint32_t code);

}  // namespace Brov
