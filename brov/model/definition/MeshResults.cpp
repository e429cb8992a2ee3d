/*
 * Turns mesh result codes into a message or a symbolic name through one table.
 */
#include "brov/model/MeshResults.h"

namespace Brov {

// Looked up by position, with code 1 in the first row, so the rows must stay in the numeric order
// of the codes. The null row marks the end.
const ResultEntry kMeshResults[] = {
    {"RES_UNKNOWN", "Unknown mesh load error"},
    {"RES_FILE_OPEN_ERROR", "Unable to open file"},
    {"RES_FILE_FORMAT_ERROR", "Unexpected file format"},
    {"RES_FILE_VERSION_ERROR", "Incompatible file version"},
    {"RES_NO_MATERIAL_MANAGER", "Unable to find material manager in Render Kernel"},
    {"RES_UNSUPPORTED_MATERIAL", "Unable to create requested material"},
    {"RES_UNKNOWN_MATERIAL", "Unable to find the type of a requested material"},
    {"RES_FAIL_CHUNK_CREATE", "Failed to create geometry chunk"},
    {"RES_LEGACY_MESH", "Legacy mesh file format"},
    {nullptr, nullptr},
};

// A code outside the table gives an empty text here, but a null pointer from MeshResultName, which
// callers must check for.
const char* MeshResultText(uint32_t code) {
  return code >= 1 && code <= RES_LEGACY_MESH ? kMeshResults[code - 1].text : "";
}

const char* MeshResultName(uint32_t code) {
  return code >= 1 && code <= RES_LEGACY_MESH ? kMeshResults[code - 1].name : nullptr;
}

}  // namespace Brov
