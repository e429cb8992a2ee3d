#pragma once
// What the caller of a material's CreateGeometryChunk says about the chunk it wants: how its
// vertex and index data will be used, and whether it carries vertex colours or bone weights.
// StandardChunkHint is the usual form: usage 2 (dynamic only when skinned on the processor),
// options valid and all clear. The extended form adds a ninth word; its triangle preset also
// marks validity bit 1.
#include <cstdint>

namespace Brov {

struct ExtendedChunkHint;

struct GeometryChunkCreateHint {
  // Option bits.
  enum : uint8_t {
    kVertexColours = 0x01,     // vertex colours instead of lighting by normals
    kSkinned = 0x02,           // per-vertex bone weights
    kProcessorSkinning = 0x04, // skinned on the processor (no vertex program)
    kFloatWeights = 0x08,      // weights as floats; clear: four weights packed in bytes
    kLowOptions = 0x0F,
  };
  // Validity bit 0: the option bits are valid; when clear every option counts as clear.
  // Bit 1 marks the extended form; the materials do not read it.
  enum : uint32_t { kOptionsValid = 0x1, kExtended = 0x2 };

  int32_t vertexUsage = 0;  // 1 dynamic; 2 dynamic only when skinned on the processor
  int32_t indexUsage = 0;   // 1 dynamic
  uint32_t validity = 0;
  uint32_t reserved = 0;
  uint8_t options = 0;
  int32_t weights = 0;  // bone weights per vertex, 1 to 4
  int32_t bones = 0;    // bone matrices the vertex program must hold
  int32_t last = 0;     // texture-coordinate set count; not read by the materials

  // The options as they count: zero when they are not marked valid.
  uint8_t EffectiveOptions() const { return (validity & kOptionsValid) ? options : uint8_t(0); }
};

struct StandardChunkHint : GeometryChunkCreateHint {
  StandardChunkHint() {
    vertexUsage = 2;
    indexUsage = 2;
    validity = kOptionsValid;
    reserved = 0;
    options = static_cast<uint8_t>(options & ~kLowOptions);
    weights = 0;
    bones = 0;
    last = 1;
  }

  // The preset a mesh definition uses for triangle chunks: the standard values in the
  // extended form, validity bits 0 and 1, the low option bits cleared (the high four kept)
  // and a zero ninth word, which the caller may set afterwards.
  static void StandardChunkHintTriangles(ExtendedChunkHint& hint);
};

// A hint with one more word, which the mesh definitions fill when they have a value for it.
struct ExtendedChunkHint : GeometryChunkCreateHint {
  uint32_t extra = 0;
};

inline void StandardChunkHint::StandardChunkHintTriangles(ExtendedChunkHint& hint) {
  hint.vertexUsage = 2;
  hint.indexUsage = 2;
  hint.validity = kOptionsValid | kExtended;
  hint.reserved = 0;
  hint.options = static_cast<uint8_t>(hint.options & ~kLowOptions);
  hint.weights = 0;
  hint.bones = 0;
  hint.last = 1;
  hint.extra = 0;
}

}  // namespace Brov
