#pragma once
// The chunk-making procedure the engine's materials share: a chunk of a packed layout named by
// its letters ("PNT", "PW2INT", ...; layouts with a colour and no normal keep a normal array
// beside their records), bound to a skinning program when one is named, with the usage
// settings the hint asks for.
#include <cstdint>
#include <string>

#include "brov/gfx/GeometryChunkCreateHint.h"

namespace Brov {

class Display;
class GeometryChunk;

class MaterialChunkBuilder {
 public:
  // What CreateGeometryChunk decides before the chunk is made.
  struct Request {
    uint32_t vertices = 0, primitives = 0, indices = 0, faceNormals = 0;
    uint32_t flags = 0;                             // from Material::MakeGeometryChunkFlags
    const GeometryChunkCreateHint* hint = nullptr;  // may be null
    std::string layout;                             // packed layout letters
    std::string program;                            // skinning program, empty for none
    int maxConstants = 0;                           // the value "%MAXCONST" takes
  };

  // The options of a hint as they count (none without a hint or valid bits).
  static uint8_t Options(const GeometryChunkCreateHint* hint) { return hint ? hint->EffectiveOptions() : 0; }
  // Whether a chunk of this hint is skinned by a vertex program on this display.
  static bool UsesProgram(Display* display, const GeometryChunkCreateHint* hint);
  // The lighting part of a skinning program's name: packed or float weights, lit or coloured.
  static const char* LightingPart(uint8_t options);

  // A new chunk of the layout with the counts and flags, or null for an unknown layout.
  static GeometryChunk* MakeLayout(const std::string& layout, uint32_t vertices, uint32_t primitives,
                                   uint32_t indices, uint32_t faceNormals, uint32_t flags);
  // Makes the chunk, binds the program (null and nothing kept when it cannot be had) and sets
  // the usage of its data.
  static GeometryChunk* Build(Display* display, const Request& request);
};

}  // namespace Brov
