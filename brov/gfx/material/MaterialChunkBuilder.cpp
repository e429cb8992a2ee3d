/*
 * Builds a geometry chunk from a request. Build looks up the vertex layout by name, attaches a
 * vertex program if the request names one, and then sets how the vertex and index data are used.
 * UsesProgram and LightingPart read the same hint options to tell whether a program applies and
 * which lighting name fits.
 */
#include "MaterialChunkBuilder.h"

#include <cstring>

#include "brov/gfx/Display.h"
#include "brov/gfx/GeometryChunkNmlTemplate.h"
#include "brov/gfx/GeometryChunkTemplate.h"
#include "brov/gfx/VertexProgramManager.h"

namespace Brov {

namespace {
using Maker = GeometryChunk* (*)(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t);

// Ties a layout name to the function that creates a chunk of the matching template type, so a type
// can be picked by text at run time.
struct LayoutMaker {
  const char* name;  // the record's name after "PackedVertex"
  Maker make;
};

template <class V>
GeometryChunk* MakePlain(uint32_t v, uint32_t p, uint32_t i, uint32_t f, uint32_t flags) {
  return new GeometryChunkTemplate<V, GeometryChunkSingleStream>(v, p, i, f, flags);
}
template <class V>
GeometryChunk* MakeNml(uint32_t v, uint32_t p, uint32_t i, uint32_t f, uint32_t flags) {
  return new GeometryChunkNmlTemplate<V, GeometryChunkSingleStream>(v, p, i, f, flags);
}

// Adding 12 skips the letters of "PackedVertex" in the stringized record name, so each record must
// begin with exactly that prefix.
#define BROV_COLOUR_MAKER(V) {#V + 12, &MakeNml<V>},
#define BROV_PLAIN_MAKER(V) {#V + 12, &MakePlain<V>},
// Colour layouts first: a layout found there is never looked for among the plain ones.
const LayoutMaker kMakers[] = {BROV_PACKED_VERTEX_COLOUR_RECORDS(BROV_COLOUR_MAKER)
                                   BROV_PACKED_VERTEX_RECORDS(BROV_PLAIN_MAKER)};
#undef BROV_COLOUR_MAKER
#undef BROV_PLAIN_MAKER
}  // namespace

// A program is used for skinning only, and not when the hint asks for skinning on the processor or
// the display cannot run programs.
bool MaterialChunkBuilder::UsesProgram(Display* display, const GeometryChunkCreateHint* hint) {
  const uint8_t options = Options(hint);
  return (options & GeometryChunkCreateHint::kSkinned) && !(options & GeometryChunkCreateHint::kProcessorSkinning) &&
         display && display->CanUseVertexPrograms();
}

// The leading "b" marks the names for weights that are not floats.
const char* MaterialChunkBuilder::LightingPart(uint8_t options) {
  const bool floats = (options & GeometryChunkCreateHint::kFloatWeights) != 0;
  if (options & GeometryChunkCreateHint::kVertexColours) return floats ? "Colored" : "bColored";
  return floats ? "basicLight" : "bBasicLight";
}

// The match is exact and the first one wins; an unknown layout gives null.
GeometryChunk* MaterialChunkBuilder::MakeLayout(const std::string& layout, uint32_t vertices, uint32_t primitives,
                                                uint32_t indices, uint32_t faceNormals, uint32_t flags) {
  for (const LayoutMaker& m : kMakers)
    if (layout == m.name) return m.make(vertices, primitives, indices, faceNormals, flags);
  return nullptr;
}

// Returns a new chunk that the caller must release, or null if the layout is unknown or the
// program cannot be found.
GeometryChunk* MaterialChunkBuilder::Build(Display* display, const Request& r) {
  GeometryChunk* chunk = MakeLayout(r.layout, r.vertices, r.primitives, r.indices, r.faceNormals, r.flags);
  if (!chunk) return nullptr;
  const bool usesProgram = !r.program.empty();
  if (usesProgram) {
    VertexProgramManager* programs = display ? display->GetVertexProgramManager() : nullptr;
    VertexProgram* program = nullptr;
    // The define below keeps only a pointer to this text, so the string must live until the lookup
    // is over.
    const std::string value = std::to_string(r.maxConstants);
    const VertexProgramManager::Define define{"%MAXCONST", value.c_str()};
    if (!programs || programs->FindVertexProgram(&program, PString(""), PString(r.program.c_str()), &define, 1)
                         .Failed() || !program) {
      // Nobody else holds the chunk yet, so it must be released here or it would leak.
      chunk->Release();
      return nullptr;
    }
    chunk->SetVertexProgram(program, 0);
    // Drops the reference from the lookup, and only after the chunk has been given the program.
    program->Release();
  }

  const uint8_t options = Options(r.hint);
  const bool skinned = (options & GeometryChunkCreateHint::kSkinned) != 0;
  // Without a program in the request, a skinned chunk counts as skinned on the processor, whatever
  // the display can do.
  const bool processorSkinned = skinned && !usesProgram;
  const bool colours = (options & GeometryChunkCreateHint::kVertexColours) != 0;
  const int vertexUsage = r.hint ? r.hint->vertexUsage : 0;
  // Usage 1 makes the vertices dynamic in every case, usage 2 only when the processor does the
  // skinning.
  if (vertexUsage == 1 || (vertexUsage == 2 && processorSkinned)) chunk->SetVertexDataDynamic(0, -2, true);
  // Vertex colours take this branch even when a program does the skinning. A chunk with neither
  // skinning nor colours keeps the sharing it was made with.
  if (processorSkinned || colours)
    chunk->SetVertexDataShared(0, 0, false);
  else if (skinned && usesProgram)
    chunk->SetVertexDataShared(0, -3, false);
  if (r.hint && r.hint->indexUsage == 1) chunk->SetIndexDataDynamic();
  return chunk;
}

}  // namespace Brov
